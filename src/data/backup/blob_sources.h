#pragma once

#include <QCoroTask>
#include <QString>

namespace tesra::crypto {
class BackupFileReader;
}

namespace tesra::repo {
class BlobFolder;
}

namespace tesra::backup {

// Where an import finds the blob of an item that is not on this device.
class BlobSource {
public:
    virtual ~BlobSource() = default;
    // Writes the blob of the (safe) key into the blob folder and answers true; false when the source has
    // none. Throws when the source's copy is damaged or cannot be written, which fails the entry.
    virtual QCoro::Task<bool> fetch(QString key) = 0;
};

// The blob records of an opened backup file, opened and written on a worker one at a time.
class SealedBlobSource final : public BlobSource {
public:
    SealedBlobSource(crypto::BackupFileReader& reader, const repo::BlobFolder& blobs)
        : m_reader(reader), m_blobs(blobs) {}
    QCoro::Task<bool> fetch(QString key) override;

private:
    crypto::BackupFileReader& m_reader;
    const repo::BlobFolder& m_blobs;
};

// The "blobs" folder of a vault export. Only a regular file directly in it counts: a link or a folder of
// that name is not followed, since an export is outside input.
class ExportBlobSource final : public BlobSource {
public:
    ExportBlobSource(QString folder, const repo::BlobFolder& blobs) : m_folder(std::move(folder)), m_blobs(blobs) {}
    QCoro::Task<bool> fetch(QString key) override;

private:
    QString m_folder;
    const repo::BlobFolder& m_blobs;
};

} // namespace tesra::backup
