#include "crypto/backup/backup_file_reader.h"

#include "crypto/background.h"
#include "crypto/backup/backup_crypto.h"
#include "crypto/backup/backup_file_layout.h"
#include "crypto/backup/backup_format_exception.h"
#include "models/item_size_limit.h"
#include "util/files/stored_bytes.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tesra::crypto {

namespace {

struct Span {
    qint64 offset = 0;
    qint64 length = 0;
};

// The sealed form of the largest blob an item can have: its bytes plus the nonce and the tag.
constexpr qint64 kLargestSealedBlob = models::kLargestItemBytes + 40;

// Reads up to this long are made without looking for holes first.
constexpr qint64 kShortRead = 64 * 1024;

[[noreturn]] void damaged() { throw BackupFormatException(BackupFormatException::kDamaged); }

// Reads forward through the file. A length read from it is believed only for bytes that are really there: up to
// the end of the file, up to what such a field can hold, and over no hole of a sparse file, all checked before
// anything is allocated for it.
class Cursor {
public:
    explicit Cursor(QIODevice& device) : m_device(device), m_total(device.size()) {}

    [[nodiscard]] qint64 position() const { return m_pos; }
    [[nodiscard]] qint64 left() const { return m_total - m_pos; }

    // Exactly `count` bytes, or the damaged sentence when the file cannot hold them or they would be more than `most`.
    QByteArray take(qint64 count, qint64 most) {
        if (count > left() || count > most) damaged();
        // A short read allocates nothing worth asking the file system about, and the record heads are many.
        if (count > kShortRead && !files::storedOnDisk(m_device, m_pos, count)) damaged();
        QByteArray bytes = takeUpTo(count);
        if (bytes.size() != count) damaged();
        return bytes;
    }
    // Up to `count` bytes: fewer only when the file ends first.
    QByteArray takeUpTo(qint64 count) {
        QByteArray bytes(qsizetype(std::clamp<qint64>(count, 0, left())), Qt::Uninitialized);
        const qint64 got = m_device.read(bytes.data(), bytes.size());
        if (got < 0) throw BackupIoError(m_device.errorString());
        bytes.truncate(qsizetype(got));
        m_pos += got;
        return bytes;
    }
    quint64 number(int bytes) {
        const QByteArray raw = take(bytes, bytes);
        quint64 value = 0;
        for (const char c : raw)
            value = (value << 8) | quint8(c);
        return value;
    }

private:
    QIODevice& m_device;
    qint64 m_total;
    qint64 m_pos = 0;
};

std::optional<QString> strictUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

// A JSON object from strict UTF-8 text; anything else is the damaged sentence, never a parser's message.
json::Object objectFrom(const QByteArray& utf8) {
    try {
        json::Value value = json::parse(utf8);
        if (!value.isObject()) damaged();
        return value.toObject();
    } catch (const json::ParseError&) {
        damaged();
    }
}

} // namespace

struct BackupFileReader::State {
    std::unique_ptr<QIODevice> device;
    std::mutex reading; // a record's seek and read, which move the device's one position
    SecretBytes key;
    json::Object manifest;
    QHash<QString, Span> records;
};

