#pragma once

#include "crash_dialog.h"
#include "stackwalk/stack_entry.h"

#include <QDialog>
#include <QPoint>
#include <QString>

#include <optional>
#include <vector>

class QCheckBox;
class QCommandLinkButton;
class QFontMetrics;
class QLabel;
class QTreeWidget;

// The symbol cell "module!function" in at most widthPixels: when it does not
// fit, the module (its first moduleLength characters) gives way first, cut in
// its middle, so that the function stays readable; only when the function
// alone is too wide is it cut, at its end.
QString elideSymbolCell(const QString& text, int moduleLength, const QFontMetrics& metrics, int widthPixels);

// The crash dialog on Linux: a frameless window that can be dragged by any
// point of its surface, with the banner, the apology, the product string,
// the frame list and the two command links. The Symbol Name column takes
// the width the other columns leave, so that the columns fill the list; a cut
// stack ends the list with a row that says so.
class zrCrashDialog : public QDialog {
    Q_OBJECT

public:
    explicit zrCrashDialog(const std::vector<zrStackEntry>& frames, bool stackCut = false, QWidget* parent = nullptr);

    QTreeWidget* frameList() const { return frameList_; }
    QCommandLinkButton* copyButton() const { return copyButton_; }
    QCommandLinkButton* closeButton() const { return closeButton_; }
    QLabel* productLabel() const { return productLabel_; }
    // Below the links, once offerUpload has added them.
    QCheckBox* doNotSendBox() const { return doNotSendBox_; }
    QLabel* uploadStatus() const { return uploadStatus_; }

    // Adds the box "Do not send this report" and a status line; closing the
    // dialog then sends the report first (the links wait meanwhile) and shows
    // the outcome for a moment.
    void offerUpload(const zrCrashDialogUpload& upload);

public slots:
    void copyToClipboard();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void createWidgets();
    void fillFrameList(const std::vector<zrStackEntry>& frames, bool stackCut);
    void createConnections();
    void closeAfterUpload();

    QLabel* productLabel_ = nullptr;
    QTreeWidget* frameList_ = nullptr;
    QCommandLinkButton* copyButton_ = nullptr;
    QCommandLinkButton* closeButton_ = nullptr;
    QCheckBox* doNotSendBox_ = nullptr;
    QLabel* uploadStatus_ = nullptr;
    zrCrashDialogUpload upload_;
    // Where a drag that the window manager does not take over started.
    std::optional<QPoint> dragOffset_;
};
