#pragma once
#include <QString>

#include <functional>

// The one door to the system log. Everything the system "writes to the system
// log" goes through WriteSystemLog; tests install a sink to see those lines.
namespace SystemLog {

using Sink = std::function<void(const QString& line)>;

// Writes one line to syslog(3) (facility user, level notice) and to the sink, if any.
void WriteSystemLog(const QString& line);

// Replaces the sink; returns the previous one. Pass nullptr to remove it.
Sink SetSink(Sink sink);

// While alive, collects every logged line (for tests) and silences syslog.
class Capture {
public:
    Capture();
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;
    QStringList lines() const;
    bool contains(const QString& fragment) const;

private:
    Sink m_previous;
    struct State;
    std::shared_ptr<State> m_state;
};

}  // namespace SystemLog
