// Start-up: the program from process start to its menu painted, in turns
// with a minimal Qt Widgets program showing one window of the same size;
// and "--version" against that program ending at once. Both run with
// BREVANT_EXIT_AFTER_PAINT, so each run ends right after its first paint.
// Needs an X display and no database: bench/start provides both.
//
//   bench/start
//   bench/start --benchmark_repetitions=3

#include "support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char **environ;

namespace {

// Runs one program to its end and gives its CPU time (user and system, in
// seconds); a failed start or exit stops the benchmark.
double run(const std::vector<std::string> &argv)
{
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int error = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        bench::fail(argv[0] + ": " + std::strerror(error));
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        bench::fail(argv[0] + " did not end with status 0");
    const auto secondsOf = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime);
}

// One program as a side; its runs' CPU times go to cpu.
bench::Side side(const char *name, std::vector<std::string> argv, std::vector<double> &cpu)
{
    return {name, [argv, &cpu] { cpu.push_back(run(argv)); }};
}

// START_EARLIER names another build of the program (one before a change)
// to run as a side. The menu's start also runs the minimal program showing
// one line of text, apart from the empty window: that tells the fonts'
// first set-up from the rest.
std::vector<bench::Side> sides(const std::vector<std::string> &arguments, std::vector<std::vector<double>> &cpu)
{
    const auto with = [&](std::string program, std::vector<std::string> more = {}) {
        std::vector<std::string> argv{std::move(program)};
        argv.insert(argv.end(), more.begin(), more.end());
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return argv;
    };
    std::vector<bench::Side> all;
    const auto add = [&](const char *name, std::vector<std::string> argv) {
        cpu.emplace_back();
        all.push_back(side(name, std::move(argv), cpu.back()));
    };
    cpu.reserve(4); // the sides keep references into it
    add("brevant", with(BREVANT_PROGRAM));
    add("minimal", with(START_MINIMAL_PROGRAM));
    if (arguments.empty())
        add("minimal_text", with(START_MINIMAL_PROGRAM, {"--text"}));
    if (const char *earlier = std::getenv("START_EARLIER"); earlier && *earlier)
        add("earlier", with(earlier));
    return all;
}

// The sides run as child processes: their CPU is the children's, not this
// thread's, and replaces the CPU counters paired() gives (on a busy machine
// it moves far less than the wall clock).
void pairedPrograms(benchmark::State &state, const std::vector<std::string> &arguments)
{
    std::vector<std::vector<double>> cpu;
    const std::vector<bench::Side> all = sides(arguments, cpu);
    bench::paired(state, all);
    for (size_t i = 0; i < all.size(); ++i) {
        std::vector<double> ratio;
        for (size_t j = 0; j < cpu[i].size(); ++j)
            ratio.push_back(cpu[0][j] / cpu[i][j]);
        state.counters[all[i].name + "_cpu_ms"] = bench::median(cpu[i]) * 1e3;
        if (i > 0)
            state.counters["cpu_ratio_vs_" + all[i].name] = bench::median(ratio);
    }
}

void menuPainted(benchmark::State &state) { pairedPrograms(state, {}); }
void version(benchmark::State &state) { pairedPrograms(state, {"--version"}); }

int runs()
{
    const char *n = std::getenv("START_RUNS");
    return n && std::atoi(n) > 0 ? std::atoi(n) : 40;
}

} // namespace

int main(int argc, char **argv)
{
    if (!std::getenv("DISPLAY") || !std::getenv("BREVANT_EXIT_AFTER_PAINT"))
        bench::fail("DISPLAY and BREVANT_EXIT_AFTER_PAINT are not set: run through bench/start");
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("start/menu_painted", menuPainted)
        ->Iterations(runs())
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("start/version", version)
        ->Iterations(runs())
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    bench::RatioSummary reporter;
    const auto line = [](const std::map<std::string, double> &c) {
        std::string text =
            bench::format("brevant %.1f ms, minimal %.1f ms, ratio %.2fx (CPU %.1f against %.1f ms, %.2fx)",
                          c.at("brevant_ms"), c.at("minimal_ms"), c.at("ratio_vs_minimal"), c.at("brevant_cpu_ms"),
                          c.at("minimal_cpu_ms"), c.at("cpu_ratio_vs_minimal"));
        if (c.count("minimal_text_ms"))
            text += bench::format("; minimal with a line of text %.1f ms, ratio to it %.2fx (CPU %.2fx)",
                                  c.at("minimal_text_ms"), c.at("ratio_vs_minimal_text"),
                                  c.at("cpu_ratio_vs_minimal_text"));
        if (c.count("earlier_ms"))
            text +=
                bench::format("; earlier build %.1f ms (CPU %.1f), ratio to it %.2fx (CPU %.2fx)", c.at("earlier_ms"),
                              c.at("earlier_cpu_ms"), c.at("ratio_vs_earlier"), c.at("cpu_ratio_vs_earlier"));
        return text;
    };
    reporter.add("start/menu_painted", line);
    reporter.add("start/version", line);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
