#pragma once

// What the window tests share: finding buttons, answering message boxes, and
// the dump's text of a log to compare the window with.

#include "analysis/log_dump.h"
#include "testing/event_wait.h"
#include "window/client_path_completer.h"
#include "window/zrnetlog_gui.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

inline QPushButton* buttonWithText(QWidget& window, const QString& text) {
    for (QPushButton* button : window.findChildren<QPushButton*>())
        if (button->text() == text) return button;
    return nullptr;
}

// Answers every message box that comes up while it lives, keeping what each said.
class BoxCatcher {
public:
    struct Box {
        QString title, text, details;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
    };
    BoxCatcher() {
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                boxes.push_back({box->windowTitle(), box->text(), box->informativeText(), box->icon(),
                                 box->standardButtons()});
                box->accept();
            }
        });
        poll_.start(5);
    }
    std::vector<Box> boxes;

private:
    QTimer poll_;
};

// What zrNetLogDump prints of a log as text. A log that stops at a malformed
// entry fails the dump once what came before it is written, as the window
// shows what came before it too.
inline std::string dumpText(const QString& path, int protocolIndex) {
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    try {
        dumpLogs({{QFile::encodeName(path).toStdString(), protocolIndex}}, out, TreeFormat::Text);
    } catch (const DumpFailure&) {
    }
    return out.data().toStdString();
}

// What the completer offers for a text typed into the client path field, once
// its listing is done.
inline QStringList completionsTyped(zrNetLogGUI& window, const QString& text) {
    auto* field = qobject_cast<QLineEdit*>(window.findChild<QLabel*>()->buddy());
    auto* completer = qobject_cast<ClientPathCompleter*>(field->completer());
    field->setFocus();
    field->clear();
    QTest::keyClicks(field, text);
    EXPECT_TRUE(processEventsUntil([&] { return !completer->isListing(); }, 10000));
    QCoreApplication::processEvents();
    QStringList found;
    for (int row = 0; row < completer->model()->rowCount(); ++row)
        found << completer->model()->index(row, 0).data().toString();
    return found;
}
