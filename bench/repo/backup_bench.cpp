// Sealed backups of a large installation: 100,000 items (the shared synthetic history, of which 1,024 are
// files) with 1 GiB of blob files, generated in a scratch folder when the benchmark starts.
//
// BM_BackupFloor times what any backup of these bytes costs, in the same run: copying the same files to the
// backup disk, sealing the same bytes in memory and writing the manifest JSON. BM_Backup writes the sealed
// backup (goal: within 1.5x of the floor, no pause of the UI loop over 50 ms); BM_Restore restores that file
// into an empty installation (goal: under 20 s), beside BM_RestoreFloor: the same rows bulk-loaded into an
// empty store and the same files copied. Each reports its resident-memory peak (the process's high-water
// mark, reset before the step, less what the process held before it) and the longest the UI loop went
// without a turn.
//
// TESRA_BENCH_DATA names the folder of items-100000.json (or the file); without it the items are made up.
#include "crypto/backup/backup_crypto.h"
#include "data/backup/backup_service.h"
#include "data/backup/vault_json_writer.h"
#include "data/blobs/blob_folder.h"
#include "data/prefs/preferences.h"
#include "data/repo/results/worker_store_reader.h"
#include "data/store/tesra_db.h"
#include "fakes/keychain/in_memory_key_store.h"
#include "fakes/time/manual_time.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <ctime>
#include <malloc.h>

namespace {

using namespace tesra;
using models::Tesra;

constexpr int kItems = 100'000;
constexpr int kBlobs = 1'024;
constexpr qsizetype kBlobBytes = qsizetype(1) << 20;
const QString kPassphrase = QStringLiteral("bench passphrase");

QStringList historyTexts() {
    QString path = qEnvironmentVariable("TESRA_BENCH_DATA");
    if (!path.isEmpty() && QFileInfo(path).isDir()) path += QStringLiteral("/items-%1.json").arg(kItems);
    QFile file(path);
    QStringList texts;
    if (!path.isEmpty() && file.open(QIODevice::ReadOnly)) {
        if (const auto parsed = json::tryParse(file.readAll())) texts = parsed->stringListOr();
    }
    for (qsizetype i = texts.size(); i < kItems; ++i)
        texts << QStringLiteral("made-up history text number %1 with a few more words").arg(i);
    return texts.mid(0, kItems);
}

// Incompressible bytes, different for every blob, without the cost of a secure source.
QByteArray noise(quint64 seed) {
    QByteArray bytes(kBlobBytes, Qt::Uninitialized);
    quint64 x = seed * 0x9E3779B97F4A7C15ull + 1;
    auto* words = reinterpret_cast<quint64*>(bytes.data());
    for (qsizetype i = 0; i < kBlobBytes / 8; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        words[i] = x;
    }
    return bytes;
}

QString blobKey(int i) { return QStringLiteral("benchblob%1").arg(i, 4, 10, QLatin1Char('0')); }

double statusMb(const QByteArray& field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field)) return line.mid(field.size()).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// The resident-memory high-water mark of the process is reset, so the next reading covers one step only.
// Answers what the process holds before the step (the generated installation, mostly).
double resetPeakMemory() {
    malloc_trim(0); // what earlier steps freed goes back to the system, so the base is what is really held
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
    return statusMb("VmRSS:");
}

// The high-water mark since the reset, less what the process held before: what the step itself added.
double peakMemoryMb(double before) { return statusMb("VmHWM:") - before; }

template <typename T>
QCoro::Task<void> into(QCoro::Task<T> task, std::optional<T>& out) {
    out = co_await std::move(task);
}

double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The longest the UI loop went without a turn of a 5 ms timer: in wall time (which on a loaded machine also
// counts the time the thread was not scheduled) and in the loop thread's own CPU time (our work alone).
struct Stall {
    double wallMs = 0;
    double busyMs = 0;
};

Stall runLoopUntil(QCoro::Task<void>& task) {
    Stall longest;
    QElapsedTimer sinceTick;
    sinceTick.start();
    double cpuAtTick = threadCpuMs();
    const auto turn = [&] {
        const double cpu = threadCpuMs();
        longest.wallMs = std::max(longest.wallMs, double(sinceTick.restart()));
        longest.busyMs = std::max(longest.busyMs, cpu - cpuAtTick);
        cpuAtTick = cpu;
    };
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, turn);
    tick.start();
    while (!task.isReady())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    turn();
    return longest;
}

