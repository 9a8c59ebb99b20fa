# The web build (scripts/build-web: Emscripten, WebGL2, the browser's fetch and IndexedDB). Included
# by the top-level CMakeLists.txt instead of the desktop's package look-ups. The engine's web
# variants are chosen per module in src/platform/CMakeLists.txt (src/platform/web/<module>/).
#
# - The toolchain's C++ library lacks <coroutine>, <source_location> and floating-point
#   to_chars/from_chars: src/platform/web/compat is searched first and fills them in.
# - Header-only libraries of the system (nlohmann-json, glm, stb) are reached through links to
#   their folders only: the system's /usr/include itself never goes on the web build's path.
# - SQLite is the amalgamation that scripts/setup unpacks into .cache/sqlite-amalgamation.
# - Exceptions are real (wasm exceptions): the toolchain's default turns every throw into an abort.
set(GR_WEB_SOURCE_DIR "${CMAKE_SOURCE_DIR}/src/platform/web")
set(GR_WEB_SQLITE_DIR "${CMAKE_SOURCE_DIR}/.cache/sqlite-amalgamation" CACHE PATH "SQLite amalgamation folder")
if(NOT EXISTS "${GR_WEB_SQLITE_DIR}/sqlite3.c")
  message(FATAL_ERROR "web build: ${GR_WEB_SQLITE_DIR}/sqlite3.c is missing (run scripts/setup)")
endif()

add_compile_options(-fwasm-exceptions -Wno-deprecated-experimental-coroutine)
add_link_options(-fwasm-exceptions)

set(_sysinc "${CMAKE_BINARY_DIR}/sysinc")
file(MAKE_DIRECTORY "${_sysinc}")
foreach(lib nlohmann glm stb)
  if(NOT EXISTS "/usr/include/${lib}")
    message(FATAL_ERROR "web build: /usr/include/${lib} is missing (run scripts/setup)")
  endif()
  file(CREATE_LINK "/usr/include/${lib}" "${_sysinc}/${lib}" SYMBOLIC)
endforeach()
include_directories(BEFORE SYSTEM "${GR_WEB_SOURCE_DIR}/compat")
include_directories(SYSTEM "${_sysinc}")

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
add_library(OpenSSL::Crypto INTERFACE IMPORTED) # the web's digest calls: compat/openssl on gr_web_compat

# Floating-point text, SHA-256 and the missing POSIX calls for every library of the web build.
add_library(gr_web_compat STATIC "${GR_WEB_SOURCE_DIR}/compat/FloatChars.cpp" "${GR_WEB_SOURCE_DIR}/compat/Posix.cpp"
            "${GR_WEB_SOURCE_DIR}/crypto/Sha256.cpp")
target_include_directories(gr_web_compat PUBLIC "${CMAKE_SOURCE_DIR}/src")
link_libraries(gr_web_compat)

# SQLite: single-threaded, no extensions; its files are written back to IndexedDB after each
# change (src/platform/web/prefs/SyncedFiles.cpp, hooked in at SQLite's initialisation).
add_library(gr_sqlite STATIC "${GR_WEB_SQLITE_DIR}/sqlite3.c" "${GR_WEB_SOURCE_DIR}/prefs/SyncedFiles.cpp")
target_include_directories(gr_sqlite PUBLIC "${GR_WEB_SQLITE_DIR}")
target_compile_definitions(gr_sqlite PRIVATE SQLITE_THREADSAFE=0 SQLITE_OMIT_LOAD_EXTENSION SQLITE_DEFAULT_MEMSTATUS=0
                           SQLITE_OMIT_DEPRECATED SQLITE_EXTRA_INIT=gr_web_sqlite_init)
set_source_files_properties("${GR_WEB_SQLITE_DIR}/sqlite3.c" PROPERTIES COMPILE_OPTIONS "-w")
add_library(SQLite::SQLite3 ALIAS gr_sqlite)
