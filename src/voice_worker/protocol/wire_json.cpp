/*
 * Serialises a JSON value by walking it recursively and appending to a single byte array. Strings
 * and object keys share one escaping routine, and doubles go through wireDouble, which takes the
 * shortest round-trip digits from std::to_chars and lays them out again in the wire's own
 * notation.
 */
#include "voice_worker/protocol/wire_json.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace tesra::voice {

namespace {

constexpr char kHex[] = "0123456789abcdef";

void appendString(QByteArray& out, const QString& text) {
    out.append('"');
    for (const QChar ch : text) {
        const char16_t unit = ch.unicode();
        switch (unit) {
        case u'"':
            out.append("\\\"");
            continue;
        case u'\\':
            out.append("\\\\");
            continue;
        case u'\n':
            out.append("\\n");
            continue;
        case u'\r':
            out.append("\\r");
            continue;
        case u'\t':
            out.append("\\t");
            continue;
        case u'\b':
            out.append("\\b");
            continue;
        case u'\f':
            out.append("\\f");
            continue;
        default:
            break;
        }
        if (unit >= 0x20 && unit <= 0x7e) {
            out.append(char(unit));
            continue;
        }
        // QString holds UTF-16, so a character above U+FFFF already arrives as its two surrogates.
        const char escape[] = {
            '\\', 'u', kHex[(unit >> 12) & 0xf], kHex[(unit >> 8) & 0xf], kHex[(unit >> 4) & 0xf], kHex[unit & 0xf]};
        out.append(escape, sizeof escape);
    }
    out.append('"');
}

void appendValue(QByteArray& out, const json::Value& value) {
    switch (value.type()) {
    case json::Value::Type::Null:
        out.append("null");
        return;
    case json::Value::Type::Bool:
        out.append(value.toBool() ? "true" : "false");
        return;
    case json::Value::Type::Int:
        out.append(QByteArray::number(value.toInt()));
        return;
    // Doubles keep a decimal point or an exponent, so 3.0 is written "3.0" while the integer 3 is
    // written "3".
    case json::Value::Type::Double:
        out.append(wireDouble(value.toDouble()));
        return;
    case json::Value::Type::String:
        appendString(out, value.toString());
        return;
    case json::Value::Type::Array: {
        out.append('[');
        bool first = true;
        for (const json::Value& item : value.toArray()) {
            if (!first) out.append(", ");
            first = false;
            appendValue(out, item);
        }
        out.append(']');
        return;
    }
    case json::Value::Type::Object: {
        out.append('{');
        bool first = true;
        for (const auto& [key, member] : value.toObject().entries()) {
            if (!first) out.append(", ");
            first = false;
            appendString(out, key);
            out.append(": ");
            appendValue(out, member);
        }
        out.append('}');
        return;
    }
    }
}

} // namespace

QByteArray wireDouble(double value) {
    // NaN and the infinities have no exponent to split off, so they must leave before the digit
    // handling. Their names are not standard JSON; a reader has to accept them explicitly.
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    // Negative zero does not compare below zero, so the sign test further down would drop its
    // minus.
    if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
    // The longest result, 17 digits with a point and a three-digit exponent, takes 23 characters.
    // The zeros left behind it end the string for atoi.
    std::array<char, 32> sci{};
    const auto res =
        std::to_chars(sci.data(), sci.data() + sci.size(), std::fabs(value), std::chars_format::scientific);
    const std::string_view text(sci.data(), res.ptr);
    const auto e = text.find('e');
    QByteArray digits;
    for (char c : text.substr(0, e))
        if (c != '.') digits.append(c);
    const int exponent = std::atoi(text.data() + e + 1); // value = d.ddd x 10^exponent

    QByteArray out;
    if (value < 0) out.append('-');
    if (exponent < -4 || exponent >= 16) {
        // 0.00000015 has digits "15" and exponent -7, giving "1.5e-07"; the exponent is padded to
        // at least two digits.
        out.append(digits.at(0));
        if (digits.size() > 1) out.append('.').append(digits.mid(1));
        out.append('e').append(exponent < 0 ? '-' : '+');
        const QByteArray magnitude = QByteArray::number(std::abs(exponent));
        if (magnitude.size() < 2) out.append('0');
        out.append(magnitude);
    } else if (exponent < 0) {
        // 0.0012 has digits "12" and exponent -3, so two zeros follow the point.
        out.append("0.").append(QByteArray(-exponent - 1, '0')).append(digits);
    } else if (digits.size() <= exponent + 1) {
        // A whole number: 1500 has digits "15" and exponent 3, so two zeros and ".0" are added,
        // giving "1500.0".
        out.append(digits).append(QByteArray(exponent + 1 - digits.size(), '0')).append(".0");
    } else {
        // The point falls inside the digits: 12.5 has "125" and exponent 1, so it goes after the
        // second digit.
        out.append(digits.left(exponent + 1)).append('.').append(digits.mid(exponent + 1));
    }
    return out;
}

QByteArray writeWireJson(const json::Value& value) {
    QByteArray out;
    appendValue(out, value);
    return out;
}

} // namespace tesra::voice
