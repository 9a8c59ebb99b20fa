#include "SqliteStore.h"

#include "LogWriteBuffer.h"
#include "ThreadName.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

namespace GmService {

using nlohmann::json;

namespace {
constexpr size_t kIdleReaders = 16;  // read connections kept open when idle, at least
constexpr int kCheckpointWaitMs = 20;
constexpr unsigned kAnswerers = 4;       // answering threads, at most (one per 4 cores)
} // namespace

// --- SqliteConn ---

SqliteConn::~SqliteConn() {
    for (auto& [sql, s] : _statements) sqlite3_finalize(s);
    if (_db) sqlite3_close(_db);
}

std::unique_ptr<SqliteConn> SqliteConn::Open(const std::string& path, bool create, int busyTimeoutMs,
                                             std::string& error, const char* vfs) {
    std::unique_ptr<SqliteConn> c(new SqliteConn());
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(path.c_str(), &c->_db, flags, vfs) != SQLITE_OK) {
        error = "cannot open database " + path + ": " + (c->_db ? sqlite3_errmsg(c->_db) : "out of memory");
        return nullptr;
    }
    sqlite3_extended_result_codes(c->_db, 1);
    sqlite3_busy_timeout(c->_db, busyTimeoutMs);
    return c;
}

bool SqliteConn::Fail() {
    _error = _db ? sqlite3_errmsg(_db) : "no database";
    return false;
}

sqlite3_stmt* SqliteConn::Prepare(const std::string& sql, const std::vector<SqlValue>& args) {
    sqlite3_stmt* s = nullptr;
    auto it = _statements.find(sql);
    if (it != _statements.end()) s = it->second;
    else {
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(_db, sql.c_str(), static_cast<int>(sql.size()), &s, &tail) != SQLITE_OK || !s) {
            if (s) sqlite3_finalize(s);
            Fail();
            return nullptr;
        }
        // One statement per call: SQLite would silently ignore the rest of the text.
        for (; tail && *tail; ++tail)
            if (*tail != ';' && *tail != ' ' && *tail != '\n' && *tail != '\t' && *tail != '\r') {
                sqlite3_finalize(s);
                _error = "more than one statement in one call";
                return nullptr;
            }
        _statements[sql] = s;
    }
    sqlite3_clear_bindings(s);
    for (size_t i = 0; i < args.size(); ++i) {
        int idx = static_cast<int>(i + 1);
        int rc = std::visit(
            [&](const auto& v) -> int {
                using V = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<V, std::nullptr_t>) return sqlite3_bind_null(s, idx);
                else if constexpr (std::is_same_v<V, int64_t>) return sqlite3_bind_int64(s, idx, v);
                else if constexpr (std::is_same_v<V, double>) return sqlite3_bind_double(s, idx, v);
                // The caller's text stays put until the statement is reset, before Exec or Rows
                // returns: SQLite need not copy it.
                else return sqlite3_bind_text64(s, idx, v.data(), v.size(), SQLITE_STATIC, SQLITE_UTF8);
            },
            args[i]);
        if (rc != SQLITE_OK) {
            Fail();
            sqlite3_clear_bindings(s);
            return nullptr;
        }
    }
    return s;
}

std::optional<int64_t> SqliteConn::Exec(const std::string& sql, const std::vector<SqlValue>& args) {
    sqlite3_stmt* s = Prepare(sql, args);
    if (!s) return std::nullopt;
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {}
    // Reset at once: a statement left open would hold its read snapshot.
    sqlite3_reset(s);
    if (rc != SQLITE_DONE) Fail();
    sqlite3_clear_bindings(s);   // the bound texts are the caller's
    if (rc != SQLITE_DONE) return std::nullopt;
    return sqlite3_changes64(_db);
}

