// Web build only: POSIX calls the engine links that the toolchain's C library lacks.
#include <errno.h>
#include <spawn.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>

extern "C" {

// Random bytes from getentropy (the browser's crypto.getRandomValues), 256 bytes a call.
ssize_t getrandom(void* buffer, size_t length, unsigned) {
    auto* p = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    while (done < length) {
        size_t n = std::min<size_t>(length - done, 256);
        if (::getentropy(p + done, n) != 0) return done ? static_cast<ssize_t>(done) : -1;
        done += n;
    }
    return static_cast<ssize_t>(done);
}

// A page cannot start programs: the caller gets the error a system without the program reports.
int posix_spawnp(pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*, char* const[],
                 char* const[]) {
    return ENOSYS;
}

} // extern "C"
