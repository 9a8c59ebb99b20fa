#pragma once
// The back end's data for a mesh or texture (buffers, texture names). Created by the device on first
// use and rebuilt when the owner's version changes; freed with the owner, or by the device when the
// device goes first (then the data is ownerless and the next device rebuilds it).
#include <cstdint>
#include <memory>

namespace Engine {

struct GpuResource {
    virtual ~GpuResource() = default;
    uint64_t version = 0;        // owner version it was built from
    const void* owner = nullptr; // the device that made it; null once that device has gone
};

// Held by meshes and textures; copying an owner never shares its GPU data.
struct GpuSlot {
    std::unique_ptr<GpuResource> res;
    GpuSlot() = default;
    GpuSlot(const GpuSlot&) {}
    GpuSlot& operator=(const GpuSlot&) { res.reset(); return *this; }
    GpuSlot(GpuSlot&&) noexcept = default;
    GpuSlot& operator=(GpuSlot&&) noexcept = default;
};

} // namespace Engine
