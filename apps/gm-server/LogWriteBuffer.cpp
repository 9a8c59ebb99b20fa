#include "LogWriteBuffer.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace GmService {

namespace {

// What is gathered for one log file.
struct Gathered {
    LogWriteBuffer* owner = nullptr;
    std::vector<char> bytes;
    sqlite3_int64 start = 0;   // the file offset of bytes[0]
};

// Our file: the layer below's file follows it in the same allocation.
struct File {
    sqlite3_file base;
    sqlite3_file* real;
    Gathered* log;   // null for every file but the log
};
File* Of(sqlite3_file* f) { return reinterpret_cast<File*>(f); }
sqlite3_file* Real(sqlite3_file* f) { return Of(f)->real; }

// Writes what is gathered; it is dropped either way (on an error SQLite fails the transaction
// and writes those frames again if it retries).
// In pieces of under 128 KiB: SQLite's Unix layer cuts the length of one write to its low 17
// bits, so a write of exactly 128 KiB (or a multiple) would write nothing and fail as a full disk.
constexpr size_t kPiece = 30 * 4096;

int WriteOut(File* f) {
    Gathered* g = f->log;
    if (!g || g->bytes.empty()) return SQLITE_OK;
    int rc = SQLITE_OK;
    for (size_t at = 0; at < g->bytes.size() && rc == SQLITE_OK; at += kPiece) {
        size_t n = std::min(kPiece, g->bytes.size() - at);
        rc = f->real->pMethods->xWrite(f->real, g->bytes.data() + at, static_cast<int>(n),
                                       g->start + static_cast<sqlite3_int64>(at));
    }
    g->bytes.clear();
    return rc;
}

bool Overlaps(const Gathered* g, sqlite3_int64 offset, sqlite3_int64 n) {
    return g && !g->bytes.empty() && offset < g->start + static_cast<sqlite3_int64>(g->bytes.size()) &&
           g->start < offset + n;
}

int Close(sqlite3_file* f) {
    int rc = WriteOut(Of(f));
    delete Of(f)->log;
    Of(f)->log = nullptr;
    int closed = Real(f)->pMethods->xClose(Real(f));
    return rc != SQLITE_OK ? rc : closed;
}

int Read(sqlite3_file* f, void* b, int n, sqlite3_int64 o) {
    if (Overlaps(Of(f)->log, o, n))
        if (int rc = WriteOut(Of(f)); rc != SQLITE_OK) return rc;
    return Real(f)->pMethods->xRead(Real(f), b, n, o);
}

int Write(sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
    Gathered* g = Of(f)->log;
    if (!g) return Real(f)->pMethods->xWrite(Real(f), b, n, o);
    auto size = static_cast<sqlite3_int64>(g->bytes.size());
    const char* bytes = static_cast<const char*>(b);
    if (!g->bytes.empty() && o == g->start + size && size + n <= LogWriteBuffer::kCapacity) {
        g->bytes.insert(g->bytes.end(), bytes, bytes + n);   // the next frame: the common case
        return SQLITE_OK;
    }
    if (!g->bytes.empty() && o >= g->start && o + n <= g->start + size) {
        std::memcpy(g->bytes.data() + (o - g->start), bytes, static_cast<size_t>(n));   // a frame written again
        return SQLITE_OK;
    }
    if (int rc = WriteOut(Of(f)); rc != SQLITE_OK) return rc;
    if (n >= static_cast<int>(kPiece)) return Real(f)->pMethods->xWrite(Real(f), b, n, o);   // as SQLite wrote it
    g->start = o;
    g->bytes.assign(bytes, bytes + n);
    return SQLITE_OK;
}

int Truncate(sqlite3_file* f, sqlite3_int64 s) {
    if (int rc = WriteOut(Of(f)); rc != SQLITE_OK) return rc;
    return Real(f)->pMethods->xTruncate(Real(f), s);
}

int Sync(sqlite3_file* f, int flags) {
    Gathered* g = Of(f)->log;
    if (!g) return Real(f)->pMethods->xSync(Real(f), flags);
    if (int rc = WriteOut(Of(f)); rc != SQLITE_OK) return rc;
    if (g->owner->FlushesDeferred()) return SQLITE_OK;
    return Real(f)->pMethods->xSync(Real(f), flags);
}

int FileSize(sqlite3_file* f, sqlite3_int64* s) {
    if (int rc = WriteOut(Of(f)); rc != SQLITE_OK) return rc;
    return Real(f)->pMethods->xFileSize(Real(f), s);
}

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
int Fetch(sqlite3_file* f, sqlite3_int64 o, int n, void** p) {
    if (Overlaps(Of(f)->log, o, n))
        if (int rc = WriteOut(Of(f)); rc != SQLITE_OK) return rc;
    return Real(f)->pMethods->xFetch(Real(f), o, n, p);
}
int Unfetch(sqlite3_file* f, sqlite3_int64 o, void* p) { return Real(f)->pMethods->xUnfetch(Real(f), o, p); }

const sqlite3_io_methods kMethods = {3, Close, Read, Write, Truncate, Sync, FileSize, Lock, Unlock,
                                     CheckReservedLock, FileControl, SectorSize, DeviceCharacteristics,
                                     ShmMap, ShmLock, ShmBarrier, ShmUnmap, Fetch, Unfetch};

std::atomic<int> g_instances{0};

} // namespace

int LogWriteBuffer::Open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    auto* self = reinterpret_cast<Registered*>(vfs)->self;
    File* f = Of(file);
    f->real = reinterpret_cast<sqlite3_file*>(f + 1);
    f->log = nullptr;
    int rc = self->_base->xOpen(self->_base, name, f->real, flags, outFlags);
    // A file the layer below did not open gets no methods, so SQLite does not close it.
    if (rc != SQLITE_OK || !f->real->pMethods) {
        f->base.pMethods = nullptr;
        return rc;
    }
    if (flags & SQLITE_OPEN_WAL) {
        f->log = new Gathered();
        f->log->owner = self;
        f->log->bytes.reserve(kCapacity);
    }
    f->base.pMethods = &kMethods;
    return SQLITE_OK;
}

std::unique_ptr<LogWriteBuffer> LogWriteBuffer::Register(sqlite3_vfs* base, std::string& error) {
    std::unique_ptr<LogWriteBuffer> layer(new LogWriteBuffer());
    layer->_base = base ? base : sqlite3_vfs_find(nullptr);
    if (!layer->_base) {
        error = "no SQLite file layer to build on";
        return nullptr;
    }
    layer->_name = "gm-log-buffer-" + std::to_string(++g_instances);
    // Everything but opening is the layer below's own.
    sqlite3_vfs& v = layer->_vfs.vfs;
    v = *layer->_base;
    v.zName = layer->_name.c_str();
    v.szOsFile = static_cast<int>(sizeof(File)) + layer->_base->szOsFile;
    v.pNext = nullptr;
    v.xOpen = &LogWriteBuffer::Open;
    layer->_vfs.self = layer.get();
    if (int rc = sqlite3_vfs_register(&v, 0); rc != SQLITE_OK) {
        error = "cannot register the log's file layer (SQLite error " + std::to_string(rc) + ")";
        return nullptr;
    }
    layer->_registered = true;
    return layer;
}

LogWriteBuffer::~LogWriteBuffer() {
    if (_registered) sqlite3_vfs_unregister(&_vfs.vfs);
}

} // namespace GmService
