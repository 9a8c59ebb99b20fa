#pragma once
// The SQLite engine: one file, one gm-server. Writes go through one writer thread that drains the
// queue into one transaction, commits, and only then acknowledges each request (runs its
// completion; a synchronous caller waits for it): group commit. A
// batch runs without savepoints; when a request in it fails, the transaction is rolled back and
// the others run again with a savepoint each, so a failing request fails alone. WAL with synchronous=FULL by default, so
// an acknowledged write is on disk. Reads use their own connections and, in WAL, never wait for
// the writer. The file is locked against a second gm-server by an exclusive lock on "<db>.lock".
#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <unordered_map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "LogWriteBuffer.h"
#include "SqlStore.h"

namespace GmService {

class SqliteConn final : public SqlConn {
public:
    ~SqliteConn() override;
    // Opens `path` (created when `create`); nothing with a one-line `error`.
    // `vfs`: the name of a registered file layer (null: the default one).
    static std::unique_ptr<SqliteConn> Open(const std::string& path, bool create, int busyTimeoutMs,
                                            std::string& error, const char* vfs = nullptr);
    std::optional<int64_t> Exec(const std::string& sql, const std::vector<SqlValue>& args = {}) override;
    std::optional<nlohmann::json> Rows(const std::string& sql, const std::vector<SqlValue>& args = {}) override;
    std::optional<nlohmann::json> Value(const std::string& sql, const std::vector<SqlValue>& args = {}) override;
    std::string LastError() const override { return _error; }
    sqlite3* db() const { return _db; }

private:
    SqliteConn() = default;
    sqlite3_stmt* Prepare(const std::string& sql, const std::vector<SqlValue>& args);
    bool Fail();

    sqlite3* _db = nullptr;
    std::unordered_map<std::string, sqlite3_stmt*> _statements;   // prepared once, reset after each use
    std::string _error;
};

class SqliteStore final : public SqlStore {
public:
    // Nothing, with a one-line `error`, when the file cannot be opened, is locked by another
    // gm-server or has a newer schema.
    static std::unique_ptr<SqliteStore> Open(const std::string& path, const StoreOptions& options, std::string& error);
    ~SqliteStore() override;

    std::string Engine() const override { return "sqlite"; }

    struct Stats {
        uint64_t batches = 0;    // transactions committed (or failed) by the writer
        uint64_t writes = 0;     // requests they carried
        uint64_t flushes = 0;    // log flushes (synchronous=FULL), each covering one or more batches
        size_t queued = 0;       // requests waiting for the writer now
        size_t running = 0;      // requests in the writer's current transaction
    };
    Stats GetStats() const;
    bool Ping() override;
    // The writer's batches and requests, the log's flushes, the queue and whether the log failed.
    std::string MetricsText() const override;

    bool AsyncWrites() const override { return true; }

protected:
    StoreStatus Write(const Work& work) override;
    StoreStatus Read(const Work& work) override;
    // Queued to the writer; `done` runs on the store's answering thread once the batch's commit
    // is on disk.
    void WriteAsync(Work work, Done done) override;
    void WriteOneAsync(Work work, Done done) override { WriteAsync(std::move(work), std::move(done)); }

private:
    // A queued request: its work, and whom to tell once its batch has committed (or failed).
    struct Job {
        Work work;
        Done done;
        bool ok = false;
    };
    using Batch = std::vector<Job>;
    SqliteStore() = default;
    void WriterLoop();
    void RunBatch(Batch& batch);
    // Runs the requests in one transaction, each under a savepoint of its own, so a failing
    // request fails alone.
    void RunIsolated(std::vector<Job*> pending);

    std::string _path;
    StoreOptions _options;
    int _lockFd = -1;
    std::unique_ptr<LogWriteBuffer> _logLayer;   // synchronous=FULL: the writer's file layer
    std::unique_ptr<SqliteConn> _writer;

