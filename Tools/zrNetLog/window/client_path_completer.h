#pragma once

#include "capture/capture_files.h"

#include <QCompleter>

class QFileSystemModel;

// Completes the client path field from the file system: directories, and the
// programs among the files (see ClientProgramFilter). The file system model's
// own execute filter cannot be used: it hides every entry whose permissions it
// has not read, which is all of them.
class ClientPathCompleter : public QCompleter {
    Q_OBJECT

public:
    ClientPathCompleter(ClientProgramFilter programs, QObject* parent);

    QFileSystemModel* fileSystemModel() const { return fileSystem_; }

    // QCompleter:
    QStringList splitPath(const QString& path) const override;
    QString pathFromIndex(const QModelIndex& index) const override;

private:
    QFileSystemModel* fileSystem_;
    bool executablesOnly_;
};
