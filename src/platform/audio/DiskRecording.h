#pragma once
// The file SDL's disk audio driver records into.
//
// SDL opens every device paused and its thread starts at once; while paused, the disk driver writes
// a buffer of silence per turn of that thread (flat out with SDL_DISKAUDIODELAY=0) until the device
// is started. How many depends on how soon the opening thread runs again, so on a busy machine the
// file would start with a few (or a few dozen) buffers of silence that the program never played.
// The SDL device counts the bytes it hands to the driver and, once the driver has closed the file,
// keeps only those: the recording starts at the first frame the device pulled.
#include <cstdint>
#include <filesystem>

namespace Engine::Audio {

// The file the disk driver writes: SDL_DISKAUDIOFILE, else the driver's default in the working
// directory.
std::filesystem::path DiskAudioFile();

// Keeps the last `keepBytes` of `file` when everything before them is zero bytes (float silence),
// moving them to the start. True when the file now holds exactly `keepBytes`. False when it is
// shorter, cannot be opened or holds something else before them (the file is then untouched), or
// when reading or writing it fails part-way.
bool DropLeadingSilence(const std::filesystem::path& file, uint64_t keepBytes);

} // namespace Engine::Audio
