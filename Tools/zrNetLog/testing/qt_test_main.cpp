// GoogleTest entry for tests that build widgets. Natively they run on the
// offscreen platform, so that no display is needed; the build names the
// platform (the Windows build runs them as real windows).
#include "thread_caching_heap.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Before QApplication, which starts threads and loads plugins.
    useThreadCachingHeap();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", ZR_QT_TEST_PLATFORM);
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
