#include "util/regex/ecma_pattern_translator.h"

#include "util/regex/case_canon.h"
#include "util/regex/ecma_regex.h"

#include <bitset>
#include <memory>
#include <optional>

namespace tesra::regex {
namespace {

constexpr int kUnits = 0x10000;
// PCRE2 refuses more than 250 nested parentheses, and the translation may add one level of its own.
constexpr int kMaxNesting = 200;
// PCRE2's largest repeat count.
constexpr quint64 kMaxRepeat = 65535;

// Spelled out rather than left to PCRE2, whose newline options know nothing of U+2028 and U+2029.
constexpr QStringView kNotLineTerminator = u"[^\\n\\r\\x{2028}\\x{2029}]";

using Units = std::bitset<kUnits>;

void addRange(Units& set, char16_t lo, char16_t hi) {
    for (int c = lo; c <= hi; ++c)
        set.set(c);
}

// \d \w \s and their complements as ECMAScript defines them: ASCII digits and word characters, and the
// WhiteSpace and LineTerminator productions for \s.
void addClassEscape(Units& set, char16_t letter) {
    Units own;
    switch (QChar::toLower(letter)) {
    case 'd':
        addRange(own, '0', '9');
        break;
    case 'w':
        addRange(own, '0', '9');
        addRange(own, 'A', 'Z');
        addRange(own, 'a', 'z');
        own.set('_');
        break;
    default:
        addRange(own, 0x09, 0x0D);
        for (char16_t u : {0x20, 0xA0, 0x1680, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000, 0xFEFF})
            own.set(u);
        addRange(own, 0x2000, 0x200A);
        break;
    }
    if (QChar::isUpper(letter)) own.flip();
    set |= own;
}

void closeUnderCase(Units& set) {
    Units variants;
    for (int c = 0; c < kUnits; ++c) {
        if (!set.test(c)) continue;
        for (char16_t v = nextCaseVariant(char16_t(c)); v != c; v = nextCaseVariant(v))
            variants.set(v);
    }
    set |= variants;
}

bool isAsciiAlnum(char16_t u) { return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z'); }

// Everything but ASCII letters and digits is written as \x{..}, so no character of the JavaScript
// pattern can take on a PCRE2 meaning.
QString unitLiteral(char16_t u) {
    if (isAsciiAlnum(u)) return QString(QChar(u));
    return QStringLiteral("\\x{%1}").arg(uint(u), 0, 16);
}

QString emitSet(const Units& set) {
    const std::size_t count = set.count();
    if (count == 0) return QStringLiteral("(?!)");
    if (count == kUnits) return QStringLiteral("."); // PCRE2_DOTALL is always on
    const bool negate = count > kUnits / 2;
    QString out = negate ? QStringLiteral("[^") : QStringLiteral("[");
    int c = 0;
    while (c < kUnits) {
        if (set.test(c) == negate) {
            ++c;
            continue;
        }
        const int lo = c;
        while (c < kUnits && set.test(c) != negate)
            ++c;
        const int hi = c - 1;
        out += unitLiteral(char16_t(lo));
        if (hi > lo) {
            if (hi > lo + 1) out += u'-';
            out += unitLiteral(char16_t(hi));
        }
    }
    out += u']';
    return out;
}

bool isOctal(int c) { return c >= '0' && c <= '7'; }

int hexValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isNameStart(QChar c) { return c == u'$' || c == u'_' || c.isLetter(); }

bool isNamePart(QChar c) {
    return isNameStart(c) || c.isDigit() || c.isLetterOrNumber() || c.isMark() || c == QChar(0x200C) ||
           c == QChar(0x200D);
}

bool isValidGroupName(QStringView name) {
    if (name.isEmpty() || !isNameStart(name.front())) return false;
    for (QChar c : name) {
        if (!isNamePart(c)) return false;
    }
    return true;
}

// What the parser knows of the atom it has just written, for the quantifier that may follow.
struct AtomInfo {
    bool quantifiable = true;
    bool nullable = false;  // can match the empty string
    bool capturing = false; // a capturing group
};

struct BraceQuantifier {
    quint64 min = 0;
    std::optional<quint64> max; // absent for {n,}
    qsizetype length = 0;
};

// One parsed class atom: a single code unit, or a class escape's set.
struct ClassAtom {
    char16_t unit = 0;
    std::unique_ptr<Units> set;
};

class Translator {
public:
    Translator(QStringView pattern, TranslationOptions options) : m_p(pattern), m_options(options) {}

    TranslatedPattern run() {
        prescan();
        parseDisjunction(0);
        if (!atEnd()) fail(QStringLiteral("Unmatched ')'"));
        Q_ASSERT(m_groupsOpened == m_captureCount);
        return TranslatedPattern{.pcre = m_out,
                                 .captureCount = m_captureCount,
                                 .groupNames = m_names,
                                 .hasNamedGroups = m_hasNamed,
                                 .hasUnboundedRepeat = m_hasUnboundedRepeat};
    }

private:
    QStringView m_p;
    TranslationOptions m_options;
    qsizetype m_pos = 0;
    QString m_out;
    int m_captureCount = 0;
    int m_groupsOpened = 0;
    QList<QString> m_names;
    bool m_hasNamed = false;
    bool m_hasUnboundedRepeat = false;
    qsizetype m_quantifierStart = 0; // where the last quantifier written begins in m_out

    [[noreturn]] void fail(const QString& why) const {
        throw RegexError(QStringLiteral("Invalid regular expression: /%1/: %2").arg(m_p, why).toStdString());
    }

    bool atEnd() const { return m_pos >= m_p.size(); }
    int peek(qsizetype ahead = 0) const {
        const qsizetype at = m_pos + ahead;
        return at < m_p.size() ? int(m_p[at].unicode()) : -1;
    }

    // Whether \N is a back-reference or an octal escape depends on how many groups the whole pattern has,
    // and \k<name> may name a later group, so groups are counted and named before translating.
    void prescan() {
        m_names.append(QString());
        const qsizetype n = m_p.size();
        for (qsizetype i = 0; i < n; ++i) {
            const QChar c = m_p[i];
            if (c == u'\\') {
                ++i;
            } else if (c == u'[') {
                for (++i; i < n && m_p[i] != u']'; ++i) {
                    if (m_p[i] == u'\\') ++i;
                }
            } else if (c == u'(') {
                if (i + 1 < n && m_p[i + 1] == u'?') {
                    if (i + 3 < n && m_p[i + 2] == u'<' && m_p[i + 3] != u'=' && m_p[i + 3] != u'!') {
                        const qsizetype close = m_p.indexOf(u'>', i + 3);
                        m_names.append(close < 0 ? QString() : m_p.mid(i + 3, close - i - 3).toString());
                        m_hasNamed = true;
                        ++m_captureCount;
                    }
                } else {
                    m_names.append(QString());
                    ++m_captureCount;
                }
            }
        }
    }

    // Each parse function returns whether what it read can match the empty string.
    bool parseDisjunction(int depth) {
        bool nullable = parseAlternative(depth);
        while (peek() == '|') {
            ++m_pos;
            m_out += u'|';
            nullable = parseAlternative(depth) || nullable;
        }
        return nullable;
    }

    bool parseAlternative(int depth) {
        bool nullable = true;
        while (!atEnd() && peek() != '|' && peek() != ')')
            nullable = parseTerm(depth) && nullable;
        return nullable;
    }

    bool parseTerm(int depth) {
        AtomInfo atom;
        const qsizetype atomStart = m_out.size();
        const int c = peek();
        switch (c) {
        case '^':
            ++m_pos;
            m_out += m_options.multiLine ? QStringLiteral("(?<!%1)").arg(kNotLineTerminator) : QStringLiteral("\\A");
            atom = {.quantifiable = false, .nullable = true};
            break;
        case '$':
            ++m_pos;
            m_out += m_options.multiLine ? QStringLiteral("(?!%1)").arg(kNotLineTerminator) : QStringLiteral("\\z");
            atom = {.quantifiable = false, .nullable = true};
            break;
        case '(':
            atom = parseGroup(depth);
            break;
        case '[':
            parseClass();
            break;
        case '.':
            ++m_pos;
            m_out += m_options.dotAll ? QStringLiteral(".") : kNotLineTerminator.toString();
            break;
        case '\\':
            if (peek(1) == 'b' || peek(1) == 'B') {
                m_out += m_p.mid(m_pos, 2);
                m_pos += 2;
                atom = {.quantifiable = false, .nullable = true};
            } else {
                atom.nullable = parseAtomEscape();
            }
            break;
        case '*':
        case '+':
        case '?':
            fail(QStringLiteral("Nothing to repeat"));
        case '{':
            if (braceQuantifierAt(m_pos)) fail(QStringLiteral("Nothing to repeat"));
            ++m_pos;
            emitUnit(u'{');
            break;
        default:
            ++m_pos;
            emitUnit(char16_t(c));
            break;
        }
        const std::optional<quint64> min = parseQuantifier(atom.quantifiable);
        if (!min) return atom.nullable;
        if (*min == 0 && atom.capturing && atom.nullable) {
            // JavaScript rejects an optional iteration that matches nothing, so (a|)? leaves its group
            // undefined where PCRE2 would record "". The callout after the group fails such an iteration.
            const QString quantifier = m_out.mid(m_quantifierStart);
            m_out.truncate(m_quantifierStart);
            m_out.insert(atomStart, u"(?:");
            m_out += QStringLiteral("(?C%1))").arg(kEmptyIterationCallout) + quantifier;
        }
        return *min == 0 || atom.nullable;
    }

    std::optional<BraceQuantifier> braceQuantifierAt(qsizetype at) const {
        auto digits = [&](qsizetype& i) -> std::optional<quint64> {
            const qsizetype start = i;
            quint64 value = 0;
            while (i < m_p.size() && m_p[i].isDigit() && m_p[i].unicode() < 128) {
                value = std::min<quint64>(value * 10 + (m_p[i].unicode() - '0'), quint64(1) << 40);
                ++i;
            }
            if (i == start) return std::nullopt;
            return value;
        };
        if (at >= m_p.size() || m_p[at] != u'{') return std::nullopt;
        qsizetype i = at + 1;
        BraceQuantifier q;
        const auto min = digits(i);
        if (!min) return std::nullopt;
        q.min = *min;
        if (i < m_p.size() && m_p[i] == u',') {
            ++i;
            q.max = digits(i);
        } else {
            q.max = q.min;
        }
        if (i >= m_p.size() || m_p[i] != u'}') return std::nullopt;
        q.length = i + 1 - at;
        return q;
    }

    // Writes the quantifier after an atom, if there is one, and returns its minimum.
    std::optional<quint64> parseQuantifier(bool quantifiable) {
        const int c = peek();
        QString quantifier;
        quint64 min = 0;
        if (c == '*' || c == '+' || c == '?') {
            quantifier = QChar(c);
            min = c == '+' ? 1 : 0;
            m_hasUnboundedRepeat = m_hasUnboundedRepeat || c != '?';
            ++m_pos;
        } else if (const auto brace = braceQuantifierAt(m_pos)) {
            if (!quantifiable) fail(QStringLiteral("Nothing to repeat"));
            if (brace->max && *brace->max < brace->min) fail(QStringLiteral("numbers out of order in {} quantifier"));
            if (brace->min > kMaxRepeat || (brace->max && *brace->max > kMaxRepeat)) {
                fail(QStringLiteral("repeat counts above %1 are not supported").arg(kMaxRepeat));
            }
            quantifier = !brace->max                 ? QStringLiteral("{%1,}").arg(brace->min)
                         : *brace->max == brace->min ? QStringLiteral("{%1}").arg(brace->min)
                                                     : QStringLiteral("{%1,%2}").arg(brace->min).arg(*brace->max);
            m_hasUnboundedRepeat = m_hasUnboundedRepeat || !brace->max;
            min = brace->min;
            m_pos += brace->length;
        } else {
            return std::nullopt;
        }
        if (!quantifiable) fail(QStringLiteral("Nothing to repeat"));
        if (peek() == '?') {
            quantifier += u'?';
            ++m_pos;
        }
        m_quantifierStart = m_out.size();
        m_out += quantifier;
        return min;
    }

    // Lookbehinds take no quantifier; lookaheads do, for web compatibility.
    AtomInfo parseGroup(int depth) {
        if (depth >= kMaxNesting) fail(QStringLiteral("groups are nested too deeply"));
        const qsizetype open = m_pos;
        ++m_pos;
        AtomInfo atom{.capturing = true};
        bool assertion = false;
        if (peek() == '?') {
            const int kind = peek(1);
            if (kind == ':' || kind == '=' || kind == '!') {
                m_out += m_p.mid(open, 3);
                m_pos += 2;
                atom.capturing = false;
                assertion = kind != ':';
            } else if (kind == '<' && (peek(2) == '=' || peek(2) == '!')) {
                m_out += m_p.mid(open, 4);
                m_pos += 3;
                atom = {.quantifiable = false};
                assertion = true;
            } else if (kind == '<') {
                m_pos += 2;
                const qsizetype close = m_p.indexOf(u'>', m_pos);
                const QStringView name = close < 0 ? QStringView() : m_p.mid(m_pos, close - m_pos);
                if (!isValidGroupName(name)) fail(QStringLiteral("Invalid capture group name"));
                if (m_names.indexOf(name.toString()) <= m_groupsOpened) {
                    fail(QStringLiteral("Duplicate capture group name"));
                }
                m_pos = close + 1;
                ++m_groupsOpened;
                // Names stay on our side: PCRE2 names allow fewer characters than JavaScript's.
                m_out += u'(';
            } else {
                fail(QStringLiteral("Invalid group"));
            }
        } else {
            ++m_groupsOpened;
            m_out += u'(';
        }
        const bool nullable = parseDisjunction(depth + 1);
        if (peek() != ')') fail(QStringLiteral("Unterminated group"));
        ++m_pos;
        m_out += u')';
        atom.nullable = assertion || nullable;
        return atom;
    }

    // Wrapped, because PCRE2 fails a directly repeated reference to an unset group (\1{2}, \1+) instead of
    // letting it match empty as it does unrepeated.
    void emitBackReference(int group) { m_out += QStringLiteral("(?:\\g{%1})").arg(group); }

    // Returns whether the escape can match empty: only a back-reference can.
    bool parseAtomEscape() {
        ++m_pos; // the backslash
        if (atEnd()) fail(QStringLiteral("\\ at end of pattern"));
        const int c = peek();
        if (c == 'd' || c == 'D' || c == 'w' || c == 'W') {
            // Without UCP, PCRE2's \d and \w are exactly the ASCII sets.
            m_out += u'\\';
            m_out += QChar(c);
            ++m_pos;
        } else if (c == 's' || c == 'S') {
            Units set;
            addClassEscape(set, char16_t(c));
            m_out += emitSet(set);
            ++m_pos;
        } else if (c >= '1' && c <= '9') {
            const qsizetype start = m_pos;
            quint64 number = 0;
            while (peek() >= '0' && peek() <= '9') {
                number = std::min<quint64>(number * 10 + quint64(peek() - '0'), quint64(1) << 40);
                ++m_pos;
            }
            if (number <= quint64(m_captureCount)) {
                emitBackReference(int(number));
                return true;
            } else {
                // No such group: JavaScript reads it as an octal escape, or \8 \9 as the digit itself.
                m_pos = start;
                emitUnit(parseCharacterEscape(false));
            }
        } else if (c == 'k' && m_hasNamed) {
            ++m_pos;
            const qsizetype close = peek() == '<' ? m_p.indexOf(u'>', m_pos) : -1;
            if (close < 0) fail(QStringLiteral("Invalid named reference"));
            const QString name = m_p.mid(m_pos + 1, close - m_pos - 1).toString();
            const int group = int(m_names.indexOf(name));
            if (group <= 0) fail(QStringLiteral("Invalid named capture referenced"));
            m_pos = close + 1;
            emitBackReference(group);
            return true;
        } else {
            emitUnit(parseCharacterEscape(false));
        }
        return false;
    }

    // The code unit of a character escape, m_pos just after the backslash. A "\c" without a control
    // letter stands for the backslash itself and leaves the "c" to be read as the next character.
    char16_t parseCharacterEscape(bool inClass) {
        const int c = peek();
        switch (c) {
        case 't':
            ++m_pos;
            return 0x09;
        case 'n':
            ++m_pos;
            return 0x0A;
        case 'v':
            ++m_pos;
            return 0x0B;
        case 'f':
            ++m_pos;
            return 0x0C;
        case 'r':
            ++m_pos;
            return 0x0D;
        case 'c': {
            const int letter = peek(1);
            const bool ascii = letter >= 0 && letter < 128;
            if (ascii && (QChar::isLetter(char16_t(letter)) ||
                          (inClass && (QChar::isDigit(char16_t(letter)) || letter == '_')))) {
                m_pos += 2;
                return char16_t(letter % 32);
            }
            return u'\\';
        }
        case 'x':
        case 'u': {
            const int width = c == 'x' ? 2 : 4;
            int value = 0;
            for (int i = 1; i <= width; ++i) {
                const int digit = hexValue(peek(i));
                if (digit < 0) {
                    ++m_pos; // not a hex escape: the letter itself
                    return char16_t(c);
                }
                value = value * 16 + digit;
            }
            m_pos += 1 + width;
            return char16_t(value);
        }
        default:
            break;
        }
        if (isOctal(c)) {
            const int first = c - '0';
            int value = first;
            ++m_pos;
            if (isOctal(peek())) {
                value = value * 8 + (peek() - '0');
                ++m_pos;
                if (first <= 3 && isOctal(peek())) {
                    value = value * 8 + (peek() - '0');
                    ++m_pos;
                }
            }
            return char16_t(value);
        }
        ++m_pos; // identity escape: \a is "a", \/ is "/"
        return char16_t(c);
    }

    void emitUnit(char16_t unit) {
        // PCRE2_CASELESS folds ASCII; every other case pair is listed here.
        if (m_options.ignoreCase && unit >= 128 && nextCaseVariant(unit) != unit) {
            QString out = QStringLiteral("[") + unitLiteral(unit);
            for (char16_t v = nextCaseVariant(unit); v != unit; v = nextCaseVariant(v))
                out += unitLiteral(v);
            m_out += out + u']';
            return;
        }
        m_out += unitLiteral(unit);
    }

    ClassAtom parseClassAtom() {
        ClassAtom atom;
        if (peek() != '\\') {
            atom.unit = char16_t(peek());
            ++m_pos;
            return atom;
        }
        ++m_pos;
        const int c = peek();
        if (c < 0) fail(QStringLiteral("\\ at end of pattern"));
        if (c == 'b') {
            ++m_pos;
            atom.unit = 0x08;
        } else if (c == '-') {
            ++m_pos;
            atom.unit = u'-';
        } else if (c == 'd' || c == 'D' || c == 'w' || c == 'W' || c == 's' || c == 'S') {
            ++m_pos;
            atom.set = std::make_unique<Units>();
            addClassEscape(*atom.set, char16_t(c));
        } else {
            atom.unit = parseCharacterEscape(true);
        }
        return atom;
    }

    static void addAtom(Units& set, const ClassAtom& atom) {
        if (atom.set) {
            set |= *atom.set;
        } else {
            set.set(atom.unit);
        }
    }

    void parseClass() {
        ++m_pos; // '['
        const bool negate = peek() == '^';
        if (negate) ++m_pos;
        auto set = std::make_unique<Units>();
        while (true) {
            if (atEnd()) fail(QStringLiteral("Unterminated character class"));
            if (peek() == ']') {
                ++m_pos;
                break;
            }
            const ClassAtom from = parseClassAtom();
            if (peek() == '-' && peek(1) >= 0 && peek(1) != ']') {
                ++m_pos;
                if (atEnd()) fail(QStringLiteral("Unterminated character class"));
                const ClassAtom to = parseClassAtom();
                if (from.set || to.set) {
                    // Web compatibility: [\d-z] is \d, "-" and "z".
                    addAtom(*set, from);
                    set->set(u'-');
                    addAtom(*set, to);
                } else {
                    if (from.unit > to.unit) fail(QStringLiteral("Range out of order in character class"));
                    addRange(*set, from.unit, to.unit);
                }
            } else {
                addAtom(*set, from);
            }
        }
        // A case-insensitive class matches a unit when any member shares its canonical form; a negated
        // class is the complement of that.
        if (m_options.ignoreCase) closeUnderCase(*set);
        if (negate) set->flip();
        m_out += emitSet(*set);
    }
};

} // namespace

TranslatedPattern translateEcmaPattern(QStringView pattern, TranslationOptions options) {
    return Translator(pattern, options).run();
}

} // namespace tesra::regex
