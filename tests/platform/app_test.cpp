/*
 * Checks the process-wide answers and settings of Application, then the seeded generator Random,
 * mostly against literal expected values. Both are reached through static calls, so a test can
 * leave state behind for the next one. Two helpers limit that: a TestWorld holds a runtime whose
 * end puts several Application settings back, and EnvGuard restores environment variables. For
 * this reason several tests open a world in an inner block and make their main checks after it
 * closes.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <set>

#include "platform/app/Application.h"
#include "platform/app/Random.h"
#include "support/TestWorld.h"

using namespace Engine;
using Engine::Testing::TestWorld;

namespace {
// Sets environment variables for one test and puts the old values back.
class EnvGuard {
public:
    // Saves the old value just on the first call for a name. A second Set of LC_ALL must not
    // replace the value from before the test with one the test made up. A null value removes the
    // variable.
    void Set(const char* name, const char* value) {
        if (!_saved.count(name)) {
            const char* old = std::getenv(name);
            // The text is copied because a later setenv may invalidate the pointer getenv
            // returned. nullopt marks a variable that did not exist, which is not the same as an
            // empty one.
            _saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    // Variables that were absent are removed again rather than set to an empty string, so later
    // tests see the environment as it was.
    ~EnvGuard() {
        for (auto& [k, v] : _saved) {
            if (v) ::setenv(k.c_str(), v->c_str(), 1);
            else ::unsetenv(k.c_str());
        }
    }
private:
    std::map<std::string, std::optional<std::string>> _saved;
};

// The length is checked too, since an empty string has no wrong character and would pass the
// search alone. Uppercase digits are refused.
bool IsHex64(const std::string& s) {
    return s.size() == 64 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Lets a test run its own code inside a frame. The check for an empty function is needed because
// calling one throws std::bad_function_call.
struct UpdateProbe : Component {
    std::function<void()> onUpdate;
    void Update() override { if (onUpdate) onUpdate(); }
};
} // namespace

TEST(ApplicationTest, LanguageNameComesFromTheLocale) {
    struct Case { const char* locale; const char* name; };
    // The language part before the region, codeset or @modifier decides, so de_AT@euro is German.
    // Chinese is the exception in this table: its region picks simplified or traditional. "Cy"
    // guards against treating any name that begins with C as the C locale.
    const Case cases[] = {
        {"en_US.UTF-8", "English"}, {"de_DE.UTF-8", "German"}, {"de_AT@euro", "German"}, {"tr_TR", "Turkish"},
        {"fr", "French"},           {"pt_BR.UTF-8", "Portuguese"}, {"nb_NO.UTF-8", "Norwegian"},
        {"zh_CN.UTF-8", "ChineseSimplified"}, {"zh_TW.UTF-8", "ChineseTraditional"}, {"ja_JP.eucJP", "Japanese"},
        {"C", "English"}, {"C.UTF-8", "English"}, {"POSIX", "English"},
        {"xx_YY", "Unknown"}, {"", "Unknown"}, {"Cy", "Unknown"}, {"tlh", "Unknown"},
    };
    for (auto& c : cases) EXPECT_EQ(Application::LanguageNameFromLocale(c.locale), c.name) << c.locale;

    EnvGuard env;
    // These two outrank LANG, so values from the developer's own session would hide the one set
    // below.
    env.Set("LC_ALL", nullptr);
    env.Set("LC_MESSAGES", nullptr);
    env.Set("LANG", "de_DE.UTF-8");
    EXPECT_EQ(Application::systemLanguage(), "German");
    env.Set("LC_MESSAGES", "it_IT.UTF-8");
    EXPECT_EQ(Application::systemLanguage(), "Italian");
    env.Set("LC_ALL", "ru_RU.UTF-8"); // LC_ALL decides over everything
    EXPECT_EQ(Application::systemLanguage(), "Russian");
    env.Set("LC_ALL", "");             // empty means unset
    EXPECT_EQ(Application::systemLanguage(), "Italian");
}

TEST(ApplicationTest, DeviceStringsDescribeThisMachine) {
    std::string os = Application::operatingSystem();
    // rfind with position 0 can match at the start alone, which makes it a prefix test.
    EXPECT_EQ(os.rfind("Linux ", 0), 0u) << os;
    std::ifstream rel("/etc/os-release");
    std::string line;
    while (std::getline(rel, line))
        if (line.rfind("NAME=", 0) == 0) {
            std::string name = line.substr(5);
            // Strips the quotes os-release may put around the value: "Ubuntu" with quotes has 8
            // characters, and substr(1, 6) leaves Ubuntu. The size test keeps size() - 2 from
            // wrapping around on a single quote character.
            if (name.size() > 1 && name.front() == '"') name = name.substr(1, name.size() - 2);
            EXPECT_NE(os.find(name), std::string::npos) << os;
        }
    EXPECT_FALSE(Application::deviceModel().empty());
    EXPECT_EQ(Application::platform(), RuntimePlatform::LinuxPlayer);
    EXPECT_FALSE(Application::isMobilePlatform());
    EXPECT_EQ(Application::identifier(), "com.zaltro.gaterunner");
    EXPECT_EQ(Application::version(), "1.0");
}

TEST(ApplicationTest, DeviceIdIsAStableHashNeverTheRawMachineId) {
    TestWorld w;
    auto fileA = w.dataDir() / "machine-a";
    auto fileB = w.dataDir() / "machine-b";
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before Application reads it.
    std::ofstream(fileA) << "3d1219c7c4c5404aaa1f6d2a48adfda4\n";
    std::ofstream(fileB) << "0000000000000000000000000000beef\n";
    Application::SetMachineIdFileForTests(fileA);
    std::string a = Application::deviceUniqueIdentifier();
    EXPECT_TRUE(IsHex64(a)) << a;
    EXPECT_EQ(a.find("3d1219c7c4c5404aaa1f6d2a48adfda4"), std::string::npos);
    EXPECT_EQ(Application::deviceUniqueIdentifier(), a);
    Application::SetMachineIdFileForTests(fileB);
    // A different machine file must change the id at once, so an answer cached from file A would
    // fail here.
    EXPECT_NE(Application::deviceUniqueIdentifier(), a);

    // No machine id: a random id, kept in the data directory so the next start reuses it.
    Application::SetMachineIdFileForTests(w.dataDir() / "missing");
    // Has to come before the next request, so that the random id is stored in this test's
    // directory and not in one left from elsewhere.
    Application::SetPersistentDataPath(w.dataDir());
    std::string r = Application::deviceUniqueIdentifier();
    EXPECT_TRUE(IsHex64(r)) << r;
    // Sixty-four times 'e' is a valid id that differs from r, so getting it back proves the id is
    // read from the file and not remembered from the call before. The newline must not become part
    // of it.
    std::ofstream(w.dataDir() / "device-id") << std::string(64, 'e') << "\n"; // as a previous run left it
    EXPECT_EQ(Application::deviceUniqueIdentifier(), std::string(64, 'e'));
    // Drops the test file, so the last check asks for the id without an override.
    Application::SetMachineIdFileForTests(std::nullopt);

    if (std::ifstream("/etc/machine-id")) {
        EXPECT_TRUE(IsHex64(Application::deviceUniqueIdentifier()));
    }
}

TEST(ApplicationTest, ReachabilityOverrideWinsAndSettingsEndWithTheRuntime) {
    // Depends on the machine, so two answers are accepted. It is kept to compare with the answer
    // after the world has ended.
    auto natural = Application::internetReachability();
    EXPECT_TRUE(natural == NetworkReachability::NotReachable ||
                natural == NetworkReachability::ReachableViaLocalAreaNetwork);
    {
        // The block ends the runtime at its closing brace, and the checks after it depend on that.
        // Each setting changed in here must read as its default again.
        TestWorld w;
        Application::SetReachabilityOverride(NetworkReachability::NotReachable);
        EXPECT_EQ(Application::internetReachability(), NetworkReachability::NotReachable);
        Application::SetReachabilityOverride(NetworkReachability::ReachableViaCarrierDataNetwork);
        EXPECT_EQ(Application::internetReachability(), NetworkReachability::ReachableViaCarrierDataNetwork);
        Application::SetTargetFrameRate(30);
        Application::SetIdentifier("com.example.other");
        Application::SetPlatformOverride(RuntimePlatform::IPhonePlayer);
        Application::SetDebugLogRequested(true);
        EXPECT_EQ(Application::targetFrameRate(), 30);
        EXPECT_TRUE(Application::isMobilePlatform());
        // Zero means no target and reads back as -1, the same value as the default.
        Application::SetTargetFrameRate(0);
        EXPECT_EQ(Application::targetFrameRate(), -1);
    }
    EXPECT_EQ(Application::internetReachability(), natural);
    EXPECT_EQ(Application::targetFrameRate(), -1);
    EXPECT_EQ(Application::identifier(), "com.zaltro.gaterunner");
    EXPECT_EQ(Application::platform(), RuntimePlatform::LinuxPlayer);
    EXPECT_FALSE(Application::debugLogRequested());
}

TEST(ApplicationTest, OpenUrlRecordsAndRefusesWhatIsNotAUrl) {
    TestWorld w;
    LogCapture log;
    Application::OpenURL("https://play.google.com/store/apps/details?id=com.zaltro.gaterunner");
    EXPECT_EQ(Application::lastOpenedUrl(), "https://play.google.com/store/apps/details?id=com.zaltro.gaterunner");
    // Each entry fails in its own way: an option instead of an address, nothing at all, no scheme,
    // a scheme that starts with a digit, and a scheme with nothing behind it. A refused call must
    // leave the last accepted URL in place.
    for (const char* bad : {"--help", "", "no scheme here", "1http://x", "http:"}) {
        Application::OpenURL(bad);
        EXPECT_EQ(Application::lastOpenedUrl(), "https://play.google.com/store/apps/details?id=com.zaltro.gaterunner") << bad;
    }
    // One warning for each entry of the list above, so the number has to change with the list.
    EXPECT_EQ(log.Count(LogType::Warning, "not a URL"), 5);
    Application::OpenURL("itms-apps://apps.apple.com/app/id1");
    EXPECT_EQ(Application::lastOpenedUrl(), "itms-apps://apps.apple.com/app/id1");
}

TEST(ApplicationTest, OpenUrlHandsTheUrlToTheHandlerAsOneArgumentWithoutAShell) {
    TestWorld w;
    // A desktop handler of our own on PATH that writes down the arguments it was given.
    auto bin = w.dataDir() / "bin";
    std::filesystem::create_directories(bin);
    auto seen = w.dataDir() / "seen";
    {
        // The inner block closes the script before it is started; Linux refuses to execute a file
        // that is still open for writing.
        std::ofstream script(bin / "xdg-open");
        // Writes the argument count on the first line and the first argument on the second, which
        // is the order the test reads them back in.
        script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" << seen.string() << "'\n";
    }
    // A file made by ofstream has no execute permission, and without it the PATH search would pass
    // over the script.
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    EnvGuard env;
    // Our directory comes first so that it wins over an installed xdg-open. The old PATH stays
    // behind it, so touch could still be found if a shell did expand the URL.
    env.Set("PATH", (bin.string() + ":" + std::getenv("PATH")).c_str());
    auto marker = w.dataDir() / "pwned";
    // Holds characters a shell would act on: an ampersand, a semicolon, quotes and two forms of
    // command substitution. Either substitution would create the marker file, so its absence shows
    // the text was passed on unexpanded.
    std::string url = "https://example.com/?a=1&b=$(touch " + marker.string() + ");c='x' `touch " + marker.string() + "`";

    Application::SetOpenUrlExternally(true);
    Application::OpenURL(url);
    // The handler runs on its own, so without this wait the file might be read before it is
    // written.
    Application::WaitForUrlHandlersForTests();
    std::ifstream in(seen);
    std::string count, arg;
    std::getline(in, count);
    std::getline(in, arg);
    EXPECT_EQ(count, "1");
    EXPECT_EQ(arg, url);
    EXPECT_FALSE(std::filesystem::exists(marker)) << "a shell ran the URL";
}

TEST(ApplicationTest, QuitEndsTheLoopAtTheEndOfTheFrame) {
    TestWorld w;
    auto* probe = w.Create("Q")->AddComponent<UpdateProbe>();
    int updates = 0;
    probe->onUpdate = [&] {
        // The request comes during the third frame. A count of exactly 3 shows that no further
        // frame was started after it.
        if (++updates == 3) Application::Quit();
    };
    w.runtime().RunUntilQuit(100);
    EXPECT_EQ(updates, 3);
    EXPECT_TRUE(w.runtime().quitRequested());
}

TEST(ApplicationTest, AdvertisingIdArrivesAsTheZeroIdOnTheNextFrame) {
    EXPECT_FALSE(Application::RequestAdvertisingIdentifierAsync([](auto&, bool, auto&) {})) << "no runtime";
    TestWorld w;
    std::vector<std::tuple<std::string, bool, std::string, long>> got;
    auto record = [&](const std::string& id, bool tracking, const std::string& error) {
        // Notes the frame in which the answer arrives, so the delay can be checked and not just
        // the content.
        got.emplace_back(id, tracking, error, Time::frameCount());
    };
    ASSERT_TRUE(Application::RequestAdvertisingIdentifierAsync(record));
    EXPECT_TRUE(got.empty()) << "never answered inside the call";

    // A request made during a frame is answered in the following one.
    auto* probe = w.Create("P")->AddComponent<UpdateProbe>();
    long askedAt = -1;
    probe->onUpdate = [&] {
        // Asks once, in the first frame. Without the condition each of the following steps would
        // add another answer.
        if (askedAt < 0) {
            askedAt = Time::frameCount();
            Application::RequestAdvertisingIdentifierAsync(record);
        }
    };
    w.Step();
    // This step answers the request made before it. The probe's request was made during the same
    // step and is still waiting.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(std::get<0>(got[0]), "00000000-0000-0000-0000-000000000000");
    EXPECT_FALSE(std::get<1>(got[0]));
    EXPECT_EQ(std::get<2>(got[0]), "");
    // Runs more frames than the answer needs, so a request answered twice would show up in the
    // count.
    w.Step(3);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(std::get<3>(got[1]), askedAt + 1);
}

TEST(RandomTest, SeedReproducesTheRunAndRangesHoldTheirBounds) {
    TestWorld w;
    Random::InitState(42);
    std::vector<int> first;
    for (int i = 0; i < 20; ++i) first.push_back(Random::Range(0, 1000));
    Random::InitState(42);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(Random::Range(0, 1000), first[i]);
    EXPECT_EQ(Random::seed(), 42u);

    struct Case { int lo, hi; };
    // The widest range has 99 values, so 2000 draws hit each about 20 times and missing one is
    // very unlikely. The seed set above also makes the draws repeat from run to run.
    for (auto c : {Case{0, 2}, Case{-3, 3}, Case{100, 199}, Case{5, 6}}) {
        std::set<int> seen;
        for (int i = 0; i < 2000; ++i) {
            int v = Random::Range(c.lo, c.hi);
            ASSERT_GE(v, c.lo);
            ASSERT_LT(v, c.hi) << "the maximum is exclusive";
            seen.insert(v);
        }
        // Counting distinct values shows that both ends are reached: -3 to 3 must give six, from
        // -3 up to 2.
        EXPECT_EQ(static_cast<int>(seen.size()), c.hi - c.lo) << c.lo << ".." << c.hi;
    }
    // An empty or reversed range gives its first argument back.
    EXPECT_EQ(Random::Range(7, 7), 7);
    EXPECT_EQ(Random::Range(7, 3), 7);
    for (int i = 0; i < 100; ++i) {
        // The width of this range does not fit in an int, so computing the maximum minus the
        // minimum in int would overflow.
        int v = Random::Range(INT_MIN, INT_MAX);
        EXPECT_LT(v, INT_MAX);
        float f = Random::Range(-1.5f, 2.5f);
        EXPECT_GE(f, -1.5f);
        // Float ranges may return their maximum, unlike the integer ones.
        EXPECT_LE(f, 2.5f);
        float u = Random::value();
        EXPECT_GE(u, 0.0f);
        EXPECT_LE(u, 1.0f);
    }
    EXPECT_EQ(Random::Range(3.0f, 3.0f), 3.0f);
}

TEST(RandomTest, ASeedSetBeforeARunIsThatRunsAndEveryRunStartsAtItsSeed) {
    Random::InitState(21); // outside a run: the seed the next run starts from
    std::vector<uint64_t> a, b;
    {
        TestWorld w;
        EXPECT_EQ(Random::seed(), 21u);
        for (int i = 0; i < 5; ++i) a.push_back(Random::NextBits());
    }
    for (int i = 0; i < 3; ++i) Random::NextBits(); // draws between runs belong to no run
    {
        TestWorld w;
        // The second run must see seed 21 again although numbers were drawn in between.
        EXPECT_EQ(Random::seed(), 21u);
        for (int i = 0; i < 5; ++i) b.push_back(Random::NextBits());
    }
    EXPECT_EQ(a, b);
}

TEST(RandomTest, TheSequenceRewindsWhenTheRuntimeEnds) {
    std::vector<uint64_t> a, b;
    {
        TestWorld w;
        Random::InitState(7);
        for (int i = 0; i < 5; ++i) a.push_back(Random::NextBits());
    }
    {
        TestWorld w;
        // Nothing is seeded in this run. Equal sequences therefore mean that seed 7 outlived the
        // first runtime while the position went back to the start.
        for (int i = 0; i < 5; ++i) b.push_back(Random::NextBits());
    }
    EXPECT_EQ(a, b);
}
