#pragma once

#include <QString>

#include <functional>
#include <stdexcept>

namespace tesra::backup {

// What one backup run wrote.
struct BackupRunRecord {
    int blobs = 0;        // blob records written
    int items = 0;        // items in the manifest
    QString path;         // the backup file
    int skippedBlobs = 0; // items whose blob is not on this device
    friend bool operator==(const BackupRunRecord&, const BackupRunRecord&) = default;
};

// What one vault export wrote.
struct VaultExportRecord {
    int blobs = 0; // blob files copied
    int items = 0; // item objects written
    QString path;  // the export folder
    friend bool operator==(const VaultExportRecord&, const VaultExportRecord&) = default;
};

// What one import (of a backup or an export) did with its entries.
struct ImportRecord {
    int blobs = 0;         // blob files written into the blob folder
    bool diskFull = false; // the data folder's disk filled up: importing again once there is space brings the failed
    int failed = 0;        // entries that could not be imported
    int imported = 0;      // items written
    int skipped = 0;       // items already present
    friend bool operator==(const ImportRecord&, const ImportRecord&) = default;
};

// Called with (entries done, total) as an import or export goes.
using Progress = std::function<void(int done, int total)>;

// An import refused before it started, with the sentence the settings window shows.
class ImportError : public std::runtime_error {
public:
    explicit ImportError(const QString& sentence) : std::runtime_error(sentence.toStdString()), m_sentence(sentence) {}
    [[nodiscard]] const QString& sentence() const { return m_sentence; }

    static inline const QString kNotLoaded = QStringLiteral("Vault not loaded yet.");
    static inline const QString kNoVaultJson = QStringLiteral("No vault.json in that folder. Pick a Tesra export.");
    static inline const QString kUnreadable = QStringLiteral("Couldn't read vault.json. The export looks damaged.");
    static inline const QString kNewerVersion = QStringLiteral("This export came from a newer version of Tesra.");
    static inline const QString kNotAnExport = QStringLiteral("vault.json doesn't look like a Tesra export.");

private:
    QString m_sentence;
};

// An import ended early because the program is quitting: the batches written before it stay, whole.
class ImportStopped : public std::runtime_error {
public:
    ImportStopped() : std::runtime_error("the import was stopped: the program is quitting") {}
};

} // namespace tesra::backup
