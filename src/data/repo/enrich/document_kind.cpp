/*
 * Reduces a file name or MIME type to a short kind, which decides whether text is read directly or
 * through the sidecar. A known extension wins; otherwise the lowercased MIME type passes through
 * substring rules, of which the first match counts. An extension added to either list takes
 * precedence over the MIME type.
 */
#include "data/repo/enrich/document_kind.h"

#include <QStringList>

namespace tesra::repo {

namespace {

const QStringList kPlainTextKinds{
    QStringLiteral("txt"),  QStringLiteral("md"),  QStringLiteral("markdown"), QStringLiteral("csv"),
    QStringLiteral("tsv"),  QStringLiteral("log"), QStringLiteral("json"),     QStringLiteral("xml"),
    QStringLiteral("yaml"), QStringLiteral("yml"), QStringLiteral("ini"),      QStringLiteral("toml"),
};
const QStringList kDocumentKinds{
    QStringLiteral("pdf"),  QStringLiteral("doc"),  QStringLiteral("docx"),
    QStringLiteral("xls"),  QStringLiteral("xlsx"), QStringLiteral("ppt"),
    QStringLiteral("pptx"), QStringLiteral("htm"),  QStringLiteral("html"),
};

std::optional<QString> kindOfMime(const QString& mime) {
    if (mime.startsWith(u"text/")) return QStringLiteral("txt");
    if (mime.contains(u"pdf")) return QStringLiteral("pdf");
    // Office formats come before the generic rules: their MIME types name "xml" too
    // ("...officedocument.wordprocessingml.document"), and their zipped bytes read as text are noise.
    if (mime.contains(u"wordprocessing") || mime.endsWith(u"msword")) return QStringLiteral("docx");
    if (mime.contains(u"spreadsheet") || mime.contains(u"excel")) return QStringLiteral("xlsx");
    if (mime.contains(u"presentation") || mime.contains(u"powerpoint")) return QStringLiteral("pptx");
    // Structured text that no extension identified is reported as plain text, so
    // "application/json" gives "txt", not "json".
    if (mime.contains(u"json") || mime.contains(u"xml")) return QStringLiteral("txt");
    if (mime.contains(u"html")) return QStringLiteral("html");
    return std::nullopt;
}

} // namespace

bool isPlainTextKind(const QString& kind) { return kPlainTextKinds.contains(kind); }

std::optional<QString> docExt(const std::optional<QString>& name, const std::optional<QString>& mime) {
    if (name) {
        const qsizetype dot = name->lastIndexOf(u'.');
        const QString extension = dot < 0 ? QString() : name->mid(dot + 1).toLower();
        // "Report.PDF" yields "pdf" here. For "backup.tar.gz" the candidate is "gz", which neither
        // list holds, so the MIME type decides.
        if (kPlainTextKinds.contains(extension) || kDocumentKinds.contains(extension)) return extension;
    }
    // A missing MIME type becomes an empty string, which matches no rule and so gives no kind.
    return kindOfMime(mime.value_or(QString()).toLower());
}

} // namespace tesra::repo
