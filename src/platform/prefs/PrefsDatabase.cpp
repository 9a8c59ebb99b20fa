/*
 * Keeps one table of typed key-value rows in SQLite, and can refuse writes on request before
 * SQLite sees them. Open takes the lock, checks the file, makes the table and prepares the
 * statements, so later calls only bind, step and reset. A write asks Injected first; a refusal
 * from there or from SQLite leaves its code and message in the object. A later success does not
 * clear them, so they are worth reading only right after a false return. The fault plan is one
 * static shared by all instances, with no lock around it.
 */
#include "platform/prefs/PrefsDatabase.h"

#include <sqlite3.h>

#include <cstdlib>

#include "platform/core/Debug.h"

namespace Engine {

namespace {

// Arm and Clear replace the whole struct, so neither counter can outlive the plan it was counted
// for.
struct FaultState {
    bool armed = false;
    PrefsFaultPlan plan;
    int writes = 0;   // writes seen since Arm (of the plan's file)
    int injected = 0; // writes failed
};
FaultState& Faults() {
    static FaultState f;
    return f;
}

// The codes have the form Fail records: SQLITE_IOERR_WRITE is an extended code with SQLITE_IOERR
// in its low byte. The return after the switch is reached only by a value outside the enum.
int FaultCode(PrefsFault f) {
    switch (f) {
    case PrefsFault::DiskFull: return SQLITE_FULL;
    case PrefsFault::ReadOnly: return SQLITE_READONLY;
    case PrefsFault::Busy: return SQLITE_BUSY;
    case PrefsFault::IoError: return SQLITE_IOERR_WRITE;
    }
    return SQLITE_ERROR;
}

bool Exec(sqlite3* db, const char* sql, std::string* error) {
    char* msg = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &msg) == SQLITE_OK) return true;
    // SQLite may fail without allocating a message, so the connection's own text is the fallback.
    if (error) *error = msg ? msg : sqlite3_errmsg(db);
    // The message belongs to SQLite's allocator and must be released with its function; a null
    // pointer is accepted.
    sqlite3_free(msg);
    return false;
}

// "PRAGMA quick_check": one row "ok" for a sound file, else the problems found.
bool QuickCheck(sqlite3* db, std::string* error) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA quick_check;", -1, &st, nullptr) != SQLITE_OK) {
        if (error) *error = sqlite3_errmsg(db);
        sqlite3_finalize(st);
        return false;
    }
    // Only the first row is read: a sound file yields the single row "ok", and for a damaged one
    // the first problem is enough for the message.
    std::string first;
    int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
        const unsigned char* t = sqlite3_column_text(st, 0);
        first = t ? reinterpret_cast<const char*>(t) : "";
    }
    // The message is taken before the finalize below, since a further call on the connection may
    // change it.
    if (rc != SQLITE_ROW && rc != SQLITE_DONE && error) *error = sqlite3_errmsg(db);
    sqlite3_finalize(st);
    if (rc == SQLITE_ROW && first == "ok") return true;
    if (rc == SQLITE_ROW && error) *error = "database disk image is malformed (" + first + ")";
    return false;
}

sqlite3_stmt* Prepare(sqlite3* db, const std::string& sql, std::string* error) {
    sqlite3_stmt* st = nullptr;
    // The persistent flag tells SQLite the statement will be kept for long, so it avoids spending
    // its small fast memory pool on it.
    if (sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK) {
        if (error) *error = sqlite3_errmsg(db);
        sqlite3_finalize(st);
        return nullptr;
    }
    return st;
}

// Text is bound without a copy (SQLITE_STATIC), so the cell must stay alive and unchanged until
// the statement has been stepped and its bindings cleared.
void BindCell(sqlite3_stmt* st, int index, const PrefsCell& v) {
    if (auto* i = std::get_if<int64_t>(&v)) sqlite3_bind_int64(st, index, *i);
    else if (auto* d = std::get_if<double>(&v)) sqlite3_bind_double(st, index, *d);
    else {
        const auto& s = std::get<std::string>(v);
        sqlite3_bind_text(st, index, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
    }
}

// The length comes from SQLite, not from a terminator, so zero bytes inside text or a MAC survive.
// The pointer is fetched before the size, and it is null for NULL or a zero-length blob, which
// both become an empty string.
std::string ColumnText(sqlite3_stmt* st, int col) {
    const auto* p = sqlite3_column_blob(st, col);
    int n = sqlite3_column_bytes(st, col);
    return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
}
} // namespace

