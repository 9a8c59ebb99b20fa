/*
 * Checks a logger that puts its component name and an optional tag before each message and sends
 * it to the engine log. A line gets out only if the global debug switch is on and its severity
 * reaches the logger's minimum level. DebugModeScope turns the switch on for its lifetime, so
 * tests that expect output hold one while they log. LogCapture collects the lines for comparison.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Debug.h"
#include "util/ZalLog.h"

using Engine::LogCapture;
using Engine::LogType;
using ZaltroLog::DebugLevels;
using ZaltroLog::ZalLog;

namespace {
struct Quiet {
    Quiet() { Engine::Debug::SetStderrEnabled(false); }
};
// Built during static initialization, so the log's stderr output is already off when the tests
// run.
const Quiet quiet;

void PrintAll(const ZalLog& log) {
    log.Debug("d");
    log.Info("i");
    log.Warning("w");
    log.Error("e");
}
} // namespace

TEST(ZalLogTest, LineShapeAndChannels) {
    ZalLog::DebugModeScope on;
    LogCapture cap;
    ZalLog log("PanelManager", DebugLevels::None);
    log.Debug("opened");
    log.Info("opened", "Close");
    log.Warning("late");
    log.Error("broken", "Open");
    ZalLog anonymous("", DebugLevels::None);
    anonymous.Info("bare");
    anonymous.Info("tagged", "Close");

    std::vector<LogCapture::Line> expected = {
        {LogType::Warning, "[DEBUG] [PanelManager] : opened"},
        {LogType::Log, "[PanelManager] [Close]: opened"},
        {LogType::Warning, "[PanelManager] : late"},
        {LogType::Error, "[PanelManager] [Open]: broken"},
        {LogType::Log, ": bare"},
        {LogType::Log, "[Close]: tagged"},
    };
    // An ASSERT, because the loop indexes the captured lines by the expected count.
    ASSERT_EQ(cap.Lines().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(cap.Lines()[i].type, expected[i].type) << i;
        EXPECT_EQ(cap.Lines()[i].text, expected[i].text) << i;
    }
    // The name is stored with its brackets and a trailing space, so an empty one adds nothing and
    // the line starts at the colon or tag.
    EXPECT_EQ(log.ComponentName(), "[PanelManager] ");
    EXPECT_EQ(anonymous.ComponentName(), "");
}

TEST(ZalLogTest, MinimumLevelFiltersBySeverity) {
    ZalLog::DebugModeScope on;
    struct Case { DebugLevels level; std::vector<std::string> printed; };
    const Case cases[] = {
        {DebugLevels::None, {"d", "i", "w", "e"}},
        {DebugLevels::Debug, {"d", "i", "w", "e"}},
        {DebugLevels::Info, {"i", "w", "e"}},
        {DebugLevels::Warning, {"w", "e"}},
        {DebugLevels::Exception, {"e"}},
        {DebugLevels::Error, {"e"}},
        {DebugLevels::Special, {}},
    };
    // None lets everything through, Exception and Error both leave only errors, and Special
    // silences even those.
    for (const Case& c : cases) {
        LogCapture cap;
        PrintAll(ZalLog("C", c.level));
        std::vector<std::string> got;
        // Each message is one letter, so the last character identifies it whatever the prefix:
        // "[DEBUG] [C] : d" gives "d".
        for (auto& l : cap.Lines()) got.push_back(l.text.substr(l.text.size() - 1));
        EXPECT_EQ(got, c.printed) << "level " << static_cast<int>(c.level);
    }
}

TEST(ZalLogTest, SwitchOffByDefaultSilencesEverySeverity) {
    EXPECT_FALSE(ZalLog::IsDebugModeOn);
    // Spans both halves: it is empty before the scope opens, so the four lines counted later come
    // from inside it.
    LogCapture cap;
    PrintAll(ZalLog("C", DebugLevels::None));
    EXPECT_TRUE(cap.Lines().empty());
    {
        ZalLog::DebugModeScope on;
        PrintAll(ZalLog("C", DebugLevels::None));
    }
    EXPECT_EQ(cap.Lines().size(), 4u);
    EXPECT_FALSE(ZalLog::IsDebugModeOn); // the scope put it back
}
