/*
 * Each public coroutine packs its work into a step, a function over the shared state, and awaits
 * it on a worker. Steps that carry content turn it into bytes in memory, check the lengths, then
 * append to the sink, so the file's layout is simply the order of the calls: header from create,
 * one manifest, then blobs, then close. Nothing here checks that order, and no lock guards the
 * state, so one step must finish before the next starts.
 */
#include "crypto/backup/backup_file_writer.h"

#include "crypto/background.h"
#include "crypto/backup/backup_crypto.h"
#include "crypto/backup/backup_file_layout.h"
#include "crypto/backup/backup_format_exception.h"

#include <QFileDevice>
#include <QIODevice>

#include <unistd.h>

#include <cerrno>
#include <functional>
#include <stdexcept>

namespace tesra::crypto {

struct BackupFileWriter::State {
    std::unique_ptr<QIODevice> sink;
    SecretBytes key;
};

namespace {

using State = BackupFileWriter::State;
using Step = std::function<void(State&)>;

// Fills from the last byte back, taking the low eight bits each time: 300 in two bytes puts 44
// last, then 1 before it, giving 01 2C. Bits beyond `bytes` would be dropped silently, so `max`
// must be the largest value that width holds.
QByteArray bigEndian(quint64 number, int bytes, quint64 max, const char* what) {
    if (number > max) throw std::length_error(std::string(what) + " is too long for a backup file");
    QByteArray out(bytes, Qt::Uninitialized);
    for (int i = bytes - 1; i >= 0; --i, number >>= 8)
        out[i] = char(number & 0xFF);
    return out;
}

// A write to the sink that failed, errno as it left it. A file on a full disk takes what fits and answers the rest
// short, setting no error of its own ("Unknown error"): errno is what tells.
BackupIoError writeFailure(const QIODevice& sink, int error) {
    if (BackupIoError::isDiskFull(error)) return BackupIoError::ofWrite(qt_error_string(error), error);
    return BackupIoError(sink.errorString());
}

void writeAll(QIODevice& sink, QByteArrayView bytes) {
    // A short write may leave errno alone, and a stale ENOSPC from earlier work would then be
    // reported as a full disk.
    errno = 0;
    if (sink.write(bytes.data(), bytes.size()) != bytes.size()) throw writeFailure(sink, errno);
}

// A sealed part is 40 bytes longer than its plain bytes; refuse before sealing what its length cannot say.
void checkSealedFits(qsizetype plainBytes) {
    // The largest plain size that passes is 4294967255: with the 40 added it is exactly kMaxU32,
    // and one byte more throws.
    if (quint64(plainBytes) + BackupCrypto::kMinSealedBytes > backup_layout::kMaxU32)
        throw std::length_error("a file of " + std::to_string(plainBytes) +
                                " bytes is too large for a backup (at most 4 GiB each)");
}

// The task holds its own share of the state, so the sink and key outlive a writer destroyed while
// a step runs. The returned true carries no information; callers discard it.
QFuture<BackgroundOutcome<bool>> inBackground(std::shared_ptr<State> state, Step step) {
    return startInBackground([state = std::move(state), step = std::move(step)] {
        step(*state);
        return true;
    });
}

QFuture<BackgroundOutcome<bool>> headerStep(std::shared_ptr<State> state, json::Object header) {
    return inBackground(std::move(state), [header = std::move(header)](State& s) {
        const QByteArray json = json::writeUtf8(json::Value(header));
        // Computed ahead of the magic, so a header too long for its field throws with the sink
        // still empty.
        const QByteArray length = BackupFileWriter::_u32(quint64(json.size()));
        writeAll(*s.sink, backup_layout::kMagic);
        writeAll(*s.sink, length);
        writeAll(*s.sink, json);
    });
}

void writeManifestBytes(State& s, const QByteArray& json) {
    checkSealedFits(json.size());
    const QByteArray sealed = BackupCrypto::seal(s.key, BackupCrypto::manifestPart(), json);
    // The length counts sealed bytes: 100 bytes of JSON are announced as 140.
    writeAll(*s.sink, BackupFileWriter::_u32(quint64(sealed.size())));
    writeAll(*s.sink, sealed);
}

QFuture<BackgroundOutcome<bool>> manifestStep(std::shared_ptr<State> state, QByteArray json) {
    return inBackground(std::move(state), [json = std::move(json)](State& s) { writeManifestBytes(s, json); });
}

QFuture<BackgroundOutcome<bool>> blobStep(std::shared_ptr<State> state, QString name, QByteArray plain) {
    return inBackground(std::move(state), [name = std::move(name), plain = std::move(plain)](State& s) {
        // The length field counts UTF-8 bytes, not QString's UTF-16 units: "é" is one unit but two
        // bytes.
        const QByteArray utf8 = name.toUtf8();
        const QByteArray nameLength = bigEndian(quint64(utf8.size()), 2, backup_layout::kMaxU16, "a blob name");
        checkSealedFits(plain.size());
        // Sealed before the first write, so a failure up to here leaves no half record behind.
        const QByteArray sealed = BackupCrypto::seal(s.key, BackupCrypto::blobPart(name), plain);
        writeAll(*s.sink, nameLength);
        writeAll(*s.sink, utf8);
        writeAll(*s.sink, BackupFileWriter::_u32(quint64(sealed.size())));
        writeAll(*s.sink, sealed);
    });
}

QFuture<BackgroundOutcome<bool>> closeStep(std::shared_ptr<State> state) {
    return inBackground(std::move(state), [](State& s) {
        if (auto* file = qobject_cast<QFileDevice*>(s.sink.get())) {
            // On the disk before the caller renames the file into place, so a crash cannot leave a
            // complete-looking name over missing bytes.
            errno = 0;
            // Flush comes first because fsync only covers what has left Qt's own buffer. A handle
            // of -1 means there is no descriptor to sync.
            if (!file->flush() || (file->handle() >= 0 && ::fsync(file->handle()) != 0))
                throw writeFailure(*file, errno);
        }
        s.sink->close();
    });
}

} // namespace

BackupFileWriter::BackupFileWriter(std::shared_ptr<State> state) : m_state(std::move(state)) {}
BackupFileWriter::BackupFileWriter(BackupFileWriter&&) noexcept = default;
BackupFileWriter& BackupFileWriter::operator=(BackupFileWriter&&) noexcept = default;
BackupFileWriter::~BackupFileWriter() = default;

QByteArray BackupFileWriter::_u32(quint64 number) { return bigEndian(number, 4, backup_layout::kMaxU32, "a length"); }

QByteArray BackupFileWriter::_u16(quint64 number) { return bigEndian(number, 2, backup_layout::kMaxU16, "a length"); }

QCoro::Task<BackupFileWriter> BackupFileWriter::create(std::unique_ptr<QIODevice> sink, SecretBytes key,
                                                       json::Object header) {
    auto state = std::make_shared<State>(State{.sink = std::move(sink), .key = std::move(key)});
    // Awaited before the writer exists, so a caller never holds one whose header failed to be
    // written.
    co_await awaitBackground(headerStep(state, std::move(header)));
    co_return BackupFileWriter(std::move(state));
}

QCoro::Task<void> BackupFileWriter::writeManifestJson(QByteArray json) {
    co_await awaitBackground(manifestStep(m_state, std::move(json)));
}

QCoro::Task<void> BackupFileWriter::writeBlob(QString name, QByteArray plain) {
    co_await awaitBackground(blobStep(m_state, std::move(name), std::move(plain)));
}

QCoro::Task<void> BackupFileWriter::close() { co_await awaitBackground(closeStep(m_state)); }

} // namespace tesra::crypto
