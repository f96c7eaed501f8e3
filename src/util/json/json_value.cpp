/*
 * Keeps JSON data in memory as a list of key-value pairs and a tagged union, and reads it back by
 * type. Object looks keys up by scanning its list from the front; its constructors and set let no
 * key in twice, so the first match is the sole one. Value's accessors test which alternative the
 * variant holds: the strict ones end in throwTypeError on a mismatch, the lenient ones return a
 * fallback. Reading a Double as an integer goes through wholeDouble in both families, so toInt and
 * intOr agree on which doubles count as whole.
 */
#include "util/json/json_value.h"

#include <QHash>

#include <cmath>
#include <ostream>

namespace tesra::json {

namespace {

// Below this size a linear scan beats hashing every key.
constexpr qsizetype kLinearScanLimit = 16;

const char* typeName(Value::Type type) {
    switch (type) {
    case Value::Type::Null:
        return "null";
    case Value::Type::Bool:
        return "a boolean";
    case Value::Type::Int:
    case Value::Type::Double:
        return "a number";
    case Value::Type::String:
        return "a string";
    case Value::Type::Array:
        return "an array";
    case Value::Type::Object:
        return "an object";
    }
    return "unknown";
}

// Being noreturn lets the strict accessors end with this call and no return statement after it.
[[noreturn]] void throwTypeError(const char* wanted, Value::Type got) {
    throw TypeError(std::string("Expected ") + wanted + ", got " + typeName(got));
}

// 2^63 is exactly representable; every double below it in magnitude (and -2^63 itself) fits in qint64.
std::optional<qint64> wholeDouble(double d) {
    constexpr double kTwoTo63 = 9223372036854775808.0;
    // The range test is written as a negated "inside" check so that NaN, which fails both
    // comparisons, is rejected too. It must come before the cast, because converting an
    // out-of-range double to qint64 is undefined behaviour. 3.0 gives 3, while 3.5 and 2^63 give
    // nullopt.
    if (!(d >= -kTwoTo63 && d < kTwoTo63) || std::trunc(d) != d) return std::nullopt;
    return qint64(d);
}

} // namespace

Object::Object(std::initializer_list<std::pair<QString, Value>> entries)
    : Object(QList<std::pair<QString, Value>>(entries)) {}

Object::Object(QList<std::pair<QString, Value>> entries) {
    if (entries.size() <= kLinearScanLimit) {
        bool duplicates = false;
        // Compares each key with the ones before it, at most 120 comparisons for 16 entries, and
        // stops at the first repeat.
        for (qsizetype i = 1; i < entries.size() && !duplicates; ++i)
            for (qsizetype j = 0; j < i && !duplicates; ++j)
                duplicates = entries.at(i).first == entries.at(j).first;
        if (!duplicates) {
            m_entries = std::move(entries);
            return;
        }
        // Going through set applies the duplicate rule: a=1, b=2, a=3 ends as a=3, b=2.
        for (auto& [key, value] : entries)
            set(key, std::move(value));
        return;
    }
    // Maps a key to its index in m_entries, not in the incoming list; the two drift apart after
    // the first duplicate.
    QHash<QString, qsizetype> placeOf;
    placeOf.reserve(entries.size());
    m_entries.reserve(entries.size());
    for (auto& entry : entries) {
        const auto it = placeOf.constFind(entry.first);
        if (it != placeOf.constEnd()) {
            m_entries[*it].second = std::move(entry.second);
            continue;
        }
        // Has to run before the append: the current size is the index the entry is about to get,
        // and the key must be copied before the entry is moved from.
        placeOf.insert(entry.first, m_entries.size());
        m_entries.append(std::move(entry));
    }
}

// Scans all keys before appending, so building a large object by repeated calls takes quadratic
// time; the list constructor avoids that above kLinearScanLimit.
Object& Object::set(const QString& key, Value value) {
    for (auto& entry : m_entries) {
        if (entry.first == key) {
            entry.second = std::move(value);
            return *this;
        }
    }
    m_entries.emplace_back(key, std::move(value));
    return *this;
}

bool Object::contains(const QString& key) const { return find(key) != nullptr; }

// The pointer leads into m_entries, so a later set or remove on this object can invalidate it.
const Value* Object::find(const QString& key) const {
    for (const auto& entry : m_entries)
        if (entry.first == key) return &entry.second;
    return nullptr;
}

// An absent key and a stored null look the same here; contains or find tells them apart.
Value Object::value(const QString& key) const {
    const Value* found = find(key);
    return found ? *found : Value();
}

bool Object::remove(const QString& key) {
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).first == key) {
            // Later entries move up one place, which keeps the order of the rest.
            m_entries.removeAt(i);
            return true;
        }
    }
    return false;
}

