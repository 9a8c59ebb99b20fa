#include "platform/ui/UiSystem.h"

#include <memory>
#include <vector>

#include "platform/core/GameObject.h"
#include "platform/core/Runtime.h"
#include "platform/input/Screen.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/RenderPipeline.h"
#include "platform/render/Texture.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Graphic.h"

namespace Engine {

namespace {
// A run's UI (Engine::RunState: it ends with the run).
struct UiState {
    bool hooked = false; // joined the run's Input phase and the overlay passes
    std::unique_ptr<EventSystem> events;
};
UiState& S() { return RunState<UiState>(); }

// The batches' meshes and materials, reused from frame to frame (one of each per batch). GPU data:
// they end before the run's other states.
struct UiBatches {
    static constexpr StateEnd End = StateEnd::First;
    std::vector<std::shared_ptr<Mesh>> meshes;
    std::vector<std::shared_ptr<Material>> materials;
};

struct Batch {
    const Texture* texture = nullptr;
    bool clipped = false;
    Rect clip;
    std::vector<Vector3> v;
    std::vector<Vector2> uv;
    std::vector<Color> col;
    std::vector<uint32_t> idx;
};
} // namespace

EventSystem* EventSystem::current() {
    UiSystem::Ensure();
    return S().events.get();
}

void UiSystem::Ensure() {
    Runtime* rt = Runtime::Current();
    if (!rt) return;
    auto& s = S();
    if (s.hooked) return;
    s.hooked = true;
    s.events = std::make_unique<EventSystem>();
    rt->AddHook(Phase::Input, [] {
        if (S().events) S().events->Process();
    }, 0);
    RenderPipeline::Ensure();
    RenderPipeline::AddOverlayPass([] { DrawCanvases(); }, 0);
}

void UiSystem::UpdateLayouts() {
    for (Canvas* c : Canvas::SortedDrawingCanvases()) c->UpdateLayout();
}

void UiSystem::DrawCanvases() {
    auto canvases = Canvas::SortedDrawingCanvases();
    if (canvases.empty()) return;
    for (Canvas* c : canvases) c->UpdateLayout();
    RenderDevice& dev = Graphics::device();
    if (dev.isNull()) return; // nothing to draw on; layout (for pointer hits) is done
    int w = Screen::width(), h = Screen::height();
    Rect full(0, 0, static_cast<float>(w), static_cast<float>(h));
    PassInfo pass;
    pass.projection = glm::ortho(0.f, static_cast<float>(w), 0.f, static_cast<float>(h), -10000.f, 10000.f);
    pass.targetWidth = w;
    pass.targetHeight = h;
    pass.viewport = full;

    const RenderOptions& options = RenderOptions::Current();
    const bool skipInvisible = options.skipInvisibleUi;
    std::vector<Batch> batches;
    std::vector<UiQuad> quads;
    for (Canvas* c : canvases) {
        for (Graphic* g : c->CollectGraphics()) {
            float alpha = CanvasGroup::AlphaFor(g);
            if (alpha <= 0.f) continue;
            quads.clear();
            g->Populate(quads, alpha);
            if (quads.empty()) continue;
            Color tint = Color::White();
            if (auto* b = g->GetComponent<Button>(); b && b->targetGraphic() == g) tint = b->currentTint();
            Rect clip;
            bool clipped = RectMask::ClipRectFor(g, clip);
            for (const UiQuad& q : quads) {
                // Fully transparent (an input catcher): blending it leaves every pixel as it was.
                if (skipInvisible && q.color.a * tint.a == 0.f) continue;
                const Texture* tex = q.texture ? q.texture : Texture2D::White().get();
                if (batches.empty() || batches.back().texture != tex || batches.back().clipped != clipped ||
                    (clipped && !(batches.back().clip == clip))) {
                    batches.emplace_back();
                    batches.back().texture = tex;
                    batches.back().clipped = clipped;
                    batches.back().clip = clip;
                }
                Batch& b = batches.back();
                uint32_t base = static_cast<uint32_t>(b.v.size());
                Color col(q.color.r * tint.r, q.color.g * tint.g, q.color.b * tint.b, q.color.a * tint.a);
                for (int k = 0; k < 4; ++k) {
                    b.v.push_back(q.corners[k]);
                    b.uv.push_back(q.uv[k]);
                    b.col.push_back(col);
                }
                b.idx.insert(b.idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
            }
        }
    }
    if (batches.empty()) return;
    dev.BeginPass(nullptr, w, h, full);
    auto& s = RunState<UiBatches>();
    for (size_t i = 0; i < batches.size(); ++i) {
        if (s.meshes.size() <= i) {
            s.meshes.push_back(std::make_shared<Mesh>("UI batch"));
            s.materials.push_back(std::make_shared<Material>(Shader::Get(ShaderKind::UI)));
        }
        Batch& b = batches[i];
        Mesh& m = *s.meshes[i];
        // A batch as it was last frame keeps its mesh, and the mesh its buffers on the GPU.
        const bool unchanged = options.keepUnchangedUi && m.vertices() == b.v && m.uv() == b.uv && m.colors() == b.col &&
                               m.GetTriangles(0) == b.idx;
        if (!unchanged) {
            m.SetVertices(std::move(b.v));
            m.SetUVs(std::move(b.uv));
            m.SetColors(std::move(b.col));
            m.SetTriangles(std::move(b.idx), 0, false);
        }
        // The texture is only borrowed for this draw: wrap it without taking ownership.
        s.materials[i]->SetMainTexture(std::shared_ptr<Texture>(std::shared_ptr<Texture>(), const_cast<Texture*>(b.texture)));
        DrawCall call;
        call.mesh = &m;
        call.material = s.materials[i].get();
        call.depthTest = false;
        call.scissor = b.clipped;
        call.scissorRect = b.clip;
        dev.DrawMesh(call, pass);
        RenderStats::frame().drawCalls++;
        RenderStats::total().drawCalls++;
    }
    // Drop the borrowed textures so that nothing dangles between frames.
    for (auto& mat : s.materials) mat->SetMainTexture(nullptr);
}

} // namespace Engine
