#pragma once

#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <algorithm>

// The window's event loop as a user feels it: the longest time between two
// turns of a 10 ms timer, and the paints of a widget. A test that does work
// of its own on the GUI thread (not the window's) leaves it out with pause()
// and resume().
class EventLoopWatch : public QObject {
public:
    explicit EventLoopWatch(QWidget* painted = nullptr) {
        if (painted != nullptr) painted->installEventFilter(this);
        connect(&ticker_, &QTimer::timeout, this, [this] { noteTurn(); });
        ticker_.start(10);
        sinceTick_.start();
    }
    qint64 longestGapMs = 0;
    int paints = 0;

    void pause() {
        noteTurn();
        paused_ = true;
    }
    void resume() {
        paused_ = false;
        sinceTick_.restart();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return QObject::eventFilter(watched, event);
    }

private:
    void noteTurn() {
        const qint64 gapMs = sinceTick_.restart();
        if (!paused_) longestGapMs = std::max(longestGapMs, gapMs);
    }

    QTimer ticker_;
    QElapsedTimer sinceTick_;
    bool paused_ = false;
};
