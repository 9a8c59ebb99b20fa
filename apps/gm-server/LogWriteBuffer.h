#pragma once
// A SQLite file layer for the store's one writer connection: it gathers the writes to the log
// (WAL) in memory and hands them to the file in one piece. SQLite writes each log frame as two
// small writes (a 24-byte header, then the page), so a commit of a hundred pages costs two hundred
// system calls, each also handling a file-cache page that the one before half filled; gathered,
// it costs one or two.
//
// What is gathered reaches the file before anything could read it: before a read, a size query
// or a truncation of the log, when the buffer is full, and at the end of every commit (the
// commit's flush), which comes before SQLite publishes the commit to other connections. While
// flushes are deferred, the commit's flush stops there: the caller makes the log durable itself
// (see SqliteStore's flushing thread). Other files go straight through.
#include <sqlite3.h>

#include <atomic>
#include <memory>
#include <string>

namespace GmService {

class LogWriteBuffer {
public:
    // A layer over `base` (the process's default file layer when null), registered under a name
    // of its own (Name()) for connections to open with. Nothing, with `error`, when SQLite
    // refuses it.
    static std::unique_ptr<LogWriteBuffer> Register(sqlite3_vfs* base, std::string& error);
    // Unregisters it: every connection opened with it must be closed first.
    ~LogWriteBuffer();
    LogWriteBuffer(const LogWriteBuffer&) = delete;
    LogWriteBuffer& operator=(const LogWriteBuffer&) = delete;

    const char* Name() const { return _name.c_str(); }
    sqlite3_vfs* Base() const { return _base; }
    // Deferred (the default): a flush of the log writes what is gathered and no more. Not
    // deferred: it then also flushes the file, as the layer below would.
    void DeferFlushes(bool defer) { _defer = defer; }
    bool FlushesDeferred() const { return _defer; }

    static constexpr int kCapacity = 1 << 20;   // bytes gathered at most before they are written

private:
    LogWriteBuffer() = default;
    static int Open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags);

    // SQLite hands its own copy of the layer back to Open: the layer is found behind it.
    struct Registered {
        sqlite3_vfs vfs;
        LogWriteBuffer* self;
    };
    Registered _vfs{};
    sqlite3_vfs* _base = nullptr;
    std::string _name;
    std::atomic<bool> _defer{true};
    bool _registered = false;
};

} // namespace GmService
