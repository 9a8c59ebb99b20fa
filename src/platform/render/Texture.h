#pragma once
// Textures: RGBA8 images (Texture2D) and render targets (RenderTexture, colour + depth).
// Shared through std::shared_ptr by materials and cameras.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/render/GpuResource.h"

namespace Engine {

enum class FilterMode { Point, Bilinear };
enum class TextureWrapMode { Repeat, Clamp };

class Texture {
public:
    virtual ~Texture() = default;
    int width() const { return _width; }
    int height() const { return _height; }
    FilterMode filterMode() const { return _filter; }
    void SetFilterMode(FilterMode f) { _filter = f; ++_version; }
    TextureWrapMode wrapMode() const { return _wrap; }
    void SetWrapMode(TextureWrapMode w) { _wrap = w; ++_version; }
    const std::string& name() const { return _name; }
    void SetName(std::string n) { _name = std::move(n); }
    uint64_t version() const { return _version; }
    GpuSlot& gpu() const { return _gpu; }

protected:
    int _width = 0, _height = 0;
    FilterMode _filter = FilterMode::Bilinear;
    TextureWrapMode _wrap = TextureWrapMode::Clamp;
    std::string _name;
    uint64_t _version = 1;
    mutable GpuSlot _gpu;
};

// An image in memory (RGBA, 8 bits per channel, rows bottom to top). Apply() after edits.
class Texture2D : public Texture {
public:
    Texture2D(int width, int height);
    // Single-channel textures hold coverage (font atlases); the sampled value is in red.
    Texture2D(int width, int height, int channels);
    // Loads a PNG/JPEG file; null when it cannot be read.
    static std::shared_ptr<Texture2D> LoadFromFile(const std::string& path);
    static std::shared_ptr<Texture2D> White();

    int channels() const { return _channels; }
    void SetPixel(int x, int y, const Color& c);
    Color GetPixel(int x, int y) const;
    std::vector<uint8_t>& data() { return _data; }
    const std::vector<uint8_t>& data() const { return _data; }
    void Apply() { ++_version; }

private:
    int _channels = 4;
    std::vector<uint8_t> _data;
};

// A render target: colour (RGBA8) and a depth buffer of `depthBits` (0, 16 or 24).
// Rendering to it creates it if needed; Release frees the GPU side (it can be created again).
class RenderTexture : public Texture {
public:
    RenderTexture(int width, int height, int depthBits = 16);
    ~RenderTexture() override;
    int depth() const { return _depthBits; }
    // Size changes need Release first (as in the usual engines); Resize does both.
    void SetSize(int width, int height);
    bool Create();
    void Release();
    bool IsCreated() const { return _created; }

private:
    int _depthBits;
    bool _created = false;
};

} // namespace Engine
