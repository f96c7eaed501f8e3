/*
 * Turns a Value tree into JSON text, compact or indented. The public functions all lead to
 * writeIndented, which runs one Writer over the tree and takes its buffer. Writer::value picks the
 * form by type and recurses through array and object, passing the nesting level down as an
 * argument, while everything is appended to a single QString. Strings and numbers are formatted by
 * the free helpers; numbers use std::to_chars, so the locale has no effect on the output.
 */
#include "util/json/json_value.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace tesra::json {

namespace {

// JSON.stringify clamps the indent the same way.
constexpr int kMaxIndent = 10;

constexpr char kHexDigits[] = "0123456789abcdef";

void appendUnicodeEscape(QString& out, char16_t unit) {
    const char16_t escape[] = {u'\\',
                               u'u',
                               char16_t(kHexDigits[(unit >> 12) & 0xf]),
                               char16_t(kHexDigits[(unit >> 8) & 0xf]),
                               char16_t(kHexDigits[(unit >> 4) & 0xf]),
                               char16_t(kHexDigits[unit & 0xf])};
    out.append(QStringView(escape, 6));
}

// The short escape JSON.stringify uses for a character, or 0 when it has none.
char16_t shortEscape(char16_t unit) {
    // The two strings run in parallel: the index found in the first picks the letter from the
    // second, so both must change together. A line feed is at index 4, which gives 'n'.
    constexpr std::u16string_view kEscaped = u"\"\\\b\f\n\r\t";
    constexpr std::u16string_view kLetters = u"\"\\bfnrt";
    const auto at = kEscaped.find(unit);
    return at == std::u16string_view::npos ? 0 : kLetters[at];
}

// Copies stretches that need no escape in one piece. For a, line feed, b it flushes "a", writes
// the escape, restarts the run at index 2, and the last flush adds "b".
void appendString(QString& out, QStringView s) {
    out.append(u'"');
    const char16_t* data = s.utf16();
    const qsizetype size = s.size();
    qsizetype runStart = 0;
    auto flush = [&](qsizetype end) {
        if (end > runStart) out.append(QStringView(data + runStart, end - runStart));
    };
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = data[i];
        if (unit >= 0x20 && unit != u'"' && unit != u'\\' && !QChar::isSurrogate(unit)) continue;
        // The bound is tested before the next unit is read, so a high surrogate at the very end
        // counts as lone and gets escaped.
        if (QChar::isHighSurrogate(unit) && i + 1 < size && QChar::isLowSurrogate(data[i + 1])) {
            ++i; // a well-formed pair is written raw
            continue;
        }
        // Must come before runStart moves past this unit, or the pending run would be lost.
        flush(i);
        runStart = i + 1;
        if (const char16_t escape = shortEscape(unit)) {
            out.append(u'\\');
            out.append(escape);
        } else {
            // Other control characters, and lone surrogates, which UTF-8 cannot carry.
            appendUnicodeEscape(out, unit);
        }
    }
    flush(size);
    out.append(u'"');
}