namespace {

using State = BackupFileReader::State;

void checkMagic(Cursor& in) {
    if (in.takeUpTo(backup_layout::kMagic.size()) != backup_layout::kMagic)
        throw BackupFormatException(BackupFormatException::kNotABackup);
}

json::Object readHeader(Cursor& in) {
    const qint64 length = qint64(in.number(4));
    json::Object header = objectFrom(in.take(length, qint64(backup_layout::kMaxU32)));
    // A missing version is the earliest one; a version this build does not know is refused before the slow
    // passphrase derivation, with a sentence that tells the user what to do.
    const json::Value* version = header.find(QStringLiteral("v"));
    if (version && !version->isNumber()) damaged();
    if (version && version->toDouble() > 1) throw BackupFormatException(BackupFormatException::kNewerVersion);
    return header;
}

SecretBytes unwrapKey(const json::Object& header, const QString& passphrase) {
    const json::Value* wrap = header.find(QStringLiteral("wrap"));
    // A wrap we could not have written is damage, not a wrong passphrase: asking again would not help.
    if (!wrap || !wrap->isObject() || !BackupWrapFields::from(wrap->toObject())) damaged();
    auto key = BackupCrypto::unwrapBkSync(wrap->toObject(), passphrase);
    if (!key) throw BackupWrongPassphrase();
    return std::move(*key);
}

json::Object readManifest(Cursor& in, const SecretBytes& key) {
    const qint64 length = qint64(in.number(4));
    std::optional<QByteArray> plain =
        BackupCrypto::open(key, BackupCrypto::manifestPart(), in.take(length, backup_layout::kLargestManifest));
    if (!plain) damaged();
    return objectFrom(*plain);
}

// The blob keys the manifest's items carry, as UTF-8: the only records a restore asks for. None when `items` is missing
// or not a list; the restore then refuses the manifest with its own sentence.
QSet<QByteArray> blobKeysNamed(const json::Object& manifest) {
    QSet<QByteArray> keys;
    const json::Value* items = manifest.find(QStringLiteral("items"));
    if (!items || !items->isArray()) return keys;
    for (const json::Value& item : items->toArray()) {
        const json::Value* key = item.isObject() ? item.toObject().find(QStringLiteral("blob_key")) : nullptr;
        if (key && key->isString()) keys.insert(key->toString().toUtf8());
    }
    return keys;
}

// Reads the record heads forward in pieces of its own, so a record costs its few head bytes rather than reads and a
// seek of the device: a file of millions of tiny records is walked at memory speed.
class RecordHeads {
public:
    RecordHeads(QIODevice& device, qint64 position, qint64 total)
        : m_device(device), m_total(total), m_pos(position), m_start(position) {}

    [[nodiscard]] qint64 position() const { return m_pos; }
    [[nodiscard]] qint64 left() const { return m_total - m_pos; }
    [[nodiscard]] bool atEnd() const { return m_pos >= m_total; }

    // The next `count` bytes (at most a name's length), valid until the next call; the damaged sentence when the
    // file ends first.
    QByteArrayView take(qint64 count) {
        if (count > left()) damaged();
        fill(m_pos, count);
        const QByteArrayView bytes(m_piece.constData() + (m_pos - m_start), qsizetype(count));
        m_pos += count;
        return bytes;
    }
    quint64 number(int bytes) {
        quint64 value = 0;
        for (const char c : take(bytes))
            value = (value << 8) | quint8(c);
        return value;
    }
    // Past `count` bytes the caller checked are in the file.
    void skip(qint64 count) { m_pos += count; }
    // How many zero bytes follow, to the first other byte or the end of the file.
    qint64 zerosAhead() {
        static constexpr char kZeros[4096] = {};
        qint64 zeros = 0;
        while (m_pos + zeros < m_total) {
            const qint64 at = m_pos + zeros;
            fill(at, 1);
            const char* data = m_piece.constData() + (at - m_start);
            const qint64 available = m_start + m_length - at;
            qint64 run = 0;
            while (run + qint64(sizeof kZeros) <= available && std::memcmp(data + run, kZeros, sizeof kZeros) == 0)
                run += qint64(sizeof kZeros);
            while (run < available && data[run] == 0)
                ++run;
            zeros += run;
            if (run < available) break;
        }
        return zeros;
    }

private:
    static constexpr qint64 kPiece = 256 * 1024;

