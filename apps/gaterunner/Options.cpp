/*
 * Turns the command line into an Options value, or into an exit code and a message. One table
 * describes each option's name, argument, help and parser; ParseOptions looks options up in it and
 * UsageText prints it, so a new entry serves both. Each parser stores its value and returns an
 * empty text, or a phrase saying what a good value looks like, which Fail turns into the error
 * line. Rules that concern several options, and the default data directory, are settled after the
 * loop.
 */
#include "Options.h"

#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <pwd.h>
#include <unistd.h>

namespace GateRunner {

namespace {

// Succeeds only if the number takes up the whole text: "12px" stops at the "p" and is refused, as
// are a leading space, a plus sign and a value too large for N. `out` may already have been
// written when this returns false, so use it only on success.
template <class N> bool ParseNumber(const std::string& text, N& out) {
    if (text.empty()) return false;
    auto r = std::from_chars(text.data(), text.data() + text.size(), out);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// std::from_chars also reads "inf" and "nan", hence the finite test.
bool ParsePositiveSeconds(const std::string& text, double& out) {
    return ParseNumber(text, out) && std::isfinite(out) && out > 0;
}

// A device id given on the command line: 1 to 128 letters, digits and "._:-", so that it is safe in
// a form field, a log line and a file name.
bool IsDeviceId(const std::string& text) {
    if (text.empty() || text.size() > 128) return false;
    // The unsigned type matters: std::isalnum is undefined for negative values, which a plain char
    // can hold for bytes above 127.
    for (unsigned char c : text)
        if (!std::isalnum(c) && c != '.' && c != '_' && c != ':' && c != '-') return false;
    return true;
}

// "540x960": both sides whole numbers from 1 to 16384.
bool ParseSize(const std::string& text, int& w, int& h) {
    // Splits at the first x: "540x960" gives 540 and 960, while "1x2x3" leaves "2x3" for the
    // height, which ParseNumber refuses.
    size_t x = text.find_first_of("xX");
    if (x == std::string::npos) return false;
    return ParseNumber(text.substr(0, x), w) && ParseNumber(text.substr(x + 1), h) && w > 0 && h > 0 && w <= 16384 &&
           h <= 16384;
}

struct OptionDef {
    const char* name;
    const char* arg;  // null for a flag
    const char* help;
    // Stores the value; returns an empty text, or what a good value looks like.
    std::function<std::string(Options&, const std::string&)> apply;
};

// Built on the first call and kept for the rest of the process, so the pointer ParseOptions takes
// to an entry stays valid.
const std::vector<OptionDef>& OptionDefs() {
    static const std::vector<OptionDef> defs = {
        {"help", nullptr, "show this help and exit", [](Options& o, const std::string&) { o.help = true; return std::string(); }},
        {"headless", nullptr, "no window and no GL: simulation with the null renderer",
         [](Options& o, const std::string&) { o.headless = true; return std::string(); }},
        {"offscreen", nullptr, "real GL rendering without a display",
         [](Options& o, const std::string&) { o.offscreen = true; return std::string(); }},
        {"size", "WxH", "window or render size (default 540x960)",
         [](Options& o, const std::string& v) { return ParseSize(v, o.width, o.height) ? "" : "a size such as 540x960"; }},
        {"data-dir", "DIR", "preferences, analytics log and screenshots (default $XDG_DATA_HOME/gaterunner)",
         [](Options& o, const std::string& v) {
             if (v.empty()) return "a directory";
             o.dataDir = v;
             return "";
         }},
        {"gm-url", "URL", "GM service base URL (default http://127.0.0.1:8787)",
         [](Options& o, const std::string& v) {
             // rfind with position 0 can match only at the start, so this is a prefix test. It is
             // case-sensitive.
             if (v.rfind("http://", 0) != 0 && v.rfind("https://", 0) != 0) return "an http:// or https:// URL";
             o.gmUrl = v;
             return "";
         }},
        {"fixed-dt", "S", "manual clock: every frame advances time by S seconds, as fast as it can",
         [](Options& o, const std::string& v) {
             double s;
             if (!ParsePositiveSeconds(v, s) || s > 10) return "seconds above 0 and at most 10";
             o.fixedDt = s;
             return "";
         }},
        {"frames", "N", "quit after N frames",
         [](Options& o, const std::string& v) {
             long n;
             if (!ParseNumber(v, n) || n <= 0) return "a whole number above 0";
             o.frames = n;
             return "";
         }},
        {"seconds", "S", "quit after S seconds of clock time",
         [](Options& o, const std::string& v) {
             double s;
             if (!ParsePositiveSeconds(v, s)) return "seconds above 0";
             o.seconds = s;
             return "";
         }},
        {"autoplay", nullptr, "a built-in bot plays",
         [](Options& o, const std::string&) { o.autoplay = true; return std::string(); }},
        {"autoplay-skill", "S", "the bot plays with skill S: 0 never steers, 1 the best (implies --autoplay)",
         [](Options& o, const std::string& v) {
             double s;
             // Written as a negated range so that NaN, for which both comparisons are false, is
             // refused too.
             if (!ParseNumber(v, s) || !(s >= 0 && s <= 1)) return "a number from 0 to 1";
             o.autoplaySkill = s;
             o.autoplay = true;
             return "";
         }},
        {"seed", "N", "seed of every random draw, for reproducible runs",
         [](Options& o, const std::string& v) {
             uint64_t n;
             // N is unsigned here, so a minus sign fails to parse rather than wrapping round to a
             // large seed.
             if (!ParseNumber(v, n)) return "a whole number from 0 to 18446744073709551615";
             o.seed = n;
             return "";
         }},
        {"screenshot", "FILE", "PNG of the last frame before quitting",
         [](Options& o, const std::string& v) {
             if (v.empty()) return "a file name";
             o.screenshot = v;
             return "";
         }},
        {"debug-log", nullptr, "switch the component log on",
         [](Options& o, const std::string&) { o.debugLog = true; return std::string(); }},
        {"offline", nullptr, "report no network reachability",
         [](Options& o, const std::string&) { o.offline = true; return std::string(); }},
        {"dump-prefs", nullptr, "print every preference key with its value as one JSON object, then exit",
         [](Options& o, const std::string&) { o.dumpPrefs = true; return std::string(); }},
        {"demo", nullptr, "developers' demo scene",
         [](Options& o, const std::string&) { o.demo = true; return std::string(); }},
        {"mute", nullptr, "no sound: no audio device is opened",
         [](Options& o, const std::string&) { o.mute = true; return std::string(); }},
        {"device-id", "ID", "device id of this install (default: the machine's), for many installs on one machine",
         [](Options& o, const std::string& v) {
             if (!IsDeviceId(v)) return "1 to 128 letters, digits or ._:-";
             o.deviceId = v;
             return "";
         }},
    };
    return defs;
}

// The result carries default options, not those read so far; callers should go by the exit code
// and message.
ParseResult Fail(const std::string& why) {
    ParseResult r;
    r.exitCode = 2;
    r.message = "gaterunner: " + why + " (see --help)";
    return r;
}

// An empty HOME counts as unset. The user database comes next, and the current directory is the
// last resort.
std::filesystem::path HomeDir() {
    if (const char* h = std::getenv("HOME"); h && *h) return h;
    if (auto* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return ".";
}

} // namespace

std::string UsageText() {
    std::string out = "Usage: gaterunner [options]\n\nOptions:\n";
    for (auto& s : OptionDefs()) {
        // Pads the left column to 22 characters so the help texts line up: "  --size WxH" has 12
        // and gets 10 spaces. An entry of 22 or more gets two spaces instead, so its help never
        // touches it.
        std::string left = std::string("  --") + s.name + (s.arg ? std::string(" ") + s.arg : "");
        if (left.size() < 22) left.resize(22, ' ');
        else left += "  ";
        out += left + s.help + "\n";
    }
    out += "\nExit code 0 on a normal quit, 1 when start-up fails, 2 for an unusable option.\n";
    return out;
}

std::filesystem::path DefaultDataDir() {
    // XDG base directories ignore a relative XDG_DATA_HOME.
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/') return std::filesystem::path(x) / "gaterunner";
    return HomeDir() / ".local" / "share" / "gaterunner";
}

// Reads the arguments from left to right and returns at the first error. A repeated option that
// takes a value is applied again, so the last one wins.
ParseResult ParseOptions(const std::vector<std::string>& args) {
    ParseResult result;
    Options& o = result.options;
    // Starts at 1 because args[0] is the program name.
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.rfind("--", 0) != 0 || a.size() == 2) return Fail("unexpected argument '" + a + "'");
        std::string name = a.substr(2);
        std::optional<std::string> inlineValue;
        // Only the first equals sign splits, so "--data-dir=a=b" gives the name "data-dir" and the
        // value "a=b". The optional tells "--mute=" (a value, though empty) from "--mute".
        if (auto eq = name.find('='); eq != std::string::npos) {
            inlineValue = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        const OptionDef* def = nullptr;
        for (auto& s : OptionDefs())
            if (name == s.name) def = &s;
        if (!def) return Fail("unknown option '--" + name + "'");
        std::string value;
        // An inline value goes first; otherwise the next argument is consumed as it stands, even
        // if it begins with "--".
        if (def->arg) {
            if (inlineValue) value = *inlineValue;
            else if (i + 1 < args.size()) value = args[++i];
            else return Fail("--" + name + " needs a value (" + def->arg + ")");
        } else if (inlineValue) {
            return Fail("--" + name + " takes no value");
        }
        // A non-empty return is the parser's refusal and completes the sentence, as in "--frames
        // needs a whole number above 0, not 'x'".
        if (std::string want = def->apply(o, value); !want.empty())
            return Fail("--" + name + " needs " + want + ", not '" + value + "'");
    }
    // Checked after the loop so that the order of the two options does not matter.
    if (o.headless && o.offscreen) return Fail("--headless and --offscreen exclude each other");
    if (o.dataDir.empty()) o.dataDir = DefaultDataDir();
    // Also after the loop, so a bad option beside --help still ends in its error and exit code 2.
    if (o.help) {
        result.exitCode = 0;
        result.message = UsageText();
    }
    return result;
}

// Copies argv into strings, program name included, as the other overload expects.
ParseResult ParseOptions(int argc, const char* const* argv) {
    std::vector<std::string> args(argv, argv + argc);
    return ParseOptions(args);
}

} // namespace GateRunner