    mutable std::mutex _mutex;            // guards the queue, the writer's flags and _stats
    std::condition_variable _queueCv;     // the writer waits for work
    std::vector<Job> _queue;
    bool _stop = false;
    bool _writerWaiting = false;          // only then does a new request wake the writer
    Stats _stats;
    size_t _running = 0;
    std::thread _thread;

    // With synchronous=FULL the writer does not wait for the disk itself: its commits only reach
    // the file (its file layer defers the flush), and the flushing thread makes the log durable
    // (one fdatasync through SQLite's file layer covers every batch committed before it began)
    // and only then hands the batches on to be answered. The writer meanwhile runs the next batch, so the commit's CPU
    // work and the disk's flush overlap instead of taking turns. A read can see a commit whose
    // flush is still running; every write's answer, and so the answer of every request that
    // writes, waits for it. A failed flush leaves the log's state unknown (the kernel may have
    // dropped the pages it could not write): the batches it covered answer Unavailable, and
    // every later write too, Ping() fails, until the store is opened again and SQLite recovers
    // from what the disk holds.
    void FlushLoop();
    bool FlushLog();
    void HandToAnswer(Batch& batch);
    sqlite3_file* _log = nullptr;          // synchronous=FULL: the WAL, opened below the writer's layer
    std::unique_ptr<char[]> _logFile;      // its storage
    std::atomic<bool> _logFailed{false};

    // A thread of the store's that takes the jobs handed to it in turn: the flushing thread, an
    // answering one.
    struct Stage {
        std::mutex mutex;
        std::condition_variable cv;
        Batch jobs;                        // handed over, in commit order
        bool stop = false;
        bool waiting = false;              // only then does a hand-over wake it
        std::thread thread;
        // Moves the jobs [from, to) of `batch` over (its owner clears it) and wakes the thread.
        void Put(Batch& batch, size_t from, size_t to);
        // Waits for jobs and swaps them into the empty `into`; false once stopped with none left.
        bool Take(Batch& into);
        // Lets the thread end once its jobs are done, and waits for it.
        void Stop();
    };
    std::unique_ptr<Stage> _flusher;       // synchronous=FULL only

    // The completions of committed batches run on threads of their own, so the writer starts
    // the next batch at once instead of first handing every answer over (and freeing what each
    // request held): the writer is the one thread every write waits for.
    // More than one: handing an answer over costs microseconds, and the last of a batch of a
    // hundred would wait for all the others.
    void AnswerLoop(Stage& a);
    std::vector<std::unique_ptr<Stage>> _answerers;

    // Checkpoints run on a connection and thread of their own (SQLite's automatic ones, run by
    // the committing writer, are off). The writer's commit hook asks for one when the log has
    // grown past _checkpointAt pages. The copy runs beside the writer; then, holding the writer
    // between two batches (_writeGate), the rest is copied and the log started over once no
    // reader still reads from it. Without that last step the log never restarts while reads
    // keep coming (it grew by hundreds of MB a minute under load), and every commit appends to
    // the file, whose fsync then also writes the file system's journal.
    static int OnCommit(void* store, sqlite3* db, const char* name, int pages);
    static int CheckpointBusy(void* store, int count);
    void CheckpointLoop();
    std::unique_ptr<SqliteConn> _checkpointer;
    std::mutex _writeGate;                // held by the writer for each batch
    std::atomic<bool> _gateWanted{false}; // the checkpointer waits for _writeGate: the writer lets it in first
    std::mutex _checkpointMutex;
    std::condition_variable _checkpointCv;
    bool _checkpointWanted = false;
    bool _checkpointStop = false;
    std::atomic<int> _checkpointAt{0};    // log pages that ask for a checkpoint
    std::thread _checkpointThread;

    std::mutex _readersMutex;
    std::vector<std::unique_ptr<SqliteConn>> _readers;   // idle read connections
    size_t _idleReaders = 16;                            // kept open: at least the pool size
};

} // namespace GmService