std::optional<json> SqliteConn::Value(const std::string& sql, const std::vector<SqlValue>& args) {
    sqlite3_stmt* s = Prepare(sql, args);
    if (!s) return std::nullopt;
    json value = nullptr;
    int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW && sqlite3_column_count(s) > 0) {
        switch (sqlite3_column_type(s, 0)) {
            case SQLITE_INTEGER: value = static_cast<int64_t>(sqlite3_column_int64(s, 0)); break;
            case SQLITE_FLOAT: value = sqlite3_column_double(s, 0); break;
            case SQLITE_NULL: break;
            default:
                value = std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)),
                                    static_cast<size_t>(sqlite3_column_bytes(s, 0)));
        }
    }
    // The rest of the rows run too: a statement that writes (INSERT … RETURNING) finishes its work.
    while (rc == SQLITE_ROW) rc = sqlite3_step(s);
    sqlite3_reset(s);
    if (rc != SQLITE_DONE) Fail();
    sqlite3_clear_bindings(s);
    if (rc != SQLITE_DONE) return std::nullopt;
    return value;
}

std::optional<json> SqliteConn::Rows(const std::string& sql, const std::vector<SqlValue>& args) {
    sqlite3_stmt* s = Prepare(sql, args);
    if (!s) return std::nullopt;
    json rows = json::array();
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        json row = json::object();
        for (int c = 0; c < sqlite3_column_count(s); ++c) {
            const char* name = sqlite3_column_name(s, c);
            switch (sqlite3_column_type(s, c)) {
                case SQLITE_INTEGER: row[name] = static_cast<int64_t>(sqlite3_column_int64(s, c)); break;
                case SQLITE_FLOAT: row[name] = sqlite3_column_double(s, c); break;
                case SQLITE_NULL: row[name] = nullptr; break;
                default:
                    row[name] = std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, c)),
                                            static_cast<size_t>(sqlite3_column_bytes(s, c)));
            }
        }
        rows.push_back(std::move(row));
    }
    sqlite3_reset(s);
    if (rc != SQLITE_DONE) Fail();
    sqlite3_clear_bindings(s);
    if (rc != SQLITE_DONE) return std::nullopt;
    return rows;
}

// --- SqliteStore ---