void PrefsFaults::Arm(const PrefsFaultPlan& plan) {
    Faults() = FaultState{true, plan, 0, 0};
}
void PrefsFaults::Clear() { Faults() = FaultState{}; }

namespace {
struct FaultName {
    const char* text;
    PrefsFault fault;
};
// Both the parser and Describe use this table, so a fault is named the same way in a plan and in
// the log.
constexpr FaultName kFaultNames[] = {{"disk-full", PrefsFault::DiskFull},
                                     {"read-only", PrefsFault::ReadOnly},
                                     {"busy", PrefsFault::Busy},
                                     {"io-error", PrefsFault::IoError}};

// A whole positive decimal number of at most 9 digits.
bool ReadCount(const std::string& t, int& out) {
    // Nine digits at most keep the value below the limit of a 32-bit int (999999999), so stoi
    // cannot throw. "0" passes this test and is refused by the last line.
    if (t.empty() || t.size() > 9 || t.find_first_not_of("0123456789") != std::string::npos) return false;
    out = std::stoi(t);
    return out >= 1;
}
} // namespace

// Fills a local plan and arms it only at the end, so a bad text leaves the earlier plan in force.
// For "busy@3-5:prefs.sqlite" the file is cut off first, then "busy" and "3-5" are split at '@',
// giving atWrite 3 and untilWrite 5.
bool PrefsFaults::ArmFromText(const std::string& text, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = "'" + text + "' is not a fault plan (" + why + "); expected <fault>@<N>[+|-<M>][:<file>]";
        return false;
    };
    PrefsFaultPlan plan;
    std::string rest = text;
    // The file goes first because its name may itself contain '-', as protected-prefs.sqlite does,
    // which would otherwise be taken for a range.
    if (auto colon = rest.find(':'); colon != std::string::npos) {
        plan.file = rest.substr(colon + 1);
        rest.resize(colon);
        // Injected compares against the bare file name, so a plan with a path in it would never
        // match.
        if (plan.file.empty() || plan.file.find('/') != std::string::npos) return fail("the file is a bare file name");
    }
    auto at = rest.find('@');
    if (at == std::string::npos) return fail("no '@'");
    std::string name = rest.substr(0, at), when = rest.substr(at + 1);
    bool known = false;
    for (const auto& f : kFaultNames)
        if (name == f.text) plan.fault = f.fault, known = true;
    if (!known) return fail("the fault is one of disk-full, read-only, busy, io-error");
    if (!when.empty() && when.back() == '+') {
        plan.persistent = true;
        when.pop_back();
    } else if (auto dash = when.find('-'); dash != std::string::npos) {
        // A range needs the flag too: Injected looks at untilWrite only for persistent plans.
        plan.persistent = true;
        if (!ReadCount(when.substr(dash + 1), plan.untilWrite)) return fail("the last write is a number from 1");
        when.resize(dash);
    }
    if (!ReadCount(when, plan.atWrite)) return fail("the first write is a number from 1");
    // Zero means no end and is skipped here; equal bounds are accepted, so "3-3" fails write 3
    // alone.
    if (plan.untilWrite && plan.untilWrite < plan.atWrite) return fail("the last write comes before the first");
    Arm(plan);
    return true;
}

bool PrefsFaults::ArmFromEnvironment(std::string* error) {
    const char* text = std::getenv("GR_PREFS_FAULTS");
    if (!text || !*text) return true;
    std::string why;
    if (!ArmFromText(text, &why)) {
        if (error) *error = "GR_PREFS_FAULTS: " + why;
        return false;
    }
    Debug::LogWarning("PrefsFaults: GR_PREFS_FAULTS=" + std::string(text) + " (a test hook): " + Describe());
    return true;
}

// The plan disk-full@2+:prefs.sqlite reads "write 2 and every later one to prefs.sqlite fail as
// disk-full", followed by SQLite's own text for the code in parentheses.
std::string PrefsFaults::Describe() {
    const auto& f = Faults();
    if (!f.armed) return {};
    std::string name;
    for (const auto& n : kFaultNames)
        if (n.fault == f.plan.fault) name = n.text;
    std::string which = "write " + std::to_string(f.plan.atWrite);
    if (f.plan.persistent && f.plan.untilWrite) which = "writes " + std::to_string(f.plan.atWrite) + " to " + std::to_string(f.plan.untilWrite);
    else if (f.plan.persistent) which += " and every later one";
    return which + (f.plan.file.empty() ? std::string(" of every store") : " to " + f.plan.file) + " fail as " + name +
           " (" + sqlite3_errstr(FaultCode(f.plan.fault)) + ")";
}
int PrefsFaults::Injected() { return Faults().injected; }

