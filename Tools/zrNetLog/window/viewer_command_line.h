#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What zrNetLog's command line asks for:
//   zrNetLog [--protocol gatekeeper|auth|game] [FILE|DIRECTORY]...
// The files and directories are opened as if dropped on the window.
struct ViewerCommandLine {
    // Every file decoded as this protocol; of a directory, only its log.
    std::optional<int> protocol;
    QStringList paths;
    bool help = false;
    // A usage error, in words; empty when none.
    QString problem;
};

// Reads the arguments, without the program name and without the arguments Qt
// has taken for itself.
ViewerCommandLine parseViewerCommandLine(const QStringList& arguments);

// The usage, a line on each option.
QString viewerUsageText();

class zrNetLogGUI;

// Once the event loop runs: opens in the window what the command line names,
// or, for a usage error, says what is wrong on standard error and in a box
// (the window is there: someone who started it from a shortcut sees why
// nothing was loaded).
void applyViewerCommandLine(zrNetLogGUI& window, const ViewerCommandLine& commandLine);
