// Opening a backup whose records end in what no writer puts down: 48 MiB of zeros written out, ten million tiny records
// no item names, a hole of 1.5 GiB. Goal: each opens (the hole: is refused) for what reading its bytes costs, in flat
// memory. Reported per open: seconds and peak_rise_mb (how far the resident set's high-water mark rose above what was
// resident before, the mark reset first); beside them the floors, measured in the same run: base_seconds (opening the
// same backup without the tail: the passphrase derivation, the header and the manifest) and read_seconds (reading the
// file's bytes once, in pieces, from the page cache).
#include "../support/qt_app.h"
#include "../support/resident_memory.h"
#include "crypto/backup/backup_crypto.h"
#include "crypto/backup/backup_file_reader.h"
#include "crypto/backup/backup_format_exception.h"
#include "support/backup_files.h"

#include <benchmark/benchmark.h>

#include <QCoroTask>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

namespace {

using tesra::crypto::BackupCrypto;
using tesra::crypto::BackupFileReader;
using tesra::crypto::BackupWrapAndKey;
namespace json = tesra::json;

const QString kPassphrase = QStringLiteral("bench backup passphrase");

template <typename T>
QCoro::Task<void> drive(QCoro::Task<T> task, std::optional<T>* out, std::exception_ptr* error, bool* done) {
    try {
        out->emplace(co_await std::move(task));
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}

// The task's value, or what it threw (QCoro::waitFor never returns from a task that throws).
template <typename T>
T await(QCoro::Task<T> task) {
    tesra::bench::ensureApplication();
    std::optional<T> out;
    std::exception_ptr error;
    bool done = false;
    QCoro::Task<void> driver = drive(std::move(task), &out, &error, &done);
    tesra::bench::runUntil([&done] { return done; });
    if (error) std::rethrow_exception(error);
    return std::move(*out);
}

QCoro::Task<bool> closed(BackupFileReader* reader) {
    co_await reader->close();
    co_return true;
}

// A backup of two items with small blobs: magic, header, sealed manifest and two records.
QByteArray baseBackup(const BackupWrapAndKey& wrap) {
    const json::Array items{json::Object{{"uid", "u1"}, {"blob_key", "k1"}},
                            json::Object{{"uid", "u2"}, {"blob_key", "k2"}}};
    return tesra::test::sealedBackup(wrap.key, wrap.wrap, tesra::test::backupManifest(items),
                                     {{"k1", "one"}, {"k2", "two"}})
        .bytes();
}

// The file: `head`, then `piece(i)` for i = 0, 1, ... until one comes back empty.
bool writeFile(const QString& path, const QByteArray& head, const std::function<QByteArray(int)>& piece) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(head) != head.size()) return false;
    for (int i = 0;; ++i) {
        const QByteArray bytes = piece(i);
        if (bytes.isEmpty()) return true;
        if (file.write(bytes) != bytes.size()) return false;
    }
}

// The i-th hundred thousand of ten million tiny records.
QByteArray tinyRecords(int i) {
    constexpr int kRecords = 10'000'000;
    constexpr int kPerPiece = 100'000;
    return i * kPerPiece < kRecords ? tesra::test::tinyRecords(i * kPerPiece, kPerPiece) : QByteArray();
}

double secondsOf(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Opens the backup and lets go of it; a refusal counts as an open that ended.
void openOnce(const QString& path) {
    try {
        BackupFileReader reader = await(BackupFileReader::open(path, kPassphrase));
        await(closed(&reader));
    } catch (const tesra::crypto::BackupFormatException&) {
    }
}

// Reads the whole file once in pieces of 256 KiB.
void readOnce(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return;
    QByteArray piece(256 * 1024, Qt::Uninitialized);
    while (file.read(piece.data(), piece.size()) > 0) {
    }
}

enum Tail { zeros, tiny, hole };

void BM_OpenBackupWithTail(benchmark::State& state) {
    const BackupWrapAndKey wrap = await(BackupCrypto::createWrap(kPassphrase));
    const QByteArray head = baseBackup(wrap);
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("base.tesravault"));
    const QString path = dir.filePath(QStringLiteral("tail.tesravault"));
    if (!writeFile(base, head, [](int) { return QByteArray(); })) state.SkipWithError("cannot write the base");
    bool written = false;
    switch (Tail(state.range(0))) {
    case zeros:
        written = writeFile(path, head, [](int i) { return i < 48 ? QByteArray(1 << 20, '\0') : QByteArray(); });
        break;
    case tiny:
        written = writeFile(path, head, tinyRecords);
        break;
    case hole: {
        QFile file(path);
        written = file.open(QIODevice::WriteOnly) && file.write(head) == head.size() &&
                  file.resize(head.size() + (qint64(3) << 29));
        break;
    }
    }
    if (!written) state.SkipWithError("cannot write the backup");
    double seconds = 0;
    double peak = 0;
    int n = 0;
    for (auto _ : state) {
        const double resident = tesra::bench::statusMb("VmRSS:");
        tesra::bench::resetPeak();
        seconds += secondsOf([&] { openOnce(path); });
        peak = std::max(peak, tesra::bench::statusMb("VmHWM:") - resident);
        ++n;
    }
    state.counters["seconds"] = seconds / n;
    state.counters["peak_rise_mb"] = peak;
    state.counters["base_seconds"] = secondsOf([&] { openOnce(base); });
    state.counters["read_seconds"] = secondsOf([&] { readOnce(path); });
    state.counters["file_mb"] = double(QFile(path).size()) / double(1 << 20);
}

BENCHMARK(BM_OpenBackupWithTail)
    ->ArgName("tail")
    ->Arg(zeros)
    ->Arg(tiny)
    ->Arg(hole)
    ->Unit(benchmark::kSecond)
    ->Iterations(3)
    ->UseRealTime();

} // namespace
