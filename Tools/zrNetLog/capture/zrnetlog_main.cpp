// zrNetLog: the network log viewer.

#include "capture/zrnetlog_gui.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    zrNetLogGUI window;
    window.show();
    return application.exec();
}
