// The writer's log layer: what it gathers reaches the file intact, in order, before anything reads
// it, and its flushes are deferred only while asked to be.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "FaultVfs.h"
#include "LogWriteBuffer.h"

namespace {

using namespace GmService;
namespace FaultVfs = GmService::Testing::FaultVfs;

// One file opened through a layer, closed at the end.
class OpenFile {
public:
    OpenFile(sqlite3_vfs* vfs, const std::string& path, int kind) : _memory(static_cast<size_t>(vfs->szOsFile)) {
        int out = 0;
        _rc = vfs->xOpen(vfs, path.c_str(), file(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | kind, &out);
    }
    ~OpenFile() {
        if (file()->pMethods) file()->pMethods->xClose(file());
    }
    int rc() const { return _rc; }
    sqlite3_file* file() { return reinterpret_cast<sqlite3_file*>(_memory.data()); }
    int Write(const std::string& bytes, sqlite3_int64 at) {
        return file()->pMethods->xWrite(file(), bytes.data(), static_cast<int>(bytes.size()), at);
    }
    std::string Read(sqlite3_int64 at, int n) {
        std::string out(static_cast<size_t>(n), '\0');
        int rc = file()->pMethods->xRead(file(), out.data(), n, at);
        return rc == SQLITE_OK ? out : "read failed: " + std::to_string(rc);
    }
    sqlite3_int64 Size() {
        sqlite3_int64 size = -1;
        file()->pMethods->xFileSize(file(), &size);
        return size;
    }
    int Sync() { return file()->pMethods->xSync(file(), SQLITE_SYNC_NORMAL); }

private:
    std::vector<char> _memory;
    int _rc = SQLITE_ERROR;
};

std::string Bytes(size_t n, char seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + static_cast<char>(i % 251));
    return s;
}

struct Fixture {
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("gm-log-buffer-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                 "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::unique_ptr<LogWriteBuffer> layer;
    Fixture() {
        FaultVfs::Install();   // the layer below counts flushes
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "gm.sqlite").flush();   // a log takes its database's permissions
        std::string error;
        layer = LogWriteBuffer::Register(nullptr, error);
        EXPECT_TRUE(layer) << error;
    }
    ~Fixture() { std::filesystem::remove_all(dir); }
    sqlite3_vfs* vfs() { return sqlite3_vfs_find(layer->Name()); }
};

// Frames as SQLite writes them (a 24-byte header, then a 4 KiB page), well past the buffer's size
// and across every 128 KiB mark: read back through the layer below they are what was written.
TEST(LogWriteBuffer, GatheredFramesReachTheFileWhole) {
    Fixture f;
    ASSERT_TRUE(f.layer);
    std::string path = (f.dir / "gm.sqlite-wal").string();
    OpenFile log(f.vfs(), path, SQLITE_OPEN_WAL);
    ASSERT_EQ(log.rc(), SQLITE_OK);
    std::string expected = Bytes(32, 'h');
    ASSERT_EQ(log.Write(expected, 0), SQLITE_OK);
    for (int frame = 0; frame < 600; ++frame) {   // 2.4 MB
        std::string header = Bytes(24, static_cast<char>(frame)), page = Bytes(4096, static_cast<char>(frame * 7));
        ASSERT_EQ(log.Write(header, static_cast<sqlite3_int64>(expected.size())), SQLITE_OK);
        expected += header;
        ASSERT_EQ(log.Write(page, static_cast<sqlite3_int64>(expected.size())), SQLITE_OK);
        expected += page;
    }
    // A frame written again while still gathered, as SQLite does when a page changes twice.
    std::string again = Bytes(4096, 'z');
    sqlite3_int64 last = static_cast<sqlite3_int64>(expected.size()) - 4096;
    ASSERT_EQ(log.Write(again, last), SQLITE_OK);
    expected.replace(static_cast<size_t>(last), 4096, again);
    ASSERT_EQ(log.Sync(), SQLITE_OK);

    OpenFile below(f.layer->Base(), path, SQLITE_OPEN_WAL);
    ASSERT_EQ(below.rc(), SQLITE_OK);
    EXPECT_EQ(below.Size(), static_cast<sqlite3_int64>(expected.size()));
    EXPECT_TRUE(below.Read(0, static_cast<int>(expected.size())) == expected);
}

// A read, a size query or a truncation sees what is still gathered; other files are not gathered.
TEST(LogWriteBuffer, ReadsSizesAndTruncationsSeeWhatIsGathered) {
    Fixture f;
    ASSERT_TRUE(f.layer);
    OpenFile log(f.vfs(), (f.dir / "gm.sqlite-wal").string(), SQLITE_OPEN_WAL);
    ASSERT_EQ(log.rc(), SQLITE_OK);
    ASSERT_EQ(log.Write(Bytes(5000, 'a'), 0), SQLITE_OK);
    EXPECT_EQ(log.Read(100, 50), Bytes(5000, 'a').substr(100, 50));
    ASSERT_EQ(log.Write(Bytes(100, 'b'), 5000), SQLITE_OK);
    EXPECT_EQ(log.Size(), 5100);
    ASSERT_EQ(log.Write(Bytes(100, 'c'), 5100), SQLITE_OK);
    ASSERT_EQ(log.file()->pMethods->xTruncate(log.file(), 5150), SQLITE_OK);
    EXPECT_EQ(log.Size(), 5150);

    std::string dbPath = (f.dir / "gm.sqlite").string();
    OpenFile db(f.vfs(), dbPath, SQLITE_OPEN_MAIN_DB);
    ASSERT_EQ(db.rc(), SQLITE_OK);
    ASSERT_EQ(db.Write(Bytes(4096, 'd'), 0), SQLITE_OK);
    EXPECT_EQ(std::filesystem::file_size(dbPath), 4096u);   // written at once
    EXPECT_EQ(std::filesystem::file_size(f.dir / "gm.sqlite-wal"), 5150u);
}

// Deferred, a flush of the log writes what is gathered but does not flush the file; otherwise (and
// always for other files) the layer below flushes.
TEST(LogWriteBuffer, LogFlushesAreDeferredOnlyWhileAsked) {
    Fixture f;
    ASSERT_TRUE(f.layer);
    std::string path = (f.dir / "gm.sqlite-wal").string();
    OpenFile log(f.vfs(), path, SQLITE_OPEN_WAL);
    OpenFile db(f.vfs(), (f.dir / "gm.sqlite").string(), SQLITE_OPEN_MAIN_DB);
    ASSERT_EQ(log.rc(), SQLITE_OK);
    ASSERT_EQ(db.rc(), SQLITE_OK);
    ASSERT_TRUE(f.layer->FlushesDeferred());
    ASSERT_EQ(log.Write(Bytes(300, 'x'), 0), SQLITE_OK);
    int before = FaultVfs::Syncs();
    ASSERT_EQ(log.Sync(), SQLITE_OK);
    EXPECT_EQ(FaultVfs::Syncs(), before);
    EXPECT_EQ(std::filesystem::file_size(path), 300u);
    ASSERT_EQ(db.Sync(), SQLITE_OK);
    EXPECT_EQ(FaultVfs::Syncs(), before + 1);
    f.layer->DeferFlushes(false);
    ASSERT_EQ(log.Sync(), SQLITE_OK);
    EXPECT_EQ(FaultVfs::Syncs(), before + 2);
}

// A failing disk under the layer: the gathered writes fail where they are written out, and the
// error reaches SQLite from that call.
TEST(LogWriteBuffer, AWriteOutThatFailsReportsTheError) {
    Fixture f;
    ASSERT_TRUE(f.layer);
    OpenFile log(f.vfs(), (f.dir / "gm.sqlite-wal").string(), SQLITE_OPEN_WAL);
    ASSERT_EQ(log.rc(), SQLITE_OK);
    ASSERT_EQ(log.Write(Bytes(4096, 'x'), 0), SQLITE_OK);
    FaultVfs::FailWrites(1);
    EXPECT_EQ(log.Sync(), SQLITE_IOERR_WRITE);
    FaultVfs::FailWrites(0);
    ASSERT_EQ(log.Write(Bytes(4096, 'y'), 0), SQLITE_OK);
    ASSERT_EQ(log.Sync(), SQLITE_OK);
    EXPECT_EQ(log.Read(0, 4096), Bytes(4096, 'y'));
}

} // namespace
