#pragma once

#include "../support/latency.h"

#include <QFile>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <vector>

namespace tesra::bench {

// How long the event loop went without running a 2 ms timer, turn by turn, less those 2 ms; and the CPU time
// this thread spent between two runs of that timer. On a machine shared with other work the first also counts
// the time this thread waited for a core; the second is the work that held the loop.
//
// With TESRA_BENCH_STALL_LOG naming a file, every gap over kLoggedMs is appended to it as its start and end on
// CLOCK_MONOTONIC (nanoseconds), its wall and its CPU milliseconds: the stamps `perf record -k CLOCK_MONOTONIC`
// puts on its samples, so a profile can be cut down to the long turns.
class StallMeter {
public:
    static constexpr double kLoggedMs = 25;

    StallMeter() {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_lastAt = monotonicNs();
        m_lastCpu = threadCpuMillis();
        m_timer.start(2);
    }
    ~StallMeter() { flushLog(); }
    StallMeter(const StallMeter&) = delete;
    StallMeter& operator=(const StallMeter&) = delete;

    // Each turn's stall and CPU milliseconds, for figures over several runs.
    [[nodiscard]] const std::vector<double>& stalls() const { return m_stalls; }
    [[nodiscard]] const std::vector<double>& busy() const { return m_busy; }

private:
    static qint64 monotonicNs() {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    }

    void tick() {
        const qint64 at = monotonicNs();
        const double cpu = threadCpuMillis();
        const double wall = double(at - m_lastAt) / 1e6;
        m_stalls.push_back(std::max(0.0, wall - 2));
        m_busy.push_back(cpu - m_lastCpu);
        if (wall - 2 > kLoggedMs)
            m_log += QByteArray::number(m_lastAt) + ' ' + QByteArray::number(at) + ' ' +
                     QByteArray::number(wall, 'f', 1) + ' ' + QByteArray::number(cpu - m_lastCpu, 'f', 1) + '\n';
        m_lastAt = at;
        m_lastCpu = cpu;
    }

    // Written once the measuring is over, so no file write lands inside a measured turn.
    void flushLog() const {
        const QString path = qEnvironmentVariable("TESRA_BENCH_STALL_LOG");
        if (path.isEmpty() || m_log.isEmpty()) return;
        QFile file(path);
        if (file.open(QIODevice::Append)) file.write(m_log);
    }

    QTimer m_timer;
    qint64 m_lastAt = 0;
    double m_lastCpu = 0;
    std::vector<double> m_stalls;
    std::vector<double> m_busy;
    QByteArray m_log;
};

// The longest and the 99th percentile of the turns' stalls and CPU, over every run of a benchmark.
inline void reportStalls(benchmark::State& state, const std::vector<double>& stalls, const std::vector<double>& busy) {
    state.counters["max_stall_ms"] = stalls.empty() ? 0 : *std::max_element(stalls.begin(), stalls.end());
    state.counters["p99_stall_ms"] = percentile(stalls, 0.99);
    state.counters["max_busy_ms"] = busy.empty() ? 0 : *std::max_element(busy.begin(), busy.end());
    state.counters["p99_busy_ms"] = percentile(busy, 0.99);
}

} // namespace tesra::bench
