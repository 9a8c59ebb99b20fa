#pragma once
// Visible UI elements. A Graphic has a colour, may be a pointer target (raycastTarget) and emits
// screen-space quads for its canvas to draw.
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/render/Geometry.h"

namespace Engine {

class Texture;
class Canvas;
class RectTransform;

// A picture: a texture and the part of it to show (uv rect, default whole texture).
struct Sprite {
    std::shared_ptr<Texture> texture;
    Rect uv{0, 0, 1, 1};
    std::string name;
    static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture> t, std::string name = "") {
        auto s = std::make_shared<Sprite>();
        s->texture = std::move(t);
        s->name = std::move(name);
        return s;
    }
};

struct UiQuad {
    Vector3 corners[4]; // bottom-left, top-left, top-right, bottom-right (screen pixels)
    Vector2 uv[4];
    Color color;
    const Texture* texture = nullptr; // null = white
};

class Graphic : public Component {
public:
    Color color() const { return _color; }
    void SetColor(const Color& c) { _color = c; }
    bool raycastTarget() const { return _raycastTarget; }
    void SetRaycastTarget(bool on) { _raycastTarget = on; }
    // Whether enclosing rect masks clip this graphic (drawing and pointer hits); on by default.
    bool maskable() const { return _maskable; }
    void SetMaskable(bool on) { _maskable = on; }

    RectTransform* rectTransform();
    Canvas* canvas() const;

    // Appends this graphic's quads (colour already multiplied by `alpha`).
    virtual void Populate(std::vector<UiQuad>& out, float alpha) = 0;
    // Whether a screen point hits this graphic (its rect by default).
    virtual bool HitTest(Vector2 screenPoint);

    void Awake() override;

protected:
    // A quad covering `r` (local rect units) with uv `uv`.
    void AddRectQuad(std::vector<UiQuad>& out, const Rect& r, const Rect& uv, const Color& c, const Texture* t);
    Color _color = Color::White();
    bool _raycastTarget = true;
    bool _maskable = true;
    RectTransform* _rect = nullptr;
};

enum class FillMethod { Horizontal, Vertical };

class Image : public Graphic {
public:
    const std::shared_ptr<Sprite>& sprite() const { return _sprite; }
    void SetSprite(std::shared_ptr<Sprite> s) { _sprite = std::move(s); }
    // Filled images show `fillAmount` (0..1) of their rect, from the left (or bottom).
    bool filled() const { return _filled; }
    void SetFilled(bool on) { _filled = on; }
    FillMethod fillMethod() const { return _fillMethod; }
    void SetFillMethod(FillMethod m) { _fillMethod = m; }
    float fillAmount() const { return _fill; }
    void SetFillAmount(float f) { _fill = f < 0 ? 0 : (f > 1 ? 1 : f); }
    void Populate(std::vector<UiQuad>& out, float alpha) override;

private:
    std::shared_ptr<Sprite> _sprite;
    bool _filled = false;
    FillMethod _fillMethod = FillMethod::Horizontal;
    float _fill = 1;
};

// Any texture (a render texture too) with a uv rect.
class RawImage : public Graphic {
public:
    const std::shared_ptr<Texture>& texture() const { return _texture; }
    void SetTexture(std::shared_ptr<Texture> t) { _texture = std::move(t); }
    Rect uvRect() const { return _uv; }
    void SetUvRect(const Rect& r) { _uv = r; }
    void Populate(std::vector<UiQuad>& out, float alpha) override;

private:
    std::shared_ptr<Texture> _texture;
    Rect _uv{0, 0, 1, 1};
};

} // namespace Engine
