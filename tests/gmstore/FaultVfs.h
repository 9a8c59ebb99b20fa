#pragma once
// A pass-through SQLite file layer for fault tests: installed as the process's default VFS, it
// forwards everything to the real one, except that while armed it fails file writes with an I/O
// error, the way a full or failing disk does.
namespace GmService::Testing::FaultVfs {

// Installs the layer (once per process); every SQLite connection opened afterwards goes through it.
void Install();
// The next `n` writes to any database, journal or WAL file fail (0 disarms).
void FailWrites(int n);
// Writes failed so far.
int FailedWrites();

} // namespace GmService::Testing::FaultVfs
