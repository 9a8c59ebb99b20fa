# SQLite for the desktop build: the amalgamation (SQLite's own sqlite3.c/.h) that scripts/setup
# unpacks into .cache/sqlite-amalgamation, pinned by hash, the same SQLite as the web build. Built
# here rather than taken from the system: a newer SQLite than the distribution's, with its
# small-allocation pool (the distribution's build omits it) and no memory statistics. Together
# they cut the gm-server SQLite writer's CPU per write by 8–12 % (bench/gmserver_bench.sh).
# Always optimised and never instrumented, whatever the preset, as the system's library was.
# Without the amalgamation (scripts/setup not run) the system's SQLite is used.
set(GR_SQLITE_DIR "${CMAKE_SOURCE_DIR}/.cache/sqlite-amalgamation" CACHE PATH "SQLite amalgamation folder")
if(EXISTS "${GR_SQLITE_DIR}/sqlite3.c" AND EXISTS "${GR_SQLITE_DIR}/sqlite3.h")
  add_library(gr_sqlite STATIC "${GR_SQLITE_DIR}/sqlite3.c")
  target_include_directories(gr_sqlite SYSTEM PUBLIC "${GR_SQLITE_DIR}")
  # The distribution's choices that callers could see are kept: freed content overwritten
  # (a deleted player's rows do not linger in free pages), LIKE not matching blobs, math and
  # table-statistics functions.
  target_compile_definitions(gr_sqlite PRIVATE SQLITE_THREADSAFE=1 SQLITE_DEFAULT_MEMSTATUS=0 SQLITE_SECURE_DELETE
                             SQLITE_LIKE_DOESNT_MATCH_BLOBS SQLITE_ENABLE_MATH_FUNCTIONS SQLITE_ENABLE_DBSTAT_VTAB
                             SQLITE_OMIT_LOAD_EXTENSION SQLITE_OMIT_DEPRECATED)
  target_link_libraries(gr_sqlite PUBLIC Threads::Threads m)
  set_source_files_properties("${GR_SQLITE_DIR}/sqlite3.c" PROPERTIES COMPILE_OPTIONS "-w;-O2;-fno-sanitize=all"
                              SKIP_UNITY_BUILD_INCLUSION ON)
  add_library(SQLite::SQLite3 ALIAS gr_sqlite)
  message(STATUS "SQLite: the amalgamation in ${GR_SQLITE_DIR}")
else()
  message(STATUS "SQLite: no amalgamation in ${GR_SQLITE_DIR} (scripts/setup unpacks it): the system's")
  find_package(SQLite3 REQUIRED)
endif()
