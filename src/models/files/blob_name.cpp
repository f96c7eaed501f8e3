/*
 * Derives the base and extension under which blobs and attachments are stored. A file name with a
 * dot is split at its last one; otherwise an item's base comes from blobBaseName and its extension
 * from the MIME type. Each base goes through safeFileName, and an extension cut from a name
 * through replaceUnsafeFileChars.
 */
#include "models/files/blob_name.h"

#include "util/files/ext_for_mime.h"
#include "util/files/safe_file_name.h"

namespace tesra::files {

namespace {

// Photos are stored as captured; an unknown or missing type was a PNG from the pasteboard.
QString photoExtension(const std::optional<QString>& mime) {
    struct Row {
        QStringView mime;
        const char16_t* ext;
    };
    static constexpr Row kRows[] = {
        {u"image/png", u"png"},   {u"image/jpeg", u"jpg"}, {u"image/jpg", u"jpg"},
        {u"image/webp", u"webp"}, {u"image/gif", u"gif"},  {u"image/heic", u"heic"},
    };
    if (mime) {
        for (const Row& row : kRows) {
            if (*mime == row.mime) return QString::fromUtf16(row.ext);
        }
    }
    return QStringLiteral("png");
}

} // namespace

BlobName blobNameAndExt(const models::Tesra& item) {
    if (item.filename) {
        const qsizetype dot = item.filename->lastIndexOf(u'.');
        // A dot in first place counts too, so ".env" has the extension "env" here, unlike in
        // attachmentSaveName.
        if (dot >= 0) {
            return BlobName{.base = safeFileName(QStringView(*item.filename).first(dot)),
                            .ext = replaceUnsafeFileChars(QStringView(*item.filename).sliced(dot + 1))};
        }
    }
    // Reached only when the file name is missing or has no dot.
    const QString ext = item.kind == models::Kind::photo ? photoExtension(item.mime) : extForMime(item.mime);
    return BlobName{.base = blobBaseName(item), .ext = ext};
}

BlobName attachmentSaveName(const QString& attachmentName) {
    const qsizetype dot = attachmentName.lastIndexOf(u'.');
    if (dot >= 1) {
        return BlobName{.base = safeFileName(QStringView(attachmentName).first(dot)),
                        .ext = replaceUnsafeFileChars(QStringView(attachmentName).sliced(dot + 1))};
    }
    return BlobName{.base = safeFileName(attachmentName), .ext = QStringLiteral("bin")};
}

QString blobBaseName(const models::Tesra& item) {
    QString name = item.filename.value_or(item.title.value_or(QStringLiteral("tesra-") + item.uid));
    // With `dot > 0` a name such as ".env" stays whole instead of becoming empty.
    if (const qsizetype dot = name.lastIndexOf(u'.'); dot > 0) name.truncate(dot);
    return safeFileName(name);
}

} // namespace tesra::files
