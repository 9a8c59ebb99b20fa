# Web: the same stores, on the SQLite amalgamation whose files are written back to IndexedDB
# (web/prefs/SyncedFiles.cpp); the MAC is the engine's own HMAC-SHA256.
file(GLOB _s "${CMAKE_CURRENT_SOURCE_DIR}/prefs/*.cpp")
gr_platform_module(prefs SOURCES ${_s} DEPS gr_platform_core SQLite::SQLite3)
