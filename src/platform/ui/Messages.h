#pragma once
// Message boxes of the program. Every box goes through here so that tests can record them and answer them.
// Texts are always shown as plain text.

#include <QList>
#include <QString>
#include <functional>

class QWidget;

namespace ui {

enum class MessageKind { Plain, Information, Warning, Error, Confirmation };
enum class Answer { Ok, Cancel, Yes, No };

struct RecordedMessage
{
    MessageKind kind;
    QString caption;
    QString text;
};

class Messages final
{
public:
    // Shows a box with an OK button (Yes and No for a confirmation) and returns the button pressed.
    // An empty caption gives the application title.
    static Answer show(MessageKind kind, const QString& text, const QString& caption = QString());
    static void plain(const QString& text) { show(MessageKind::Plain, text); }
    static void information(const QString& text) { show(MessageKind::Information, text); }
    static void warning(const QString& text) { show(MessageKind::Warning, text); }
    static void error(const QString& text) { show(MessageKind::Error, text); }
    static bool confirm(const QString& text) { return show(MessageKind::Confirmation, text) == Answer::Yes; }

    // The window a box belongs to and opens above.
    static QWidget* owner();

    static void setApplicationTitle(const QString& title);
    static QString applicationTitle();

    // Test seam: while recording, no box is shown; each is recorded and answered with the next queued answer
    // (OK, or Yes for a confirmation, when none is queued).
    static void startRecording();
    static void stopRecording();
    static bool isRecording();
    static QList<RecordedMessage> recorded();
    static QStringList recordedTexts();
    static void clearRecorded();
    static void queueAnswer(Answer answer);
    // Called with each recorded message, for tests that act while a box would be open.
    static void setRecordHook(std::function<void(const RecordedMessage&)> hook);
};

// Runs one event handler: any exception of the program is shown in the standard error box and goes no further.
void guarded(const std::function<void()>& handler);

// Wraps a handler for connecting to a signal.
template <typename F> auto guard(F handler)
{
    return [handler](auto&&...) { guarded(handler); };
}

// Ends the program with the exit code. In tests a hook takes the request instead and the call returns: callers
// return straight after it.
void endProgram(int exitCode = 0);
void setEndProgramHook(std::function<void(int)> hook);

} // namespace ui
