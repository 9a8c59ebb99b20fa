// The developers' demo through the real program: an offscreen run writes a screenshot.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "platform/render/Texture.h"
#include "support/ProcessRun.h"
#include "support/TestWorld.h"

namespace fs = std::filesystem;

namespace {
// The game binary of this build tree (tests/platform/<test> → apps/gaterunner/gaterunner).
fs::path GameBinary() {
    // The error_code overload keeps read_symlink from throwing. On failure the path comes back
    // empty, does not exist, and the test is skipped instead of failing.
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    // Three steps up drop the test's name, "platform" and "tests", which leaves the root of the
    // build tree.
    return self.parent_path().parent_path().parent_path() / "apps" / "gaterunner" / "gaterunner";
}
} // namespace

TEST(Demo, OffscreenScreenshotIsAPictureNotOneColour) {
    fs::path bin = GameBinary();
    if (!fs::exists(bin)) GTEST_SKIP() << "gaterunner is not built at " << bin;
    fs::path dir = Engine::Testing::MakeScratchDir("gr-demo");
    fs::path shot = dir / "demo.png";
    // A fixed step makes the run independent of machine speed: 20 frames of 0.02 come to 0.4
    // seconds of demo time.
    auto run = Engine::Testing::RunProcess(bin, {"--demo", "--offscreen", "--fixed-dt", "0.02", "--frames", "20", "--data-dir",
                                                 (dir / "data").string(), "--screenshot", shot.string()});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    auto img = Engine::Texture2D::LoadFromFile(shot.string());
    ASSERT_TRUE(img) << "not a readable PNG";
    EXPECT_EQ(img->width(), 540);
    EXPECT_EQ(img->height(), 960);
    std::set<uint32_t> colours;
    // Every eighth pixel in both directions gives 68 by 120 samples, enough to judge variety
    // without reading the whole picture.
    for (int y = 0; y < img->height(); y += 8)
        for (int x = 0; x < img->width(); x += 8) {
            Engine::Color c = img->GetPixel(x, y);
            // Packs the three channels into one number as 0xRRGGBB, so the set counts distinct
            // colours at 8 bits per channel.
            colours.insert((uint32_t(c.r * 255) << 16) | (uint32_t(c.g * 255) << 8) | uint32_t(c.b * 255));
        }
    EXPECT_GT(colours.size(), 50u) << "sky gradient, shapes and UI give many colours";
    fs::remove_all(dir);
}
