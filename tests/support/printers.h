#pragma once

// How a failing check shows texts, JSON and items: as text rather than the bytes of their storage. GoogleTest finds
// these by the type's namespace (json::Value's own sits beside it in util/json). A test program prints one type one
// way only when every file that prints it sees the same printer, so each program's fixtures include this header.
#include "models/tesra.h"
#include "util/json/json_value.h"

#include <QString>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace tesra::json {
inline void PrintTo(const Object& object, std::ostream* os) { *os << writeUtf8(Value(object)).toStdString(); }
} // namespace tesra::json

namespace tesra::models {
// The item JSON, and what a newer version added to its synced payload when there is any (the JSON leaves it out).
inline void PrintTo(const Tesra& item, std::ostream* os) {
    *os << json::writeUtf8(json::Value(item.toJson())).toStdString();
    if (!item.unknownPayload.isEmpty())
        *os << " unknown: " << json::writeUtf8(json::Value(item.unknownPayload)).toStdString();
}
} // namespace tesra::models
