#include "models/files/attachment_bundle.h"

namespace tesra::files {

QByteArray packBundle(const QList<QByteArray>& parts) {
    qsizetype total = 0;
    for (const QByteArray& part : parts)
        total += part.size();
    QByteArray bundle;
    bundle.reserve(total);
    for (const QByteArray& part : parts)
        bundle.append(part);
    return bundle;
}

std::optional<QByteArrayView> sliceAttachment(QByteArrayView bundle, const QList<models::Attachment>& attachments,
                                              QStringView id) {
    // Invariant: start <= bundle.size(), so "bundle.size() - start" never overflows, however large a size is.
    qint64 start = 0;
    for (const models::Attachment& attachment : attachments) {
        // A negative size would place the following attachments before their real offsets.
        if (attachment.size < 0) return std::nullopt;
        const bool fits = attachment.size <= bundle.size() - start;
        if (attachment.id == id) return fits ? std::optional(bundle.sliced(start, attachment.size)) : std::nullopt;
        if (!fits) return std::nullopt; // every later attachment starts past the end
        start += attachment.size;
    }
    return std::nullopt;
}

} // namespace tesra::files
