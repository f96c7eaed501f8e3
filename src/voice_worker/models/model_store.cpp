#include "voice_worker/models/model_store.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace tesra::voice {

namespace {

const char* const kChecksumFailed = "Model checksum failed. Retry the download.";

void ensureCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Opens a file of the model folder for writing without following a link at its name: a link planted there
// would send the bytes to any file the worker may write. Truncated unless `mode` appends.
bool openForWriting(QFile& file, QIODevice::OpenMode mode) {
    const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (mode & QIODevice::Append ? O_APPEND : O_TRUNC);
    const int fd = ::open(QFile::encodeName(file.fileName()).constData(), flags, 0644);
    if (fd < 0) return false;
    if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

// Removes a link at a name of the model folder (the link, never its target), so that neither the checks
// nor the engine read a file from elsewhere under a verified name. Anything else at the name stays.
void dropLink(const QString& path) {
    struct stat info {};
    const QByteArray name = QFile::encodeName(path);
    if (::lstat(name.constData(), &info) == 0 && S_ISLNK(info.st_mode) && ::unlink(name.constData()) != 0)
        throw ModelError("cannot remove a link from the model folder");
}

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// The body of one GET, written to the partial file in blocks of at most 1 MiB: the status decides whether
// the file is appended to or started over, and each block is checked against the cancel request and the
// expected size before it is written.
class Transfer {
public:
    Transfer(CURL* curl, QString partial, const Manifest::File& file, qint64 offset, qint64 complete, qint64 total,
             const ModelStore::Progress& progress, const ModelStore::Canceled& canceled)
        : m_curl(curl), m_partial(std::move(partial)), m_file(file), m_offset(offset), m_complete(complete),
          m_total(total), m_progress(progress), m_canceled(canceled) {}

    static size_t onHeader(char* data, size_t size, size_t count, void* self) {
        auto* t = static_cast<Transfer*>(self);
        const QByteArray line = QByteArray(data, qsizetype(size * count)).trimmed();
        if (line.startsWith("HTTP/"))
            t->m_contentRange.clear(); // a new response (after a redirect)
        else if (line.toLower().startsWith("content-range:"))
            t->m_contentRange = line.mid(14).trimmed();
        return size * count;
    }

    static size_t onBody(char* data, size_t size, size_t count, void* self) {
        auto* t = static_cast<Transfer*>(self);
        if (!t->begin()) return 0;
        t->m_buffer.append(data, qsizetype(size * count));
        while (t->m_buffer.size() >= ModelStore::kBlock)
            if (!t->writeBlock(ModelStore::kBlock)) return 0;
        return size * count;
    }

    // After a transfer that succeeded: the rest of the body, flushed and forced to disk.
    void finish() {
        if (!begin()) raise();
        if (!m_buffer.isEmpty() && !writeBlock(m_buffer.size())) raise();
        if (!m_out.flush() || ::fsync(m_out.handle()) != 0) throw ModelError("cannot write the model file");
        m_out.close();
    }

    // The reason an aborted transfer stopped, when the transfer itself stopped it.
    void raise() const {
        if (m_cancelled) throw DownloadCancelled();
        if (m_failure) throw ModelError(*m_failure);
    }

private:
    bool fail(const char* message) {
        m_failure = message;
        return false;
    }

    bool begin() {
        if (m_started) return !m_failure && !m_cancelled;
        m_started = true;
        long status = 0;
        curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &status);
        if (status != 206) {
            m_offset = 0; // the server ignored the range: start the file over
        } else if (!m_contentRange.startsWith("bytes " + QByteArray::number(m_offset) + "-")) {
            return fail("Invalid model download range");
        }
        const auto mode = m_offset > 0 ? QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate;
        if (!openForWriting(m_out, mode)) return fail("cannot write the model file");
        m_received = m_offset;
        return true;
    }

    bool writeBlock(qsizetype length) {
        if (m_canceled()) {
            m_cancelled = true;
            return false;
        }
        if (m_received + length > m_file.bytes) return fail("Model download exceeds expected size");
        if (m_out.write(m_buffer.constData(), length) != length) return fail("cannot write the model file");
        m_buffer.remove(0, length);
        m_received += length;
        m_progress(m_complete + m_received, m_total);
        return true;
    }

    CURL* m_curl;
    QString m_partial;
    const Manifest::File& m_file;
    qint64 m_offset;
    qint64 m_complete;
    qint64 m_total;
    const ModelStore::Progress& m_progress;
    const ModelStore::Canceled& m_canceled;
    QFile m_out{m_partial};
    QByteArray m_buffer;
    QByteArray m_contentRange;
    qint64 m_received = 0;
    bool m_started = false;
    bool m_cancelled = false;
    std::optional<const char*> m_failure;
};

CURLcode onSslContext(CURL*, void* sslContext, void*) {
    configureTls(sslContext);
    return CURLE_OK;
}

// Replaces the final file only now that the new one is verified.
void promote(const QString& partial, const QString& final) {
    if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(final).constData()) != 0)
        throw ModelError("cannot move the verified model file into place");
}

} // namespace

