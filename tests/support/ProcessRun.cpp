/*
 * Starts a program with posix_spawn, its output redirected into pipes, and gathers the text on one
 * reader thread per pipe. The readers append under _mutex and signal _changed, which is what
 * WaitForLine sleeps on. Running, Wait and WaitFor lead to Reap once the child has exited; it
 * stores the exit code and joins the readers, so the text is complete by the time they report the
 * exit. RunProcess wraps the whole sequence for programs that run to their end.
 */
#include "support/ProcessRun.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Engine::Testing {

namespace {

// Inherited entries are dropped when `env` names the same key, then all of `env` is appended.
// Comparing with the "=" included keeps a key PATH from also dropping an entry such as PATHEXT=x.
std::vector<std::string> ChildEnvironment(const ProcessEnv& env) {
    std::vector<std::string> out;
    for (char** e = environ; e && *e; ++e) {
        std::string entry = *e;
        bool replaced = false;
        for (auto& [k, v] : env) replaced |= entry.rfind(k + "=", 0) == 0;
        if (!replaced) out.push_back(std::move(entry));
    }
    for (auto& [k, v] : env) out.push_back(k + "=" + v);
    return out;
}

// The result points into `strings`, which must outlive it and stay unchanged. The closing null
// pointer is how posix_spawn finds the end of the list.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// A child ended by a signal has no exit code of its own and yields -1.
int ExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

} // namespace

ChildProcess::ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                           const ProcessEnv& env, ProcessStreams streams) {
    std::vector<std::string> argStore{program.string()};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<std::string> envStore = ChildEnvironment(env);
    std::vector<char*> argv = Pointers(argStore), envp = Pointers(envStore);

    // Close-on-exec, so that no other child started meanwhile holds a write end open.
    int out[2] = {-1, -1}, err[2] = {-1, -1};
    const bool separate = streams == ProcessStreams::Separate;
    if (::pipe2(out, O_CLOEXEC) != 0 || (separate && ::pipe2(err, O_CLOEXEC) != 0)) {
        // No reader thread exists yet, so the text is written without the lock. The message is
        // built before the closes below, which could change errno.
        _out.text = std::string("cannot start ") + argStore[0] + ": " + std::strerror(errno);
        for (int fd : {out[0], out[1], err[0], err[1]})
            if (fd >= 0) ::close(fd);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 leaves the close-on-exec flag off the new descriptor, so the child keeps its stdout and
    // stderr while the original pipe ends close at exec.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, separate ? err[1] : out[1], STDERR_FILENO);
    int rc = ::posix_spawn(&_pid, argStore[0].c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // The parent has to give up its write ends: a reader sees the end of the output only when the
    // last copy is closed.
    if (separate) ::close(err[1]);
    if (rc != 0) {
        // Keeps the destructor, Signal and the waiting methods from acting on a child that never
        // existed.
        _pid = -1;
        ::close(out[0]);
        if (separate) ::close(err[0]);
        _out.text = std::string("cannot start ") + argStore[0] + ": " + std::strerror(rc);
        return;
    }
    _started = true;
    _out.fd = out[0];
    _out.reader = std::thread([this] { Read(_out); });
    if (separate) {
        _err.fd = err[0];
        _err.reader = std::thread([this] { Read(_err); });
    }
}

ChildProcess::~ChildProcess() {
    if (_pid > 0) {
        ::kill(_pid, SIGKILL);
        Wait();
    }
    JoinReaders();
}

void ChildProcess::Read(Stream& s) {
    std::array<char, 4096> buf;
    for (;;) {
        ssize_t n = ::read(s.fd, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        // Locked only after read returns, so a silent child never holds up Output or WaitForLine.
        std::lock_guard lock(_mutex);
        if (n <= 0) {
            s.ended = true;
            _changed.notify_all();
            return;
        }
        s.text.append(buf.data(), static_cast<size_t>(n));
        _changed.notify_all();
    }
}

// Joins before closing, since the reader still uses the descriptor. A second call does nothing,
// because the thread is no longer joinable and fd is -1.
void ChildProcess::JoinReaders() {
    for (Stream* s : {&_out, &_err}) {
        if (s->reader.joinable()) s->reader.join();
        if (s->fd >= 0) ::close(s->fd);
        s->fd = -1;
    }
}

std::optional<std::string> ChildProcess::WaitForLine(const std::string& text, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::unique_lock lock(_mutex);
    size_t from = 0;  // start of the first line not yet looked at
    for (;;) {
        // Only lines closed by a newline count. If "rea" arrives first and "dy\n" later, `from`
        // stays at the start of the line and the next pass sees "ready" whole.
        for (size_t end; (end = _out.text.find('\n', from)) != std::string::npos; from = end + 1) {
            std::string line = _out.text.substr(from, end - from);
            if (line.find(text) != std::string::npos) return line;
        }
        // Tested after the scan, so lines that came in just before the end are still found.
        if (_out.ended || !_started) return std::nullopt;
        if (_changed.wait_until(lock, deadline) == std::cv_status::timeout) return std::nullopt;
    }
}

std::string ChildProcess::Output() const {
    std::lock_guard lock(_mutex);
    return _out.text;
}

std::string ChildProcess::Errors() const {
    std::lock_guard lock(_mutex);
    return _err.text;
}

void ChildProcess::Signal(int sig) {
    if (_pid > 0) ::kill(_pid, sig);
}

void ChildProcess::Reap(int status) {
    // Once reaped, the number may be given to another process, so it is forgotten before anything
    // could signal it.
    _pid = -1;
    _exitCode = ExitCode(status);
    JoinReaders();  // its output ends with it (unless a process it started holds the pipe)
}

bool ChildProcess::Running() {
    if (_pid <= 0) return false;
    int status = 0;
    // With WNOHANG, waitpid returns 0 at once while the child is still running.
    if (::waitpid(_pid, &status, WNOHANG) != _pid) return true;
    Reap(status);
    return false;
}

int ChildProcess::Wait() {
    if (_pid > 0) {
        int status = 0;
        pid_t r;
        while ((r = ::waitpid(_pid, &status, 0)) < 0 && errno == EINTR) {}
        // If waitpid failed, the -1 passed on does not read as a normal exit, so the stored code
        // is -1 too.
        Reap(r == _pid ? status : -1);
    }
    return _exitCode.value_or(-1);
}

// Polls every 5 ms; the Running call that notices the exit also reaps the child and sets
// _exitCode. A child that exits just before the kill is still unreaped, so its number cannot yet
// belong to another process.
std::optional<int> ChildProcess::WaitFor(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (Running()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(_pid, SIGKILL);
            Wait();
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return _exitCode.value_or(-1);
}

ProcessRun RunProcess(const std::filesystem::path& program, const std::vector<std::string>& args, const ProcessEnv& env,
                      ProcessStreams streams) {
    ChildProcess child(program, args, env, streams);
    ProcessRun run;
    // Wait comes first because it joins the readers; the texts copied after it are complete. When
    // the start failed, the reason is in `output`.
    run.exitCode = child.Wait();
    run.output = child.Output();
    run.errors = child.Errors();
    return run;
}

} // namespace Engine::Testing
