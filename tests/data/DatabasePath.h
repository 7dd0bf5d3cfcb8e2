#pragma once
// The two ways the program's calls into the database driver run, for tests that must hold on both: directly on the
// calling thread (threads other than the windows', and the window thread before the program's wait indicator is
// installed), and the windows' way: on the window thread with the wait indicator installed, each call on a thread of
// its own while the windows keep painting, a window in front with a status bar.

#include "frame/vBase.h"
#include "platform/db/Database.h"
#include "platform/ui/DatabaseWait.h"

#include <QTimer>
#include <optional>
#include <string>

namespace datatest {

enum class Path { Direct, Windows };

inline std::string pathName(Path path)
{
    return path == Path::Windows ? "Windows" : "Direct";
}

// Sets up the path for the length of a test. On the windows' path a timer of 20 ms runs meanwhile: the program's
// waits hold timers back (a timer's handler could start other work in the middle of a statement), and the test
// code itself never lets the event loop run, so the timer must never fire.
class DatabasePath final
{
public:
    explicit DatabasePath(Path path)
        : m_path(path)
    {
        if (path != Path::Windows)
            return;
        m_indicator.emplace();
        db::setWaitObserver(&*m_indicator);
        m_window.emplace();
        m_window->SetClientSize(500, 200);
        m_window->show();
        m_window->activateWindow();
        QObject::connect(&m_timer, &QTimer::timeout, [this] { ++m_timerFires; });
        m_timer.start(20);
        m_callsAsideBefore = db::driverCallsAside();
    }
    ~DatabasePath()
    {
        if (m_path == Path::Windows)
            db::setWaitObserver(nullptr);
    }
    DatabasePath(const DatabasePath&) = delete;
    DatabasePath& operator=(const DatabasePath&) = delete;

    Path path() const { return m_path; }
    // Times the timer fired so far (windows' path).
    int timerFires() const { return m_timerFires; }
    // Calls into the driver that ran on a thread of their own since the path was set up.
    quint64 callsAside() const { return db::driverCallsAside() - m_callsAsideBefore; }
    TfrmVBase* window() { return m_window ? &*m_window : nullptr; }

private:
    Path m_path;
    std::optional<ui::DatabaseWaitIndicator> m_indicator;
    std::optional<TfrmVBase> m_window;
    QTimer m_timer;
    int m_timerFires = 0;
    quint64 m_callsAsideBefore = 0;
};

} // namespace datatest
