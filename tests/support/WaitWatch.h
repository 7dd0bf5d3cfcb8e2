#pragma once
// Watches a window while the program waits for the database, as a user would: when a status text about the wait is
// first painted, whether the window kept answering (the longest time a call posted to its thread waited to run), how
// often it painted, and whether a timer fired meanwhile. Another thread posts a repaint of the window every
// 50 ms, so that a window that keeps handling events paints throughout.

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class QTimer;

namespace testsupport {

class WaitWatch final : public QObject
{
public:
    // isWaitText: whether a text of the window's status bar tells of the wait.
    WaitWatch(QWidget* window, std::function<bool(const QString&)> isWaitText);
    ~WaitWatch() override;

    // Saves a picture of the window to path (PNG) once the watch has run for ms; an empty path saves none. Calls
    // add up.
    void grabAt(qint64 ms, const QString& path);

    // Stops watching (the thread and the timer); the figures stay.
    void stop();

    qint64 elapsed() const { return m_clock.elapsed(); }
    // When a wait text was first painted, in ms since the watch started; -1 when never.
    qint64 firstWaitTextAt() const { return m_firstWaitText; }
    // The wait texts painted, in order, each once.
    QStringList waitTexts() const { return m_texts; }
    // The longest time a call posted to the window's thread waited to run, in ms.
    qint64 longestFrozenMs() const { return m_longestFrozen; }
    int paints() const { return m_paints; }
    // Times a timer of 20 ms interval, started with the watch, fired before stop().
    int timerFires() const { return m_timerFires; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_window;
    std::function<bool(const QString&)> m_isWaitText;
    QElapsedTimer m_clock;
    std::thread m_poster;
    std::atomic<bool> m_stop {false};
    QTimer* m_timer = nullptr;
    qint64 m_firstWaitText = -1;
    QStringList m_texts;
    std::atomic<qint64> m_longestFrozen {0};
    int m_paints = 0;
    int m_timerFires = 0;
    bool m_stopped = false;
    std::mutex m_grabMutex;
    std::vector<std::pair<qint64, QString>> m_grabs;
};

} // namespace testsupport
