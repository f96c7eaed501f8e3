/*
 * Wraps HTML in a clipboard layout headed by byte offsets, and reads the fragment or the source
 * address back out. The encoder settles the line breaks before it measures, because the offsets
 * must match the bytes written. The readers scan the header as text lines, but the fragment is cut
 * from the raw bytes, since the offsets count bytes and not characters.
 */
#include "models/cf_html.h"

#include "models/white_space.h"
#include "util/regex/ecma_regex.h"

#include <QStringList>

namespace tesra::models {

namespace {

const QString kOpening = QStringLiteral("<html><body>\r\n<!--StartFragment -->");
const QString kTrailer = QStringLiteral("<!--EndFragment-->\r\n</body>\r\n</html>");
constexpr int kMinDigits = 8;
constexpr qsizetype kSourceUrlWindow = 4096;

// Lines split at CR LF, LF or CR; a break at the very end opens no further line.
QStringList splitLines(QStringView text) {
    QStringList lines;
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n') {
            ++i;
            continue;
        }
        lines.append(text.sliced(start, i - start).toString());
        // CR LF must count as one break, or the encoder's join would add an empty line at each
        // one.
        i += (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ? 2 : 1;
        start = i;
    }
    if (start < text.size()) lines.append(text.sliced(start).toString());
    return lines;
}

// Zero padding gives the numbers one width, so as long as they fit, the header's length depends on
// `digits` alone. That lets the encoder measure it with zeros before the offsets are known.
QString header(int digits, qint64 startHtml, qint64 endHtml, qint64 startFragment, qint64 endFragment) {
    const auto field = [digits](const char* name, qint64 value) {
        return QLatin1String(name) + QStringLiteral("%1").arg(value, digits, 10, QLatin1Char('0')) +
               QStringLiteral("\r\n");
    };
    return QStringLiteral("Version:0.9\r\n") + field("StartHTML:", startHtml) + field("EndHTML:", endHtml) +
           field("StartFragment:", startFragment) + field("EndFragment:", endFragment);
}

std::optional<qint64> offsetAfter(const QString& line, QLatin1String prefix) {
    bool ok = false;
    const qint64 value = trimWhite(QStringView(line).sliced(prefix.size())).toLongLong(&ok, 10);
    return ok ? std::optional(value) : std::nullopt; // toLongLong fails on overflow instead of wrapping
}

} // namespace

QByteArray cfHtmlEncode(const QString& html) {
    const QByteArray body = splitLines(html).join(QStringLiteral("\r\n")).toUtf8();
    const qint64 openingBytes = kOpening.size(); // ASCII
    const qint64 trailerBytes = kTrailer.size();
    // The numbers are at least 8 digits; a payload near 100 MB needs wider ones, which move every offset.
    for (int digits = kMinDigits;; ++digits) {
        // With 8 digits and an 8-byte body, the header takes 97 bytes, the fragment runs from 97 +
        // 35 = 132 to 140, and the HTML ends at 140 + 36 = 176.
        const qint64 startHtml = header(digits, 0, 0, 0, 0).size();
        const qint64 startFragment = startHtml + openingBytes;
        const qint64 endFragment = startFragment + body.size();
        const qint64 endHtml = endFragment + trailerBytes;
        // endHtml is the largest of the four offsets, so when it fits the width, the others do
        // too.
        if (QString::number(endHtml).size() > digits) continue;
        QByteArray out = header(digits, startHtml, endHtml, startFragment, endFragment).toLatin1();
        out += kOpening.toLatin1();
        out += body;
        out += kTrailer.toLatin1();
        // The closing zero byte lies past EndHTML and is not counted in it.
        out += '\0';
        return out;
    }
}

std::optional<QString> cfHtmlDecode(const QByteArray& bytes) {
    const QLatin1String startKey("StartFragment:");
    const QLatin1String endKey("EndFragment:");
    std::optional<qint64> start;
    std::optional<qint64> end;
    for (const QString& line : splitLines(QString::fromUtf8(bytes))) {
        if (line.startsWith(startKey))
            start = offsetAfter(line, startKey);
        else if (line.startsWith(endKey))
            end = offsetAfter(line, endKey);
        // Stopping at the first line of markup keeps fragment text that resembles a header key
        // from replacing the offsets.
        if ((start && end) || line.startsWith(u'<')) break;
    }
    // These checks must come before sliced, which requires a range inside the bytes. Equal offsets
    // are allowed and give an empty fragment, not none.
    if (!start || !end || *start < 0 || *start > *end || *end > bytes.size()) return std::nullopt;
    return QString::fromUtf8(bytes.sliced(*start, *end - *start));
}

std::optional<QString> cfHtmlSourceUrl(const QByteArray& bytes) {
    const QLatin1String key("SourceURL:");
    for (const QString& line : splitLines(QString::fromUtf8(bytes.first(qMin(bytes.size(), kSourceUrlWindow))))) {
        if (line.startsWith(u'<')) return std::nullopt;
        if (line.startsWith(key)) return httpUrlOrNull(line.sliced(key.size()));
    }
    return std::nullopt;
}

std::optional<QString> httpUrlOrNull(const QString& text) {
    static const EcmaRegex kHttpUrl(uR"(^https?://\S+$)", EcmaRegex::Flag::IgnoreCase);
    QString cleaned = text;
    cleaned.remove(QChar(0));
    cleaned = trimWhite(cleaned);
    // The text is already trimmed, so end stays 0 just for blank text, which then fails the
    // pattern and gives none.
    qsizetype end = 0;
    while (end < cleaned.size() && !isWhiteSpace(cleaned[end]))
        ++end;
    cleaned.truncate(end);
    if (kHttpUrl.test(cleaned)) return cleaned;
    return std::nullopt;
}

} // namespace tesra::models
