/*
 * Finds the path of SDL's disk recording and trims a recording in place to its last keepBytes. The
 * trim first proves that the bytes to go are all zero, then slides the rest to the front and cuts
 * the tail, so a refusal at the check leaves the file unwritten.
 */
#include "platform/audio/DiskRecording.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace Engine::Audio {

std::filesystem::path DiskAudioFile() {
    const char* file = std::getenv("SDL_DISKAUDIOFILE");
    // An empty variable counts as unset.
    return file && *file ? std::filesystem::path(file) : std::filesystem::path("sdlaudio.raw");
}

bool DropLeadingSilence(const std::filesystem::path& file, uint64_t keepBytes) {
    std::error_code ec;
    const uint64_t size = std::filesystem::file_size(file, ec);
    if (ec || size < keepBytes) return false;
    const uint64_t lead = size - keepBytes;
    if (lead == 0) return true;

    std::fstream io(file, std::ios::in | std::ios::out | std::ios::binary);
    if (!io) return false;
    std::vector<char> chunk(size_t{1} << 16);
    // Only silence may go.
    for (uint64_t at = 0; at < lead;) {
        const auto n = static_cast<std::streamsize>(std::min<uint64_t>(chunk.size(), lead - at));
        if (!io.read(chunk.data(), n)) return false;
        if (std::any_of(chunk.begin(), chunk.begin() + n, [](char c) { return c != 0; })) return false;
        at += static_cast<uint64_t>(n);
    }
    // Front to back: each chunk is read before anything is written over it.
    for (uint64_t at = 0; at < keepBytes;) {
        const auto n = static_cast<std::streamsize>(std::min<uint64_t>(chunk.size(), keepBytes - at));
        // A file stream has one position for reading and writing, so each switch between the two
        // needs a seek.
        io.seekg(static_cast<std::streamoff>(lead + at));
        if (!io.read(chunk.data(), n)) return false;
        io.seekp(static_cast<std::streamoff>(at));
        if (!io.write(chunk.data(), n)) return false;
        at += static_cast<uint64_t>(n);
    }
    // Closing flushes the last buffered writes, and a failure there must show before the file is
    // cut.
    io.close();
    if (io.fail()) return false;
    std::filesystem::resize_file(file, keepBytes, ec);
    return !ec;
}

} // namespace Engine::Audio