    // Makes the piece hold the `count` bytes (at most a piece) from `at` on, which the caller checked are in the file.
    // The device stands at the piece's end, so it is read on from there, or moved only where the walk skipped past
    // it. One buffer serves the whole walk.
    void fill(qint64 at, qint64 count) {
        const qint64 end = m_start + m_length;
        if (at >= m_start && at + count <= end) return;
        if (m_piece.isEmpty()) m_piece = QByteArray(qsizetype(kPiece), Qt::Uninitialized);
        qint64 kept = 0;
        if (at < end) {
            kept = end - at;
            std::memmove(m_piece.data(), m_piece.constData() + (at - m_start), size_t(kept));
        } else if (at > end && !m_device.seek(at)) {
            damaged();
        }
        const qint64 wanted = std::min(kPiece, m_total - at);
        while (kept < wanted) {
            const qint64 got = m_device.read(m_piece.data() + kept, wanted - kept);
            if (got < 0) throw BackupIoError(m_device.errorString());
            if (got == 0) damaged(); // the file shrank while it was read
            kept += got;
        }
        m_start = at;
        m_length = kept;
    }

    QIODevice& m_device;
    qint64 m_total;
    qint64 m_pos;
    QByteArray m_piece; // the file's bytes from m_start on, m_length of them
    qint64 m_start;
    qint64 m_length = 0;
};

bool isAscii(QByteArrayView bytes) {
    for (const char c : bytes) {
        if (quint8(c) >= 0x80) return false;
    }
    return true;
}

// Walks every record head and keeps where the records of the wanted names are, the later one of a name met twice. A
// record no item names is never asked for, so it is checked and passed, not held: a file of millions of them costs
// what reading it does. Zeros read as records with an empty name and no bytes, six bytes each: a run of written zeros
// is passed at memory speed. A hole among the records is damage, refused before reading on: no writer leaves one,
// and walking gigabytes of it would keep a restore busy for hours.
QHash<QString, Span> indexRecords(QIODevice& device, qint64 from, qint64 total, const QSet<QByteArray>& wanted) {
    if (!files::storedOnDisk(device, from, total - from)) damaged();
    RecordHeads in(device, from, total);
    QHash<QString, Span> records;
    while (!in.atEnd()) {
        const qint64 nameLength = qint64(in.number(2));
        const QByteArrayView name = in.take(nameLength);
        // A name that is not UTF-8 is damage wherever it is; an ASCII one needs no decoding to be looked up.
        std::optional<QString> decoded;
        if (!isAscii(name)) {
            decoded = strictUtf8(name.toByteArray());
            if (!decoded) damaged();
        }
        const bool keep = wanted.contains(QByteArray::fromRawData(name.data(), name.size()));
        const QString key = !keep ? QString() : decoded ? *decoded : QString::fromLatin1(name);
        const qint64 length = qint64(in.number(4));
        if (length > in.left()) damaged();
        if (nameLength == 0 && length == 0) {
            // Six zero bytes: the zeros behind them are more of the same, passed whole.
            in.skip(in.zerosAhead() / 6 * 6);
        }
        if (keep) records.insert(key, Span{.offset = in.position(), .length = length});
        in.skip(length);
    }
    return records;
}

std::shared_ptr<State> openSync(std::unique_ptr<QIODevice> device, const QString& passphrase) {
    auto state = std::make_shared<State>();
    state->device = std::move(device);
    try {
        Cursor in(*state->device);
        checkMagic(in);
        const json::Object header = readHeader(in);
        state->key = unwrapKey(header, passphrase);
        state->manifest = readManifest(in, state->key);
        state->records =
            indexRecords(*state->device, in.position(), in.position() + in.left(), blobKeysNamed(state->manifest));
    } catch (...) {
        state->device->close();
        throw;
    }
    return state;
}

// Only a regular file can be a backup. A FIFO would hold the worker until something wrote to it (and the quit after
// it, which waits for the workers), a device might never end: opened without waiting and checked on the open file,
// not by name, so one swapped in meanwhile is refused all the same.
std::unique_ptr<QIODevice> openFile(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        // A socket cannot be opened at all: anything there but a regular file is no backup, as below. A missing
        // file or a refused permission keeps the system's words.
        struct stat info {};
        if (::stat(QFile::encodeName(path).constData(), &info) == 0 && !S_ISREG(info.st_mode))
            throw BackupFormatException(BackupFormatException::kNotABackup);
        throw BackupIoError(path + QStringLiteral(": ") + qt_error_string(error));
    }
    auto file = std::make_unique<QFile>(path);
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw BackupIoError(path + QStringLiteral(": ") + file->errorString());
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) throw BackupIoError(path + QStringLiteral(": ") + qt_error_string(errno));
    if (!S_ISREG(info.st_mode)) throw BackupFormatException(BackupFormatException::kNotABackup);
    return file;
}

