/*
 * Parses JSON text into a Value with a recursive-descent reader, one template for UTF-16 and UTF-8
 * input. document() drives it: value() looks at one character and hands over to the method for
 * that kind of value, and object() and array() call back into value() for what they contain. They
 * share the cursor m_pos, expect it on their first character and leave it past their last. A
 * failure throws ParseError with the offset; parse() lets it through and tryParse() turns it into
 * an empty optional.
 */
#include "util/json/json_value.h"

#include <QVarLengthArray>

#include <charconv>
#include <cmath>
#include <string_view>
#include <unordered_map>

namespace tesra::json {

namespace {

bool isDigit(char32_t c) { return c >= '0' && c <= '9'; }

int hexValue(char32_t c) {
    if (c >= '0' && c <= '9') return int(c - '0');
    if (c >= 'a' && c <= 'f') return int(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return int(c - 'A' + 10);
    return -1;
}

// from_chars reports a number beyond the double range without a value; JSON.parse gives an infinity for
// a too-large magnitude and zero for a too-small one, and so do we. The text is a valid JSON number.
double outOfRange(std::string_view text) {
    const bool negative = text.front() == '-';
    qsizetype i = negative ? 1 : 0;
    qint64 magnitude = 0; // the power of ten of the first significant digit, plus one
    bool significant = false;
    for (; i < qsizetype(text.size()) && isDigit(text[i]); ++i) {
        significant = significant || text[i] != '0';
        if (significant) ++magnitude;
    }
    if (i < qsizetype(text.size()) && text[i] == '.') {
        for (++i; i < qsizetype(text.size()) && isDigit(text[i]); ++i) {
            if (significant) continue;
            if (text[i] != '0')
                significant = true;
            else
                --magnitude;
        }
    }
    if (i < qsizetype(text.size()) && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        const bool negativeExp = text[i] == '-';
        if (text[i] == '-' || text[i] == '+') ++i;
        qint64 exp = 0;
        // The exponent is held at 1,000,000, so a long run of exponent digits cannot overflow it.
        for (; i < qsizetype(text.size()); ++i)
            exp = std::min<qint64>(exp * 10 + (text[i] - '0'), 1'000'000);
        magnitude += negativeExp ? -exp : exp;
    }
    // The caller knows already that the number does not fit, so the sign of magnitude settles
    // which way. "1e400" has 1 + 400 = 401 and gives infinity; "0.001e-400" has -2 - 400 = -402
    // and gives zero.
    const double result = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -result : result;
}

// One reader for both UTF-16 text (Unit = char16_t) and UTF-8 bytes (Unit = char); offsets are in units.
template <typename Unit>
class Reader {
public:
    Reader(const Unit* data, qsizetype size) : m_data(data), m_size(size) {}

    Value document() {
        skipByteOrderMark();
        skipWhitespace();
        Value result = value(0);
        skipWhitespace();
        if (m_pos < m_size) fail(QStringLiteral("Unexpected text after the JSON value"));
        return result;
    }

private:
    static constexpr bool kUtf8 = sizeof(Unit) == 1;

    // UTF-8 bytes go through unsigned char because plain char may be signed: 0xEF would otherwise
    // widen to a huge char32_t and match no comparison.
    char32_t at(qsizetype i) const {
        if constexpr (kUtf8)
            return char32_t(static_cast<unsigned char>(m_data[i]));
        else
            return char32_t(m_data[i]);
    }
    bool atEnd() const { return m_pos >= m_size; }
    bool peekIs(char32_t c) const { return m_pos < m_size && at(m_pos) == c; }

    [[noreturn]] void fail(const QString& message) const { failAt(message, m_pos); }
    [[noreturn]] void failAt(const QString& message, qsizetype offset) const { throw ParseError(message, offset); }
    [[noreturn]] void failEnd() const { fail(QStringLiteral("Unexpected end of JSON text")); }

    // Skips a mark at the very start only. Error offsets still count it, as they are measured from
    // the start of the input.
    void skipByteOrderMark() {
        if constexpr (kUtf8) {
            if (m_size >= 3 && at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) m_pos = 3;
        } else {
            if (m_size >= 1 && at(0) == 0xFEFF) m_pos = 1;
        }
    }

    void skipWhitespace() {
        while (m_pos < m_size) {
            const char32_t c = at(m_pos);
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return;
            ++m_pos;
        }
    }

    // Whitespace must be skipped before the call; a blank here counts as an unexpected character.
    Value value(int depth) {
        if (atEnd()) failEnd();
        switch (at(m_pos)) {
        case '{':
            return object(depth + 1);
        case '[':
            return array(depth + 1);
        case '"':
            return string(false);
        case 't':
            literal("true");
            return true;
        case 'f':
            literal("false");
            return false;
        case 'n':
            literal("null");
            return nullptr;
        default:
            break;
        }
        if (at(m_pos) == '-' || isDigit(at(m_pos))) return number();
        fail(QStringLiteral("Unexpected character"));
    }

    // The outermost container has depth 1, so exactly kMaxDepth nested levels pass. The limit
    // bounds the recursion, and with it the stack that deeply nested input can use.
    void enter(int depth) const {
        if (depth > kMaxDepth) fail(QStringLiteral("Nesting deeper than %1 levels").arg(kMaxDepth));
    }

    // Checks the letters of the word and nothing after them: "truex" passes here and fails in the
    // caller, which finds the x where a separator or the end must be.
    void literal(std::string_view word) {
        for (char c : word) {
            if (atEnd()) failEnd();
            if (at(m_pos) != char32_t(c)) fail(QStringLiteral("Unexpected character"));
            ++m_pos;
        }
    }

    // After a member or element: true for a comma, false for the closing bracket.
    bool separator(char32_t close, const QString& expected) {
        skipWhitespace();
        if (atEnd()) failEnd();
        const char32_t c = at(m_pos);
        if (c != ',' && c != close) fail(expected);
        ++m_pos;
        // Puts the cursor on the next element or key, since neither value() nor the key check
        // skips whitespace. A trailing comma fails there: in "[1,]" value() meets the ']'.
        skipWhitespace();
        return c == ',';
    }

    Value array(int depth) {
        enter(depth);
        ++m_pos;
        skipWhitespace();
        Array items;
        // The empty array is settled before the loop, because the loop demands at least one value.
        if (peekIs(']')) {
            ++m_pos;
            return items;
        }
        do {
            items.append(value(depth));
        } while (separator(']', QStringLiteral("Expected ',' or ']'")));
        return items;
    }

    Value object(int depth) {
        enter(depth);
        ++m_pos;
        skipWhitespace();
        // Members are collected in text order, repeated keys included, and handed to Object in one
        // go.
        QList<std::pair<QString, Value>> entries;
        if (peekIs('}')) {
            ++m_pos;
            return Object();
        }
        do {
            if (atEnd()) failEnd();
            if (at(m_pos) != '"') fail(QStringLiteral("Expected a string key"));
            QString key = string(true);
            skipWhitespace();
            if (atEnd()) failEnd();
            if (at(m_pos) != ':') fail(QStringLiteral("Expected ':' after an object key"));
            ++m_pos;
            skipWhitespace();
            entries.emplace_back(std::move(key), value(depth));
        } while (separator('}', QStringLiteral("Expected ',' or '}'")));
        return Object(std::move(entries));
    }

    void appendRaw(QString& out, qsizetype from, qsizetype to) const {
        if (to <= from) return;
        if constexpr (kUtf8) {
            // Decoded here rather than by QString::fromUtf8, which drops a U+FEFF at the start of the run.
            // utf8Length has validated the run, and it never needs more UTF-16 units than it has bytes.
            const qsizetype oldSize = out.size();
            // Grown to the upper bound first and cut to the units really written at the end, so
            // the loop needs no capacity checks.
            out.resize(oldSize + (to - from));
            char16_t* const begin = reinterpret_cast<char16_t*>(out.data());
            char16_t* dst = begin + oldSize;
            for (qsizetype i = from; i < to;) {
                const char32_t lead = at(i);
                if (lead < 0x80) {
                    *dst++ = char16_t(lead);
                    ++i;
                    continue;
                }
                const int length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
                // The shift yields the payload mask of the lead byte: 0x1F for two bytes, 0x0F for
                // three, 0x07 for four. The bytes E2 82 AC thus start with 0x2 and build up to
                // 0x82, then 0x20AC.
                char32_t cp = lead & (0x7F >> length);
                for (int j = 1; j < length; ++j)
                    cp = (cp << 6) | (at(i + j) & 0x3F);
                i += length;
                if (cp >= 0x10000) {
                    *dst++ = QChar::highSurrogate(cp);
                    *dst++ = QChar::lowSurrogate(cp);
                } else {
                    *dst++ = char16_t(cp);
                }
            }
            out.resize(dst - begin);
        } else {
            out.append(QStringView(m_data + from, to - from));
        }
    }

    // The length of the well-formed UTF-8 sequence at i (RFC 3629: no overlong forms, surrogates or code
    // points beyond U+10FFFF), or 0.
    int utf8Length(qsizetype i) const {
        const char32_t lead = at(i);
        int length = 0;
        char32_t cp = 0;
        // 0xC0 and 0xC1 could only begin overlong forms, so starting at 0xC2 spares the two-byte
        // case a range check below.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            cp = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            cp = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            cp = lead & 0x07;
        } else {
            return 0;
        }
        // A sequence cut off by the end of the input is malformed, and its missing bytes must not
        // be read.
        if (i + length > m_size) return 0;
        for (int j = 1; j < length; ++j) {
            const char32_t next = at(i + j);
            if ((next & 0xC0) != 0x80) return 0;
            cp = (cp << 6) | (next & 0x3F);
        }
        // The code point itself shows an overlong form: E0 9F BF decodes to 0x7FF, which fits in
        // two bytes. In the same way F4 90 80 80 gives 0x110000 and fails the next line.
        if (length == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) return 0;
        if (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)) return 0;
        return length;
    }

