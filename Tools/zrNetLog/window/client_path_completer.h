#pragma once

#include "capture/capture_files.h"

#include <QCompleter>
#include <QString>

#include <memory>

class QLineEdit;
class QStringListModel;

// Completes the client path field from the file system: directories, and the
// programs among the files (see ClientProgramFilter), as absolute paths. It
// costs nothing while the field is not edited: it watches nothing, and lists
// a directory only when a text typed asks for it, on a thread of its own,
// keeping at most kMaxCompletions entries; so no directory, however large,
// busy or slow, holds up the window.
class ClientPathCompleter : public QCompleter {
    Q_OBJECT

public:
    static constexpr int kMaxCompletions = 1000;

    // Completes the field's text as it is edited.
    ClientPathCompleter(ClientProgramFilter programs, QLineEdit* field);
    // A listing still running is left to end on its own.
    ~ClientPathCompleter() override;

    // Lists the completions of the text, as editing the field to it does;
    // they replace the completer's model when the listing is done, and the
    // popup shows them if the field still holds that text and has the focus.
    void listCompletionsOf(const QString& text);
    // Whether a listing runs or waits to run.
    bool isListing() const;

private:
    struct Listing;
    void startListing(const QString& text);
    void takeListing(const QString& text, const QStringList& completions);

    QLineEdit* field_;
    QStringListModel* completions_;
    ClientProgramFilter programs_;
    std::shared_ptr<Listing> listing_;
    bool running_ = false;
    QString pendingText_;
    bool pending_ = false;
};
