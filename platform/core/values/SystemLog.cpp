#include "platform/core/values/SystemLog.h"

#include <syslog.h>

#include <QStringList>
#include <atomic>
#include <memory>
#include <mutex>

namespace SystemLog {

namespace {
std::mutex g_mutex;
Sink g_sink;
std::atomic<int> g_silenced{0};
}  // namespace

void WriteSystemLog(const QString& line)
{
    Sink sink;
    {
        std::lock_guard lock(g_mutex);
        sink = g_sink;
    }
    if (sink) sink(line);
    if (g_silenced.load() == 0) {
        const QByteArray utf8 = line.toUtf8();
        syslog(LOG_USER | LOG_NOTICE, "%s", utf8.constData());
    }
}

Sink SetSink(Sink sink)
{
    std::lock_guard lock(g_mutex);
    Sink old = std::move(g_sink);
    g_sink = std::move(sink);
    return old;
}

struct Capture::State {
    mutable std::mutex mutex;
    QStringList lines;
};

Capture::Capture() : m_state(std::make_shared<State>())
{
    auto state = m_state;
    m_previous = SetSink([state](const QString& line) {
        std::lock_guard lock(state->mutex);
        state->lines << line;
    });
    ++g_silenced;
}

Capture::~Capture()
{
    SetSink(m_previous);
    --g_silenced;
}

QStringList Capture::lines() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->lines;
}

bool Capture::contains(const QString& fragment) const
{
    for (const QString& l : lines())
        if (l.contains(fragment)) return true;
    return false;
}

}  // namespace SystemLog
