#pragma once
// What every SQLite file layer over another one shares (the store's log buffer, the tests' fault
// layer): the layer's file starts with a `FileLayer::File` and the layer below's file follows it
// in the same allocation; every method a layer does not change passes straight through.
#include <sqlite3.h>

#include <cstddef>

namespace GmService::FileLayer {

struct File {
    sqlite3_file base;
    sqlite3_file* below;
};

inline sqlite3_file* Below(sqlite3_file* f) { return reinterpret_cast<File*>(f)->below; }

namespace Pass {
inline int Close(sqlite3_file* f) { return Below(f)->pMethods->xClose(Below(f)); }
inline int Read(sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return Below(f)->pMethods->xRead(Below(f), b, n, o); }
inline int Write(sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
    return Below(f)->pMethods->xWrite(Below(f), b, n, o);
}
inline int Truncate(sqlite3_file* f, sqlite3_int64 s) { return Below(f)->pMethods->xTruncate(Below(f), s); }
inline int Sync(sqlite3_file* f, int flags) { return Below(f)->pMethods->xSync(Below(f), flags); }
inline int FileSize(sqlite3_file* f, sqlite3_int64* s) { return Below(f)->pMethods->xFileSize(Below(f), s); }
inline int Lock(sqlite3_file* f, int l) { return Below(f)->pMethods->xLock(Below(f), l); }
inline int Unlock(sqlite3_file* f, int l) { return Below(f)->pMethods->xUnlock(Below(f), l); }
inline int CheckReservedLock(sqlite3_file* f, int* r) { return Below(f)->pMethods->xCheckReservedLock(Below(f), r); }
inline int FileControl(sqlite3_file* f, int op, void* a) { return Below(f)->pMethods->xFileControl(Below(f), op, a); }
inline int SectorSize(sqlite3_file* f) { return Below(f)->pMethods->xSectorSize(Below(f)); }
inline int DeviceCharacteristics(sqlite3_file* f) { return Below(f)->pMethods->xDeviceCharacteristics(Below(f)); }
inline int ShmMap(sqlite3_file* f, int i, int sz, int ext, void volatile** p) {
    return Below(f)->pMethods->xShmMap(Below(f), i, sz, ext, p);
}
inline int ShmLock(sqlite3_file* f, int o, int n, int flags) { return Below(f)->pMethods->xShmLock(Below(f), o, n, flags); }
inline void ShmBarrier(sqlite3_file* f) { Below(f)->pMethods->xShmBarrier(Below(f)); }
inline int ShmUnmap(sqlite3_file* f, int del) { return Below(f)->pMethods->xShmUnmap(Below(f), del); }
inline int Fetch(sqlite3_file* f, sqlite3_int64 o, int n, void** p) {
    return Below(f)->pMethods->xFetch(Below(f), o, n, p);
}
inline int Unfetch(sqlite3_file* f, sqlite3_int64 o, void* p) { return Below(f)->pMethods->xUnfetch(Below(f), o, p); }
} // namespace Pass

// Every method passing through; a layer replaces the ones it changes.
inline sqlite3_io_methods PassThrough() {
    using namespace Pass;
    return {3,       Close,  Read,    Write,     Truncate,   Sync,   FileSize, Lock,  Unlock, CheckReservedLock,
            FileControl, SectorSize, DeviceCharacteristics, ShmMap, ShmLock, ShmBarrier, ShmUnmap, Fetch, Unfetch};
}

// Opens `name` with `below` into the memory right after our `size`-byte file (size: the layer's
// own file struct, starting with a File). Our file gets `methods` only when the one below opened,
// so that SQLite does not close a file that is not open.
inline int OpenBelow(sqlite3_vfs* below, size_t size, sqlite3_filename name, sqlite3_file* file, int flags,
                     int* outFlags, const sqlite3_io_methods* methods) {
    auto* f = reinterpret_cast<File*>(file);
    f->below = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + size);
    f->below->pMethods = nullptr;
    int rc = below->xOpen(below, name, f->below, flags, outFlags);
    f->base.pMethods = (rc == SQLITE_OK && f->below->pMethods) ? methods : nullptr;
    return rc;
}

// A layer over `below` named `name` whose files are `size` bytes of its own: everything but
// opening is the layer below's.
inline sqlite3_vfs Over(const sqlite3_vfs& below, const char* name, size_t size,
                        int (*open)(sqlite3_vfs*, sqlite3_filename, sqlite3_file*, int, int*)) {
    sqlite3_vfs v = below;
    v.zName = name;
    v.szOsFile = static_cast<int>(size) + below.szOsFile;
    v.pNext = nullptr;
    v.xOpen = open;
    return v;
}

} // namespace GmService::FileLayer
