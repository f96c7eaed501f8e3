/*
 * Builds byte arrays for tests from hex digits or from one repeated byte.
 */
#pragma once

#include <QByteArray>

namespace tesra::crypto::test {

inline QByteArray hex(const char* text) { return QByteArray::fromHex(QByteArray(text)); }
inline QByteArray repeated(char byte, qsizetype count) { return QByteArray(count, byte); }

} // namespace tesra::crypto::test