struct Installation {
    explicit Installation(const QString& root, ManualTime& time)
        : folder((QDir().mkpath(root), root)), db(store::TesraDb::open(root + QStringLiteral("/tesras.db"))),
          reader(root + QStringLiteral("/tesras.db")), blobs(root + QStringLiteral("/blobs")),
          service(backup::BackupContext{
              .store = [this] { return &db; },
              .reader = [this] { return &reader; },
              .prefs = prefs,
              .savePrefs = [] {},
              .blobs = blobs,
              .keys = keys,
              .clock = time,
              .timers = time,
              .notify = [] {},
              .deviceLabel = [] { return QStringLiteral("bench"); },
              .queuePushes = [] { return false; },
              .afterImport = [] {},
          }) {}

    QString folder;
    store::TesraDb db;
    repo::WorkerStoreReader reader;
    blobs::BlobFolder blobs;
    crypto::InMemoryKeyStore keys;
    prefs::Preferences prefs;
    backup::BackupService service;
};

struct Scratch {
    QTemporaryDir dir;
    ManualTime time;
    std::unique_ptr<Installation> home;
    crypto::BackupWrapAndKey wrap;
    QString backupFolder;
    QString lastBackup;

    Scratch() {
        home = std::make_unique<Installation>(dir.filePath(QStringLiteral("home")), time);
        const QStringList texts = historyTexts();
        QList<Tesra> items;
        items.reserve(kItems);
        for (int i = 0; i < kItems; ++i) {
            Tesra item{.uid = QStringLiteral("item-%1").arg(i), .createdAt = 1'600'000'000 + i};
            item.updatedAt = item.createdAt;
            if (i < kBlobs) {
                item.kind = models::Kind::file;
                item.blobKey = blobKey(i);
                item.filename = QStringLiteral("file-%1.bin").arg(i);
                item.byteSize = kBlobBytes;
                home->blobs.write(*item.blobKey, noise(quint64(i)));
            } else {
                item.content = texts[i];
                item.byteSize = texts[i].toUtf8().size();
            }
            items.append(std::move(item));
        }
        home->db.bulkLoad(items, [](const Tesra& item) { return item.blobKey.has_value(); });
        wrap = crypto::BackupCrypto::createWrapSync(kPassphrase);
        home->prefs.backupWrap = wrap.wrap;
        backupFolder = dir.filePath(QStringLiteral("backups"));
        QDir().mkpath(backupFolder);
    }
};

Scratch& scratch() {
    static int argc = 1;
    static char name[] = "backup_bench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) static QCoreApplication app(argc, argv);
    static Scratch s;
    return s;
}

void BM_BackupFloor(benchmark::State& state) {
    Scratch& s = scratch();
    const QString copies = s.dir.filePath(QStringLiteral("floor"));
    for (auto _ : state) {
        QDir(copies).removeRecursively();
        QDir().mkpath(copies);
        const double before = resetPeakMemory();
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < kBlobs; ++i)
            QFile::copy(*s.home->blobs.filePath(blobKey(i)), copies + u'/' + blobKey(i));
        const qint64 copyMs = timer.restart();
        const QByteArray plain = noise(7);
        for (int i = 0; i < kBlobs; ++i)
            benchmark::DoNotOptimize(crypto::BackupCrypto::seal(s.wrap.key, blobKey(i), plain));
        const qint64 sealMs = timer.restart();
        json::Array items;
        for (const Tesra& item : s.home->db.allRows())
            items.append(item.toJson());
        QFile manifest(copies + QStringLiteral("/manifest.json"));
        manifest.open(QIODevice::WriteOnly);
        manifest.write(json::writeUtf8(json::Value(json::Object{{"version", 1}, {"items", items}})));
        manifest.close();
        const qint64 manifestMs = timer.elapsed();
        state.SetIterationTime(double(copyMs + sealMs + manifestMs) / 1000.0);
        state.counters["copy_ms"] = double(copyMs);
        state.counters["seal_ms"] = double(sealMs);
        state.counters["manifest_ms"] = double(manifestMs);
        state.counters["peak_mb"] = peakMemoryMb(before);
    }
    QDir(copies).removeRecursively();
}
BENCHMARK(BM_BackupFloor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void BM_Backup(benchmark::State& state) {
    Scratch& s = scratch();
    for (auto _ : state) {
        s.time.advance(60'000); // a new file name each time
        const double before = resetPeakMemory();
        QElapsedTimer timer;
        timer.start();
        std::optional<backup::BackupRunRecord> written;
        auto task = into(s.home->service.exportSealedBackup(s.backupFolder, s.wrap.key), written);
        const Stall stall = runLoopUntil(task);
        state.SetIterationTime(double(timer.elapsed()) / 1000.0);
        const backup::BackupRunRecord record = written.value_or(backup::BackupRunRecord{});
        if (record.blobs != kBlobs || record.items != kItems) state.SkipWithError("the backup left something out");
        state.counters["max_stall_ms"] = stall.wallMs;
        state.counters["max_busy_ms"] = stall.busyMs;
        state.counters["peak_mb"] = peakMemoryMb(before);
        if (!s.lastBackup.isEmpty()) QFile::remove(s.lastBackup);
        s.lastBackup = record.path;
    }
}
BENCHMARK(BM_Backup)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// What any restore of these items and files costs: the same rows written into an empty store in one
// transaction (their index texts derived on workers) and the same blob files copied into its blob folder.
void BM_RestoreFloor(benchmark::State& state) {
    Scratch& s = scratch();
    const QList<Tesra> items = s.home->db.allRows();
    const QString target = s.dir.filePath(QStringLiteral("floor-restore"));
    for (auto _ : state) {
        QDir(target).removeRecursively();
        QDir().mkpath(target + QStringLiteral("/blobs"));
        store::TesraDb fresh = store::TesraDb::open(target + QStringLiteral("/tesras.db"));
        const double before = resetPeakMemory();
        QElapsedTimer timer;
        timer.start();
        fresh.bulkLoad(items, [](const Tesra& item) { return item.blobKey.has_value(); });
        const qint64 rowsMs = timer.restart();
        for (int i = 0; i < kBlobs; ++i)
            QFile::copy(*s.home->blobs.filePath(blobKey(i)), target + QStringLiteral("/blobs/") + blobKey(i));
        const qint64 copyMs = timer.elapsed();
        state.SetIterationTime(double(rowsMs + copyMs) / 1000.0);
        state.counters["rows_ms"] = double(rowsMs);
        state.counters["copy_ms"] = double(copyMs);
        state.counters["peak_mb"] = peakMemoryMb(before);
    }
    QDir(target).removeRecursively();
}
BENCHMARK(BM_RestoreFloor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(2);

void BM_Restore(benchmark::State& state) {
    Scratch& s = scratch();
    if (s.lastBackup.isEmpty()) {
        std::optional<backup::BackupRunRecord> written;
        auto task = into(s.home->service.exportSealedBackup(s.backupFolder, s.wrap.key), written);
        runLoopUntil(task);
        if (written) s.lastBackup = written->path;
    }
    const QString target = s.dir.filePath(QStringLiteral("restored"));
    for (auto _ : state) {
        QDir(target).removeRecursively();
        Installation fresh(target, s.time);
        const double before = resetPeakMemory();
        QElapsedTimer timer;
        timer.start();
        std::optional<backup::ImportRecord> restored;
        auto task = into(fresh.service.importSealedBackup(s.lastBackup, kPassphrase, {}), restored);
        const Stall stall = runLoopUntil(task);
        state.SetIterationTime(double(timer.elapsed()) / 1000.0);
        const backup::ImportRecord record = restored.value_or(backup::ImportRecord{});
        if (record.imported != kItems || record.blobs != kBlobs) state.SkipWithError("the restore left something out");
        state.counters["max_stall_ms"] = stall.wallMs;
        state.counters["max_busy_ms"] = stall.busyMs;
        state.counters["peak_mb"] = peakMemoryMb(before);
    }
    QDir(target).removeRecursively();
}
BENCHMARK(BM_Restore)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(2);

} // namespace
