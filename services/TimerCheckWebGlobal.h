#pragma once
#include <QTimer>

// The repeating check timer: every four hours, once start-up has finished, an
// automatic update check (while "CheckUpdatesAtStartup" is on) and an
// announcement check (while "WebNoticesCheckEnabled" is on).
class TimerCheckWebGlobal : public QTimer {
    Q_OBJECT
public:
    static constexpr int kPeriodMs = 14'400'000;

    // Repeating, with the four-hour period; not started.
    explicit TimerCheckWebGlobal(QObject* parent = nullptr);

    // What each tick does.
    void Action();
};
