/*
 * Gathers neighbouring writes to a SQLite write-ahead log in memory and hands them to the layer
 * below in larger pieces. Register builds and registers the layer; Open attaches a Gathered to
 * each file opened as a log, and the functions in kMethods look at it on every later call. Write
 * appends to the buffer or patches it where it can, and the other calls empty it through WriteOut
 * before the layer below could show or change a stale file. The deferral flag, shared by all files
 * of one layer, is read at each sync.
 */
#include "LogWriteBuffer.h"

#include "SqliteFileLayer.h"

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

struct File {
    // SQLite allocates this memory itself and passes it around as a sqlite3_file pointer, which Of
    // casts back, so the layer has to stay the first member.
    FileLayer::File layer;
    Gathered* log;   // null for every file but the log
};
File* Of(sqlite3_file* f) { return reinterpret_cast<File*>(f); }
namespace Pass = FileLayer::Pass;

// Writes what is gathered; it is dropped either way (on an error SQLite fails the transaction
// and writes those frames again if it retries). In pieces of under 128 KiB: SQLite's Unix layer
// keeps only the low 17 bits of one write's length, so a longer write writes part of it and then
// fails as a full disk.
constexpr size_t kPiece = 30 * 4096;

// 300,000 gathered bytes go out as pieces of 122,880, 122,880 and 54,240. The first failing piece
// ends the loop, and its code is what the caller returns to SQLite.
int WriteOut(File* f) {
    Gathered* g = f->log;
    if (!g || g->bytes.empty()) return SQLITE_OK;
    int rc = SQLITE_OK;
    for (size_t at = 0; at < g->bytes.size() && rc == SQLITE_OK; at += kPiece) {
        size_t n = std::min(kPiece, g->bytes.size() - at);
        sqlite3_file* below = f->layer.below;
        rc = below->pMethods->xWrite(below, g->bytes.data() + at, static_cast<int>(n),
                                     g->start + static_cast<sqlite3_int64>(at));
    }
    g->bytes.clear();
    return rc;
}

// Both ranges exclude their end: with 500 bytes gathered from offset 1000, a read at 1499 overlaps
// and one at 1500 does not. An empty buffer overlaps nothing.
bool Overlaps(const Gathered* g, sqlite3_int64 offset, sqlite3_int64 n) {
    return g && !g->bytes.empty() && offset < g->start + static_cast<sqlite3_int64>(g->bytes.size()) &&
           g->start < offset + n;
}

// The file below is closed even when the last write fails, and that earlier error is the one
// reported.
int Close(sqlite3_file* f) {
    int rc = WriteOut(Of(f));
    delete Of(f)->log;
    Of(f)->log = nullptr;
    int closed = Pass::Close(f);
    return rc != SQLITE_OK ? rc : closed;
}

int Read(sqlite3_file* f, void* b, int n, sqlite3_int64 o) {
    if (Overlaps(Of(f)->log, o, n))
        if (int rc = WriteOut(Of(f)); rc != SQLITE_OK) return rc;
    return Pass::Read(f, b, n, o);
}

int Write(sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
    Gathered* g = Of(f)->log;
    if (!g) return Pass::Write(f, b, n, o);
    auto size = static_cast<sqlite3_int64>(g->bytes.size());
    const char* bytes = static_cast<const char*>(b);
    // Only a write that starts exactly where the buffer ends may be appended, because one start
    // offset describes all the bytes: with 24 bytes gathered from offset 32, that is a write at
    // 56.
    if (!g->bytes.empty() && o == g->start + size && size + n <= LogWriteBuffer::kCapacity) {
        g->bytes.insert(g->bytes.end(), bytes, bytes + n);   // the next frame: the common case
        return SQLITE_OK;
    }
    if (!g->bytes.empty() && o >= g->start && o + n <= g->start + size) {
        std::memcpy(g->bytes.data() + (o - g->start), bytes, static_cast<size_t>(n));   // a frame written again
        return SQLITE_OK;
    }
    // What remains is an empty or full buffer, a gap, or a partial overlap. The older bytes must
    // reach the file first, or they would later overwrite newer ones at the same offset.
    if (int rc = WriteOut(Of(f)); rc != SQLITE_OK) return rc;
    // The buffer is empty by now, so a large write going straight down overtakes nothing.
    if (n >= static_cast<int>(kPiece)) return Pass::Write(f, b, n, o);   // as SQLite wrote it
    g->start = o;
    g->bytes.assign(bytes, bytes + n);
    return SQLITE_OK;
}

