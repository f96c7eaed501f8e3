#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <concepts>
#include <initializer_list>
#include <iosfwd>
#include <limits>
#include <optional>
#include <stdexcept>
#include <utility>
#include <variant>

QT_FORWARD_DECLARE_CLASS(QVariant)
QT_FORWARD_DECLARE_CLASS(QJsonValue)

namespace tesra::json {

class Value;
using Array = QList<Value>;

// A JSON object that keeps its keys in insertion order (QJsonObject sorts them, which our stored and wire
// forms cannot accept). Setting an existing key replaces its value in place.
class Object {
public:
    Object() = default;
    // Duplicate keys: the last value wins, at the place of the first.
    Object(std::initializer_list<std::pair<QString, Value>> entries);
    explicit Object(QList<std::pair<QString, Value>> entries);

    Object& set(const QString& key, Value value);
    [[nodiscard]] bool contains(const QString& key) const;
    [[nodiscard]] const Value* find(const QString& key) const;
    // The value under the key, or a null Value when absent.
    [[nodiscard]] Value value(const QString& key) const;
    bool remove(const QString& key);
    [[nodiscard]] qsizetype size() const { return m_entries.size(); }
    [[nodiscard]] bool isEmpty() const { return m_entries.isEmpty(); }
    [[nodiscard]] QStringList keys() const;
    [[nodiscard]] const QList<std::pair<QString, Value>>& entries() const { return m_entries; }

    // Key order counts: two objects that would be written differently are different.
    friend bool operator==(const Object&, const Object&);

private:
    QList<std::pair<QString, Value>> m_entries;
};

class TypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A JSON value that tells integers (written without fraction or exponent) from doubles, so a reader can
// distinguish 1 from 1.0, and an Object that keeps key order.
class Value {
public:
    enum class Type { Null, Bool, Int, Double, String, Array, Object };

    Value() = default; // null
    Value(std::nullptr_t) {}
    // Only a real bool: a pointer (say, a char16_t literal) must not quietly become true.
    template <std::same_as<bool> B>
    Value(B b) : m_v(bool(b)) {}
    // Every integer type reads as Int; an unsigned value beyond the 64-bit signed range becomes a Double
    // rather than wrapping to a negative number.
    template <std::integral T>
    requires(!std::same_as<T, bool>) Value(T i) {
        if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(qint64)) {
            if (i > T(std::numeric_limits<qint64>::max())) {
                m_v = double(i);
                return;
            }
        }
        m_v = qint64(i);
    }
    Value(double d) : m_v(d) {}
    Value(const char* s) : m_v(QString::fromUtf8(s)) {}
    Value(const char16_t* s) : m_v(QString::fromUtf16(s)) {}
    Value(QString s) : m_v(std::move(s)) {}
    Value(QStringView s) : m_v(s.toString()) {}
    Value(QLatin1StringView s) : m_v(QString(s)) {}
    Value(Array a) : m_v(std::move(a)) {}
    Value(Object o) : m_v(std::move(o)) {}
    Value(const QStringList& list);
    template <typename T>
    Value(const std::optional<T>& opt) : Value(opt ? Value(*opt) : Value()) {}

    [[nodiscard]] Type type() const { return Type(m_v.index()); }
    [[nodiscard]] bool isNull() const { return type() == Type::Null; }
    [[nodiscard]] bool isBool() const { return type() == Type::Bool; }
    [[nodiscard]] bool isInt() const { return type() == Type::Int; }
    [[nodiscard]] bool isDouble() const { return type() == Type::Double; }
    [[nodiscard]] bool isNumber() const { return isInt() || isDouble(); }
    [[nodiscard]] bool isString() const { return type() == Type::String; }
    [[nodiscard]] bool isArray() const { return type() == Type::Array; }
    [[nodiscard]] bool isObject() const { return type() == Type::Object; }

    // Strict accessors: throw TypeError when the value is of another type.
    [[nodiscard]] bool toBool() const;
    [[nodiscard]] qint64 toInt() const;    // an Int, or a Double with no fraction inside the 64-bit range
    [[nodiscard]] double toDouble() const; // any number
    [[nodiscard]] const QString& toString() const;
    [[nodiscard]] const Array& toArray() const;
    [[nodiscard]] const Object& toObject() const;

    // Lenient accessors: the fallback when the value is of another type (for intOr: when toInt would throw).
    [[nodiscard]] bool boolOr(bool fallback) const;
    [[nodiscard]] qint64 intOr(qint64 fallback) const;
    [[nodiscard]] double doubleOr(double fallback) const;
    [[nodiscard]] QString stringOr(const QString& fallback = {}) const;
    // The texts of an array of texts; non-text entries are skipped; not an array gives an empty list.
    [[nodiscard]] QStringList stringListOr() const;
    // The member under the key, or null when this is not an object or has no such key.
    [[nodiscard]] Value value(const QString& key) const;
    // The element at the index, or null when this is not an array or the index is out of range.
    [[nodiscard]] Value at(qsizetype index) const;

    // Host-channel values. A QVariantMap sorts its keys, so an Object's order does not survive the trip;
    // null is an invalid QVariant. Types without a JSON form of their own convert as QJsonValue does.
    [[nodiscard]] static Value fromVariant(const QVariant& variant);
    [[nodiscard]] QVariant toVariant() const;
    // Numbers Qt read without fraction or exponent stay Int.
    [[nodiscard]] static Value fromJson(const QJsonValue& json);

    friend bool operator==(const Value&, const Value&) = default;

private:
    std::variant<std::nullptr_t, bool, qint64, double, QString, Array, Object> m_v{nullptr};
};

// Compact text, so test failures show the JSON rather than bytes.
void PrintTo(const Value& value, std::ostream* os);

// Compact text as JavaScript's JSON.stringify writes it: no spaces, keys in order, non-ASCII written raw,
// '/' not escaped, control characters as \uXXXX (\b \f \n \r \t short forms). Doubles use the shortest
// text that reads back to the same double; a double with no fraction keeps ".0" so it reads back as a
// double. Non-finite doubles are written as null. Lone surrogates are written as \uXXXX escapes, so the
// UTF-8 form is always valid.
[[nodiscard]] QString write(const Value& value);
[[nodiscard]] QByteArray writeUtf8(const Value& value);
// Pretty text with `indent` spaces per level and ": " between key and value (JSON.stringify(v, null, n));
// like JSON.stringify, an indent below 1 gives the compact text and one above 10 counts as 10.
[[nodiscard]] QString writeIndented(const Value& value, int indent = 2);

class ParseError : public std::runtime_error {
public:
    ParseError(const QString& message, qsizetype offset);
    // In UTF-16 code units for text, in bytes for UTF-8.
    [[nodiscard]] qsizetype offset() const { return m_offset; }

private:
    qsizetype m_offset;
};

// Strict RFC 8259 reader: throws ParseError on malformed input or trailing text. Numbers without fraction
// or exponent that fit in 64 bits read as Int, others as Double. Duplicate keys: the last one wins, at the
// place of the first. A leading byte order mark is skipped. Nesting is limited to kMaxDepth levels, so
// hostile input cannot exhaust the stack.
inline constexpr int kMaxDepth = 512;
[[nodiscard]] Value parse(QStringView text);
[[nodiscard]] Value parse(const QByteArray& utf8);
// Lenient reader: malformed input gives std::nullopt instead of an exception.
[[nodiscard]] std::optional<Value> tryParse(QStringView text);
[[nodiscard]] std::optional<Value> tryParse(const QByteArray& utf8);

} // namespace tesra::json