// Number.prototype.toString's layout of the shortest round-trip digits, with ".0" added to whole numbers
// written without exponent so they read back as doubles.
void appendDouble(QString& out, double d) {
    if (!std::isfinite(d)) {
        out.append(u"null");
        return;
    }
    if (d == 0) {
        // The sign is kept (unlike JavaScript) so the text reads back to the same double.
        out.append(std::signbit(d) ? u"-0.0" : u"0.0");
        return;
    }
    std::array<char, 32> sci{};
    // The sign is dropped here and put back below, so the digit handling sees positive values
    // alone.
    const auto res = std::to_chars(sci.data(), sci.data() + sci.size(), std::fabs(d), std::chars_format::scientific);
    const std::string_view text(sci.data(), res.ptr);
    const auto e = text.find('e');
    // Holds the digits without the point, and k counts them. 1234.5 arrives as 1.2345e+03, giving
    // digits 12345, k = 5 and n = 4.
    std::array<char, 24> digits{};
    int k = 0;
    for (char c : text.substr(0, e))
        if (c != '.') digits[k++] = c;
    // atoi needs a terminator, which to_chars does not write; it comes from the zero-filled array,
    // which is longer than any shortest scientific form of a double.
    const int n = std::atoi(text.data() + e + 1) + 1; // the value is 0.digits x 10^n

    std::array<char, 48> buf{};
    int len = 0;
    auto put = [&](char c) { buf[len++] = c; };
    auto putDigits = [&](int from, int to) {
        for (int i = from; i < to; ++i)
            put(digits[i]);
    };
    if (d < 0) put('-');
    // Whole number: pad with zeros up to the point. 1500 has digits 15 and n = 4, giving 1500.0;
    // 1e21 has n = 22 and falls through to the exponent form.
    if (k <= n && n <= 21) {
        putDigits(0, k);
        for (int i = k; i < n; ++i)
            put('0');
        put('.');
        put('0');
    } else if (0 < n && n <= 21) {
        // The point falls inside the digits: 12.5 has digits 125 and n = 2.
        putDigits(0, n);
        put('.');
        putDigits(n, k);
    } else if (-6 < n && n <= 0) {
        put('0');
        put('.');
        // Adds -n zeros after the point: 0.00125 has n = -2, so two zeros precede 125. The
        // smallest power of ten written this way is 0.000001; 1e-7 takes an exponent.
        for (int i = n; i < 0; ++i)
            put('0');
        putDigits(0, k);
    } else {
        // No ".0" is added in this form, since the exponent alone makes the text read back as a
        // double.
        put(digits[0]);
        if (k > 1) {
            put('.');
            putDigits(1, k);
        }
        put('e');
        // The sign is written by hand because to_chars gives no plus for a positive number.
        put(n - 1 < 0 ? '-' : '+');
        const auto exp = std::to_chars(buf.data() + len, buf.data() + buf.size(), std::abs(n - 1));
        len = int(exp.ptr - buf.data());
    }
    out.append(QLatin1StringView(buf.data(), len));
}

void appendInt(QString& out, qint64 i) {
    std::array<char, 24> buf{};
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), i);
    out.append(QLatin1StringView(buf.data(), res.ptr));
}

// Holds the output buffer and the clamped indent for one run; take moves the buffer out, so it
// belongs after the last value call.
class Writer {
public:
    explicit Writer(int indent) : m_indent(qBound(0, indent, kMaxIndent)) {}

    QString take() { return std::move(m_out); }

    // The level is that of the value itself; array and object write their children at level + 1
    // and the closing bracket back at level.
    void value(const Value& v, int level) {
        switch (v.type()) {
        case Value::Type::Null:
            m_out.append(u"null");
            return;
        case Value::Type::Bool:
            m_out.append(v.toBool() ? u"true" : u"false");
            return;
        case Value::Type::Int:
            appendInt(m_out, v.toInt());
            return;
        case Value::Type::Double:
            appendDouble(m_out, v.toDouble());
            return;
        case Value::Type::String:
            appendString(m_out, v.toString());
            return;
        case Value::Type::Array:
            array(v.toArray(), level);
            return;
        case Value::Type::Object:
            object(v.toObject(), level);
            return;
        }
    }

private:
    void array(const Array& items, int level) {
        m_out.append(u'[');
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (i > 0) m_out.append(u',');
            newline(level + 1);
            value(items.at(i), level + 1);
        }
        // Skipped for an empty array, which therefore stays [] even in indented text.
        if (!items.isEmpty()) newline(level);
        m_out.append(u']');
    }

    void object(const Object& members, int level) {
        m_out.append(u'{');
        bool first = true;
        for (const auto& [key, member] : members.entries()) {
            if (!first) m_out.append(u',');
            first = false;
            newline(level + 1);
            appendString(m_out, key);
            m_out.append(m_indent > 0 ? QStringView(u": ") : QStringView(u":"));
            value(member, level + 1);
        }
        if (!members.isEmpty()) newline(level);
        m_out.append(u'}');
    }

    void newline(int level) {
        // With no indent this does nothing, so compact and indented output share the same code.
        if (m_indent == 0) return;
        m_out.append(u'\n');
        // Widened before multiplying so the product is not computed in int; level 2 with indent 4
        // adds 8 spaces.
        m_out.resize(m_out.size() + qsizetype(level) * m_indent, u' ');
    }

    QString m_out;
    int m_indent;
};

} // namespace

QString write(const Value& value) { return writeIndented(value, 0); }

// Lone surrogates are already ASCII escapes by now, so the encoding step loses nothing.
QByteArray writeUtf8(const Value& value) { return write(value).toUtf8(); }

QString writeIndented(const Value& value, int indent) {
    Writer writer(indent);
    writer.value(value, 0);
    return writer.take();
}

} // namespace tesra::json
