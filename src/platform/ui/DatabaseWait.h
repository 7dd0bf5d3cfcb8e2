#pragma once
// Shows the program's waits for the database: the wait cursor, and a text in the status bar of the window in
// front (in its last panel, or across the whole bar in its short form where the panel is too narrow for it);
// meanwhile the windows keep painting (see keepPainted: no input, no closing, no timer).

#include "platform/db/Database.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <vector>

namespace ui {

class StatusBar;

class DatabaseWaitIndicator final : public QObject, public db::WaitObserver
{
public:
    DatabaseWaitIndicator();
    ~DatabaseWaitIndicator() override;

    void waitShown(const QString& text) override;
    void pause(int ms) override;
    void waitEnded() override;

    // The one indicator of the program, installed as the data layer's wait observer.
    static void install();

private:
    struct Shown
    {
        QPointer<StatusBar> bar;
        int panel = 0;
        QString previous;
        bool whole = false;
        QString previousWhole;
    };
    std::vector<Shown> m_shown;
};

} // namespace ui
