#pragma once

#include <QString>

namespace tesra::crypto {
class BackupFileReader;
}

namespace tesra::blobs {
class BlobFolder;
}

namespace tesra::backup {

// Where an import finds the blob of an item that is not on this device.
class BlobSource {
public:
    virtual ~BlobSource() = default;
    // Writes the blob of the (safe) key into the blob folder and answers true; false when the source has
    // none. Throws when the source's copy is damaged or cannot be written, which fails the entry. Runs on
    // worker threads, several at once for different keys.
    virtual bool fetch(const QString& key) const = 0;
};

// The blob records of an opened backup file.
class SealedBlobSource final : public BlobSource {
public:
    SealedBlobSource(const crypto::BackupFileReader& reader, const blobs::BlobFolder& blobs)
        : m_reader(reader), m_blobs(blobs) {}
    bool fetch(const QString& key) const override;

private:
    const crypto::BackupFileReader& m_reader;
    const blobs::BlobFolder& m_blobs;
};

// The "blobs" folder of a vault export. Only a regular file directly in it counts: a link or a folder of
// that name is not followed, since an export is outside input. A file is copied in pieces, and one larger
// than any item fails its entry before its bytes reach the blob folder.
class ExportBlobSource final : public BlobSource {
public:
    ExportBlobSource(QString folder, const blobs::BlobFolder& blobs) : m_folder(std::move(folder)), m_blobs(blobs) {}
    bool fetch(const QString& key) const override;

private:
    QString m_folder;
    const blobs::BlobFolder& m_blobs;
};

} // namespace tesra::backup
