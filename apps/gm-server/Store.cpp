/*
 * Picks the storage engine by the spec's prefix, and lists the table names taken from the current
 * schema.
 */
#include "Store.h"

#include "Schema.h"
#include "PgStore.h"
#include "SqliteStore.h"

namespace GmService {

namespace {
// Searching backwards from position 0 can match only at the start, so the rest of the string is
// not scanned.
bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }
} // namespace

std::unique_ptr<Store> OpenStore(const std::string& spec, const StoreOptions& options, std::string& error) {
    if (StartsWith(spec, "postgresql://") || StartsWith(spec, "postgres://")) {
        return PgStore::Open(spec, options, error);
    }
    // "sqlite:gm.db" opens "gm.db"; a spec with no known prefix, even a mistyped one, is taken
    // whole as a file path.
    std::string path = StartsWith(spec, "sqlite:") ? spec.substr(7) : spec;
    return SqliteStore::Open(path, options, error);
}

const std::vector<std::string>& StoreTables() {
    // Built once, on the first call, even when threads race; the returned reference stays valid
    // until the program exits.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (auto& t : CurrentTables()) out.push_back(t.name);
        return out;
    }();
    return names;
}

} // namespace GmService
