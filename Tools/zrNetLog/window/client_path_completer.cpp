#include "window/client_path_completer.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLineEdit>
#include <QStringListModel>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

// The directory a text names, absolute, and the start of the names it
// completes: "/opt/Velka/cl" is /opt/Velka and "cl"; a text without a
// directory completes in the current directory.
struct PathPrefix {
    QString directory;
    QString namePrefix;

    QString pathOf(const QString& name) const {
        return directory.endsWith(QLatin1Char('/')) ? directory + name : directory + QLatin1Char('/') + name;
    }
};

PathPrefix splitPrefix(const QString& text) {
    const QString path = QDir::fromNativeSeparators(text);
    const int slash = int(path.lastIndexOf(QLatin1Char('/')));
    if (slash < 0) return {QDir::currentPath(), path};
    return {QDir::cleanPath(QDir::current().absoluteFilePath(path.left(slash + 1))), path.mid(slash + 1)};
}

bool isProgram(const QFileInfo& file, const ClientProgramFilter& programs) {
    if (programs.executablesOnly && !file.isExecutable()) return false;
    if (programs.nameFilter == nullptr) return true;
    return QDir::match(QString::fromLatin1(programs.nameFilter), file.fileName());
}

}  // namespace

// What the listing thread shares with the completer, which may be gone
// before the thread ends.
struct ClientPathCompleter::Listing {
    std::mutex lock;
    ClientPathCompleter* completer = nullptr;   // null once the completer is gone
    // A listing whose request is no longer the latest stops early.
    std::atomic<uint64_t> latestRequest{0};
};

ClientPathCompleter::ClientPathCompleter(ClientProgramFilter programs, QLineEdit* field)
    : QCompleter(field),
      field_(field),
      completions_(new QStringListModel(this)),
      programs_(programs),
      listing_(std::make_shared<Listing>()) {
    listing_->completer = this;
    setModel(completions_);
    // The listing has chosen the entries already.
    setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    connect(field_, &QLineEdit::textEdited, this, &ClientPathCompleter::listCompletionsOf);
}

ClientPathCompleter::~ClientPathCompleter() {
    const std::lock_guard lock(listing_->lock);
    listing_->completer = nullptr;
    ++listing_->latestRequest;
}

bool ClientPathCompleter::isListing() const { return running_ || pending_; }

void ClientPathCompleter::listCompletionsOf(const QString& text) {
    ++listing_->latestRequest;
    // Until the listing is done, the entries listed before that still fit are
    // offered: the field shows them at once.
    const PathPrefix prefix = splitPrefix(text);
    const QString start = prefix.pathOf(prefix.namePrefix);
    QStringList stillFitting;
    for (const QString& completion : completions_->stringList())
        if (completion.startsWith(start, Qt::CaseInsensitive)) stillFitting << completion;
    completions_->setStringList(stillFitting);
    if (text.isEmpty()) {
        pending_ = false;
        return;
    }
    if (running_) {
        pendingText_ = text;
        pending_ = true;
        return;
    }
    startListing(text);
}

void ClientPathCompleter::startListing(const QString& text) {
    running_ = true;
    const PathPrefix prefix = splitPrefix(text);
    const uint64_t request = listing_->latestRequest.load();
    // Detached: a directory on a slow disk may keep it for a while, and nobody
    // needs to wait for it.
    std::thread([listing = listing_, prefix, programs = programs_, request, text] {
        QStringList found;
        QDirIterator entries(prefix.directory, QDir::AllEntries | QDir::NoDotAndDotDot);
        while (entries.hasNext() && found.size() < kMaxCompletions) {
            if (listing->latestRequest.load() != request) break;
            entries.next();
            const QFileInfo entry = entries.fileInfo();
            if (!entry.fileName().startsWith(prefix.namePrefix, Qt::CaseInsensitive)) continue;
            if (entry.isDir() || isProgram(entry, programs)) found << prefix.pathOf(entry.fileName());
        }
        found.sort(Qt::CaseInsensitive);
        const std::lock_guard lock(listing->lock);
        if (ClientPathCompleter* completer = listing->completer)
            QMetaObject::invokeMethod(
                completer, [completer, text, found] { completer->takeListing(text, found); }, Qt::QueuedConnection);
    }).detach();
}

void ClientPathCompleter::takeListing(const QString& text, const QStringList& completions) {
    running_ = false;
    if (pending_) {
        pending_ = false;
        startListing(pendingText_);
        return;
    }
    if (field_->text() != text) return;
    completions_->setStringList(completions);
    if (field_->hasFocus() && !completions.isEmpty()) complete();
}
