#pragma once
// Runs a program of this build as a child process (no shell) and collects what it prints. The one
// way tests start the game or gm-server as a process: RunProcess to completion, ChildProcess for a
// program that keeps running while the test talks to it.
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Engine::Testing {

using ProcessEnv = std::vector<std::pair<std::string, std::string>>;

// Where the child's stderr goes: into the same text as its stdout (interleaved as written), or
// into a text of its own.
enum class ProcessStreams { Merged, Separate };

struct ProcessRun {
    int exitCode = -1;   // -1 when the program could not start or did not exit normally
    std::string output;  // stdout, and stderr interleaved as written unless kept apart
    std::string errors;  // stderr, with ProcessStreams::Separate
};

// A child process started without a shell. Threads read its output from the start, so it never
// blocks on a full pipe whatever the test does meanwhile. The destructor kills (SIGKILL) a child
// still running and reaps it.
class ChildProcess {
public:
    // `env` entries are added to (or replace) this process's environment for the child.
    ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& args, const ProcessEnv& env = {},
                 ProcessStreams streams = ProcessStreams::Merged);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return _started; }
    // Waits for a whole line of output containing `text` and returns it; nothing when the output
    // ends first or `limit` passes.
    std::optional<std::string> WaitForLine(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(60));
    // What it printed so far (see ProcessRun for the two texts).
    std::string Output() const;
    std::string Errors() const;

    void Signal(int sig);
    // Whether it has not exited yet.
    bool Running();
    // Waits for its exit and the end of its output; the exit code as in ProcessRun.
    int Wait();
    // As Wait, but nothing when it has not exited within `limit`; it is then killed and reaped.
    std::optional<int> WaitFor(std::chrono::milliseconds limit);

private:
    struct Stream {
        int fd = -1;
        std::string text;
        bool ended = false;
        std::thread reader;
    };
    void Read(Stream& s);
    void Reap(int status);
    void JoinReaders();

    bool _started = false;
    pid_t _pid = -1;
    std::optional<int> _exitCode;
    mutable std::mutex _mutex;
    std::condition_variable _changed;
    Stream _out, _err;
};

// Runs `program` to its end.
ProcessRun RunProcess(const std::filesystem::path& program, const std::vector<std::string>& args, const ProcessEnv& env = {},
                      ProcessStreams streams = ProcessStreams::Merged);

} // namespace Engine::Testing
