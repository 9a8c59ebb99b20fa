// Device strings, the device id, and Unix-time conversions.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/app/Application.h"
#include "support/TestWorld.h"
#include "util/DateTimeExtensions.h"
#include "util/DeviceUtility.h"

using ZaltroUtils::DateTime;
using ZaltroUtils::DateTimeExtensions;
using ZaltroUtils::DateTimeKind;
using ZaltroUtils::DeviceUtility;

// The id is read twice to check that it stays the same within a run, then compared with the
// machine's own id, which may not appear in it even as a substring.
TEST(DeviceUtilityTest, ReportsThePlatformStringsAndAHashedStableId) {
    Engine::Testing::TestWorld w;
    EXPECT_EQ(DeviceUtility::GetDeviceOs(), Engine::Application::operatingSystem());
    EXPECT_EQ(DeviceUtility::GetDeviceModel(), Engine::Application::deviceModel());
    std::string id = DeviceUtility::GetDeviceUniqueId();
    EXPECT_FALSE(id.empty());
    EXPECT_EQ(id, DeviceUtility::GetDeviceUniqueId());
    // Never the raw machine id.
    std::ifstream in("/etc/machine-id");
    std::string machineId;
    // Where the file is absent or empty the extraction fails and the check is skipped, so the test
    // also passes on systems without it.
    if (in >> machineId && !machineId.empty()) {
        EXPECT_EQ(id.find(machineId), std::string::npos);
    }
}

TEST(DeviceUtilityTest, AGivenDeviceIdIsTheRunsAndEndsWithIt) {
    // Declared outside the block so that the id of the first world can be compared with that of
    // the second.
    std::string machine;
    {
        Engine::Testing::TestWorld w;
        machine = DeviceUtility::GetDeviceUniqueId();
        EXPECT_FALSE(DeviceUtility::GivenDeviceId()) << "none unless the app hands one down";
        DeviceUtility::SetGivenDeviceId("qa-Phone_2:b.7");
        EXPECT_EQ(DeviceUtility::GivenDeviceId(), "qa-Phone_2:b.7");
        EXPECT_EQ(DeviceUtility::GetDeviceUniqueId(), "qa-Phone_2:b.7");
        DeviceUtility::SetGivenDeviceId("");
        EXPECT_FALSE(DeviceUtility::GivenDeviceId()) << "an empty id is none";
        EXPECT_EQ(DeviceUtility::GetDeviceUniqueId(), machine);
        // Still set when the block ends, so the first world is destroyed with a given id in place;
        // the checks on the next world depend on that.
        DeviceUtility::SetGivenDeviceId("qa-install-7");
    }
    Engine::Testing::TestWorld next;
    EXPECT_FALSE(DeviceUtility::GivenDeviceId()) << "the next run starts without it";
    EXPECT_EQ(DeviceUtility::GetDeviceUniqueId(), machine);
}

TEST(DateTimeExtensionsTest, UnixTimestampsInSecondsAndMilliseconds) {
    // The argument's type picks the unit: int32_t means seconds, int64_t means milliseconds. 86400
    // seconds is one day, hence 2 January, while the same number as int64_t is 86.4 seconds, hence
    // 00:01:26 and 400 ms.
    DateTime day = DateTimeExtensions::FromUnixTimestamp(int32_t{86400});
    EXPECT_EQ(day.Kind(), DateTimeKind::Utc);
    EXPECT_EQ(day.ToInvariantString(), "01/02/1970 00:00:00");
    EXPECT_EQ(DateTimeExtensions::FromUnixTimestamp(int64_t{86'400'000}), day);
    DateTime ms = DateTimeExtensions::FromUnixTimestamp(int64_t{86400});
    EXPECT_EQ(ms.ToInvariantString(), "01/01/1970 00:01:26");
    EXPECT_EQ(ms.Millisecond(), 400);
    EXPECT_EQ(DateTimeExtensions::FromUnixTimestamp(int64_t{1'709'812'800'123}).ToUnixTimeMilliseconds(), 1'709'812'800'123);
    // Zero and negative stamps in either unit give the zero DateTime (year 1, no ticks, kind
    // Unspecified), not a date around 1970.
    for (DateTime none : {DateTimeExtensions::FromUnixTimestamp(int32_t{0}), DateTimeExtensions::FromUnixTimestamp(int32_t{-5}),
                          DateTimeExtensions::FromUnixTimestamp(int64_t{0}), DateTimeExtensions::FromUnixTimestamp(int64_t{-1})}) {
        EXPECT_EQ(none.Year(), 1);
        EXPECT_EQ(none.Ticks(), 0);
        EXPECT_EQ(none.Kind(), DateTimeKind::Unspecified);
    }
}

TEST(DateTimeExtensionsTest, LongDatesAndTheirParsing) {
    DateTime d = DateTime::FromParts(2024, 3, 7, 15, 4, 5, DateTimeKind::Utc);
    EXPECT_EQ(d.ToLongDateStringEnGb(), "07 March 2024");
    EXPECT_EQ(d.ToInvariantString(), "03/07/2024 15:04:05");
    // 19789 days of 86400 seconds plus 54245 seconds for 15:04:05.
    EXPECT_EQ(d.ToUnixTimeSeconds(), 1'709'823'845);
    // The long form carries no time of day, so only the date part of d comes back.
    EXPECT_EQ(DateTime::ParseInvariant("07 March 2024"), d.Date());
    struct Case { const char* text; bool ok; int y = 0, m = 0, day = 0, h = 0; };
    // Month names match in any case and may be shortened, and outer spaces are ignored. 2023 is no
    // leap year, so its 29 February is refused, as is text left over after a date.
    for (Case c : {Case{"7 mar 2024", true, 2024, 3, 7, 0}, Case{" 2024-03-07T10:20:30 ", true, 2024, 3, 7, 10},
                   Case{"03/07/2024 10:20:30", true, 2024, 3, 7, 10}, Case{"29 February 2023", false},
                   Case{"07 Marching 2024", false}, Case{"", false}, Case{"tomorrow", false},
                   Case{"2024-03-07 garbage", false}}) {
        auto p = DateTime::ParseInvariant(c.text);
        // Must be an ASSERT: the lines below dereference p, which is empty for refused text.
        ASSERT_EQ(p.has_value(), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(p->Year(), c.y) << c.text;
        EXPECT_EQ(p->Month(), c.m) << c.text;
        EXPECT_EQ(p->Day(), c.day) << c.text;
        EXPECT_EQ(p->Hour(), c.h) << c.text;
    }
}
