// SQLite on the web: the preference databases live in the browser's in-memory file system, whose
// data folder is mounted on IndexedDB (web/pre.js). SQLite's default file layer is wrapped so that
// every change of a file (write, truncate, sync, delete) asks for the folder to be written back to
// IndexedDB; the page does that once the engine's current call has returned (a zero-delay timer),
// so each commit is on its way to IndexedDB right after it and a closed tab loses at most the last
// write. Installed as the default file layer when SQLite initialises (SQLITE_EXTRA_INIT).
#include <emscripten.h>

#include <cstring>

#include "sqlite3.h"

namespace {

sqlite3_vfs* g_base = nullptr;
sqlite3_vfs g_vfs;
sqlite3_io_methods g_methods;

struct SyncedFile {
    sqlite3_file header; // pMethods = &g_methods
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

SyncedFile* Self(sqlite3_file* f) { return reinterpret_cast<SyncedFile*>(f); }
sqlite3_file* Real(sqlite3_file* f) { return Self(f)->real(); }

void Changed() {
    EM_ASM({ if (Module.grPersist) Module.grPersist(false); });
}

int Close(sqlite3_file* f) {
    int rc = Real(f)->pMethods->xClose(Real(f));
    Changed();
    return rc;
}
int Read(sqlite3_file* f, void* p, int n, sqlite3_int64 off) { return Real(f)->pMethods->xRead(Real(f), p, n, off); }
int Write(sqlite3_file* f, const void* p, int n, sqlite3_int64 off) {
    Changed();
    return Real(f)->pMethods->xWrite(Real(f), p, n, off);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) {
    Changed();
    return Real(f)->pMethods->xTruncate(Real(f), size);
}
int Sync(sqlite3_file* f, int flags) {
    Changed();
    return Real(f)->pMethods->xSync(Real(f), flags);
}
int FileSize(sqlite3_file* f, sqlite3_int64* size) { return Real(f)->pMethods->xFileSize(Real(f), size); }
int Lock(sqlite3_file* f, int level) { return Real(f)->pMethods->xLock(Real(f), level); }
int Unlock(sqlite3_file* f, int level) { return Real(f)->pMethods->xUnlock(Real(f), level); }
int CheckReservedLock(sqlite3_file* f, int* out) { return Real(f)->pMethods->xCheckReservedLock(Real(f), out); }
int FileControl(sqlite3_file* f, int op, void* arg) { return Real(f)->pMethods->xFileControl(Real(f), op, arg); }
int SectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
int DeviceCharacteristics(sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); }
int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    return Real(f)->pMethods->xShmMap(Real(f), region, size, extend, out);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) { return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags); }
void ShmBarrier(sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); }
int ShmUnmap(sqlite3_file* f, int deleteFlag) { return Real(f)->pMethods->xShmUnmap(Real(f), deleteFlag); }
int Fetch(sqlite3_file* f, sqlite3_int64 off, int n, void** out) { return Real(f)->pMethods->xFetch(Real(f), off, n, out); }
int Unfetch(sqlite3_file* f, sqlite3_int64 off, void* p) { return Real(f)->pMethods->xUnfetch(Real(f), off, p); }

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    SyncedFile* self = Self(file);
    self->header.pMethods = nullptr;
    int rc = g_base->xOpen(g_base, name, self->real(), flags, outFlags);
    if (rc == SQLITE_OK && self->real()->pMethods) {
        const sqlite3_io_methods* m = self->real()->pMethods;
        g_methods.iVersion = m->iVersion; // every file of the default layer has the same methods
        self->header.pMethods = &g_methods;
    }
    if (flags & SQLITE_OPEN_CREATE) Changed();
    return rc;
}

int Delete(sqlite3_vfs*, const char* name, int syncDir) {
    Changed();
    return g_base->xDelete(g_base, name, syncDir);
}
int Access(sqlite3_vfs*, const char* name, int flags, int* out) { return g_base->xAccess(g_base, name, flags, out); }
int FullPathname(sqlite3_vfs*, const char* name, int n, char* out) { return g_base->xFullPathname(g_base, name, n, out); }
int Randomness(sqlite3_vfs*, int n, char* out) { return g_base->xRandomness(g_base, n, out); }
int Sleep(sqlite3_vfs*, int micros) { return g_base->xSleep(g_base, micros); }
int CurrentTime(sqlite3_vfs*, double* out) { return g_base->xCurrentTime(g_base, out); }
int GetLastError(sqlite3_vfs*, int n, char* out) { return g_base->xGetLastError ? g_base->xGetLastError(g_base, n, out) : 0; }
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return g_base->xCurrentTimeInt64(g_base, out); }

} // namespace

extern "C" int gr_web_sqlite_init(const char*) {
    if (g_base) return SQLITE_OK;
    g_base = sqlite3_vfs_find(nullptr);
    if (!g_base) return SQLITE_ERROR;
    g_methods = {1,       Close,   Read,     Write,    Truncate,  Sync,       FileSize, Lock,    Unlock,
                 CheckReservedLock, FileControl, SectorSize, DeviceCharacteristics, ShmMap, ShmLock, ShmBarrier,
                 ShmUnmap, Fetch,   Unfetch};
    std::memset(&g_vfs, 0, sizeof g_vfs);
    g_vfs.iVersion = 2;
    g_vfs.szOsFile = static_cast<int>(sizeof(SyncedFile)) + g_base->szOsFile;
    g_vfs.mxPathname = g_base->mxPathname;
    g_vfs.zName = "gr-synced";
    g_vfs.xOpen = Open;
    g_vfs.xDelete = Delete;
    g_vfs.xAccess = Access;
    g_vfs.xFullPathname = FullPathname;
    g_vfs.xDlOpen = nullptr;
    g_vfs.xRandomness = Randomness;
    g_vfs.xSleep = Sleep;
    g_vfs.xCurrentTime = CurrentTime;
    g_vfs.xGetLastError = GetLastError;
    g_vfs.xCurrentTimeInt64 = CurrentTimeInt64;
    return sqlite3_vfs_register(&g_vfs, 1);
}
