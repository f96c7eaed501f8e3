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
#include <mutex>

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
    [[nodiscard]] bool atEnd() const { return m_pos >= m_total; }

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
    void skip(qint64 count) {
        m_pos += count;
        if (!m_device.seek(m_pos)) damaged();
    }
    // Whether everything from here to the end is stored on the disk, none of it in a hole.
    [[nodiscard]] bool restStoredOnDisk() const { return files::storedOnDisk(m_device, m_pos, left()); }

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

// The blob keys the manifest's items name, each once: a writer puts down at most one record for each.
qsizetype blobKeysNamed(const json::Object& manifest) {
    const json::Value* items = manifest.find(QStringLiteral("items"));
    if (!items || !items->isArray()) return 0;
    QSet<QString> keys;
    for (const json::Value& item : items->toArray()) {
        const json::Value* key = item.isObject() ? item.toObject().find(QStringLiteral("blob_key")) : nullptr;
        if (key && key->isString()) keys.insert(key->toString());
    }
    return keys.size();
}

// Zeros read as records with an empty name and no bytes, six bytes each: a hole of gigabytes behind the records, or a
// run of zeros written there, would be walked for hours. So what no writer puts down is damage, found before reading
// on: a hole anywhere in the records, a record without a name or with a name already seen, more records than the
// manifest has blob keys.
QHash<QString, Span> indexRecords(Cursor& in, qsizetype mostRecords) {
    if (!in.restStoredOnDisk()) damaged();
    QHash<QString, Span> records;
    while (!in.atEnd()) {
        if (records.size() >= mostRecords) damaged();
        const qint64 nameLength = qint64(in.number(2));
        if (nameLength == 0) damaged();
        const auto name = strictUtf8(in.take(nameLength, qint64(backup_layout::kMaxU16)));
        if (!name || records.contains(*name)) damaged();
        const qint64 length = qint64(in.number(4));
        if (length > in.left()) damaged();
        records.insert(*name, Span{.offset = in.position(), .length = length});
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
        state->records = indexRecords(in, blobKeysNamed(state->manifest));
    } catch (...) {
        state->device->close();
        throw;
    }
    return state;
}

std::unique_ptr<QIODevice> openFile(const QString& path) {
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        throw BackupIoError(file->fileName() + QStringLiteral(": ") + file->errorString());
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
