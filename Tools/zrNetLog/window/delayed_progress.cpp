/*
 * Starts a tick timer and a clock together and takes both timer and dialog down at the end; the
 * header's dialogAfter decides when makeDialog is called.
 */
#include "window/delayed_progress.h"

#include <algorithm>

namespace {

constexpr int kProgressSteps = 1000;

}  // namespace

DelayedProgress::DelayedProgress(QWidget* parent, int tickMs) : parent_(parent), timer_(new QTimer(parent)) {
    timer_->setInterval(tickMs);
    started_.start();
}

void DelayedProgress::start() {
    started_.restart();
    timer_->start();
}

void DelayedProgress::end() {
    timer_->stop();
    delete dialog_;
    // Null again, so that the next run makes its own dialog and a second end() deletes nothing.
    dialog_ = nullptr;
}

int DelayedProgress::valueOf(double part) { return int(std::clamp(part, 0.0, 1.0) * kProgressSteps); }

QProgressDialog* DelayedProgress::makeDialog() const {
    auto* dialog = new QProgressDialog(parent_);
    dialog->setWindowTitle(QObject::tr("zrNetLog"));
    dialog->setRange(0, kProgressSteps);
    // Otherwise the dialog would reset and hide itself on reaching its maximum.
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setWindowModality(Qt::NonModal);
    dialog->setMinimumDuration(0);
    return dialog;
}
