#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// What every harness shares: its input as bytes or text, split into fields, and a loud stop when the code
// under test breaks a promise that no sanitizer watches.
namespace tesra::fuzz {

inline QByteArray bytes(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

inline QString text(const uint8_t* data, size_t size) { return QString::fromUtf8(bytes(data, size)); }

// An input of several fields (a pattern and its subject, a file and its name): the fields are separated by
// the ASCII record separator, which no parser gives a meaning, so the fuzzer can grow each field alone.
inline QList<QByteArray> fields(const uint8_t* data, size_t size, qsizetype count) {
    QList<QByteArray> parts = bytes(data, size).split('\x1e');
    while (parts.size() > count)
        parts[count - 1] += '\x1e' + parts.takeAt(count);
    while (parts.size() < count)
        parts.append(QByteArray());
    return parts;
}

// A broken promise: libFuzzer keeps the input that led here as a crash.
[[noreturn]] inline void fail(const char* what, const QString& detail = {}) {
    std::fprintf(stderr, "fuzz: %s: %s\n", what, detail.toUtf8().constData());
    std::abort();
}

} // namespace tesra::fuzz