// Extended codes carry the primary code in their low byte, so masking catches the variants as
// well: SQLITE_CORRUPT_VTAB is 267, and 267 & 0xff is 11, SQLITE_CORRUPT.
bool PrefsDatabase::IsUnreadableCode(int code) {
    int primary = code & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

bool PrefsDatabase::Injected(const char* what) {
    auto& f = Faults();
    if (!f.armed) return false;
    // Returning before the counter moves means writes to other files do not use up the plan's
    // count.
    if (!f.plan.file.empty() && _file.filename() != f.plan.file) return false;
    int n = ++f.writes;
    // With atWrite 3 and untilWrite 5, calls 1 and 2 pass, 3 to 5 fail and 6 passes. Retries
    // advance the count too, so a store that keeps retrying gets out of the range by itself.
    bool fails = f.plan.persistent ? n >= f.plan.atWrite && (f.plan.untilWrite == 0 || n <= f.plan.untilWrite)
                                   : n == f.plan.atWrite;
    if (!fails) return false;
    ++f.injected;
    _lastCode = FaultCode(f.plan.fault);
    _lastError = std::string(what) + ": " + sqlite3_errstr(_lastCode);
    return true;
}

std::unique_ptr<PrefsDatabase> PrefsDatabase::Open(const std::filesystem::path& file, const std::string& table,
                                                   bool withMac, PrefsDurability durability, std::string* error,
                                                   bool* unreadable) {
    // The constructor is private, hence no make_unique. From here each early return runs the
    // destructor, which releases whatever has been opened or prepared so far.
    std::unique_ptr<PrefsDatabase> self(new PrefsDatabase());
    self->_file = file;
    self->_withMac = withMac;
    if (unreadable) *unreadable = false;
    // Every failure below that SQLite traces to the file's content marks the file unreadable.
    auto failed = [&](sqlite3* db, int rc) {
        // The connection's extended code says more than the plain SQLITE_ERROR passed in after a
        // failed Exec, so it is consulted whenever there is a connection.
        int code = db ? sqlite3_extended_errcode(db) : rc;
        if (unreadable && (IsUnreadableCode(code) || IsUnreadableCode(rc))) *unreadable = true;
        return nullptr;
    };
    // NOMUTEX drops SQLite's own locking of the connection, so two threads must not use one object
    // at the same time.
    int rc = sqlite3_open_v2(file.c_str(), &self->_db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, and its message is the
        // fuller one; the handle is null only when it could not be allocated.
        if (error) *error = self->_db ? sqlite3_errmsg(self->_db) : sqlite3_errstr(rc);
        return failed(self->_db, rc);
    }
    // Another connection (the other store, a second process) may hold the write lock briefly.
    // One process owns a store at a time: the exclusive lock spares every write the shared-memory
    // locking of WAL (it halves the cost of a write), and a second game on the same data directory
    // is refused instead of interleaving its writes.
    if (!Exec(self->_db, "PRAGMA locking_mode=EXCLUSIVE;", error)) return failed(self->_db, SQLITE_ERROR);
    const char* sync = durability == PrefsDurability::PowerLoss ? "PRAGMA synchronous=FULL;" : "PRAGMA synchronous=NORMAL;";
    // The exclusive mode has to be set before WAL is first entered, otherwise SQLite sets up the
    // shared-memory index after all.
    if (!Exec(self->_db, "PRAGMA journal_mode=WAL;", error) || !Exec(self->_db, sync, error))
        return failed(self->_db, SQLITE_ERROR);
    // A damaged file (truncated, overwritten) is found now, not as rows silently missing later.
    if (!QuickCheck(self->_db, error)) {
        if (unreadable) *unreadable = true;
        return nullptr;
    }

    // `table` is one of the stores' own constant names, never outside input.
    std::string create = "CREATE TABLE IF NOT EXISTS " + table +
                         " (key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value" +
                         (withMac ? ", mac BLOB NOT NULL" : "") + ");";
    // The value column has no declared type, so SQLite does not convert what is bound: the text
    // "12" stays text and ForEach reads it back as text.
    if (!Exec(self->_db, create.c_str(), error)) return failed(self->_db, SQLITE_ERROR);

    std::string put = withMac ? "INSERT OR REPLACE INTO " + table + " (key, type, value, mac) VALUES (?1, ?2, ?3, ?4);"
                              : "INSERT OR REPLACE INTO " + table + " (key, type, value) VALUES (?1, ?2, ?3);";
    std::string select = "SELECT key, type, value" + std::string(withMac ? ", mac" : "") + " FROM " + table +
                         " ORDER BY key;";
    // Statements are prepared after the table exists, since SQLite resolves table and column names
    // at this point.
    if (!(self->_put = Prepare(self->_db, put, error))) return nullptr;
    if (!(self->_delete = Prepare(self->_db, "DELETE FROM " + table + " WHERE key = ?1;", error))) return nullptr;
    if (!(self->_deleteAll = Prepare(self->_db, "DELETE FROM " + table + ";", error))) return nullptr;
    if (!(self->_select = Prepare(self->_db, select, error))) return nullptr;
    return self;
}

PrefsDatabase::~PrefsDatabase() {
    // Statements go before the connection that owns them. Finalizing null does nothing, so an
    // object abandoned halfway through Open is handled as well.
    for (auto* st : {_put, _delete, _deleteAll, _select}) sqlite3_finalize(st);
    if (_db) sqlite3_close_v2(_db);
}

// Must run before any other statement on this connection, because SQLite keeps only the latest
// error; the reset of the failed statement leaves that error in place. It returns false so callers
// can write "done or Fail".
bool PrefsDatabase::Fail(const char* what) {
    _lastCode = sqlite3_extended_errcode(_db);
    _lastError = std::string(what) + ": " + sqlite3_errmsg(_db);
    return false;
}

bool PrefsDatabase::Put(const std::string& key, int type, const PrefsCell& value, const std::string& mac) {
    // Checked before the statement is touched, so an injected failure leaves the stored row
    // unchanged.
    if (Injected("write")) return false;
    sqlite3_reset(_put);
    sqlite3_bind_text(_put, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    sqlite3_bind_int(_put, 2, type);
    BindCell(_put, 3, value);
    if (_withMac) sqlite3_bind_blob(_put, 4, mac.data(), static_cast<int>(mac.size()), SQLITE_STATIC);
    int rc = sqlite3_step(_put);
    // The bindings point into the caller's strings, so they are dropped before those can go away.
    sqlite3_clear_bindings(_put);
    sqlite3_reset(_put);
    return rc == SQLITE_DONE || Fail("write");
}

bool PrefsDatabase::Delete(const std::string& key) {
    if (Injected("delete")) return false;
    sqlite3_reset(_delete);
    sqlite3_bind_text(_delete, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    int rc = sqlite3_step(_delete);
    sqlite3_clear_bindings(_delete);
    sqlite3_reset(_delete);
    // Deleting a key that has no row is also SQLITE_DONE, hence true.
    return rc == SQLITE_DONE || Fail("delete");
}

bool PrefsDatabase::DeleteAll() {
    // Counts as one write of a fault plan, however many rows it removes.
    if (Injected("delete all")) return false;
    sqlite3_reset(_deleteAll);
    int rc = sqlite3_step(_deleteAll);
    sqlite3_reset(_deleteAll);
    return rc == SQLITE_DONE || Fail("delete all");
}

// Key, cell and MAC are copied out of SQLite before the callback and live only for that call. The
// callback must not call ForEach on the same object, since both would step the one shared
// statement.
bool PrefsDatabase::ForEach(const std::function<void(const std::string&, int, const PrefsCell&, const std::string&)>& row) {
    sqlite3_reset(_select);
    int rc;
    while ((rc = sqlite3_step(_select)) == SQLITE_ROW) {
        std::string key = ColumnText(_select, 0);
        int type = sqlite3_column_int(_select, 1);
        PrefsCell value;
        // The stored type selects the reader; text, blob and NULL take the default branch, NULL as
        // an empty string.
        switch (sqlite3_column_type(_select, 2)) {
        case SQLITE_INTEGER: value = static_cast<int64_t>(sqlite3_column_int64(_select, 2)); break;
        case SQLITE_FLOAT: value = sqlite3_column_double(_select, 2); break;
        default: value = ColumnText(_select, 2); break;
        }
        std::string mac = _withMac ? ColumnText(_select, 3) : std::string();
        row(key, type, value, mac);
    }
    // Ends the read transaction, which would otherwise stay open after an error.
    sqlite3_reset(_select);
    // A failure can come after some rows were already delivered, so the caller has to discard them
    // on false.
    return rc == SQLITE_DONE || Fail("read");
}

} // namespace Engine
