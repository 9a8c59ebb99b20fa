#pragma once
// Runs a program of this build as a child process (no shell) and collects what it prints.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace Engine::Testing {

struct ProcessRun {
    int exitCode = -1;  // -1 when the program could not start or did not exit normally
    std::string output; // stdout and stderr, interleaved as written
};

// `env` entries are added to (or replace) this process's environment for the child.
ProcessRun RunProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const std::vector<std::pair<std::string, std::string>>& env = {});

} // namespace Engine::Testing
