#pragma once
// Shows that a long piece of work goes on in the program's own thread: the wait cursor at once and, once the work
// has taken longer than about a second, a small window with a line of text that the work keeps up to date ("Pages
// made: 120"). The window is painted between steps, and input made meanwhile is dropped, so the work runs on
// undisturbed. An instance made while another lives shares that one's window and clock, so a piece of work made of
// several steps (collecting data, then making pages) shows one window throughout.

#include <QString>
#include <QStringList>
#include <functional>

namespace ui {

class Busy final
{
public:
    explicit Busy(const QString& title);
    ~Busy();
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

    // True when a new text would be shown: the work has gone on past the delay and the last text has stood for a
    // tenth of a second. Cheap; the work builds its text only then.
    bool due() const;
    // Shows the text in the window (opening it when due) and paints it.
    void show(const QString& text);
    // The same, with the window opened at once: for work known to take seconds from its first step (starting
    // another program), where waiting for the delay would only leave the user without a sign.
    void showAtOnce(const QString& text);

    // Test seams: the delay before the window opens (1000 ms unless set; a negative value restores it), and the
    // texts the window has shown since the last clear.
    static void setDelay(int milliseconds);
    // Hands the texts to report in place of a window, and leaves the cursor alone: for a process of the program's
    // own that works for it without windows (the document worker), and passes the texts on. Cleared with an empty
    // function.
    static void setReporter(std::function<void(const QString&)> report);
    static QStringList shownTexts();
    static void clearShown();
};

} // namespace ui
