#pragma once
// What a writer job needs of the connection monitor: no tick may talk to the
// writer between the job's exchanges.

#include <functional>

// Both may be called from any thread but a monitor tick (a pause waits for
// the running tick to end).
struct MonitorControl {
    std::function<void()> pause = [] {};
    std::function<void()> resume = [] {};
};

// The monitor stays paused from here to the end of the scope, also when a
// job ends early.
class MonitorPause {
public:
    explicit MonitorPause(const MonitorControl& monitor) : m_monitor(monitor) { m_monitor.pause(); }
    ~MonitorPause() { m_monitor.resume(); }
    MonitorPause(const MonitorPause&) = delete;
    MonitorPause& operator=(const MonitorPause&) = delete;

private:
    const MonitorControl& m_monitor;
};
