#pragma once

#include "models/tesra.h"

#include <QString>

namespace tesra::files {

// The file name an item's blob gets on disk. Both parts are reduced to safe characters, so joined they form
// one path segment that cannot leave the folder it is put in.
struct BlobName {
    QString base;
    QString ext; // without the dot; may be empty when the item's file name ends with "."

    [[nodiscard]] QString fileName() const { return base + u'.' + ext; }

    friend bool operator==(const BlobName&, const BlobName&) = default;
};

// From the item's file name when it has a ".", else a base name with an extension from the MIME type.
[[nodiscard]] BlobName blobNameAndExt(const models::Tesra& item);

// The name a copy of an attachment is saved under. Its name comes from other devices and imports, so both parts
// are made safe: the base before the last "." (when that dot is not the first character), else the whole name
// with the extension "bin" ("README" gives README.bin, ".env" gives .env.bin).
[[nodiscard]] BlobName attachmentSaveName(const QString& attachmentName);

// The file name, else the title, else "tesra-" and the uid, without its last extension, made safe.
[[nodiscard]] QString blobBaseName(const models::Tesra& item);

} // namespace tesra::files