QStringList Object::keys() const {
    QStringList out;
    out.reserve(m_entries.size());
    for (const auto& entry : m_entries)
        out.append(entry.first);
    return out;
}

// Members compare by variant alternative first, so an Int 1 and a Double 1.0 under the same key
// make two objects unequal.
bool operator==(const Object& a, const Object& b) { return a.m_entries == b.m_entries; }

Value::Value(const QStringList& list) {
    Array items;
    items.reserve(list.size());
    for (const QString& s : list)
        items.append(Value(s));
    m_v = std::move(items);
}

bool Value::toBool() const {
    if (const bool* b = std::get_if<bool>(&m_v)) return *b;
    throwTypeError("a boolean", type());
}

qint64 Value::toInt() const {
    if (const qint64* i = std::get_if<qint64>(&m_v)) return *i;
    if (const double* d = std::get_if<double>(&m_v)) {
        if (const auto whole = wholeDouble(*d)) return *whole;
        // A number of the wrong kind gets its own message, since "Expected a number, got a number"
        // would tell the reader nothing.
        throw TypeError("Expected a whole number that fits in 64 bits");
    }
    throwTypeError("a number", type());
}

double Value::toDouble() const {
    if (const double* d = std::get_if<double>(&m_v)) return *d;
    // An Int beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
    if (const qint64* i = std::get_if<qint64>(&m_v)) return double(*i);
    throwTypeError("a number", type());
}

// Like toArray and toObject, returns a reference into this Value, which must outlive its use and
// not be reassigned meanwhile.
const QString& Value::toString() const {
    if (const QString* s = std::get_if<QString>(&m_v)) return *s;
    throwTypeError("a string", type());
}

const Array& Value::toArray() const {
    if (const Array* a = std::get_if<Array>(&m_v)) return *a;
    throwTypeError("an array", type());
}

const Object& Value::toObject() const {
    if (const Object* o = std::get_if<Object>(&m_v)) return *o;
    throwTypeError("an object", type());
}

bool Value::boolOr(bool fallback) const {
    const bool* b = std::get_if<bool>(&m_v);
    return b ? *b : fallback;
}

qint64 Value::intOr(qint64 fallback) const {
    if (const qint64* i = std::get_if<qint64>(&m_v)) return *i;
    if (const double* d = std::get_if<double>(&m_v)) return wholeDouble(*d).value_or(fallback);
    return fallback;
}

double Value::doubleOr(double fallback) const { return isNumber() ? toDouble() : fallback; }

QString Value::stringOr(const QString& fallback) const {
    const QString* s = std::get_if<QString>(&m_v);
    return s ? *s : fallback;
}

QStringList Value::stringListOr() const {
    QStringList out;
    if (const Array* a = std::get_if<Array>(&m_v)) {
        for (const Value& item : *a)
            if (const QString* s = std::get_if<QString>(&item.m_v)) out.append(*s);
    }
    return out;
}

Value Value::value(const QString& key) const {
    const Object* o = std::get_if<Object>(&m_v);
    return o ? o->value(key) : Value();
}

Value Value::at(qsizetype index) const {
    const Array* a = std::get_if<Array>(&m_v);
    // The bounds are tested first because QList::at requires a valid index.
    return a && index >= 0 && index < a->size() ? a->at(index) : Value();
}

void PrintTo(const Value& value, std::ostream* os) { *os << writeUtf8(value).toStdString(); }

ParseError::ParseError(const QString& message, qsizetype offset)
    : std::runtime_error(QStringLiteral("%1 at offset %2").arg(message).arg(offset).toStdString()), m_offset(offset) {}

} // namespace tesra::json
