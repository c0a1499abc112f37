#include "window/client_path_completer.h"

#include <QDir>
#include <QFileSystemModel>
#include <QSortFilterProxyModel>

namespace {

// Keeps directories and the files the user may run.
class ProgramsOnly : public QSortFilterProxyModel {
public:
    ProgramsOnly(QFileSystemModel* source, QObject* parent) : QSortFilterProxyModel(parent), source_(source) {
        setSourceModel(source);
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        const QModelIndex index = source_->index(row, 0, parent);
        return source_->isDir(index) || QFileInfo(source_->filePath(index)).isExecutable();
    }

private:
    QFileSystemModel* source_;
};

}  // namespace

ClientPathCompleter::ClientPathCompleter(ClientProgramFilter programs, QObject* parent)
    : QCompleter(parent), fileSystem_(new QFileSystemModel(this)), executablesOnly_(programs.executablesOnly) {
    fileSystem_->setRootPath(QDir::currentPath());
    fileSystem_->setFilter(QDir::AllEntries | QDir::AllDirs | QDir::NoDotAndDotDot);
    if (programs.nameFilter != nullptr) fileSystem_->setNameFilters({QString::fromLatin1(programs.nameFilter)});
    if (executablesOnly_)
        setModel(new ProgramsOnly(fileSystem_, this));
    else
        setModel(fileSystem_);
}

// Behind the filter the completer no longer sees a file system model, so it
// is told here how paths split into the model's levels, as it does for one.
QStringList ClientPathCompleter::splitPath(const QString& path) const {
    if (!executablesOnly_) return QCompleter::splitPath(path);
    const QString absolute = QDir::isRelativePath(path) && !path.isEmpty()
                                 ? QDir::currentPath() + QLatin1Char('/') + path
                                 : path;
    QStringList parts = QDir::fromNativeSeparators(absolute).split(QLatin1Char('/'));
    if (absolute.startsWith(QLatin1Char('/'))) parts[0] = QStringLiteral("/");
    return parts;
}

QString ClientPathCompleter::pathFromIndex(const QModelIndex& index) const {
    if (!executablesOnly_) return QCompleter::pathFromIndex(index);
    const auto* filter = static_cast<const QSortFilterProxyModel*>(model());
    return fileSystem_->filePath(filter->mapToSource(index));
}
