// The crash handler on a crashed stand-in client with 50 extra modules:
//   NotifyToRelease   the time from the client's notify to its release by the
//                     real KelCrashHandler (dump, context, walk), with
//                     eu-stack -p and eu-stack -s -p on the same stopped
//                     process as counters: a crash 40 frames deep, and a
//                     main-thread overflow some 2,000 frames deep, whose walk
//                     stops at 1,024 frames
//   WriteDump         writing the dump of that client with 8 threads
//   bench_crash_handler [--benchmark_filter=...]

#include "crash_dump.h"
#include "minidump/minidump_reader.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

// The stand-in client, crashed and lingering in its signal handler.
class CrashedClient {
public:
    CrashedClient(int depth, int threads, const char* mode = "segv") {
        link_ = "KelCrashBench-" + std::to_string(getpid()) + "-" + std::to_string(++serial_);
        std::vector<std::string> arguments = {ZR_CRASH_DEMO_CLIENT_PATH, mode, "--depth", std::to_string(depth),
                                              "--threads", std::to_string(threads), "--modules", ZR_BENCH_MODULES_DIR,
                                              "--linger", "--link", link_};
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        int out[2];
        if (pipe(out) != 0) std::abort();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) std::abort();
        close(out[1]);
        output_ = fdopen(out[0], "r");
        char line[256];
        while (std::fgets(line, sizeof line, output_) != nullptr) {
            unsigned long long micros = 0, thread = 0, pointers = 0;
            int handler = 0;
            if (std::sscanf(line, "ready %d", &handler) == 1) handler_ = handler;
            if (std::sscanf(line, "handled %llu thread %llu pointers %llu", &micros, &thread, &pointers) == 3) {
                notifyToReleaseUs_ = double(micros);
                threadId_ = uint32_t(thread);
                pointers_ = pointers;
                break;
            }
        }
    }
    ~CrashedClient() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        if (handler_ > 0) {
            kill(handler_, SIGKILL);
            waitpid(handler_, nullptr, 0);  // adopted: this process is a subreaper
        }
        std::fclose(output_);
    }

    pid_t pid() const { return pid_; }
    double notifyToReleaseUs() const { return notifyToReleaseUs_; }
    zrCrashTarget target() const {
        zrCrashTarget target;
        target.processId = uint32_t(pid_);
        target.threadHandle = threadId_;
        target.threadId = threadId_;
        target.exceptionPointersAddress = pointers_;
        return target;
    }

private:
    static inline int serial_ = 0;
    std::string link_;
    pid_t pid_ = 0;
    pid_t handler_ = 0;
    std::FILE* output_ = nullptr;
    double notifyToReleaseUs_ = 0;
    uint32_t threadId_ = 0;
    uint64_t pointers_ = 0;
};

double secondsOf(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    std::vector<std::string> words = command;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) return -1;
    waitpid(pid, nullptr, 0);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::size_t moduleCount(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::vector<std::string> files;
    for (std::string line; std::getline(maps, line);) {
        const auto at = line.find('/');
        if (at != std::string::npos && std::find(files.begin(), files.end(), line.substr(at)) == files.end())
            files.push_back(line.substr(at));
    }
    return files.size();
}

// The frames eu-stack finds on the crashed thread's stack.
std::size_t euStackFrames(pid_t pid) {
    const std::string command = "eu-stack -p " + std::to_string(pid) + " 2>/dev/null";
    std::FILE* output = popen(command.c_str(), "r");
    std::size_t frames = 0;
    char line[1024];
    while (output != nullptr && std::fgets(line, sizeof line, output) != nullptr)
        if (line[0] == '#') ++frames;
    if (output != nullptr) pclose(output);
    return frames;
}

void NotifyToRelease(benchmark::State& state) {
    const bool overflow = state.range(0) != 0;
    double handlerSeconds = 0, euStackSeconds = 0, euStackLinesSeconds = 0;
    std::size_t modules = 0, frames = 0;
    for (auto _ : state) {
        // 40 frames from the crash to the start of main's caller, or an
        // overflow of the main thread's 8 MiB in frames of 4 KiB.
        CrashedClient client(31, 1, overflow ? "mainoverflow" : "segv");
        state.SetIterationTime(client.notifyToReleaseUs() / 1e6);
        handlerSeconds += client.notifyToReleaseUs() / 1e6;
        euStackSeconds += secondsOf({"eu-stack", "-p", std::to_string(client.pid())});
        // With source lines, as the handler finds them.
        euStackLinesSeconds += secondsOf({"eu-stack", "-s", "-p", std::to_string(client.pid())});
        modules = moduleCount(client.pid());
        frames = euStackFrames(client.pid());
    }
    state.counters["modules"] = double(modules);
    state.counters["eu_stack_frames"] = double(frames);
    state.counters["eu_stack_ms"] = 1000 * euStackSeconds / double(state.iterations());
    state.counters["handler_ms"] = 1000 * handlerSeconds / double(state.iterations());
    state.counters["eu_stack_lines_ms"] = 1000 * euStackLinesSeconds / double(state.iterations());
    state.counters["handler_per_eu_stack"] = handlerSeconds / euStackSeconds;
    state.counters["handler_per_eu_stack_lines"] = handlerSeconds / euStackLinesSeconds;
}
BENCHMARK(NotifyToRelease)->ArgName("mainoverflow")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void WriteDump(benchmark::State& state) {
    CrashedClient client(31, 8);
    const std::string path = std::filesystem::temp_directory_path() / ("zr-bench-" + std::to_string(getpid()) + ".dmp");
    for (auto _ : state) benchmark::DoNotOptimize(writeCrashDump(path, client.target()));
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const zrMinidumpFile dump = readMinidump(bytes);
    state.counters["bytes"] = double(bytes.size());
    state.counters["threads"] = double(dump.threads.size());
    state.counters["modules"] = double(dump.modules.size());
    std::filesystem::remove(path);
}
BENCHMARK(WriteDump)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The handlers that the clients start are adopted here when their client
    // is killed, so that they can be reaped.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
