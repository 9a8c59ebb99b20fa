/*
 * Connects an OS window and its GL device to the frame loop of GameApp, and builds a demo scene in
 * code. Open runs before the app starts and may leave _window null, which Bind and Finish test to
 * tell a headless run. Bind hands GameApp two hooks that share _framePending: one marks a frame as
 * rendered, the other presents it at the start of the next. Finish then captures the frame still
 * waiting. The scene is built apart from the window: the 3D part returns its spinners and the
 * canvas part ties them to a button.
 */
#include "Demo.h"

#include <cmath>
#include <cstdio>

#include "platform/app/Application.h"
#include "platform/core/GameObject.h"
#include "platform/debugpanel/DebugPanel.h"
#include "platform/input/Input.h"
#include "platform/input/Screen.h"
#include "platform/render/Camera.h"
#include "platform/render/Effects.h"
#include "platform/render/Renderer.h"
#include "platform/render/RenderPipeline.h"
#include "platform/render/Texture.h"
#include "platform/time/Time.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/window/Window.h"

namespace GateRunner {

using namespace Engine;

WindowHost::WindowHost() = default;

WindowHost::~WindowHost() {
    // GL objects go while the context still exists.
    Graphics::UseNullDevice();
    _window.reset();
}

// A headless run has no window to supply a size, so the requested one goes to Screen directly.
// `error` must not be null, because the failure path writes through it.
bool WindowHost::Open(const Options& options, std::string* error) {
    _options = options;
    if (options.headless) {
        Screen::ReportSize(options.width, options.height);
        return true;
    }
    WindowOptions wo;
    wo.width = options.width;
    wo.height = options.height;
    wo.offscreen = options.offscreen;
    // A manual clock runs as fast as it can, and waiting for the display would hold it to the
    // refresh rate. The beforeFrame hook applies the same two conditions again.
    wo.vsync = !options.offscreen && !options.fixedDt;
    std::string why;
    _window = Window::Create(wo, &why);
    if (!_window) {
        *error = why + (options.offscreen ? "" : " (try --offscreen or --headless)");
        return false;
    }
    // The device comes after the window because GL needs the window's context.
    Graphics::SetDevice(CreateGlDevice());
    return true;
}

// Call after GameApp::Start, which creates the runtime dereferenced here. The hooks keep `this`
// and the raw window pointer, so the host must outlive the app's loop. Without a window both hooks
// stay unset, and GameApp::Pace then falls back to 60 frames a second on the real clock if no
// target rate is set.
void WindowHost::Bind(GameApp& app) {
    if (!_window) return;
    Window* win = _window.get();
    win->Attach(app.runtime(), false);
    // The pacing of the app loop applies; a manual clock runs flat out.
    win->SetPacingEnabled(false);
    if (!_options.offscreen) Application::SetOpenUrlExternally(true);
    DebugPanel::Install(win);
    // Present at the start of the next frame, so that the last frame is still in the back buffer
    // for --screenshot when the loop ends.
    app.beforeFrame = [this, win] {
        // Worked out again before each frame, so a change of vSyncCount during the run reaches the
        // window.
        bool vsync = Application::vSyncCount() > 0 && !_options.offscreen && !_options.fixedDt;
        if (vsync != win->vsync()) win->SetVSync(vsync);
        // False before the first frame, when there is nothing to show. With --frames 3, the calls
        // before frames 2 and 3 present frames 1 and 2, and frame 3 stays unpresented for Finish.
        if (_framePending) {
            Graphics::device().ResolveScreen();
            win->Present();
        }
        _framePending = false;
        bool go = win->PumpEvents();
        // Follows PumpEvents so that a resize handled there reaches the device before the frame is
        // drawn.
        Graphics::device().SetDrawableSize(win->width(), win->height());
        return go;
    };
    app.afterFrame = [this] { _framePending = true; };
}

// A failed capture turns exit code 0 into 1 but keeps a code that already reports a failure.
int WindowHost::Finish(int exitCode) {
    if (!_options.screenshot) return exitCode;
    if (!_window) {
        std::fprintf(stderr, "gaterunner: --screenshot needs a window (not --headless)\n");
        return exitCode == 0 ? 1 : exitCode;
    }
    if (!ScreenCapture::CaptureNow(_options.screenshot->string())) {
        std::fprintf(stderr, "gaterunner: screenshot could not be written to %s\n", _options.screenshot->c_str());
        return exitCode == 0 ? 1 : exitCode;
    }
    return exitCode;
}

namespace {
class Spinner : public Component {
public:
    Vector3 degreesPerSecond{0, 45, 0};
    float speedFactor = 1;
    // Scaling by the frame time makes the speed independent of the frame rate: 45 degrees a second
    // with a step of 0.02 s turns 0.9 degrees in that frame.
    void Update() override { transform()->Rotate(degreesPerSecond * (Time::deltaTime() * speedFactor)); }
};

GameObject* Shape(PrimitiveType type, const Vector3& pos, const Color& c, const Vector3& scale = {1, 1, 1}) {
    auto* go = CreatePrimitive(type);
    go->transform()->SetPosition(pos);
    go->transform()->SetLocalScale(scale);
    go->GetComponent<MeshRenderer>()->material()->SetColor(c);
    return go;
}
} // namespace

namespace {
// The 3D part: sky, main camera, ground and spinning shapes, a second world seen through a render
// texture on a quad, a 3D label and particles. Returns the spinners for the button.
std::vector<Spinner*> BuildDemoWorld() {
    auto sky = std::make_shared<Material>("Skybox/Gradient");
    sky->SetColor("_TopColor", Color(0.25f, 0.5f, 0.95f));
    sky->SetColor("_BottomColor", Color(0.95f, 0.85f, 0.7f));
    RenderSettings::SetSkybox(sky);

    auto* camGo = CreateGameObject("Main Camera");
    camGo->SetTag("MainCamera");
    camGo->transform()->SetPosition({0, 4, -9});
    camGo->transform()->LookAt({0, 1, 0});
    camGo->AddComponent<Camera>();

    Shape(PrimitiveType::Plane, {0, 0, 0}, Color(0.35f, 0.6f, 0.35f), {2, 1, 2});
    std::vector<Spinner*> spinners;
    auto spin = [&](GameObject* go, Vector3 dps) {
        auto* s = go->AddComponent<Spinner>();
        s->degreesPerSecond = dps;
        spinners.push_back(s);
    };
    spin(Shape(PrimitiveType::Cube, {-2.5f, 0.75f, 0}, Color(0.9f, 0.2f, 0.2f), {1.5f, 1.5f, 1.5f}), {0, 40, 0});
    // A zero rate keeps the sphere still, even after the button has doubled its speedFactor.
    spin(Shape(PrimitiveType::Sphere, {0, 1, 1.5f}, Color(0.95f, 0.8f, 0.2f), {2, 2, 2}), {0, 0, 0});
    spin(Shape(PrimitiveType::Cylinder, {2.5f, 1, 0}, Color(0.2f, 0.4f, 0.9f)), {30, 0, 0});

    // A second world far away, seen only through a render texture shown on a quad.
    auto* other = Shape(PrimitiveType::Cube, {100, 1, 4}, Color(0.1f, 0.85f, 0.3f), {2, 2, 2});
    // This cube joins the same list, so the button also speeds up the picture on the quad.
    spin(other, {20, 60, 0});
    auto* secondGo = CreateGameObject("Second Camera");
    secondGo->transform()->SetPosition({100, 2, -2});
    secondGo->transform()->LookAt({100, 1, 4});
    auto* second = secondGo->AddComponent<Camera>();
    second->SetClearFlags(CameraClearFlags::SolidColor);
    second->SetBackgroundColor(Color(0.1f, 0.1f, 0.2f));
    second->SetTargetTexture(std::make_shared<RenderTexture>(256, 256, 16));
    second->SetDepth(-1); // renders before the main camera
    auto* screen = CreatePrimitive(PrimitiveType::Quad, "Screen");
    screen->transform()->SetPosition({0, 3.2f, 3});
    screen->transform()->SetLocalScale({2.4f, 2.4f, 1});
    auto view = std::make_shared<Material>("Unlit/Texture");
    // The material gets the very texture the second camera draws into, so the quad follows that
    // camera without a copy.
    view->SetMainTexture(second->targetTextureShared());
    screen->GetComponent<MeshRenderer>()->SetSharedMaterial(view);

    auto* label = CreateGameObject("Label")->AddComponent<TextMesh>();
    label->transform()->SetPosition({0, 4.8f, 3});
    label->SetText("Monster");
    label->SetCharacterSize(0.6f);
    label->SetColor(Color(1, 1, 1));

    auto* sparks = CreateGameObject("Sparks")->AddComponent<ParticleSystem>();
    sparks->transform()->SetPosition({2.5f, 2.2f, 0});
    sparks->transform()->SetEulerAngles({-90, 0, 0});
    sparks->main.loop = true;
    sparks->main.startColor = Color(1, 0.6f, 0.1f);
    sparks->rateOverTime = 40;
    return spinners;
}

// The canvas: a rich-text title and a button that makes every spinner twice as fast.
void BuildDemoCanvas(const std::vector<Spinner*>& spinners) {
    auto* canvasGo = CreateGameObject("Canvas");
    auto* canvas = canvasGo->AddComponent<Canvas>();
    canvas->SetReferenceResolution({1080, 1920});
    auto* titleGo = CreateGameObject("Title", canvasGo->transform());
    auto* titleRect = titleGo->AddComponent<RectTransform>();
    // The anchors span the parent's top edge, so the size delta's x is relative to the parent's
    // width: on a canvas 1080 units wide, -80 gives a title 1000 wide. Its y is the plain height,
    // 200.
    titleRect->SetAnchors({0, 1}, {1, 1});
    titleRect->SetPivot({0.5f, 1});
    titleRect->SetSizeDelta({-80, 200});
    titleRect->SetAnchoredPosition({0, -60});
    auto* title = titleGo->AddComponent<Text>();
    title->SetFontSize(72);
    title->SetAlignment(TextAnchor::UpperCenter);
    title->SetText("<b>Gate Runner</b> <color=#FFD040>demo</color>");

    auto* buttonGo = CreateGameObject("Button", canvasGo->transform());
    auto* buttonRect = buttonGo->AddComponent<RectTransform>();
    // Both anchors are the same point, the middle of the bottom edge, so the size delta is the
    // button's actual size, 520 by 150.
    buttonRect->SetAnchors({0.5f, 0}, {0.5f, 0});
    buttonRect->SetPivot({0.5f, 0});
    buttonRect->SetSizeDelta({520, 150});
    buttonRect->SetAnchoredPosition({0, 120});
    buttonGo->AddComponent<Image>()->SetColor(Color(0.15f, 0.2f, 0.3f, 0.9f));
    auto* button = buttonGo->AddComponent<Button>();
    auto* captionGo = CreateGameObject("Caption", buttonGo->transform());
    captionGo->AddComponent<RectTransform>()->StretchToParent();
    auto* caption = captionGo->AddComponent<Text>();
    caption->SetFontSize(56);
    caption->SetAlignment(TextAnchor::MiddleCenter);
    caption->SetText("Spin faster");
    // The caption is stretched over the whole button; out of hit testing, it leaves the pointer to
    // the button's own image.
    caption->SetRaycastTarget(false);
    // The handler runs long after this function returns, so it captures its own copy of the
    // references and tests each one before use. Clicks compound: after three, speedFactor is 8 and
    // a rate of 40 degrees a second becomes 320.
    std::vector<Ref<Spinner>> refs(spinners.begin(), spinners.end());
    button->onClick.Subscribe([refs] {
        for (auto& s : refs)
            if (s) s->speedFactor *= 2;
    });
}
} // namespace

void BuildDemoScene() { BuildDemoCanvas(BuildDemoWorld()); }

} // namespace GateRunner
