// Rect layout: a child's rect is measured from its parent's current rect corners, whatever the
// parent's pivot and whenever the parent's rect was changed.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/GameObject.h"
#include "platform/input/Screen.h"
#include "platform/render/RenderPipeline.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "support/GlTestContext.h"
#include "support/TestWorld.h"

using namespace Engine;
using Engine::Testing::TestWorld;

namespace {

// Anchors and pivot are fractions of a rect, with (0, 0) at the bottom left and (1, 1) at the top
// right. sizeDelta is added to the distance between the anchors: with both anchors at one point it
// is the size itself, and with stretched anchors zero means as large as the parent.
struct Layout {
    Vector2 anchorMin, anchorMax, pivot, sizeDelta, anchoredPosition;
};

struct ChildCase {
    const char* name;
    Layout layout;
};

// These cover anchors that span the parent as well as anchors that meet at its centre and at two
// corners. They depend on the parent's size or corners in different ways, so a layout that
// measures from the parent's pivot instead fails for some pair of child and pivot.
const ChildCase kChildren[] = {
    {"stretch", {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}}},
    {"stretch with margins", {{0, 0}, {1, 1}, {0.5f, 0.5f}, {-20, -10}, {6, -4}}},
    {"point at centre", {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {40, 20}, {5, -3}}},
    {"point at bottom-right corner", {{1, 0}, {1, 0}, {1, 0}, {30, 10}, {-4, 6}}},
    {"point at top-left corner", {{0, 1}, {0, 1}, {0, 1}, {30, 10}, {4, -6}}},
};

const Vector2 kParentPivots[] = {{0, 0}, {0.5f, 0.5f}, {1, 1}, {0, 1}};

// The parent: 340 x 110, hung from the canvas's top-right corner.
const Layout kParent{{1, 1}, {1, 1}, {0.5f, 0.5f}, {340, 110}, {-40, -60}};

// The anchored position is written last, so the case's value stands whatever the earlier setters
// do to it.
void Apply(RectTransform* rt, const Layout& l) {
    rt->SetAnchors(l.anchorMin, l.anchorMax);
    rt->SetPivot(l.pivot);
    rt->SetSizeDelta(l.sizeDelta);
    rt->SetAnchoredPosition(l.anchoredPosition);
}

// The new rect keeps its default placement until Apply is called, which lets a test place a child
// before its parent.
RectTransform* Make(const char* name, Transform* parent) {
    return CreateGameObject(name, parent)->AddComponent<RectTransform>();
}

// Where a child belongs inside a parent whose screen rect is `p` (canvas scale 1): anchor positions
// at the parent's min corner plus anchor * size, the child's pivot at their pivot-weighted point
// plus the anchored position.
Rect Expected(const Rect& p, const Layout& c) {
    // For a parent of 340 x 110 at (0, 0) and the stretched child with margins, the anchors land
    // on (0, 0) and (340, 110) and the size is 320 x 100. The pivot sits at (170 + 6, 55 - 4) =
    // (176, 51), so the rect starts at (16, 1).
    Vector2 aMin(p.x + p.width * c.anchorMin.x, p.y + p.height * c.anchorMin.y);
    Vector2 aMax(p.x + p.width * c.anchorMax.x, p.y + p.height * c.anchorMax.y);
    Vector2 size = (aMax - aMin) + c.sizeDelta;
    Vector2 pivotAt = aMin + (aMax - aMin) * c.pivot + c.anchoredPosition;
    return Rect(pivotAt.x - size.x * c.pivot.x, pivotAt.y - size.y * c.pivot.y, size.x, size.y);
}

// Compares the four edges, so a wrong size shows up as well as a wrong position. The text names
// the case, since many cases share these lines.
void ExpectRect(const Rect& got, const Rect& want, const std::string& what) {
    EXPECT_NEAR(got.xMin(), want.xMin(), 1e-3) << what;
    EXPECT_NEAR(got.xMax(), want.xMax(), 1e-3) << what;
    EXPECT_NEAR(got.yMin(), want.yMin(), 1e-3) << what;
    EXPECT_NEAR(got.yMax(), want.yMax(), 1e-3) << what;
}

