#pragma once

#include "stackwalk/stack_entry.h"

#include <QDialog>
#include <QPoint>

#include <optional>
#include <vector>

class QCommandLinkButton;
class QLabel;
class QTreeWidget;

// The crash dialog on Linux: a frameless window that can be dragged by any
// point of its surface, with the banner, the apology, the product string,
// the frame list and the two command links.
class zrCrashDialog : public QDialog {
    Q_OBJECT

public:
    explicit zrCrashDialog(const std::vector<zrStackEntry>& frames, QWidget* parent = nullptr);

    QTreeWidget* frameList() const { return frameList_; }
    QCommandLinkButton* copyButton() const { return copyButton_; }
    QCommandLinkButton* closeButton() const { return closeButton_; }
    QLabel* productLabel() const { return productLabel_; }

public slots:
    void copyToClipboard();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void createWidgets();
    void fillFrameList(const std::vector<zrStackEntry>& frames);
    void createConnections();

    QLabel* productLabel_ = nullptr;
    QTreeWidget* frameList_ = nullptr;
    QCommandLinkButton* copyButton_ = nullptr;
    QCommandLinkButton* closeButton_ = nullptr;
    // Where a drag that the window manager does not take over started.
    std::optional<QPoint> dragOffset_;
};
