/*
 * Holds the CPU side of images and the bookkeeping of render targets. A Texture2D owns its pixel
 * bytes, one or four per pixel, which are filled by a file load or by pixel writes. A
 * RenderTexture holds no pixels here: it tracks size, a created flag and a GPU slot that must be
 * released before the size changes.
 */
#include "platform/render/Texture.h"

#include <algorithm>

#include <stb/stb_image.h>

#include "platform/render/RenderPipeline.h"

namespace Engine {

Texture2D::Texture2D(int width, int height) : Texture2D(width, height, 4) {}

// A channel count other than 1 becomes 4, and sizes are raised to at least 1, so GetPixel has a
// pixel to clamp to. New images start opaque white.
Texture2D::Texture2D(int width, int height, int channels) : _channels(channels == 1 ? 1 : 4) {
    _width = std::max(1, width);
    _height = std::max(1, height);
    _data.assign(static_cast<size_t>(_width) * _height * _channels, 255);
}

std::shared_ptr<Texture2D> Texture2D::LoadFromFile(const std::string& path) {
    int w = 0, h = 0, n = 0;
    // stb_image delivers the top row first by default; flipping matches the bottom-to-top rows
    // used here. The setting is global to stb_image and stays on afterwards.
    stbi_set_flip_vertically_on_load(1);
    unsigned char* px = stbi_load(path.c_str(), &w, &h, &n, 4);
    if (!px) return nullptr;
    auto t = std::make_shared<Texture2D>(w, h);
    std::copy(px, px + static_cast<size_t>(w) * h * 4, t->_data.begin());
    stbi_image_free(px);
    t->SetName(path);
    return t;
}

// One shared instance, so an edit through the pointer shows for every holder.
std::shared_ptr<Texture2D> Texture2D::White() {
    static auto white = std::make_shared<Texture2D>(1, 1);
    return white;
}

// Adding 0.5 rounds to nearest, as the cast truncates: 0.5 becomes 128, not 127.
static uint8_t ToByte(float v) { return static_cast<uint8_t>(std::clamp(v, 0.f, 1.f) * 255.f + 0.5f); }

void Texture2D::SetPixel(int x, int y, const Color& c) {
    if (x < 0 || y < 0 || x >= _width || y >= _height) return;
    size_t i = (static_cast<size_t>(y) * _width + x) * _channels;
    // Single-channel images keep just the alpha, and GetPixel returns it as white with that alpha.
    if (_channels == 1) { _data[i] = ToByte(c.a); return; }
    _data[i] = ToByte(c.r); _data[i + 1] = ToByte(c.g); _data[i + 2] = ToByte(c.b); _data[i + 3] = ToByte(c.a);
}

Color Texture2D::GetPixel(int x, int y) const {
    // Reads outside the image return the nearest edge pixel, whereas SetPixel ignores such writes.
    x = std::clamp(x, 0, _width - 1);
    y = std::clamp(y, 0, _height - 1);
    size_t i = (static_cast<size_t>(y) * _width + x) * _channels;
    if (_channels == 1) return {1, 1, 1, _data[i] / 255.f};
    return {_data[i] / 255.f, _data[i + 1] / 255.f, _data[i + 2] / 255.f, _data[i + 3] / 255.f};
}

RenderTexture::RenderTexture(int width, int height, int depthBits) : _depthBits(depthBits) {
    _width = std::max(1, width);
    _height = std::max(1, height);
}

RenderTexture::~RenderTexture() { _gpu.res.reset(); }

void RenderTexture::SetSize(int width, int height) {
    width = std::max(1, width);
    height = std::max(1, height);
    // An unchanged size returns early and keeps the GPU resource.
    if (width == _width && height == _height) return;
    Release();
    _width = width;
    _height = height;
    ++_version;
}

bool RenderTexture::Create() {
    _created = true;
    return true;
}

void RenderTexture::Release() {
    // The device is told while the slot is still filled; the reset has to come after.
    if (_gpu.res) Graphics::device().ReleaseTexture(*this);
    _gpu.res.reset();
    _created = false;
}

} // namespace Engine