QFuture<BackgroundOutcome<std::shared_ptr<State>>> openInBackground(std::unique_ptr<QIODevice> device, QString path,
                                                                    QString passphrase) {
    // The device travels in a shared pointer because the pool's task must be copyable.
    auto given = std::make_shared<std::unique_ptr<QIODevice>>(std::move(device));
    return startInBackground([given, path = std::move(path), passphrase = std::move(passphrase)] {
        std::unique_ptr<QIODevice> device = *given ? std::move(*given) : openFile(path);
        return openSync(std::move(device), passphrase);
    });
}

std::optional<QByteArray> blobOf(State& state, const QString& name) {
    const auto found = state.records.constFind(name);
    if (found == state.records.constEnd()) return std::nullopt;
    // No item's blob is larger than the highest size limit: a longer record is not one this program wrote, and
    // several read at once would each take its declared length in memory (a sparse file costs nothing on disk).
    if (found->length > kLargestSealedBlob) damaged();
    QByteArray sealed;
    {
        const std::lock_guard lock(state.reading);
        // Nor is a record over a hole: zeros never open, and reading them would only fill memory.
        if (!files::storedOnDisk(*state.device, found->offset, found->length)) damaged();
        sealed.resize(qsizetype(found->length));
        if (!state.device->seek(found->offset)) damaged();
        if (state.device->read(sealed.data(), sealed.size()) != sealed.size()) damaged();
    }
    auto plain = BackupCrypto::open(state.key, BackupCrypto::blobPart(name), sealed);
    if (!plain) throw BackupFormatException(BackupFormatException::kTampered);
    return plain;
}

QFuture<BackgroundOutcome<std::optional<QByteArray>>> blobInBackground(std::shared_ptr<State> state, QString name) {
    return startInBackground([state = std::move(state), name = std::move(name)] { return blobOf(*state, name); });
}

QFuture<BackgroundOutcome<bool>> closeInBackground(std::shared_ptr<State> state) {
    return startInBackground([state = std::move(state)] {
        state->device->close();
        // Freed here rather than on the caller's thread: the items of a large manifest take a while.
        state->manifest = json::Object();
        return true;
    });
}

} // namespace

BackupFileReader::BackupFileReader(std::shared_ptr<State> state) : m_state(std::move(state)) {}
BackupFileReader::BackupFileReader(BackupFileReader&&) noexcept = default;
BackupFileReader& BackupFileReader::operator=(BackupFileReader&&) noexcept = default;
BackupFileReader::~BackupFileReader() = default;

QCoro::Task<BackupFileReader> BackupFileReader::open(QString path, QString passphrase) {
    co_return BackupFileReader(
        co_await awaitBackground(openInBackground(nullptr, std::move(path), std::move(passphrase))));
}

QCoro::Task<BackupFileReader> BackupFileReader::open(std::unique_ptr<QIODevice> device, QString passphrase) {
    co_return BackupFileReader(
        co_await awaitBackground(openInBackground(std::move(device), QString(), std::move(passphrase))));
}

const json::Object& BackupFileReader::manifest() const { return m_state->manifest; }

QCoro::Task<std::optional<QByteArray>> BackupFileReader::blob(QString name) {
    co_return co_await awaitBackground(blobInBackground(m_state, std::move(name)));
}

std::optional<QByteArray> BackupFileReader::blobNow(const QString& name) const { return blobOf(*m_state, name); }

QCoro::Task<void> BackupFileReader::close() { co_await awaitBackground(closeInBackground(m_state)); }

} // namespace tesra::crypto
