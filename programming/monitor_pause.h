#pragma once
// What a writer operation needs of the connection monitor: no tick may talk
// to the writer between the operation's exchanges.

#include <functional>

struct MonitorControl {
    std::function<void()> pause = [] {};
    std::function<void()> resume = [] {};
};

// The monitor stays paused from here to the end of the scope, also when an
// operation ends early.
class MonitorPause {
public:
    explicit MonitorPause(const MonitorControl& monitor) : m_monitor(monitor) { m_monitor.pause(); }
    ~MonitorPause() { m_monitor.resume(); }
    MonitorPause(const MonitorPause&) = delete;
    MonitorPause& operator=(const MonitorPause&) = delete;

private:
    const MonitorControl& m_monitor;
};
