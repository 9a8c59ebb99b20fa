// difficulty: plays every level of the first scene's level list with the autoplay bot at several
// skills and seeds (headless, on the manual clock, one process per level in parallel) and prints
// the win rate of each level and skill as a Markdown table, then the totals the levels are tuned
// to: the best bot wins nearly every play, a bot that never steers loses from level 3 on.
//
//   difficulty [--assets DIR] [--seeds N] [--skills 0,0.5,1] [--levels 1,2] [--jobs N] [--dt S]
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "LevelTrial.h"
#include "platform/core/Debug.h"
#include "platform/resources/Resources.h"

namespace {

std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');)
        if (!item.empty()) out.push_back(item);
    return out;
}

struct Args {
    std::filesystem::path assets;
    int seeds = 10;
    std::vector<float> skills = {0.f, 0.25f, 0.5f, 0.75f, 1.f};
    std::vector<std::string> levels;
    int jobs = 6;
    double dt = 1.0 / 60;
};

bool Parse(int argc, char** argv, Args& a) {
    for (int i = 1; i < argc; ++i) {
        std::string opt = argv[i];
        if (i + 1 >= argc) return false;
        std::string v = argv[++i];
        if (opt == "--assets") a.assets = v;
        else if (opt == "--seeds") a.seeds = std::max(1, std::atoi(v.c_str()));
        else if (opt == "--jobs") a.jobs = std::max(1, std::atoi(v.c_str()));
        else if (opt == "--dt") a.dt = std::atof(v.c_str());
        else if (opt == "--levels") a.levels = Split(v);
        else if (opt == "--skills") {
            a.skills.clear();
            for (auto& s : Split(v)) a.skills.push_back(std::strtof(s.c_str(), nullptr));
        } else return false;
    }
    return a.dt > 0 && !a.skills.empty();
}

// Wins of one level per skill, played in a child process: "w0 w1 ...\n" on the pipe.
std::vector<int> PlayAll(const Args& a, const std::string& level) {
    auto dir = std::filesystem::temp_directory_path() / ("gr-difficulty-" + std::to_string(::getpid()));
    std::vector<int> wins;
    for (float skill : a.skills) {
        int won = 0;
        for (int seed = 1; seed <= a.seeds; ++seed) {
            std::filesystem::remove_all(dir);
            std::filesystem::create_directories(dir);
            GateRunnerTools::TrialOptions o;
            o.skill = skill;
            o.seed = static_cast<uint64_t>(seed);
            o.frameDt = a.dt;
            won += GateRunnerTools::PlayLevel("Levels/Level_" + level, o, dir).won;
        }
        wins.push_back(won);
    }
    std::filesystem::remove_all(dir);
    return wins;
}

} // namespace

int main(int argc, char** argv) {
    Args a;
    if (!Parse(argc, argv, a)) {
        std::fprintf(stderr, "usage: difficulty [--assets DIR] [--seeds N] [--skills 0,0.5,1] [--levels 1,2] [--jobs N] [--dt S]\n");
        return 2;
    }
    if (!a.assets.empty()) Engine::Resources::SetAssetsRoot(a.assets);
    Engine::Debug::SetStderrEnabled(false);
    if (a.levels.empty()) a.levels = GateRunnerTools::ShippedLevelNames(Engine::Resources::AssetsRoot());
    if (a.levels.empty()) {
        std::fprintf(stderr, "difficulty: no level list in %s\n", (Engine::Resources::AssetsRoot() / "scenes/Main.json").c_str());
        return 1;
    }

    // One child per level, at most `jobs` at once; each writes its wins to a pipe.
    std::map<std::string, std::vector<int>> results;
    struct Child { pid_t pid; int fd; std::string level; };
    std::vector<Child> running;
    auto reap = [&](Child c) {
        std::string text;
        char buf[256];
        for (ssize_t n; (n = ::read(c.fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
        ::close(c.fd);
        int status = 0;
        ::waitpid(c.pid, &status, 0);
        std::vector<int> wins;
        std::stringstream in(text);
        for (int w; in >> w;) wins.push_back(w);
        if (wins.size() != a.skills.size()) wins.assign(a.skills.size(), -1);
        results[c.level] = wins;
    };
    for (auto& level : a.levels) {
        if (static_cast<int>(running.size()) >= a.jobs) {
            reap(running.front());
            running.erase(running.begin());
        }
        int fds[2];
        if (::pipe(fds) != 0) return 1;
        pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            std::string line;
            for (int w : PlayAll(a, level)) line += std::to_string(w) + " ";
            line += "\n";
            (void)!::write(fds[1], line.data(), line.size());
            ::_exit(0);
        }
        ::close(fds[1]);
        running.push_back({pid, fds[0], level});
    }
    for (auto& c : running) reap(c);

    std::printf("| level |");
    for (float s : a.skills) std::printf(" skill %.2g |", s);
    std::printf("\n|---|");
    for (size_t i = 0; i < a.skills.size(); ++i) std::printf("---:|");
    std::printf("\n");
    std::vector<int> total(a.skills.size(), 0);
    std::vector<bool> zeroLoses; // per level: the first skill lost at least one play
    for (size_t li = 0; li < a.levels.size(); ++li) {
        auto& wins = results[a.levels[li]];
        std::printf("| %s |", a.levels[li].c_str());
        for (size_t i = 0; i < wins.size(); ++i) {
            if (wins[i] < 0) std::printf(" failed |");
            else std::printf(" %d %% |", wins[i] * 100 / a.seeds);
            total[i] += std::max(0, wins[i]);
        }
        std::printf("\n");
        zeroLoses.push_back(wins.front() >= 0 && wins.front() < a.seeds);
    }
    std::printf("| all |");
    for (int t : total) std::printf(" %d %% |", t * 100 / (a.seeds * static_cast<int>(a.levels.size())));
    std::printf("\n\n%zu levels, %d seeds per level and skill.\n", a.levels.size(), a.seeds);
    // From the third level on, every three levels in a row hold one that the first skill loses.
    bool everyThree = true;
    for (size_t li = 2; li < zeroLoses.size(); li += 3) {
        bool any = false;
        for (size_t j = li; j < std::min(li + 3, zeroLoses.size()); ++j) any = any || zeroLoses[j];
        everyThree = everyThree && any;
    }
    int lost = 0;
    for (size_t li = 2; li < zeroLoses.size(); ++li) lost += zeroLoses[li];
    std::printf("Skill %.2g loses at least one play of %d of the %zu levels from level 3 on; every three levels from "
                "level 3 hold such a level: %s.\n",
                a.skills.front(), lost, zeroLoses.size() > 2 ? zeroLoses.size() - 2 : 0, everyThree ? "yes" : "no");
    return 0;
}
