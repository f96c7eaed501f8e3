#include "data/tagging/detector_validators.h"

#include "data/tagging/detector_patterns.h"
#include "models/white_space.h"
#include "util/json/json_value.h"

#include <QStringList>

#include <array>

namespace tesra::tagging {
namespace {

bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Zero-width spaces and joiners, directional marks and embeddings, the word joiner and the byte-order mark:
// pasted from web pages and chat apps, they make an otherwise plain value fail every anchored pattern.
bool isInvisible(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x200B && u <= 0x200F) || (u >= 0x202A && u <= 0x202E) || u == 0x2060 || u == 0xFEFF;
}

QStringView trimView(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && models::isWhiteSpace(text[begin]))
        ++begin;
    while (end > begin && models::isWhiteSpace(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

QStringView trimEndView(QStringView text) {
    qsizetype end = text.size();
    while (end > 0 && models::isWhiteSpace(text[end - 1]))
        --end;
    return text.first(end);
}

QStringView trimStartView(QStringView text) {
    qsizetype begin = 0;
    while (begin < text.size() && models::isWhiteSpace(text[begin]))
        ++begin;
    return text.sliced(begin);
}

// Top-level labels that are also common words or file extensions: "notes.app" or "setup.sh" alone is not
// taken for a domain.
constexpr std::array<QStringView, 9> kAmbiguousTopLabels = {u"sh", u"app", u"ai", u"in",  u"cc",
                                                            u"pl", u"dev", u"st", u"info"};

// The same count for every line, and at least `minimum` on the first.
bool sameCount(const QList<qsizetype>& counts, qsizetype minimum) {
    if (counts.isEmpty() || counts.first() < minimum) return false;
    for (const qsizetype c : counts)
        if (c != counts.first()) return false;
    return true;
}

bool looksTabularWith(QStringView text, std::optional<bool> codeHintMatches) {
    QList<QStringView> lines;
    for (const QStringView line : text.tokenize(u'\n'))
        if (!trimView(line).isEmpty()) lines.append(line);
    if (lines.size() < 2) return false;

    const bool allIndented = std::all_of(
        lines.begin(), lines.end(), [](QStringView line) { return line.front() == u'\t' || line.front() == u' '; });
    QList<qsizetype> tabs;
    for (const QStringView line : lines)
        tabs.append((allIndented ? trimStartView(line) : line).count(u'\t'));
    if (sameCount(tabs, 1)) return true;

    if (lines.size() < 3) return false;
    if (codeHintMatches ? *codeHintMatches : patterns::codeHint().test(text)) return false;
    // Argument lists and calls split over lines share their comma counts without being a table.
    const bool allCalls = std::all_of(lines.begin(), lines.end(), [](QStringView line) {
        const QStringView end = trimEndView(line);
        return end.endsWith(u')') || end.endsWith(u"),") || end.endsWith(u");");
    });
    if (allCalls) return false;
    QList<qsizetype> commas;
    for (const QStringView line : lines)
        commas.append(line.count(u','));
    return sameCount(commas, 2);
}

} // namespace

Charset Charset::of(QStringView text) {
    Charset set;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'@':
            set.at = true;
            break;
        case u'.':
            set.dot = true;
            break;
        case u',':
            set.comma = true;
            break;
        case u':':
            set.colon = true;
            break;
        case u'-':
            set.dash = true;
            break;
        case u'/':
            set.slash = true;
            break;
        case u'\\':
            set.backslash = true;
            break;
        default:
            if (isAsciiDigit(c)) set.digit = true;
        }
    }
    return set;
}

bool luhnOk(QStringView text) {
    std::array<int, 16> digits{};
    int count = 0;
    for (const QChar c : text) {
        if (!isAsciiDigit(c)) continue;
        if (count == 16) return false;
        digits[count++] = c.unicode() - u'0';
    }
    if (count != 16) return false;
    int sum = 0;
    for (int fromRight = 0; fromRight < 16; ++fromRight) {
        int value = digits[15 - fromRight];
        if (fromRight % 2 == 1) {
            value *= 2;
            if (value > 9) value -= 9;
        }
        sum += value;
    }
    return sum % 10 == 0;
}

bool abaOk(QStringView nineDigits) {
    if (nineDigits.size() != 9) return false;
    std::array<int, 9> d{};
    for (int i = 0; i < 9; ++i) {
        if (!isAsciiDigit(nineDigits[i])) return false;
        d[i] = nineDigits[i].unicode() - u'0';
    }
    const int sum = 3 * (d[0] + d[3] + d[6]) + 7 * (d[1] + d[4] + d[7]) + (d[2] + d[5] + d[8]);
    return sum % 10 == 0;
}

bool ibanOk(QStringView text) {
    QString compact = text.toString();
    compact.remove(u' ');
    compact = compact.toUpper();
    if (compact.size() < 15 || compact.size() > 34) return false;
    static const EcmaRegex shape(uR"(^[A-Z]{2}\d{2}[A-Z0-9]+$)");
    if (!shape.test(compact)) return false;
    const QString rearranged = compact.sliced(4) + compact.first(4);
    int remainder = 0;
    for (const QChar c : rearranged) {
        if (isAsciiDigit(c)) {
            remainder = (remainder * 10 + (c.unicode() - u'0')) % 97;
        } else {
            const int value = c.unicode() - u'A' + 10; // two decimal digits, 10..35
            remainder = (remainder * 10 + value / 10) % 97;
            remainder = (remainder * 10 + value % 10) % 97;
        }
    }
    return remainder == 1;
}

