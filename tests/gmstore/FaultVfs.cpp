#include "FaultVfs.h"

#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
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

bool TakeOne(std::atomic<int>& counter) {
    for (int left = counter.load(); left > 0; left = counter.load())
        if (counter.compare_exchange_weak(left, left - 1)) return true;
    return false;
}

// Our file: the real VFS's file follows it in the same allocation.
struct File {
    sqlite3_file base;
    sqlite3_file* real;
};
sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

int Close(sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); }
int Read(sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return Real(f)->pMethods->xRead(Real(f), b, n, o); }
int Write(sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
    if (TakeOne(g_failWrites)) {
        ++g_failed;
        return SQLITE_IOERR_WRITE;
    }
    return Real(f)->pMethods->xWrite(Real(f), b, n, o);
}
int Truncate(sqlite3_file* f, sqlite3_int64 s) { return Real(f)->pMethods->xTruncate(Real(f), s); }
int Sync(sqlite3_file* f, int flags) {
    ++g_syncs;
    {
        std::unique_lock lock(g_holdMutex);
        g_holdCv.wait(lock, [] { return !g_hold; });
    }
    if (TakeOne(g_failSyncs)) return SQLITE_IOERR_FSYNC;
    return Real(f)->pMethods->xSync(Real(f), flags);
}
int FileSize(sqlite3_file* f, sqlite3_int64* s) { return Real(f)->pMethods->xFileSize(Real(f), s); }
int Lock(sqlite3_file* f, int l) { return Real(f)->pMethods->xLock(Real(f), l); }
int Unlock(sqlite3_file* f, int l) { return Real(f)->pMethods->xUnlock(Real(f), l); }
int CheckReservedLock(sqlite3_file* f, int* r) { return Real(f)->pMethods->xCheckReservedLock(Real(f), r); }
int FileControl(sqlite3_file* f, int op, void* a) { return Real(f)->pMethods->xFileControl(Real(f), op, a); }
int SectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
int DeviceCharacteristics(sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); }
int ShmMap(sqlite3_file* f, int i, int sz, int ext, void volatile** p) {
    return Real(f)->pMethods->xShmMap(Real(f), i, sz, ext, p);
}
int ShmLock(sqlite3_file* f, int o, int n, int flags) { return Real(f)->pMethods->xShmLock(Real(f), o, n, flags); }
void ShmBarrier(sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); }
int ShmUnmap(sqlite3_file* f, int del) { return Real(f)->pMethods->xShmUnmap(Real(f), del); }
int Fetch(sqlite3_file* f, sqlite3_int64 o, int n, void** p) { return Real(f)->pMethods->xFetch(Real(f), o, n, p); }
int Unfetch(sqlite3_file* f, sqlite3_int64 o, void* p) { return Real(f)->pMethods->xUnfetch(Real(f), o, p); }

const sqlite3_io_methods g_methods = {3, Close, Read, Write, Truncate, Sync, FileSize, Lock, Unlock,
                                      CheckReservedLock, FileControl, SectorSize, DeviceCharacteristics,
                                      ShmMap, ShmLock, ShmBarrier, ShmUnmap, Fetch, Unfetch};

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    File* f = reinterpret_cast<File*>(file);
    f->real = reinterpret_cast<sqlite3_file*>(f + 1);
    int rc = g_real->xOpen(g_real, name, f->real, flags, outFlags);
    // A file the real layer did not open gets no methods, so SQLite does not close it.
    f->base.pMethods = (rc == SQLITE_OK && f->real->pMethods) ? &g_methods : nullptr;
    return rc;
}

} // namespace

void Install() {
    static const bool installed = [] {
        g_real = sqlite3_vfs_find(nullptr);
        g_vfs = *g_real;
        g_vfs.zName = "gm_fault";
        g_vfs.szOsFile = static_cast<int>(sizeof(File)) + g_real->szOsFile;
        g_vfs.xOpen = Open;
        g_vfs.pNext = nullptr;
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
