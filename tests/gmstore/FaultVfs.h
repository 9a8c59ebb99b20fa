#pragma once
// A pass-through SQLite file layer for fault tests: installed as the process's default VFS, it
// forwards everything to the real one, except that while armed it fails file writes with an I/O
// error, the way a full or failing disk does, and it can fail or hold back flushes (fsync).
namespace GmService::Testing::FaultVfs {

// Installs the layer (once per process); every SQLite connection opened afterwards goes through it.
void Install();
// The next `n` writes to any database, journal or WAL file fail (0 disarms).
void FailWrites(int n);
// Writes failed so far.
int FailedWrites();
// The next `n` flushes of any file fail (0 disarms).
void FailSyncs(int n);
// While held, every flush waits (the disk is slow to answer); releasing lets them finish.
void HoldSyncs(bool hold);
// Flushes begun so far (held ones included).
int Syncs();

} // namespace GmService::Testing::FaultVfs