std::string Name(Vector2 pivot, const ChildCase& c, const char* order) {
    return std::string(c.name) + " in a parent with pivot (" + std::to_string(pivot.x) + ", " +
           std::to_string(pivot.y) + "), " + order;
}

enum class Order { ParentFirst, ParentChangedAfterChild, BuiltAsleep };
const char* OrderName(Order o) {
    switch (o) {
    case Order::ParentFirst: return "parent laid out first";
    case Order::ParentChangedAfterChild: return "parent changed after the child";
    case Order::BuiltAsleep: return "built inactive, parent changed, then woken";
    }
    // Reached only by a value outside the enumerators, which the switch covers in full.
    return "";
}

} // namespace

TEST(UiLayout, ChildRectFollowsParentCornersForEveryPivotAndOrder) {
    for (Order order : {Order::ParentFirst, Order::ParentChangedAfterChild, Order::BuiltAsleep})
        for (Vector2 pivot : kParentPivots)
            for (const ChildCase& c : kChildren) {
                const std::string what = Name(pivot, c, OrderName(order));
                // A fresh world for each of the 3 * 4 * 5 = 60 combinations, so nothing carries
                // over from one to the next.
                TestWorld w;
                auto* canvas = CreateGameObject("Canvas")->AddComponent<Canvas>();
                Layout parentLayout = kParent;
                parentLayout.pivot = pivot;
                // The holder fills the canvas, so the parent can be checked against the canvas's
                // rect directly. It exists to be put to sleep as a whole, without touching the
                // rects under test.
                GameObject* holder = CreateGameObject("Holder", canvas->transform());
                holder->AddComponent<RectTransform>()->StretchToParent();
                // This comes before the parent and child are made, so both are created under an
                // inactive object.
                if (order == Order::BuiltAsleep) holder->SetActive(false);
                RectTransform* parent = Make("Parent", holder->transform());
                RectTransform* child = nullptr;
                if (order == Order::ParentFirst) {
                    Apply(parent, parentLayout);
                    child = Make("Child", parent->transform());
                    Apply(child, c.layout);
                } else {
                    // The child is placed against the parent's first (centred, 100 x 100) rect.
                    child = Make("Child", parent->transform());
                    Apply(child, c.layout);
                    // The parent's size, anchors and pivot change under a child that is already
                    // placed, and the child's rect has to be worked out again from the new
                    // corners.
                    Apply(parent, parentLayout);
                }
                if (order == Order::BuiltAsleep) holder->SetActive(true);

                // At once, and after a frame's layout pass (which must not move it again).
                for (int frame = 0; frame < 2; ++frame) {
                    const std::string when = what + (frame ? ", after a frame" : ", at once");
                    ExpectRect(parent->screenRect(), Expected(canvas->GetComponent<RectTransform>()->screenRect(), parentLayout),
                               when + " (parent)");
                    // Measured from the parent's actual rect and not from the expected one, so a
                    // mistake in the parent does not show up as one in the child.
                    ExpectRect(child->screenRect(), Expected(parent->screenRect(), c.layout), when);
                    // Moving the parent must change where the child is, not the anchored position
                    // it was given. A layout that kept the child's place on screen would have to
                    // rewrite this value.
                    EXPECT_NEAR(child->anchoredPosition().x, c.layout.anchoredPosition.x, 1e-3) << when;
                    EXPECT_NEAR(child->anchoredPosition().y, c.layout.anchoredPosition.y, 1e-3) << when;
                    w.Step();
                }
            }
}