// Gathered bytes go first: written after the truncation, they could make the file grow again.
int Truncate(sqlite3_file* f, sqlite3_int64 s) {
    if (int rc = WriteOut(Of(f)); rc != SQLITE_OK) return rc;
    return Pass::Truncate(f, s);
}

int Sync(sqlite3_file* f, int flags) {
    Gathered* g = Of(f)->log;
    if (!g) return Pass::Sync(f, flags);
    if (int rc = WriteOut(Of(f)); rc != SQLITE_OK) return rc;
    // Checked after WriteOut, so deferring skips the flush below but not the write itself.
    if (g->owner->FlushesDeferred()) return SQLITE_OK;
    return Pass::Sync(f, flags);
}

int FileSize(sqlite3_file* f, sqlite3_int64* s) {
    // The layer below doesn't know of bytes still in memory and would report too small a size.
    if (int rc = WriteOut(Of(f)); rc != SQLITE_OK) return rc;
    return Pass::FileSize(f, s);
}

int Fetch(sqlite3_file* f, sqlite3_int64 o, int n, void** p) {
    if (Overlaps(Of(f)->log, o, n))
        if (int rc = WriteOut(Of(f)); rc != SQLITE_OK) return rc;
    return Pass::Fetch(f, o, n, p);
}

const sqlite3_io_methods kMethods = [] {
    sqlite3_io_methods m = FileLayer::PassThrough();
    m.xClose = Close;
    m.xRead = Read;
    m.xWrite = Write;
    m.xTruncate = Truncate;
    m.xSync = Sync;
    m.xFileSize = FileSize;
    m.xFetch = Fetch;
    return m;
}();

std::atomic<int> g_instances{0};

} // namespace

int LogWriteBuffer::Open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    auto* self = reinterpret_cast<Registered*>(vfs)->self;
    File* f = Of(file);
    // No constructor runs on SQLite's memory, so the pointer is cleared before anything can fail.
    f->log = nullptr;
    int rc = FileLayer::OpenBelow(self->_base, sizeof(File), name, file, flags, outFlags, &kMethods);
    // SQLite calls xClose only on a file whose pMethods is set, and Close is what frees the
    // Gathered; allocating one without it would leak.
    if (!file->pMethods) return rc;
    if (flags & SQLITE_OPEN_WAL) {
        f->log = new Gathered();
        f->log->owner = self;
        f->log->bytes.reserve(kCapacity);
    }
    return rc;
}

std::unique_ptr<LogWriteBuffer> LogWriteBuffer::Register(sqlite3_vfs* base, std::string& error) {
    std::unique_ptr<LogWriteBuffer> layer(new LogWriteBuffer());
    layer->_base = base ? base : sqlite3_vfs_find(nullptr);
    if (!layer->_base) {
        error = "no SQLite file layer to build on";
        return nullptr;
    }
    // SQLite looks layers up by name, so each instance takes the next number, the first being
    // gm-log-buffer-1.
    layer->_name = "gm-log-buffer-" + std::to_string(++g_instances);
    layer->_vfs.vfs = FileLayer::Over(*layer->_base, layer->_name.c_str(), sizeof(File), &LogWriteBuffer::Open);
    layer->_vfs.self = layer.get();
    // The zero keeps this layer from becoming the process default; connections must ask for it by
    // name.
    if (int rc = sqlite3_vfs_register(&layer->_vfs.vfs, 0); rc != SQLITE_OK) {
        error = "cannot register the log's file layer (SQLite error " + std::to_string(rc) + ")";
        return nullptr;
    }
    layer->_registered = true;
    return layer;
}

LogWriteBuffer::~LogWriteBuffer() {
    // A layer whose registration failed is destroyed as well, and has nothing to unregister.
    if (_registered) sqlite3_vfs_unregister(&_vfs.vfs);
}

} // namespace GmService
