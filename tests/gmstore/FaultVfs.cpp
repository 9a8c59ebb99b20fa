/*
 * Registers an SQLite VFS over the default one and puts its own write and flush calls in front of
 * the real ones, so that a test can make them fail or wait. Open gives files the method table
 * g_methods, whose Write and Sync consult process-wide counters and the hold flag before passing a
 * call down.
 */
#include "FaultVfs.h"

#include <sqlite3.h>

#include "SqliteFileLayer.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace GmService::Testing::FaultVfs {

namespace {

sqlite3_vfs* g_real = nullptr;
sqlite3_vfs g_vfs;
std::atomic<int> g_failWrites{0};
std::atomic<int> g_failed{0};
std::atomic<int> g_failSyncs{0};
std::atomic<int> g_syncs{0};
std::mutex g_holdMutex;
std::condition_variable g_holdCv;
bool g_hold = false;

// The compare-exchange keeps two threads from both using up the last failure: after FailWrites(1)
// exactly one write fails.
bool TakeOne(std::atomic<int>& counter) {
    for (int left = counter.load(); left > 0; left = counter.load())
        if (counter.compare_exchange_weak(left, left - 1)) return true;
    return false;
}

namespace Pass = FileLayer::Pass;

int Write(sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
    if (TakeOne(g_failWrites)) {
        ++g_failed;
        return SQLITE_IOERR_WRITE;
    }
    return Pass::Write(f, b, n, o);
}
int Sync(sqlite3_file* f, int flags) {
    // Counted before the wait, so a test can see that a held flush has begun.
    ++g_syncs;
    {
        std::unique_lock lock(g_holdMutex);
        g_holdCv.wait(lock, [] { return !g_hold; });
    }
    if (TakeOne(g_failSyncs)) return SQLITE_IOERR_FSYNC;
    return Pass::Sync(f, flags);
}

const sqlite3_io_methods g_methods = [] {
    sqlite3_io_methods m = FileLayer::PassThrough();
    m.xWrite = Write;
    m.xSync = Sync;
    return m;
}();

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    return FileLayer::OpenBelow(g_real, sizeof(FileLayer::File), name, file, flags, outFlags, &g_methods);
}

} // namespace

void Install() {
    static const bool installed = [] {
        // Looked up before the registration below makes this layer the default; afterwards the
        // lookup would find the layer itself.
        g_real = sqlite3_vfs_find(nullptr);
        g_vfs = FileLayer::Over(*g_real, "gm_fault", sizeof(FileLayer::File), Open);
        return sqlite3_vfs_register(&g_vfs, 1) == SQLITE_OK;
    }();
    (void)installed;
}

void FailWrites(int n) { g_failWrites = n; }
int FailedWrites() { return g_failed; }
void FailSyncs(int n) { g_failSyncs = n; }
void HoldSyncs(bool hold) {
    {
        std::lock_guard lock(g_holdMutex);
        g_hold = hold;
    }
    g_holdCv.notify_all();
}
int Syncs() { return g_syncs; }

} // namespace GmService::Testing::FaultVfs
