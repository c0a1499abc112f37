// zrNetLog: the network log viewer.

#include "window/viewer_command_line.h"
#include "window/zrnetlog_gui.h"

#include "thread_caching_heap.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    // Before QApplication, which starts threads and loads plugins.
    useThreadCachingHeap();
    QApplication application(argc, argv);
    const ViewerCommandLine commandLine = parseViewerCommandLine(QCoreApplication::arguments().mid(1));
    if (commandLine.help) {
        std::fputs(viewerUsageText().toLocal8Bit().constData(), stdout);
        return 0;
    }
    zrNetLogGUI window;
    window.show();
    applyViewerCommandLine(window, commandLine);
    const int status = application.exec();
    // Closing the window has saved the settings and closed the capture and its
    // log files. Freeing a tree of millions of nodes one by one would keep a
    // closed window's process alive for seconds; the end of the process frees
    // them at once.
    std::fflush(nullptr);
    std::_Exit(status);
}