void configureTls(void* sslContext) {
    auto* ctx = static_cast<SSL_CTX*>(sslContext);
    SSL_CTX_set_default_verify_paths(ctx);
    X509_STORE* store = SSL_CTX_get_cert_store(ctx);
    if (sk_X509_OBJECT_num(X509_STORE_get0_objects(store)) == 0) {
        for (const char* bundle : {"/etc/ssl/cert.pem", "/etc/ssl/certs/ca-certificates.crt"})
            if (QFileInfo::exists(QString::fromLatin1(bundle)) &&
                SSL_CTX_load_verify_locations(ctx, bundle, nullptr) == 1)
                break;
    }
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
}

QString ModelStore::digest(const QString& path) {
    // A link is not read through: what it points at is not a file of the model folder.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return {};
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {};
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    while (!file.atEnd()) {
        const QByteArray block = file.read(kBlock);
        if (block.isEmpty() && file.error() != QFile::NoError) return {};
        hash.addData(block);
    }
    return QString::fromLatin1(hash.result().toHex());
}

bool ModelStore::verified(const QString& path, const Manifest::File& file) const {
    const QFileInfo info(path);
    return !info.isSymLink() && info.isFile() && info.size() == file.bytes && digest(path) == file.sha256;
}

QString ModelStore::ensure(const QString& folder, const Progress& progress, const Canceled& canceled) const {
    if (!QDir().mkpath(folder)) throw ModelError("cannot create the model folder");
    const QDir dir(folder);
    const qint64 total = m_manifest.totalBytes();
    qint64 complete = 0;
    for (const Manifest::File& file : m_manifest.files) {
        if (canceled()) throw DownloadCancelled();
        const QString final = dir.filePath(file.name);
        const QString partial = final + QStringLiteral(".partial");
        dropLink(final);
        dropLink(partial);
        if (verified(final, file)) {
            complete += file.bytes;
            progress(complete, total);
            continue;
        }
        if (!copyBundled(partial, file, complete, progress, canceled))
            download(partial, file, complete, progress, canceled);
        promote(partial, final);
        complete += file.bytes;
    }
    return folder;
}

bool ModelStore::copyBundled(const QString& partial, const Manifest::File& file, qint64 complete,
                             const Progress& progress, const Canceled& canceled) const {
    if (m_bundled.isEmpty()) return false;
    QFile in(QDir(m_bundled).filePath(file.name));
    if (in.size() != file.bytes || !in.open(QIODevice::ReadOnly)) return false;
    {
        QFile out(partial);
        if (!openForWriting(out, QIODevice::WriteOnly | QIODevice::Truncate))
            throw ModelError("cannot write the model file");
        qint64 copied = 0;
        while (!in.atEnd()) {
            if (canceled()) throw DownloadCancelled();
            const QByteArray block = in.read(kBlock);
            if (block.isEmpty() || out.write(block) != block.size()) throw ModelError("cannot copy the model file");
            copied += block.size();
            progress(complete + copied, m_manifest.totalBytes());
        }
        if (!out.flush() || ::fsync(out.handle()) != 0) throw ModelError("cannot write the model file");
    }
    if (verified(partial, file)) return true;
    // A damaged shipped copy: the download below starts the file over.
    QFile::remove(partial);
    return false;
}

void ModelStore::download(const QString& partial, const Manifest::File& file, qint64 complete, const Progress& progress,
                          const Canceled& canceled) const {
    ensureCurl();
    qint64 offset = QFileInfo::exists(partial) ? QFileInfo(partial).size() : 0;
    if (offset >= file.bytes && offset > 0) {
        QFile::remove(partial);
        offset = 0;
    }
    const std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) throw ModelError("cannot start a download");
    const QByteArray url =
        (m_manifest.baseUrl + QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(file.name))).toUtf8();
    std::unique_ptr<curl_slist, SlistDeleter> headers;
    if (offset > 0)
        headers.reset(curl_slist_append(nullptr, ("Range: bytes=" + QByteArray::number(offset) + "-").constData()));

    Transfer transfer(curl.get(), partial, file, offset, complete, m_manifest.totalBytes(), progress, canceled);
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_USERAGENT, "TesraVoice/1");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // A time-out on connecting and on silence, not on the whole transfer: a large model on a slow line must
    // still arrive.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, long(kTimeoutSeconds));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long(kTimeoutSeconds));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, onSslContext);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    const CURLcode result = curl_easy_perform(c);
    if (result != CURLE_OK) {
        transfer.raise();
        throw ModelError(curl_easy_strerror(result));
    }
    transfer.finish();
    if (!verified(partial, file)) {
        QFile::remove(partial);
        throw ModelError(kChecksumFailed);
    }
}

} // namespace tesra::voice
