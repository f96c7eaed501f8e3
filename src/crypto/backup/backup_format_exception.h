#pragma once

#include <QString>

#include <cerrno>
#include <stdexcept>

namespace tesra::crypto {

// A backup file that cannot be what it claims to be. It carries the one sentence the restore screen shows,
// which is also its text form.
class BackupFormatException : public std::runtime_error {
public:
    explicit BackupFormatException(const QString& sentence)
        : std::runtime_error(sentence.toStdString()), m_sentence(sentence) {}
    [[nodiscard]] const QString& sentence() const { return m_sentence; }

    static inline const QString kNotABackup = QStringLiteral("That doesn't look like a Tesra backup file.");
    static inline const QString kNewerVersion = QStringLiteral("This backup came from a newer version of Tesra.");
    static inline const QString kDamaged = QStringLiteral("This backup file looks damaged or truncated.");
    static inline const QString kTampered =
        QStringLiteral("A file inside this backup failed verification. It may have been modified.");
    // Raised by the restore, not the reader: the file opened but holds no vault it can read.
    static inline const QString kNoReadableVault = QStringLiteral("This backup doesn't contain a readable vault.");

private:
    QString m_sentence;
};

// The passphrase does not open the backup key's wrap. It carries nothing: the restore screen asks again.
class BackupWrongPassphrase : public std::runtime_error {
public:
    BackupWrongPassphrase() : std::runtime_error("the backup passphrase does not open this backup") {}
};

// The file system refused (missing file, no permission, disk full). The text is the platform's own.
class BackupIoError : public std::runtime_error {
public:
    explicit BackupIoError(const QString& text) : BackupIoError(text, false) {}
    // A write that failed with the system's `error` (errno as the write left it): ENOSPC, or EDQUOT (the user's share
    // of the disk), is a full disk.
    static BackupIoError ofWrite(const QString& text, int error) { return BackupIoError(text, isDiskFull(error)); }
    [[nodiscard]] static bool isDiskFull(int error) { return error == ENOSPC || error == EDQUOT; }
    // The disk is full: the same write may succeed once there is space.
    [[nodiscard]] bool diskFull() const { return m_diskFull; }

private:
    BackupIoError(const QString& text, bool diskFull) : std::runtime_error(text.toStdString()), m_diskFull(diskFull) {}
    bool m_diskFull;
};

} // namespace tesra::crypto
