/*
 * Wraps SQLite's default file system in one whose files forward each call to the base file, and
 * stops at one point: the truncation of a write-ahead log. gateOpen marks log files, gateTruncate
 * reports their cuts to the gate in gInstance, and cutting() counts them and may block the calling
 * thread. The test thread and the cutting thread meet through one mutex and one condition
 * variable. The three globals serve one gate at a time.
 */
#include "support/log_cut_gate.h"

#include <sqlite3.h>

#include <cstring>

namespace tesra::test {

namespace {

// Plain C callbacks carry no pointer to the gate, so they reach it through this; null means cuts
// go straight to the base.
LogCutGate* gInstance = nullptr;
sqlite3_vfs* gBase = nullptr;
sqlite3_vfs gVfs;

// Our file, with the base file system's own right behind it in the same allocation.
struct GateFile {
    sqlite3_file file;
    bool log;
    // One GateFile past this one is where the base's file begins, which holds only because
    // szOsFile asks SQLite for room for both.
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

sqlite3_file* realOf(sqlite3_file* f) { return reinterpret_cast<GateFile*>(f)->real(); }

int gateTruncate(sqlite3_file* f, sqlite3_int64 size) {
    // Reported before the base truncates, so a held log still has its full length on disk.
    if (reinterpret_cast<GateFile*>(f)->log && gInstance) gInstance->cutting();
    return realOf(f)->pMethods->xTruncate(realOf(f), size);
}

// Every other method passes straight through.
const sqlite3_io_methods kMethods = {
    3,
    [](sqlite3_file* f) { return realOf(f)->pMethods->xClose(realOf(f)); },
    [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return realOf(f)->pMethods->xRead(realOf(f), b, n, o); },
    [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
        return realOf(f)->pMethods->xWrite(realOf(f), b, n, o);
    },
    &gateTruncate,
    [](sqlite3_file* f, int flags) { return realOf(f)->pMethods->xSync(realOf(f), flags); },
    [](sqlite3_file* f, sqlite3_int64* size) { return realOf(f)->pMethods->xFileSize(realOf(f), size); },
    [](sqlite3_file* f, int lock) { return realOf(f)->pMethods->xLock(realOf(f), lock); },
    [](sqlite3_file* f, int lock) { return realOf(f)->pMethods->xUnlock(realOf(f), lock); },
    [](sqlite3_file* f, int* out) { return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out); },
    [](sqlite3_file* f, int op, void* arg) { return realOf(f)->pMethods->xFileControl(realOf(f), op, arg); },
    [](sqlite3_file* f) { return realOf(f)->pMethods->xSectorSize(realOf(f)); },
    [](sqlite3_file* f) { return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f)); },
    [](sqlite3_file* f, int region, int size, int extend, void volatile** out) {
        return realOf(f)->pMethods->xShmMap(realOf(f), region, size, extend, out);
    },
    [](sqlite3_file* f, int offset, int n, int flags) {
        return realOf(f)->pMethods->xShmLock(realOf(f), offset, n, flags);
    },
    [](sqlite3_file* f) { realOf(f)->pMethods->xShmBarrier(realOf(f)); },
    [](sqlite3_file* f, int deleteFlag) { return realOf(f)->pMethods->xShmUnmap(realOf(f), deleteFlag); },
    [](sqlite3_file* f, sqlite3_int64 o, int n, void** out) {
        return realOf(f)->pMethods->xFetch(realOf(f), o, n, out);
    },
    [](sqlite3_file* f, sqlite3_int64 o, void* p) { return realOf(f)->pMethods->xUnfetch(realOf(f), o, p); },
};

int gateOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    auto* file = reinterpret_cast<GateFile*>(f);
    file->file.pMethods = nullptr;
    // SQLite passes this flag only when opening a write-ahead log, so cuts of the database or a
    // rollback journal are not counted.
    file->log = (flags & SQLITE_OPEN_WAL) != 0;
    // The base is handed its own sqlite3_vfs and its own part of the allocation, as if SQLite had
    // called it directly.
    const int rc = gBase->xOpen(gBase, name, file->real(), flags, outFlags);
    // A file the base could not open is not closed again: no methods.
    if (file->real()->pMethods) file->file.pMethods = &kMethods;
    return rc;
}

} // namespace

LogCutGate::LogCutGate() {
    gInstance = this;
    gBase = sqlite3_vfs_find(nullptr);
    // Copying keeps the base's limits, application data and other functions; only the fields set
    // below differ.
    gVfs = *gBase;
    gVfs.zName = "tesra-log-cut-gate";
    // If GateFile takes 16 bytes and the base wants 120, SQLite allocates 136 for each file.
    gVfs.szOsFile = int(sizeof(GateFile)) + gBase->szOsFile;
    gVfs.xOpen = &gateOpen;
    gVfs.pNext = nullptr;
    sqlite3_vfs_register(&gVfs, 1);
}

LogCutGate::~LogCutGate() {
    letGo();
    sqlite3_vfs_unregister(&gVfs);
    gInstance = nullptr;
}

void LogCutGate::holdNextCut() {
    const std::lock_guard lock(m_mutex);
    m_holdNext = true;
}

void LogCutGate::waitUntilHeld() {
    std::unique_lock lock(m_mutex);
    // The condition is tested before sleeping, so a cut that was already waiting returns at once.
    m_changed.wait(lock, [this] { return m_waiting; });
}

void LogCutGate::letGo() {
    {
        const std::lock_guard lock(m_mutex);
        m_holdNext = false;
    }
    // Test and cutting threads share this condition variable, so all are woken and each tests its
    // own condition.
    m_changed.notify_all();
}

int LogCutGate::cuts() {
    const std::lock_guard lock(m_mutex);
    return m_cuts;
}

void LogCutGate::cutting() {
    std::unique_lock lock(m_mutex);
    // Counted before the hold, so a cut that is waiting is already in cuts().
    ++m_cuts;
    if (!m_holdNext) return;
    m_waiting = true;
    m_changed.notify_all();
    // Waiting gives up the mutex, without which letGo() could not clear m_holdNext.
    m_changed.wait(lock, [this] { return !m_holdNext; });
    m_waiting = false;
}

} // namespace tesra::test
