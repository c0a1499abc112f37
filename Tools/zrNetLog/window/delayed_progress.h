#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QProgressDialog>
#include <QTimer>

#include <utility>

// The progress of work that may well end before anyone needs to see it: a
// timer that ticks while it runs, and a non-modal dialog with a Cancel button
// (the window stays usable) shown only once the work has run for the delay.
class DelayedProgress {
public:
    DelayedProgress(QWidget* parent, int tickMs);
    DelayedProgress(const DelayedProgress&) = delete;
    DelayedProgress& operator=(const DelayedProgress&) = delete;

    // Ticks every tickMs until end().
    QTimer* timer() const { return timer_; }

    void start();
    // The dialog once the work has run delayMs: made and shown the first time,
    // its Cancel calling onCancel; nullptr before.
    template <typename Cancel>
    QProgressDialog* dialogAfter(qint64 delayMs, Cancel onCancel) {
        if (dialog_ == nullptr) {
            if (started_.elapsed() < delayMs) return nullptr;
            dialog_ = makeDialog();
            QObject::connect(dialog_, &QProgressDialog::canceled, dialog_->parent(), std::move(onCancel));
            dialog_->show();
        }
        return dialog_;
    }
    // Stops the timer and closes the dialog.
    void end();

    // The dialog's value for a part of the work done, from 0 to 1.
    static int valueOf(double part);

private:
    QProgressDialog* makeDialog() const;

    QWidget* parent_;
    QTimer* timer_;
    QProgressDialog* dialog_ = nullptr;
    QElapsedTimer started_;
};