    // Copies whole runs instead of single characters: runStart marks the first unit not yet
    // copied, and a run is flushed at an escape or at the closing quote. Without escapes the text
    // is copied in one piece.
    QString string(bool isKey) {
        ++m_pos; // the opening quote
        const qsizetype start = m_pos;
        QString out;
        qsizetype runStart = m_pos;
        for (;;) {
            if (atEnd()) failEnd();
            const char32_t c = at(m_pos);
            if (c == '"') {
                // An escape would have moved runStart, so equality means the raw input is the
                // key's exact text and can be used for the lookup. Keys with escapes or longer
                // than the limit get a QString of their own.
                if (isKey && runStart == start && m_pos - start <= kMaxSharedKeyLength) return sharedKey(start);
                appendRaw(out, runStart, m_pos);
                ++m_pos;
                return out;
            }
            if (c == '\\') {
                appendRaw(out, runStart, m_pos);
                escape(out);
                runStart = m_pos;
            } else if (c < 0x20) {
                fail(QStringLiteral("Control character in string"));
            } else if (kUtf8 && c >= 0x80) {
                // The sequence is checked and passed over as a whole, because appendRaw() decodes
                // the run later without checking it.
                const int length = utf8Length(m_pos);
                if (length == 0) fail(QStringLiteral("Invalid UTF-8"));
                m_pos += length;
            } else {
                ++m_pos;
            }
        }
    }