bool vinOk(QStringView text) {
    const QString vin = text.toString().toUpper();
    if (vin.size() != 17) return false;
    constexpr std::array<int, 17> kWeights = {8, 7, 6, 5, 4, 3, 2, 10, 0, 9, 8, 7, 6, 5, 4, 3, 2};
    // Transliteration of A..Z; 0 marks I, O and Q, which a VIN never holds.
    constexpr std::array<int, 26> kLetterValues = {1, 2, 3, 4, 5, 6, 7, 8, 0, 1, 2, 3, 4,
                                                   5, 0, 7, 0, 9, 2, 3, 4, 5, 6, 7, 8, 9};
    int sum = 0;
    for (int i = 0; i < 17; ++i) {
        const QChar c = vin[i];
        int value = 0;
        if (isAsciiDigit(c)) {
            value = c.unicode() - u'0';
        } else if (c >= u'A' && c <= u'Z') {
            value = kLetterValues[c.unicode() - u'A'];
            if (value == 0) return false;
        } else {
            return false;
        }
        sum += value * kWeights[i];
    }
    const int check = sum % 11;
    const QChar expected = check == 10 ? QChar(u'X') : QChar(char16_t(u'0' + check));
    return vin[8] == expected;
}

bool isBareDomainValue(QStringView text) {
    if (!patterns::bareDomainValue().test(text)) return false;
    const qsizetype slash = text.indexOf(u'/');
    const QString host = (slash < 0 ? text : text.first(slash)).toString().toLower();
    const QStringView topLabel = QStringView(host).sliced(host.lastIndexOf(u'.') + 1);
    if (std::find(kAmbiguousTopLabels.begin(), kAmbiguousTopLabels.end(), topLabel) == kAmbiguousTopLabels.end())
        return true;
    return slash >= 0 || host.startsWith(u"www.") || host.count(u'.') >= 2;
}

bool looksJson(QStringView text) {
    if (text.size() < 2) return false;
    const bool object = text.front() == u'{' && text.back() == u'}';
    const bool array = text.front() == u'[' && text.back() == u']';
    if (!object && !array) return false;
    // The reader refuses nesting deeper than it can handle instead of exhausting the stack.
    return json::tryParse(text).has_value();
}

bool looksTabular(QStringView text) { return looksTabularWith(text, std::nullopt); }

bool looksTabular(QStringView text, bool codeHintMatches) { return looksTabularWith(text, codeHintMatches); }

QString unwrap(QStringView text) {
    QString visible;
    visible.reserve(text.size());
    for (const QChar c : text)
        if (!isInvisible(c)) visible.append(c);
    QStringView value = trimView(visible);

    constexpr QStringView kOpeners = u"\"'`<(";
    constexpr QStringView kClosers = u"\"'`>)";
    for (int layer = 0; layer < 2 && value.size() >= 2; ++layer) {
        const qsizetype kind = kOpeners.indexOf(value.front());
        if (kind < 0 || value.back() != kClosers[kind]) break;
        value = trimView(value.sliced(1, value.size() - 2));
    }
    if (value.size() >= 3 && (value.back() == u'.' || value.back() == u',')) value.chop(1);
    return value.toString();
}

std::optional<QString> hostFromUrl(QStringView text) {
    QStringView rest = trimView(text);
    if (const qsizetype scheme = rest.indexOf(u"://"); scheme >= 0) rest = rest.sliced(scheme + 3);
    if (rest.startsWith(u"www.", Qt::CaseInsensitive)) rest = rest.sliced(4);
    for (qsizetype i = 0; i < rest.size(); ++i) {
        const QChar c = rest[i];
        if (c == u'/' || c == u'?' || c == u'#' || models::isWhiteSpace(c)) {
            rest.truncate(i);
            break;
        }
    }
    if (const qsizetype at = rest.indexOf(u'@'); at >= 0) rest = rest.sliced(at + 1);
    if (const qsizetype colon = rest.indexOf(u':'); colon >= 0) rest.truncate(colon);
    if (rest.isEmpty()) return std::nullopt;
    return rest.toString().toLower();
}

bool hasNumber(QStringView text) {
    // A digit run lets one comma, space or hyphen stand between two digits ("123,456", "12 34 56").
    const auto isSeparator = [](QChar c) { return c == u',' || c == u' ' || c == u'-'; };
    qsizetype i = 0;
    while (i < text.size()) {
        if (!isAsciiDigit(text[i])) {
            ++i;
            continue;
        }
        int digits = 1;
        qsizetype j = i + 1;
        while (j < text.size()) {
            if (isAsciiDigit(text[j])) {
                ++digits;
                ++j;
            } else if (j + 1 < text.size() && isSeparator(text[j]) && isAsciiDigit(text[j + 1])) {
                ++digits;
                j += 2;
            } else {
                break;
            }
        }
        if (digits >= 6) return true;
        i = j;
    }
    return false;
}

int digitCount(QStringView text) { return int(std::count_if(text.begin(), text.end(), isAsciiDigit)); }

} // namespace tesra::tagging
