// What a user of the Windows build waits for: a saved log loaded through the
// shown window's loader until every message is decoded and the tree painted,
// against zrNetLogDump.exe printing the same file, in one run; and the memory
// the load costs against the file's size. Google Benchmark has no Windows
// build here, so this program times and prints by itself.
//   bench_window_load LOG [PROTOCOL] [RUNS]    (PROTOCOL: gatekeeper, auth, game;
//                                              by default from the file name)
// Run it under Wine with zrNetLogDump.exe beside it.
#include "capture/log_file.h"
#include "window/traffic_model.h"
#include "window/traffic_view.h"
#include "window/zrnetlog_gui.h"

#include "thread_caching_heap.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

struct Memory {
    double workingSetBytes = 0;
    double peakWorkingSetBytes = 0;
};

Memory memoryNow() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    Memory memory;
    if (GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) {
        memory.workingSetBytes = double(counters.WorkingSetSize);
        memory.peakWorkingSetBytes = double(counters.PeakWorkingSetSize);
    }
    return memory;
}

double secondsOf(const std::function<void()>& run) {
    QElapsedTimer clock;
    clock.start();
    run();
    return double(clock.nsecsElapsed()) / 1e9;
}

// Runs the event loop as the program does, idle when nothing happens, until done.
void runEventsUntil(const std::function<bool()>& done) {
    if (done()) return;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    check.start(1);
    loop.exec();
}

int protocolOf(const QString& name) {
    const QString lower = name.toLower();
    if (lower.startsWith("gatekeeper")) return 0;
    if (lower.startsWith("auth")) return 1;
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    useThreadCachingHeap();   // as zrNetLog does
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: bench_window_load LOG [gatekeeper|auth|game] [RUNS]\n");
        return 2;
    }
    const QString path = arguments[1];
    const int protocolIndex = protocolOf(arguments.size() > 2 ? arguments[2] : QFileInfo(path).fileName());
    const int runs = arguments.size() > 3 ? arguments[3].toInt() : 3;
    const double bytes = double(QFileInfo(path).size());
    const QString dumpProgram = QApplication::applicationDirPath() + "/zrNetLogDump.exe";
    const char* protocolNames[] = {"gatekeeper", "auth", "game"};

    std::printf("log %s: %.1f MB\n", qPrintable(path), bytes / 1e6);
    std::printf("%-4s %10s %10s %12s %12s %12s %12s\n", "run", "dump_s", "load_s", "load_vs_dump", "before_MB",
                "peak_MB", "peak_vs_log");
    std::vector<double> ratios;
    for (int run = 1; run <= runs; ++run) {
        const double dumpSeconds = secondsOf([&] {
            QProcess dump;
            dump.setStandardOutputFile(QProcess::nullDevice());
            dump.start(dumpProgram, {"--protocol", protocolNames[protocolIndex], path});
            dump.waitForFinished(-1);
        });
        auto window = std::make_unique<zrNetLogGUI>();
        window->setFileChooser([&](QWidget*, const QString&) { return path; });
        window->show();
        QCoreApplication::processEvents();
        const Memory before = memoryNow();
        const double loadSeconds = secondsOf([&] {
            protocolIndex == 0 ? window->onLoadGate() : protocolIndex == 1 ? window->onLoadAuth()
                                                                           : window->onLoadGame();
            runEventsUntil([&] { return !window->isLoading(); });
            window->view()->repaint();
        });
        const Memory loaded = memoryNow();
        // The peak of the working set cannot be reset, so each run's peak is
        // that of the process so far: the first run's is the load's own.
        std::printf("%-4d %10.2f %10.2f %12.2f %12.1f %12.1f %12.2f\n", run, dumpSeconds, loadSeconds,
                    loadSeconds / dumpSeconds, before.workingSetBytes / 1e6, loaded.peakWorkingSetBytes / 1e6,
                    (loaded.peakWorkingSetBytes - before.workingSetBytes) / bytes);
        std::fflush(stdout);
        ratios.push_back(loadSeconds / dumpSeconds);
        window->close();
        window.reset();
        QCoreApplication::processEvents();
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("median load_vs_dump: %.2f (messages shown in the last run are the log's)\n",
                ratios[ratios.size() / 2]);
    return 0;
}