namespace {
// Appends the jobs of `from` to `into` (leaving `from` to be cleared by its owner).
template <class Batch>
void MoveInto(Batch& into, Batch& from) {
    if (into.empty()) into.swap(from);
    else into.insert(into.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}
} // namespace

std::unique_ptr<SqliteStore> SqliteStore::Open(const std::string& path, const StoreOptions& options,
                                               std::string& error) {
    if (path.empty() || path == ":memory:" || path.rfind("file:", 0) == 0) {
        error = "the SQLite database must be a file path (readers and the writer share it): '" + path + "'";
        return nullptr;
    }
    // SQLite's allocation statistics take one process-wide lock on every allocation of every
    // connection: with a read connection per handler thread that lock is contended on each
    // request. Nothing here reads them. (Only possible before SQLite's first use; later it is
    // refused and changes nothing.)
    static const bool noMemoryStatistics = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
    (void)noMemoryStatistics;
    std::unique_ptr<SqliteStore> store(new SqliteStore());
    store->_path = path;
    store->_options = options;
    store->_options.sqliteCheckpointPages = std::max(1, options.sqliteCheckpointPages);
    store->_idleReaders = std::max(kIdleReaders, static_cast<size_t>(std::max(0, options.poolSize)));
    std::string lockPath = path + ".lock";
    store->_lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (store->_lockFd < 0) {
        error = "cannot open lock file " + lockPath + ": " + std::strerror(errno);
        return nullptr;
    }
    if (::flock(store->_lockFd, LOCK_EX | LOCK_NB) != 0) {
        error = errno == EWOULDBLOCK ? "database " + path + " is in use by another gm-server (" + lockPath + " is locked)"
                                     : "cannot lock " + lockPath + ": " + std::strerror(errno);
        return nullptr;
    }
    if (options.synchronousFull) {
        // The writer's log writes are gathered (see LogWriteBuffer); its schema changes are
        // flushed as they commit, the request-path writes by the flushing thread.
        store->_logLayer = LogWriteBuffer::Register(nullptr, error);
        if (!store->_logLayer) return nullptr;
        store->_logLayer->DeferFlushes(false);
    }
    store->_writer = SqliteConn::Open(path, true, options.busyTimeoutMs, error,
                                      store->_logLayer ? store->_logLayer->Name() : nullptr);
    if (!store->_writer) return nullptr;
    auto& w = *store->_writer;
    auto mode = w.Value("PRAGMA journal_mode=WAL");
    if (!mode || !mode->is_string() || mode->get<std::string>() != "wal") {
        error = "cannot switch " + path + " to WAL: " + (mode ? mode->dump() : w.LastError());
        return nullptr;
    }
    if (!w.Exec(options.synchronousFull ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL")) {
        error = "cannot set synchronous mode on " + path + ": " + w.LastError();
        return nullptr;
    }
    std::string why;
    if (!MigrateSchema(w, Dialect::Sqlite, {"BEGIN IMMEDIATE"}, StoreNowMs(), why)) {
        error = "database " + path + ": " + why;
        return nullptr;
    }
    if (options.synchronousFull) {
        // From here on the writer's commits only reach the file, and the flushing thread makes
        // them durable (see FlushLoop), through its own handle on the log opened with the file
        // layer below the writer's: the flush is the one SQLite would do (and what a test's
        // fault layer sees).
        sqlite3_vfs* vfs = store->_logLayer->Base();
        store->_logFile = std::make_unique<char[]>(static_cast<size_t>(vfs->szOsFile));
        auto* file = reinterpret_cast<sqlite3_file*>(store->_logFile.get());
        std::string logPath = path + "-wal";
        int outFlags = 0;
        int rc = vfs->xOpen(vfs, logPath.c_str(), file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_WAL, &outFlags);
        if (rc != SQLITE_OK) {
            if (file->pMethods) file->pMethods->xClose(file);
            error = "cannot open the log " + logPath + " (SQLite error " + std::to_string(rc) + ")";
            return nullptr;
        }
        store->_log = file;
        store->_logLayer->DeferFlushes(true);
        store->_flusher = std::make_unique<Stage>();
    }
    store->_checkpointer = SqliteConn::Open(path, false, options.busyTimeoutMs, error);
    if (!store->_checkpointer) return nullptr;
    if (!store->_checkpointer->Exec(options.synchronousFull ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL")) {
        error = "cannot set synchronous mode on " + path + ": " + store->_checkpointer->LastError();
        return nullptr;
    }
    sqlite3_busy_handler(store->_checkpointer->db(), &SqliteStore::CheckpointBusy, store.get());
    // A log that once grew (a long reader held it) is cut back to this when it starts over.
    w.Exec("PRAGMA journal_size_limit=67108864");
    store->_checkpointAt = store->_options.sqliteCheckpointPages;
    sqlite3_wal_hook(w.db(), &SqliteStore::OnCommit, store.get());   // replaces the automatic checkpoints
    store->_checkpointThread = std::thread([s = store.get()] {
        NameThisThread("gm-checkpoint");
        s->CheckpointLoop();
    });
    if (store->_flusher)
        store->_flusher->thread = std::thread([s = store.get()] {
            NameThisThread("gm-flush");
            s->FlushLoop();
        });
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < std::clamp(cores / 4, 1u, kAnswerers); ++i) {
        store->_answerers.push_back(std::make_unique<Stage>());
        Stage& a = *store->_answerers.back();
        a.thread = std::thread([s = store.get(), &a, i] {
            NameThisThread("gm-answer-" + std::to_string(i));
            s->AnswerLoop(a);
        });
    }
    store->_thread = std::thread([s = store.get()] {
        NameThisThread("gm-writer");
        s->WriterLoop();
    });
    return store;
}

int SqliteStore::OnCommit(void* store, sqlite3*, const char*, int pages) {
    auto* s = static_cast<SqliteStore*>(store);
    if (pages < s->_checkpointAt.load(std::memory_order_relaxed)) return SQLITE_OK;
    bool wake = false;
    {
        std::lock_guard lock(s->_checkpointMutex);
        wake = !s->_checkpointWanted;
        s->_checkpointWanted = true;
    }
    if (wake) s->_checkpointCv.notify_one();
    return SQLITE_OK;
}

void SqliteStore::CheckpointLoop() {
    for (;;) {
        {
            std::unique_lock lock(_checkpointMutex);
            _checkpointCv.wait(lock, [&] { return _checkpointStop || _checkpointWanted; });
            if (_checkpointStop) return;
            _checkpointWanted = false;
        }
        sqlite3* db = _checkpointer->db();
        const int pages = _options.sqliteCheckpointPages;
        // Beside the writer: copies what no reader still needs, never waits for (or blocks) it.
        sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        // Between two batches: the rest, then the log starts over (see CheckpointBusy for the
        // wait for readers). When a reader holds on past that, the next try waits until the log
        // has grown by another `pages`.
        int log = 0;
        int rc;
        {
            _gateWanted = true;
            std::lock_guard gate(_writeGate);
            _gateWanted = false;
            rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_RESTART, &log, nullptr);
        }
        _checkpointAt = rc == SQLITE_OK ? pages : std::max(log, 0) + pages;
    }
}

// The wait of a restarting checkpoint for the readers still in the log: requests' reads take
// microseconds, so it polls briefly, and gives up after kCheckpointWaitMs (a long console
// query), the writer being held meanwhile.
int SqliteStore::CheckpointBusy(void*, int count) {
    constexpr int kPollUs = 50;
    if (count * kPollUs >= kCheckpointWaitMs * 1000) return 0;
    std::this_thread::sleep_for(std::chrono::microseconds(kPollUs));
    return 1;
}

SqliteStore::~SqliteStore() {
    {
        std::lock_guard lock(_mutex);
        _stop = true;
    }
    _queueCv.notify_all();
    if (_thread.joinable()) _thread.join();
    // The writer has handed every job over: the flushing thread flushes the last batches and
    // hands them on, then ends; the answering threads answer them, then end.
    if (_flusher) _flusher->Stop();
    for (auto& a : _answerers) a->Stop();
    {
        std::lock_guard lock(_checkpointMutex);
        _checkpointStop = true;
    }
    _checkpointCv.notify_all();
    if (_checkpointThread.joinable()) _checkpointThread.join();
    _checkpointer.reset();
    _readers.clear();
    if (_log) {
        _log->pMethods->xClose(_log);
        _log = nullptr;
    }
    // The last connection to close copies the log into the database and removes it: that copy
    // must be flushed before the log goes.
    if (_logLayer) _logLayer->DeferFlushes(false);
    _writer.reset();
    _logLayer.reset();
    if (_lockFd >= 0) ::close(_lockFd);
}

std::string SqliteStore::MetricsText() const {
    Stats s = GetStats();
    std::string out;
    auto metric = [&](const char* name, const char* type, const char* help, uint64_t value) {
        out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n" + name + " " +
               std::to_string(value) + "\n";
    };
    metric("gm_store_batches_total", "counter", "Transactions run by the SQLite writer (group commits).", s.batches);
    metric("gm_store_writes_total", "counter", "Write requests those transactions carried.", s.writes);
    metric("gm_store_log_flushes_total", "counter", "Flushes of the SQLite log that answered writes (synchronous=FULL).",
           s.flushes);
    metric("gm_store_queued", "gauge", "Write requests waiting for the writer.", s.queued);
    metric("gm_store_log_failed", "gauge", "1 once a flush of the log failed: writes are refused until a restart.",
           _logFailed ? 1 : 0);
    return out;
}

SqliteStore::Stats SqliteStore::GetStats() const {
    std::lock_guard lock(_mutex);
    Stats s = _stats;
    s.queued = _queue.size();
    s.running = _running;
    return s;
}


void SqliteStore::WriteAsync(Work work, Done done) {
    Job job{std::move(work), std::move(done)};
    bool wake = false, queued = false;
    {
        std::lock_guard lock(_mutex);
        if (!_stop) {
            _queue.push_back(std::move(job));
            queued = true;
            wake = _writerWaiting;
            _writerWaiting = false;   // one wake-up is enough
        }
    }
    if (!queued) return job.done(StoreStatus::Unavailable);   // closing: nothing is written
    if (wake) _queueCv.notify_one();
}

StoreStatus SqliteStore::Write(const Work& work) {
    struct Wait {
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false;
        StoreStatus status = StoreStatus::Unavailable;
    };
    auto w = std::make_shared<Wait>();
    WriteAsync(work, [w](StoreStatus s) {
        std::lock_guard lock(w->mutex);
        w->status = s;
        w->done = true;
        w->cv.notify_one();
    });
    std::unique_lock lock(w->mutex);
    w->cv.wait(lock, [&] { return w->done; });
    return w->status;
}

void SqliteStore::WriterLoop() {
    Batch batch;
    for (;;) {
        batch.clear();
        {
            std::unique_lock lock(_mutex);
            if (_queue.empty() && !_stop) {
                _writerWaiting = true;
                _queueCv.wait(lock, [&] { return _stop || !_queue.empty(); });
                _writerWaiting = false;
            }
            if (_queue.empty()) return;   // stopping, and every queued request answered
            size_t take = std::min(_queue.size(), static_cast<size_t>(std::max(1, _options.sqliteMaxBatch)));
            if (take == _queue.size()) batch.swap(_queue);
            else {
                batch.assign(std::make_move_iterator(_queue.begin()),
                             std::make_move_iterator(_queue.begin() + static_cast<long>(take)));
                _queue.erase(_queue.begin(), _queue.begin() + static_cast<long>(take));
            }
            _running = batch.size();
        }
        // A mutex is not fair: a writer that takes the gate again at once, with requests always
        // queued, could keep a waiting checkpoint out for good, and the log would grow.
        while (_gateWanted) std::this_thread::yield();
        if (_logFailed) {
            for (auto& j : batch) j.ok = false;   // nothing more is written on a log in doubt
        } else {
            std::lock_guard gate(_writeGate);
            RunBatch(batch);
        }
        {
            std::lock_guard lock(_mutex);
            _running = 0;
            ++_stats.batches;
            _stats.writes += batch.size();
        }
        if (_flusher) _flusher->Put(batch, 0, batch.size());
        else HandToAnswer(batch);
    }
}

void SqliteStore::FlushLoop() {
    Batch flushing;
    while (_flusher->Take(flushing)) {
        // Every batch taken was committed before this flush began, so the flush covers it.
        bool any = std::any_of(flushing.begin(), flushing.end(), [](const Job& j) { return j.ok; });
        if (any && !FlushLog()) {
            for (auto& j : flushing) j.ok = false;
        }
        HandToAnswer(flushing);
        flushing.clear();
    }
}

bool SqliteStore::FlushLog() {
    if (_logFailed) return false;
    if (_log->pMethods->xSync(_log, SQLITE_SYNC_NORMAL) == SQLITE_OK) {
        std::lock_guard lock(_mutex);
        ++_stats.flushes;
        return true;
    }
    _logFailed = true;
    return false;
}

bool SqliteStore::Ping() { return !_logFailed && SqlStore::Ping(); }

void SqliteStore::HandToAnswer(Batch& batch) {
    // Each requester learns its result from an answering thread: the batch is cut into one
    // slice per thread.
    size_t n = _answerers.size();
    size_t per = (batch.size() + n - 1) / n;
    for (size_t i = 0, from = 0; i < n && from < batch.size(); ++i, from += per)
        _answerers[i]->Put(batch, from, std::min(batch.size(), from + per));
}

void SqliteStore::Stage::Put(Batch& batch, size_t from, size_t to) {
    bool wake = false;
    {
        std::lock_guard lock(mutex);
        if (from == 0 && to == batch.size()) MoveInto(jobs, batch);
        else
            jobs.insert(jobs.end(), std::make_move_iterator(batch.begin() + static_cast<long>(from)),
                        std::make_move_iterator(batch.begin() + static_cast<long>(to)));
        wake = waiting;
        waiting = false;
    }
    if (wake) cv.notify_one();
}

bool SqliteStore::Stage::Take(Batch& into) {
    std::unique_lock lock(mutex);
    if (jobs.empty() && !stop) {
        waiting = true;
        cv.wait(lock, [&] { return stop || !jobs.empty(); });
        waiting = false;
    }
    if (jobs.empty()) return false;   // stopping, and every job taken
    into.swap(jobs);
    return true;
}

void SqliteStore::Stage::Stop() {
    {
        std::lock_guard lock(mutex);
        stop = true;
    }
    cv.notify_all();
    if (thread.joinable()) thread.join();
}

void SqliteStore::AnswerLoop(Stage& a) {
    Batch answering;
    while (a.Take(answering)) {
        // A completion only hands the result over (a post to an I/O thread, a condition
        // variable); one that throws harms no other.
        for (auto& j : answering) {
            try {
                j.done(j.ok ? StoreStatus::Ok : StoreStatus::Unavailable);
            } catch (...) {
            }
        }
        answering.clear();
    }
}

void SqliteStore::RunBatch(Batch& batch) {
    SqliteConn& c = *_writer;
    for (auto& j : batch) j.ok = false;
    if (!c.Exec("BEGIN IMMEDIATE")) return;   // every request of the batch answers Unavailable
    size_t failed = batch.size();
    for (size_t i = 0; i < batch.size() && failed == batch.size(); ++i)
        if (!RunWork(batch[i].work, c)) failed = i;
    if (failed == batch.size()) {
        if (!c.Exec("COMMIT")) {
            c.Exec("ROLLBACK");
            return;
        }
        for (auto& j : batch) j.ok = true;
        return;
    }
    // A request failed: it fails alone. None of this attempt stays (its earlier statements
    // would), and the others run again with a savepoint each.
    if (!sqlite3_get_autocommit(c.db())) c.Exec("ROLLBACK");
    std::vector<Job*> others;
    for (size_t i = 0; i < batch.size(); ++i)
        if (i != failed) others.push_back(&batch[i]);
    RunIsolated(std::move(others));
}

void SqliteStore::RunIsolated(std::vector<Job*> pending) {
    SqliteConn& c = *_writer;
    // Each round either commits or drops one failing request, so this ends.
    while (!pending.empty()) {
        if (!c.Exec("BEGIN IMMEDIATE")) return;   // every request of the batch answers Unavailable
        std::vector<Job*> applied;
        bool lost = false;
        for (size_t i = 0; i < pending.size(); ++i) {
            Job* j = pending[i];
            bool ok = c.Exec("SAVEPOINT request").has_value() && RunWork(j->work, c) &&
                      c.Exec("RELEASE request").has_value();
            if (ok) {
                applied.push_back(j);
                continue;
            }
            if (sqlite3_get_autocommit(c.db())) {
                // SQLite rolled the whole transaction back (I/O error, disk full …): this request
                // fails, the others run again in a fresh transaction.
                applied.insert(applied.end(), pending.begin() + static_cast<long>(i) + 1, pending.end());
                pending = std::move(applied);
                lost = true;
                break;
            }
            c.Exec("ROLLBACK TO request");
            c.Exec("RELEASE request");
        }
        if (lost) continue;
        if (!c.Exec("COMMIT")) {
            c.Exec("ROLLBACK");
            return;
        }
        for (Job* j : applied) j->ok = true;
        return;
    }
}

StoreStatus SqliteStore::Read(const Work& work) {
    std::unique_ptr<SqliteConn> conn;
    {
        std::lock_guard lock(_readersMutex);
        if (!_readers.empty()) {
            conn = std::move(_readers.back());
            _readers.pop_back();
        }
    }
    if (!conn) {
        std::string error;
        conn = SqliteConn::Open(_path, false, _options.busyTimeoutMs, error);
        if (!conn) return StoreStatus::Unavailable;
    }
    bool ok = RunWork(work, *conn);
    {
        std::lock_guard lock(_readersMutex);
        if (_readers.size() < _idleReaders) _readers.push_back(std::move(conn));
    }
    return ok ? StoreStatus::Ok : StoreStatus::Unavailable;
}

} // namespace GmService