    // Arrays of records repeat the same few keys; sharing one QString per key saves an allocation per
    // member and the memory of every copy. The views point into the input, which outlives the reader.
    QString sharedKey(qsizetype start) {
        const std::basic_string_view<Unit> raw(m_data + start, size_t(m_pos - start));
        auto it = m_keys.find(raw);
        if (it == m_keys.end()) {
            QString key;
            appendRaw(key, start, m_pos);
            // Input with ever new keys would grow the map without bound, so a full map is emptied
            // and filled afresh. Keys handed out earlier are QStrings that hold their own
            // reference and stay valid.
            if (m_keys.size() >= kMaxSharedKeys) m_keys.clear();
            it = m_keys.emplace(raw, std::move(key)).first;
        }
        ++m_pos; // the closing quote
        return it->second;
    }

    void escape(QString& out) {
        // Kept so that a bad escape is reported at its backslash, not at the character that broke
        // it.
        const qsizetype start = m_pos;
        ++m_pos; // the backslash
        if (atEnd()) failEnd();
        const char32_t c = at(m_pos++);
        // The two strings run in parallel: a letter's index in the first picks its character in
        // the second, so 'n' at index 5 gives the line feed at index 5.
        constexpr std::u16string_view kLetters = u"\"\\/bfnrt";
        constexpr std::u16string_view kEscaped = u"\"\\/\b\f\n\r\t";
        if (const auto letter = kLetters.find(char16_t(c)); letter != std::u16string_view::npos) {
            out.append(kEscaped[letter]);
            return;
        }
        if (c != 'u') failAt(QStringLiteral("Invalid escape sequence"), start);
        // Each escape is one UTF-16 unit, so a surrogate pair joins up by itself and a lone surrogate
        // stays as it was written.
        char16_t unit = 0;
        // Exactly four hex digits, most significant first: "20AC" goes through 0x2, 0x20 and 0x20A
        // to 0x20AC.
        for (int i = 0; i < 4; ++i) {
            if (atEnd()) failEnd();
            const int digit = hexValue(at(m_pos));
            if (digit < 0) failAt(QStringLiteral("Invalid escape sequence"), start);
            unit = char16_t((unit << 4) | digit);
            ++m_pos;
        }
        out.append(QChar(unit));
    }

