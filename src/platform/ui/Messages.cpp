#include "platform/ui/Messages.h"

#include "platform/Errors.h"

#include <QApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <deque>

namespace ui {

namespace {

// Room that a frame's icon and its minimise, maximise and close buttons take beside the caption.
constexpr int kCaptionButtonsWidth = 100;

struct State
{
    QString title = QStringLiteral("Training Module");
    bool recording = false;
    QList<RecordedMessage> recorded;
    std::deque<Answer> answers;
    std::function<void(const RecordedMessage&)> hook;
    std::function<void(int)> endHook;
};

State& state()
{
    static State s;
    return s;
}

// A text's line breaks as a box shows them: a line feed and a carriage return together, in either order, are one
// break, as is either alone (the plain-text label would draw each character as a break of its own).
QString displayText(const QString& text)
{
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != u'\n' && c != u'\r') {
            shown += c;
            continue;
        }
        shown += u'\n';
        const QChar pair = c == u'\n' ? u'\r' : u'\n';
        if (i + 1 < text.size() && text.at(i + 1) == pair)
            ++i;
    }
    return shown;
}

} // namespace

Answer Messages::show(MessageKind kind, const QString& text, const QString& caption)
{
    State& s = state();
    const QString title = caption.isEmpty() ? s.title : caption;
    if (s.recording) {
        const RecordedMessage message {kind, title, text};
        s.recorded << message;
        if (s.hook)
            s.hook(message);
        if (!s.answers.empty()) {
            const Answer answer = s.answers.front();
            s.answers.pop_front();
            return answer;
        }
        return kind == MessageKind::Confirmation ? Answer::Yes : Answer::Ok;
    }

    QMessageBox box(owner());
    box.setWindowTitle(title);
    box.setTextFormat(Qt::PlainText);
    box.setText(displayText(text));
    switch (kind) {
    case MessageKind::Plain:
        box.setIcon(QMessageBox::NoIcon);
        break;
    case MessageKind::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case MessageKind::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case MessageKind::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case MessageKind::Confirmation:
        box.setIcon(QMessageBox::Question);
        break;
    }
    if (kind == MessageKind::Confirmation) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    // A box of a short text is narrower than its caption, which the window system then cuts ("Tr... le"): make
    // room for the whole caption beside the frame's buttons.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        QFont captionFont = box.font();
        captionFont.setBold(true);
        const int captionWidth = QFontMetrics(captionFont).horizontalAdvance(title) + kCaptionButtonsWidth;
        grid->addItem(new QSpacerItem(captionWidth, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0,
                      1, grid->columnCount());
    }
    if (kind == MessageKind::Confirmation)
        return box.exec() == QMessageBox::Yes ? Answer::Yes : Answer::No;
    box.exec();
    return Answer::Ok;
}

QWidget* Messages::owner()
{
    // The modal window on top first: right after another box closes no window is active for a moment, and a box
    // without owner can open behind a window that stays on top, such as the logon dialog.
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

void Messages::setApplicationTitle(const QString& title)
{
    state().title = title;
}

QString Messages::applicationTitle()
{
    return state().title;
}

void Messages::startRecording()
{
    state().recording = true;
    state().recorded.clear();
    state().answers.clear();
}

void Messages::stopRecording()
{
    state().recording = false;
    state().answers.clear();
    state().hook = nullptr;
}

bool Messages::isRecording()
{
    return state().recording;
}

QList<RecordedMessage> Messages::recorded()
{
    return state().recorded;
}

QStringList Messages::recordedTexts()
{
    QStringList texts;
    for (const auto& m : state().recorded)
        texts << m.text;
    return texts;
}

void Messages::clearRecorded()
{
    state().recorded.clear();
}

void Messages::queueAnswer(Answer answer)
{
    state().answers.push_back(answer);
}

void Messages::setRecordHook(std::function<void(const RecordedMessage&)> hook)
{
    state().hook = std::move(hook);
}

void guarded(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const vask::Error& error) {
        Messages::error(error.message());
    } catch (const std::exception& error) {
        Messages::error(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        Messages::error(QStringLiteral("An unexpected error occurred."));
    }
}

void endProgram(int exitCode)
{
    if (state().endHook) {
        state().endHook(exitCode);
        return;
    }
    std::fflush(nullptr);
    std::_Exit(exitCode); // at once, without closing windows or running the event loop again
}

void setEndProgramHook(std::function<void(int)> hook)
{
    state().endHook = std::move(hook);
}

} // namespace ui
