#include "fuzz/fuzz_support.h"

#include "capture/debug_channel.h"
#include "protocol/message_budget.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

namespace {

// Both live until the process ends: destroyed by the exit handlers, after
// Qt's own globals, they would crash.
QApplication* gApplication = nullptr;
QTreeWidget* gTree = nullptr;

uint64_t countNodes(const QTreeWidgetItem& node) {
    uint64_t count = 1;
    for (int i = 0; i < node.childCount(); ++i) count += countNodes(*node.child(i));
    return count;
}

}  // namespace

void initialiseFuzzing() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "netlog_fuzzer";
    static char* argv[] = {name, nullptr};
    gApplication = new QApplication(argc, argv);
    gTree = new QTreeWidget;
    gTree->setColumnCount(1);
    gTree->setHeaderHidden(true);
    // Millions of inputs each write debug lines; nobody reads them.
    setDebugSink([](std::string_view) {});
}

QTreeWidget& fuzzTree() { return *gTree; }

void checkNodeBudget(const QTreeWidgetItem& topNode) {
    if (countNodes(topNode) > kMessageNodeLimit + 1) fuzzFinding("a message made more nodes than its budget allows");
}

void fuzzFinding(const char* what) {
    std::fprintf(stderr, "FINDING: %s\n", what);
    std::abort();
}
