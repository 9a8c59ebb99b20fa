/*
 * Drives the user interface from outside: scripted presses go in, frames are stepped, and what
 * comes out is read from callbacks, rects or the pixels drawn. Elements are built under a canvas
 * by small helpers that place them relative to their parent's centre. Pointer actions take effect
 * when the next frame is stepped, while ray casts and rects can be asked for at once. The last
 * test runs two worlds one after the other to see that nothing shared by the renderer passes from
 * the first to the second.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/GameObject.h"
#include "platform/input/Input.h"
#include "platform/input/Screen.h"
#include "platform/render/Camera.h"
#include "platform/render/Material.h"
#include "platform/render/RenderPipeline.h"
#include "platform/render/Texture.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/render/TextLayout.h"
#include "support/GlTestContext.h"
#include "support/TestWorld.h"

using namespace Engine;
using Engine::Testing::TestWorld;

namespace {
// Every canvas gets a game object of its own; one with a higher order lies in front of one with a
// lower order.
Canvas* MakeCanvas(int order = 0) {
    auto* c = CreateGameObject("Canvas")->AddComponent<Canvas>();
    c->SetSortingOrder(order);
    return c;
}

// The parent may be any component, so an element can hang below a canvas or below another element.
// The position is the offset of its centre from the parent's centre. The rect is set before the
// graphic is added, and the graphic is what the caller gets back.
template <class T = Image>
T* MakeElement(Component* parent, Vector2 size, Vector2 pos, const char* name = "Element") {
    auto* go = CreateGameObject(name, parent->transform());
    auto* rt = go->AddComponent<RectTransform>();
    rt->SetCentered(size, pos);
    return go->AddComponent<T>();
}

// Records every pointer callback as "name:event".
struct Recorder : Component, IPointerDownHandler, IPointerUpHandler, IPointerClickHandler, IPointerEnterHandler,
                  IPointerExitHandler, IBeginDragHandler, IDragHandler, IEndDragHandler {
    std::vector<std::string>* log = nullptr;
    // Copies of the drag events in order of arrival: begin first, then the moves, then the end.
    std::vector<PointerEventData> drags;
    // Does nothing until a test has set the log, so a recorder can be added first and connected
    // afterwards.
    void Put(const char* e) { if (log) log->push_back(gameObject()->Name() + ":" + e); }
    void OnPointerDown(const PointerEventData&) override { Put("down"); }
    void OnPointerUp(const PointerEventData&) override { Put("up"); }
    void OnPointerClick(const PointerEventData&) override { Put("click"); }
    void OnPointerEnter(const PointerEventData&) override { Put("enter"); }
    void OnPointerExit(const PointerEventData&) override { Put("exit"); }
    void OnBeginDrag(const PointerEventData& e) override { Put("begin"); drags.push_back(e); }
    void OnDrag(const PointerEventData& e) override { Put("drag"); drags.push_back(e); }
    void OnEndDrag(const PointerEventData& e) override { Put("end"); drags.push_back(e); }
};

// In screen pixels, as the scripted pointer and the ray casts expect. An element placed at (0, 0)
// directly on a canvas lies under it.
Vector2 Centre() { return {Screen::width() * 0.5f, Screen::height() * 0.5f}; }
} // namespace

TEST(UiEvents, ClickFiresOnceAndReleaseOutsideDoesNotClick) {
    TestWorld w;
    auto* canvas = MakeCanvas();
    auto* img = MakeElement(canvas, {200, 100}, {0, 0}, "Button");
    auto* button = img->gameObject()->AddComponent<Button>();
    int clicks = 0;
    button->onClick.Subscribe([&] { ++clicks; });
    ScriptedPointer p;
    // The press is only handed over here; the frame stepped after it delivers it.
    p.PressAt(Centre());
    w.Step();
    EXPECT_EQ(clicks, 0) << "a click needs the release";
    p.Release();
    w.Step();
    EXPECT_EQ(clicks, 1);

    // Press, move and release all fall into one frame and must still be handled in that order. The
    // button reaches 100 to each side, so 300 is well outside.
    p.PressAt(Centre());
    p.DragTo(Centre() + Vector2(300, 0)); // off the button
    p.Release();
    w.Step();
    EXPECT_EQ(clicks, 1) << "released outside";

    button->SetInteractable(false);
    p.PressAt(Centre());
    p.Release();
    w.Step();
    EXPECT_EQ(clicks, 1) << "not interactable";
    button->SetInteractable(true);
    // The button itself has just been made interactable again, so only the group on the canvas
    // above it can hold back this click.
    auto* group = canvas->gameObject()->AddComponent<CanvasGroup>();
    group->SetInteractable(false);
    p.PressAt(Centre());
    p.Release();
    w.Step();
    EXPECT_EQ(clicks, 1) << "a non-interactable group above";
}

TEST(UiEvents, DragDeliversPositionsPressPositionAndDeltas) {
    TestWorld w;
    auto* canvas = MakeCanvas();
    // Covers the whole default screen, so the pointer cannot leave it during the drag.
    auto* surface = MakeElement(canvas, {540, 960}, {0, 0}, "Surface");
    std::vector<std::string> log;
    auto* rec = surface->gameObject()->AddComponent<Recorder>();
    rec->log = &log;
    ScriptedPointer p;
    Vector2 start(100, 200);
    p.PressAt(start);
    w.Step();
    p.DragTo(start + Vector2(1, 0));
    w.Step();
    // The second movement and the release arrive in the same frame; both the drag and the end of
    // it have to be reported.
    p.DragTo(start + Vector2(11, 5));
    p.Release();
    w.Step();
    EXPECT_EQ(log, (std::vector<std::string>{"Surface:enter", "Surface:down", "Surface:begin", "Surface:drag", "Surface:drag",
                                             "Surface:up", "Surface:click", "Surface:end", "Surface:exit"}))
        << "a drag that stays on its press target still clicks";
    // Four entries: begin, two moves and the end. The test stops here if the number is wrong,
    // because the lines below index into the list.
    ASSERT_EQ(rec->drags.size(), 4u);
    EXPECT_EQ(rec->drags[0].pressPosition, start);
    EXPECT_EQ(rec->drags[0].position, start + Vector2(1, 0)) << "begin drag at the first movement";
    // The delta is measured from the previous pointer position, (11, 5) - (1, 0), and not from
    // where the press began.
    EXPECT_EQ(rec->drags[2].delta, Vector2(10, 5));
    EXPECT_EQ(rec->drags[2].position, start + Vector2(11, 5));
    EXPECT_EQ(rec->drags[3].pressPosition, start);
}

TEST(UiEvents, TopMostTargetFirstAndGroupsMasksLetPointersThrough) {
    TestWorld w;
    std::vector<std::string> log;
    auto* low = MakeCanvas(0);
    auto* high = MakeCanvas(5);
    auto* under = MakeElement(low, {200, 200}, {0, 0}, "Under");
    auto* over = MakeElement(high, {200, 200}, {0, 0}, "Over");
    under->gameObject()->AddComponent<Recorder>()->log = &log;
    over->gameObject()->AddComponent<Recorder>()->log = &log;
    // The hits come back front to back. No frame has to be stepped first.
    auto hits = EventSystem::current()->RaycastAll(Centre());
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].gameObject.Get(), over->gameObject());

    // Later siblings draw on top within a canvas.
    auto* sibling = MakeElement(low, {200, 200}, {0, 0}, "Sibling");
    hits = EventSystem::current()->RaycastAll(Centre());
    ASSERT_EQ(hits.size(), 3u);
    // The sibling comes behind the element on the higher canvas but before the older element of
    // its own canvas: the canvas order is compared first.
    EXPECT_EQ(hits[1].gameObject.Get(), sibling->gameObject());

    // Two ways of letting the pointer through: a group that does not block rays, and a graphic
    // that is no ray cast target. With both in place the lowest element receives the whole click.
    over->gameObject()->AddComponent<CanvasGroup>()->SetBlocksRaycasts(false);
    sibling->SetRaycastTarget(false);
    ScriptedPointer p;
    p.PressAt(Centre());
    p.Release();
    w.Step();
    EXPECT_EQ(log, (std::vector<std::string>{"Under:enter", "Under:down", "Under:up", "Under:click", "Under:exit"}));

    // A mask clips hits outside its rect.
    auto* maskHolder = MakeElement(high, {50, 50}, {200, 0}, "Mask");
    maskHolder->gameObject()->AddComponent<RectMask>();
    auto* child = MakeElement(maskHolder, {400, 400}, {0, 0}, "Clipped");
    hits = EventSystem::current()->RaycastAll(Centre() + Vector2(200, 0));
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(hits[0].gameObject.Get(), child->gameObject());
    // (120, 150) lies inside the child's own rect but outside the mask. Whatever else is hit there
    // does not matter, so an empty list passes too.
    hits = EventSystem::current()->RaycastAll(Centre() + Vector2(120, 150));
    for (auto& h : hits) EXPECT_NE(h.gameObject.Get(), child->gameObject());
}

TEST(UiLayout, AnchorsPivotScalingAndResize) {
    TestWorld w;
    auto* canvas = MakeCanvas();
    canvas->SetReferenceResolution({1080, 1920});
    // Applies the new reference resolution without waiting for a frame. The screen is 540 x 960,
    // half the reference in both directions, so the scale is 0.5.
    canvas->UpdateLayout();
    EXPECT_FLOAT_EQ(canvas->scaleFactor(), 0.5f);
    // Top-right corner element, 100 x 50 canvas units.
    auto* img = MakeElement(canvas, {100, 50}, {0, 0});
    auto* rt = img->rectTransform();
    rt->SetAnchors({1, 1}, {1, 1});
    rt->SetPivot({1, 1});
    rt->SetAnchoredPosition({-10, -10});
    Rect r = rt->screenRect();
    // Rects are in screen pixels: a margin of 10 canvas units is 5 pixels at this scale, and a
    // width of 100 units is 50 pixels.
    EXPECT_NEAR(r.xMax(), 540 - 5, 1e-3);
    EXPECT_NEAR(r.yMax(), 960 - 5, 1e-3);
    EXPECT_NEAR(r.width, 50, 1e-3);
    // A stretched child follows its parent.
    auto* full = MakeElement(canvas, {0, 0}, {0, 0});
    full->rectTransform()->StretchToParent();
    EXPECT_NEAR(full->rectTransform()->screenRect().width, 540, 1e-3);

    // Now the screen matches the reference, so the same 10 units must become 10 pixels. The frame
    // after it brings the new size to the layout.
    Screen::SetResolution(1080, 1920);
    w.Step();
    EXPECT_FLOAT_EQ(canvas->scaleFactor(), 1.f);
    r = rt->screenRect();
    EXPECT_NEAR(r.xMax(), 1080 - 10, 1e-3) << "anchored position kept across the resize";
    EXPECT_NEAR(rt->anchoredPosition().x, -10, 1e-3);
    EXPECT_NEAR(full->rectTransform()->screenRect().height, 1920, 1e-3);

    // Re-parenting keeps the screen position.
    auto* other = MakeElement(canvas, {300, 300}, {100, 100});
    Vector3 before = rt->transform()->position();
    rt->SetParent(other->rectTransform());
    EXPECT_NEAR(glm::length(rt->transform()->position() - before), 0, 1e-3);
    // The layout pass works from the anchored values. If they had not been rewritten for the new
    // parent, the element would jump on this frame.
    w.Step();
    EXPECT_NEAR(glm::length(rt->transform()->position() - before), 0, 1e-3);
}

TEST(UiText, LinkIsFoundUnderItsOwnGlyphsOnly) {
    TestWorld w;
    auto* canvas = MakeCanvas();
    auto* text = MakeElement<Text>(canvas, {500, 100}, {0, 0}, "Text");
    text->SetFontSize(40);
    // Spaces produce no glyph rect, so the glyphs are numbered 0 to 3 for the first word, 4 to 8
    // for the link and 9 to 11 for the last word.
    text->SetText("Read <link=\"https://example.com/terms\">terms</link> now");
    ASSERT_EQ(text->links().size(), 1u);
    EXPECT_EQ(text->links()[0].text, "terms");
    auto rects = text->GlyphScreenRects();
    ASSERT_EQ(rects.size(), 12u) << "R e a d t e r m s n o w";
    EXPECT_EQ(text->FindLinkAt(rects[5].center()), "https://example.com/terms"); // 'e' of terms
    EXPECT_EQ(text->FindLinkAt(rects[0].center()), "");                          // 'R'
    EXPECT_EQ(text->FindLinkAt(rects[11].center()), "");                         // 'w'
    // A corner of the text's rect that no glyph reaches. The search has to go by glyphs, as the
    // rect as a whole would also match here.
    Rect box = text->rectTransform()->screenRect();
    EXPECT_EQ(text->FindLinkAt({box.xMax() - 2, box.yMin() + 2}), "") << "inside the rect, under no glyph";
    // Gives the position of the link in the list, where FindLinkAt gives its address.
    EXPECT_EQ(text->FindIntersectingLink(rects[4].center()), 0);
    // Rich text tags are not drawn; plain text is wrapped inside the rect.
    text->SetText("<b>bold</b> <color=#FF0000>red</color> and a long tail that must wrap onto more lines");
    // Half a pixel of slack on both sides. The box was taken before the text changed and still
    // holds, because setting the text does not resize the rect.
    for (auto& r : text->GlyphScreenRects()) {
        EXPECT_GE(r.xMin(), box.xMin() - 0.5f);
        EXPECT_LE(r.xMax(), box.xMax() + 0.5f);
    }
    EXPECT_GT(text->preferredSize().y, 60.f) << "more than one 40-unit line";
}

namespace {
struct Shot {
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    // The pixels lie row by row, four bytes each. Widening y first keeps the index from being
    // computed in int. There is no range check, so x and y must lie inside the image. The pointer
    // leads into this shot's buffer and must not be used after the shot has been replaced.
    const uint8_t* at(int x, int y) const { return &px[(static_cast<size_t>(y) * w + x) * 4]; }
};
// Reads back what the last stepped frame has drawn, so changes made after that step do not show
// yet.
Shot Grab() {
    Shot s;
    s.w = Screen::width();
    s.h = Screen::height();
    Graphics::device().ReadPixels(nullptr, 0, 0, s.w, s.h, s.px);
    return s;
}
} // namespace

TEST(UiGl, ImagesTextAndGroupAlphaDraw) {
    GR_REQUIRE_GL();
    TestWorld w;
    auto* canvas = MakeCanvas();
    auto* img = MakeElement(canvas, {100, 100}, {-150, 300});
    img->SetColor(Color::Red());
    auto* text = MakeElement<Text>(canvas, {300, 80}, {0, 0}, "Text");
    text->SetFontSize(48);
    text->SetText("Hello");
    text->SetColor(Color::White());
    w.Step();
    Shot s = Grab();
    // The centre of the red image: (120, 780), counted upwards from the bottom like the element's
    // own position.
    const uint8_t* red = s.at(540 / 2 - 150, 960 / 2 + 300);
    EXPECT_GT(red[0], 200);
    EXPECT_LT(red[1], 40);
    // Every lit pixel of the text lies in its rect, and there are some.
    Rect box = text->rectTransform()->screenRect();
    int inside = 0, outside = 0;
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) {
            const uint8_t* p = s.at(x, y);
            if (p[1] < 100) continue; // red image and black background have no green
            if (box.Contains({x + 0.5f, y + 0.5f})) ++inside; else ++outside;
        }
    EXPECT_GT(inside, 200);
    EXPECT_EQ(outside, 0);
    // A raw image showing a render texture.
    auto rt = std::make_shared<RenderTexture>(8, 8, 0);
    auto* camGo = CreateGameObject("Cam");
    // Far from anything else and with a solid background, so its picture is one plain colour.
    camGo->transform()->SetPosition({500, 0, 0});
    auto* cam = camGo->AddComponent<Camera>();
    cam->SetClearFlags(CameraClearFlags::SolidColor);
    cam->SetBackgroundColor(Color::Blue());
    cam->SetTargetTexture(rt);
    // Switched off so that the stepped frames do not draw it; the direct Render call fills the
    // texture once, before the raw image shows it.
    cam->SetEnabled(false);
    cam->Render();
    auto* raw = MakeElement<RawImage>(canvas, {100, 100}, {150, -300});
    raw->SetTexture(rt);
    w.Step();
    s = Grab();
    const uint8_t* blue = s.at(540 / 2 + 150, 960 / 2 - 300);
    EXPECT_GT(blue[2], 200);
    EXPECT_LT(blue[0], 40);

    // A mask clips its children's drawing to its rect.
    auto* maskImg = MakeElement(canvas, {40, 40}, {0, -200}, "Mask");
    // Fully transparent, so the mask itself adds no colour to the pixels checked below. What clips
    // the child is the mask's rect and not what its image shows.
    maskImg->SetColor(Color(0, 0, 0, 0));
    maskImg->gameObject()->AddComponent<RectMask>();
    auto* big = MakeElement(maskImg, {200, 200}, {0, 0}, "Big");
    big->SetColor(Color::White());
    w.Step();
    s = Grab();
    EXPECT_GT(s.at(540 / 2, 960 / 2 - 200)[0], 200) << "inside the mask";
    // 60 to the right of the centre is beyond the mask's 20 but within the child's 100, so only
    // clipping can keep this pixel dark.
    EXPECT_LT(s.at(540 / 2 + 60, 960 / 2 - 200)[0], 30) << "outside the mask, inside the child";

    // The group sits on the canvas itself, so it covers every element built so far.
    canvas->gameObject()->AddComponent<CanvasGroup>()->SetAlpha(0.f);
    w.Step();
    s = Grab();
    EXPECT_LT(s.at(540 / 2 - 150, 960 / 2 + 300)[0], 30) << "a group at alpha 0 hides its content";
}

TEST(UiText, TagColoursOverrideAndUntaggedGlyphsFollowTheTextColour) {
    TestWorld w;
    TextSettings st;
    st.fontSize = 20;
    // The layout is called directly, without a canvas or a text component. The tags give no quads,
    // which leaves one for each of the three letters.
    auto lay = LayoutText("a<color=#FFFFFF>b</color><color=#00FF00>c</color>", st, {500, 50});
    ASSERT_EQ(lay.quads.size(), 3u);
    EXPECT_FALSE(lay.quads[0].colorTagged);
    // The colour alone cannot tell a tagged glyph from an untagged one when the tag is white. The
    // flag can, and an untagged glyph is the one that follows the text's own colour.
    EXPECT_TRUE(lay.quads[1].colorTagged) << "an explicit white tag is still a tag";
    EXPECT_EQ(lay.quads[2].color, Color(0, 1, 0, 1));
    Color bad;
    // Five digits fit no accepted length, and the next string has the right length but letters
    // that are not hexadecimal.
    EXPECT_FALSE(ParseHtmlColor("#12345", bad));
    EXPECT_FALSE(ParseHtmlColor("#GG0000", bad));
    Color ok;
    EXPECT_TRUE(ParseHtmlColor("#02CE55", ok));
    // The second pair of digits is green: 0xCE is 206, and 206 / 255 is about 0.808.
    EXPECT_NEAR(ok.g, 0xCE / 255.f, 1e-6);
    // Unknown tags stay as text; an unclosed '<' too.
    auto plain = LayoutText("<q>x < y", st, {500, 50});
    EXPECT_EQ(plain.plainText, "<q>x < y");
}

namespace {
// The tag marks it as the main camera, the one the hook in the test below is about.
Camera* MakeMainCamera() {
    auto* go = CreateGameObject("Camera");
    go->SetTag("MainCamera");
    return go->AddComponent<Camera>();
}
} // namespace

// What a run leaves in the renderer (settings, options, hooks, overlay passes, cameras, canvases,
// counters) ends with it: the next run starts from the defaults.
TEST(RendererRun, TheNextRunStartsFromTheDefaults) {
    // Taken before the first world exists, for comparison once the second has begun.
    const Color defaultAmbient = RenderSettings::ambientLight();
    // The counters live outside the inner block because the callbacks hold references to them. If
    // one survived into the second run, it would still have a valid counter to raise and would be
    // noticed.
    int overlayCalls = 0, hookCalls = 0;
    {
        TestWorld w;
        MakeMainCamera();
        CreateGameObject("Canvas")->AddComponent<Canvas>();
        RenderSettings::SetAmbientLight({1, 0, 0, 1});
        RenderSettings::SetSkybox(std::make_shared<Material>("Skybox/Gradient"));
        RenderOptions::Set(RenderOptions::Reference());
        RenderPipeline::AddOverlayPass([&] { ++overlayCalls; });
        RenderPipeline::BeforeMainCameraCull().Subscribe([&] { ++hookCalls; });
        w.Step(2);
        // Shows that the first run really changed something. Without these checks the ones after
        // the second world starts could pass because nothing had ever been registered.
        ASSERT_EQ(overlayCalls, 2);
        ASSERT_EQ(hookCalls, 2);
        ASSERT_EQ(Canvas::SortedDrawingCanvases().size(), 1u);
    }
    // The first world has been destroyed at the end of the block above, so whatever is found from
    // here on was either carried over or is a default.
    TestWorld next;
    EXPECT_EQ(RenderSettings::ambientLight(), defaultAmbient);
    EXPECT_EQ(RenderSettings::skybox(), nullptr);
    EXPECT_TRUE(RenderOptions::Current().clipViewPasses) << "the reference mode was the last run's";
    EXPECT_TRUE(Camera::allCameras().empty());
    EXPECT_TRUE(Canvas::SortedDrawingCanvases().empty());
    EXPECT_EQ(RenderStats::cameraRenders(), 0);
    // The first run's camera is gone with its world, so a new one is needed to have anything to
    // render.
    MakeMainCamera();
    next.Step(2);
    EXPECT_EQ(overlayCalls, 2) << "the last run's overlay pass is gone";
    EXPECT_EQ(hookCalls, 2) << "the last run's hook is gone";
    // One camera over two frames. If the render phase had been hooked in again on top of the first
    // run's, the count would be 4.
    EXPECT_EQ(RenderStats::cameraRenders(), 2) << "one render phase per frame, joined once in this run";
}
