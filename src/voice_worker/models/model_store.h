#pragma once

#include "voice_worker/models/manifest.h"

#include <QString>

#include <functional>
#include <stdexcept>

namespace tesra::voice {

class ModelError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// `canceled` answered true: the partial file stays for the next start to resume.
class DownloadCancelled : public std::runtime_error {
public:
    DownloadCancelled() : std::runtime_error("model download cancelled") {}
};

// Puts the manifest's files into the model folder, complete and verified. A file in progress lives under
// its name plus ".partial" and gets its real name only once its size and SHA-256 match, so the engine only
// ever opens verified files. A missing or damaged file is first taken from the set shipped beside the
// worker, then fetched from the manifest's base URL, resuming a partial file with a range request. A link at
// a file's name or its partial name is removed, never written or read through.
class ModelStore {
public:
    static constexpr qint64 kBlock = 1 << 20;
    static constexpr int kTimeoutSeconds = 45; // to connect, and with no data arriving

    using Progress = std::function<void(qint64 received, qint64 total)>;
    using Canceled = std::function<bool()>;

    // `bundledFolder` holds the shipped set; empty when there is none.
    ModelStore(Manifest manifest, QString bundledFolder)
        : m_manifest(std::move(manifest)), m_bundled(std::move(bundledFolder)) {}

    // Returns the folder when every file is present and verified. Throws DownloadCancelled, or ModelError
    // with the failure's sentence.
    QString ensure(const QString& folder, const Progress& progress, const Canceled& canceled) const;

    // Lower-case hexadecimal SHA-256 of the file, read in 1 MiB blocks; empty when it cannot be read or is a link.
    [[nodiscard]] static QString digest(const QString& path);

private:
    [[nodiscard]] bool verified(const QString& path, const Manifest::File& file) const;
    bool copyBundled(const QString& partial, const Manifest::File& file, qint64 complete, const Progress& progress,
                     const Canceled& canceled) const;
    void download(const QString& partial, const Manifest::File& file, qint64 complete, const Progress& progress,
                  const Canceled& canceled) const;

    Manifest m_manifest;
    QString m_bundled;
};

// Makes an OpenSSL context (an SSL_CTX*) verify peers: the system's default trust store, or, when that
// holds no certificate, the first bundle of a fixed list that exists and loads. Verification is never off.
void configureTls(void* sslContext);

} // namespace tesra::voice