    // Requires at least one digit, which is what rejects "-", "1." and "1e".
    void digits() {
        if (atEnd()) failEnd();
        if (!isDigit(at(m_pos))) fail(QStringLiteral("Invalid number"));
        while (m_pos < m_size && isDigit(at(m_pos)))
            ++m_pos;
    }

    Value number() {
        const qsizetype start = m_pos;
        if (peekIs('-')) ++m_pos;
        // A leading zero stands alone: "01" is read as 0, and the caller then fails on the 1.
        if (peekIs('0'))
            ++m_pos;
        else
            digits();
        bool integral = true;
        if (peekIs('.')) {
            integral = false;
            ++m_pos;
            digits();
        }
        if (peekIs('e') || peekIs('E')) {
            integral = false;
            ++m_pos;
            if (peekIs('+') || peekIs('-')) ++m_pos;
            digits();
        }
        // from_chars takes char only, so UTF-16 input has to be narrowed. The scan above let
        // through nothing but ASCII, so the cast loses nothing.
        QVarLengthArray<char, 64> text(m_pos - start);
        for (qsizetype i = start; i < m_pos; ++i)
            text[i - start] = char(at(i));
        const char* first = text.constData();
        const char* last = first + text.size();
        // Only plain digits can give an integer; "1.0" and "1e3" become doubles.
        // 9223372036854775807 still fits, while 9223372036854775808 falls through to the double
        // below.
        if (integral) {
            qint64 i = 0;
            if (std::from_chars(first, last, i).ec == std::errc()) return i;
            // Beyond 64 bits: read as a double, like any other JSON reader would.
        }
        double d = 0;
        const auto res = std::from_chars(first, last, d);
        if (res.ec == std::errc::result_out_of_range) return outOfRange(std::string_view(first, last));
        if (res.ec != std::errc() || res.ptr != last) failAt(QStringLiteral("Invalid number"), start);
        return d;
    }

    // Counted in input units, so for UTF-8 this is bytes, not characters.
    static constexpr qsizetype kMaxSharedKeyLength = 64;
    static constexpr size_t kMaxSharedKeys = 4096;

    // Not owned: the text must stay in place as long as the reader, because the keys of m_keys
    // point into it too.
    const Unit* m_data;
    qsizetype m_size;
    qsizetype m_pos = 0;
    std::unordered_map<std::basic_string_view<Unit>, QString> m_keys;
};

} // namespace

// Empty text is an error, not a null value: value() finds the end at once and throws.
Value parse(QStringView text) { return Reader<char16_t>(text.utf16(), text.size()).document(); }

Value parse(const QByteArray& utf8) { return Reader<char>(utf8.constData(), utf8.size()).document(); }

// Only ParseError becomes an empty result; other exceptions, such as std::bad_alloc, pass through.
// Text that reads "null" gives a filled optional that holds a null value.
std::optional<Value> tryParse(QStringView text) {
    try {
        return parse(text);
    } catch (const ParseError&) {
        return std::nullopt;
    }
}

std::optional<Value> tryParse(const QByteArray& utf8) {
    try {
        return parse(utf8);
    } catch (const ParseError&) {
        return std::nullopt;
    }
}

} // namespace tesra::json
