#pragma once

// The resident memory of this process, for benchmarks that report a peak beside what was resident before.
#include <QByteArray>
#include <QFile>

namespace tesra::bench {

// A field of /proc/self/status in megabytes ("VmRSS", "VmHWM").
inline double statusMb(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (!line.startsWith(field)) continue;
        return line.mid(line.indexOf(':') + 1).trimmed().split(' ').front().toDouble() / 1024.0;
    }
    return 0;
}

// Resets the high-water mark of the resident set to what is resident now.
inline void resetPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

} // namespace tesra::bench
