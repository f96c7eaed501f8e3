/*
 * Answers what type a file is from its name, using a table read from a built-in resource on first
 * use and kept for the life of the process. Lookups go from the name to its lower-cased extension
 * and then to the table; search terms and chips build on that result, and a name with no known
 * extension gives them an empty list. The image check uses its own short lists instead of the
 * table.
 */
#include "models/files/file_type.h"

#include <QFile>

namespace tesra::files {

namespace {

// The table ships as a resource (data/file_types.tsv): a header line, then one file type a line as
// category, space-separated extensions, common name and comma-separated lower-case keywords, tab-separated.
std::map<QString, FileType> readFileTypes() {
    QFile file(QStringLiteral(":/data/file_types.tsv"));
    // Without the resource the map is empty, and as it is built only once, every later lookup
    // finds nothing.
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("file types: the built-in table is missing");
        return {};
    }
    std::map<QString, FileType> map;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // Row 0 is the header. Empty lines are already dropped by the split, so the header must be the
    // first line with text.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList fields = lines[i].split(u'\t');
        Q_ASSERT_X(fields.size() == 4, "fileTypeTable", "a row has other than four fields");
        // The assertion is compiled out of release builds; there this check keeps a short row from
        // being indexed past its end.
        if (fields.size() != 4) continue;
        const FileType type{
            .category = fields[0],
            .label = fields[2],
            .keywords = fields[3].split(u',', Qt::SkipEmptyParts),
        };
        for (const QString& key : fields[1].split(u' ', Qt::SkipEmptyParts)) {
            // The insertion stays outside the assertion, whose condition is not evaluated in
            // release builds. emplace leaves an existing key alone, so the first row listing an
            // extension wins.
            const bool added = map.emplace(key, type).second;
            Q_ASSERT_X(added, "fileTypeTable", "an extension is listed twice");
            Q_UNUSED(added);
        }
    }
    return map;
}

} // namespace

const std::map<QString, FileType>& fileTypeTable() {
    // Built once on first use; a function-local static is safe when background index derivation gets
    // here at the same time as the UI thread.
    static const std::map<QString, FileType> table = readFileTypes();
    return table;
}

std::optional<QString> fileExtension(const std::optional<QString>& name) {
    if (!name) return std::nullopt;
    const qsizetype dot = name->lastIndexOf(u'.');
    // "notes." has nothing after its dot and counts as having no extension.
    if (dot < 0 || dot == name->size() - 1) return std::nullopt;
    return name->mid(dot + 1).toLower();
}

std::optional<FileType> fileTypeFor(const std::optional<QString>& name) {
    const auto ext = fileExtension(name);
    if (!ext) return std::nullopt;
    const auto& table = fileTypeTable();
    const auto it = table.find(*ext);
    if (it == table.end()) return std::nullopt;
    return it->second;
}

QStringList fileTypeSearchTerms(const std::optional<QString>& name) {
    const auto type = fileTypeFor(name);
    if (!type) return {};
    return QStringList{type->category.toLower(), type->label.toLower()} + type->keywords;
}

QStringList fileTypeChips(const std::optional<QString>& name) {
    const auto type = fileTypeFor(name);
    if (!type) return {};
    if (type->label.compare(type->category, Qt::CaseInsensitive) == 0) return {type->category};
    return {type->category, type->label};
}

bool isDisplayableImageFile(const std::optional<QString>& name, const std::optional<QString>& mime) {
    static const QStringList kImageMimes{
        QStringLiteral("image/png"), QStringLiteral("image/jpeg"), QStringLiteral("image/jpg"),
        QStringLiteral("image/gif"), QStringLiteral("image/webp"), QStringLiteral("image/bmp"),
    };
    static const QStringList kImageExtensions{
        QStringLiteral("png"), QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("jfif"),
        QStringLiteral("jpe"), QStringLiteral("gif"),  QStringLiteral("webp"), QStringLiteral("bmp"),
        QStringLiteral("dib"), QStringLiteral("wbmp"),
    };
    // A MIME type can only confirm an image, not rule one out: "application/octet-stream" with the
    // name "a.PNG" still passes through its extension, which fileExtension has lower-cased.
    if (mime && kImageMimes.contains(mime->toLower())) return true;
    const auto ext = fileExtension(name);
    return ext && kImageExtensions.contains(*ext);
}

} // namespace tesra::files
