#include "platform/ui/Messages.h"

#include "platform/Errors.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>
#include <deque>

namespace ui {

namespace {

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

} // namespace

Answer Messages::show(MessageKind kind, const QString& text, const QString& caption)
{
    State& s = state();
    const QString title = caption.isEmpty() ? s.title : caption;
    if (s.recording) {
        const RecordedMessage message{kind, title, text};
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

    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(title);
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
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
        return box.exec() == QMessageBox::Yes ? Answer::Yes : Answer::No;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return Answer::Ok;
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
