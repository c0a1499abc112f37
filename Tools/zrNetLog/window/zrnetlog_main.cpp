// zrNetLog: the network log viewer.

#include "window/zrnetlog_gui.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    zrNetLogGUI window;
    window.show();
    const int status = application.exec();
    // Closing the window has saved the settings and closed the capture and its
    // log files. Freeing a tree of millions of nodes one by one would keep a
    // closed window's process alive for seconds; the end of the process frees
    // them at once.
    std::fflush(nullptr);
    std::_Exit(status);
}