TEST(UiLayout, ResizingAStretchedParentReplacesTheWholeSubtree) {
    TestWorld w;
    auto* canvas = CreateGameObject("Canvas")->AddComponent<Canvas>();
    RectTransform* bar = Make("Bar", canvas->transform());
    // With the pivot at its top-right corner the bar grows to the left and downwards when resized.
    Apply(bar, {{1, 1}, {1, 1}, {1, 1}, {340, 110}, {-40, -60}});
    // The container in between has no size of its own, so the icon stays right only if a change of
    // the bar passes through two levels.
    RectTransform* container = Make("Container", bar->transform());
    const Layout stretch{{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}};
    Apply(container, stretch);
    RectTransform* icon = Make("Icon", container->transform());
    // Held at the middle of the left edge, 16 units in. Its size is fixed, so in a bar 60 high it
    // runs from -10 to 70 and sticks out at both ends, which the expected rect allows for.
    const Layout left{{0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {80, 80}, {16, 0}};
    Apply(icon, left);

    for (Vector2 size : {Vector2(200, 60), Vector2(500, 150)}) {
        bar->SetSizeDelta(size);
        const std::string what = "bar " + std::to_string(size.x) + " x " + std::to_string(size.y);
        Rect barRect = bar->screenRect();
        EXPECT_NEAR(barRect.xMax(), Screen::width() - 40.f, 1e-3) << what << ": the pivot corner stays put";
        ExpectRect(container->screenRect(), Expected(barRect, stretch), what);
        ExpectRect(icon->screenRect(), Expected(container->screenRect(), left), what);
        // The pivot moves the bar around its anchored point; its children come along.
        bar->SetPivot({0, 0});
        barRect = bar->screenRect();
        // The anchored point is now the bar's left bottom corner, so the edge that was measured on
        // the right before is measured on the left.
        EXPECT_NEAR(barRect.xMin(), Screen::width() - 40.f, 1e-3) << what;
        ExpectRect(container->screenRect(), Expected(barRect, stretch), what + ", pivot (0, 0)");
        ExpectRect(icon->screenRect(), Expected(container->screenRect(), left), what + ", pivot (0, 0)");
        // The next size needs the corner pivot again, as its first check measures the right edge.
        bar->SetPivot({1, 1});
    }
}

// What is drawn: a stretched image fills exactly its parent's rect when the parent's pivot is a
// corner, even when the parent was laid out after its child and while asleep.
TEST(UiLayoutGl, StretchedImageIsDrawnOverItsCornerPivotedParent) {
    GR_REQUIRE_GL();
    TestWorld w;
    auto* canvas = CreateGameObject("Canvas")->AddComponent<Canvas>();
    GameObject* holder = CreateGameObject("Holder", canvas->transform());
    holder->AddComponent<RectTransform>()->StretchToParent();
    holder->SetActive(false);
    RectTransform* parent = Make("Parent", holder->transform());
    GameObject* fill = CreateGameObject("Fill", parent->transform());
    fill->AddComponent<RectTransform>()->StretchToParent();
    fill->AddComponent<Image>()->SetColor(Color::Red());
    // The fill was stretched while the parent still had its default rect, so this change has to
    // reach it while the whole branch is inactive.
    Apply(parent, {{1, 1}, {1, 1}, {1, 1}, {170, 55}, {-20, -30}});
    holder->SetActive(true);
    w.Step();

    const int sw = Screen::width(), sh = Screen::height();
    std::vector<uint8_t> px;
    Graphics::device().ReadPixels(nullptr, 0, 0, sw, sh, px);
    // Four bytes per pixel. Rows are counted in the same direction as the rect's y, so the pixel
    // coordinates can be tested against the rect without flipping.
    auto red = [&](int x, int y) {
        const uint8_t* p = &px[(static_cast<size_t>(y) * sw + x) * 4];
        return p[0] > 200 && p[1] < 40 && p[2] < 40;
    };
    // The parent spans x 350..520, y 875..930 on a 540 x 960 screen.
    const Rect r = parent->screenRect();
    // 20 from the right edge plus a width of 170 gives 190. Checking the rect first tells a layout
    // error from a drawing error.
    ASSERT_NEAR(r.xMin(), sw - 190.f, 1e-3);
    ASSERT_NEAR(r.yMax(), sh - 30.f, 1e-3);
    int redInside = 0, redOutside = 0;
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x) {
            if (!red(x, y)) continue;
            // Pixels are tested at their centres, so one lying along an edge falls clearly on one
            // side and the count can be compared exactly with 170 * 55 = 9350.
            if (r.Contains({x + 0.5f, y + 0.5f})) ++redInside;
            else ++redOutside;
        }
    EXPECT_EQ(redInside, 170 * 55) << "the parent's rect is filled";
    EXPECT_EQ(redOutside, 0) << "nothing is drawn beside it";
}
