#pragma once

#include "crash_handler_log.h"
#include "crash_link_record.h"
#include "crash_report.h"
#include "crash_report_files.h"
#include "crash_start.h"
#include "crash_upload.h"

#include <optional>
#include <string>

// Where the system's handler puts a report: the dump and its text in the
// report directory, the text on standard error when no dialog is shown, the
// dialog otherwise, and the crash server when one is configured.
class zrCrashDelivery {
public:
    explicit zrCrashDelivery(zrCrashSettings settings) : settings_(std::move(settings)) {}

    // Writes the dump and the text report and queues the upload.
    zrCrashTrace runReport(const zrCrashLinkRecord& record);
    // Without a dialog: the report on standard error. Then the summary of
    // the handler's own messages, if there were any.
    void beforeRelease();
    // The dialog, unless no dialog is wanted.
    void showDialog();
    // Sends this crash's report (when no dialog did) and those still pending.
    void finish(bool crashed);

    const zrReportFiles& files() const { return files_; }
    bool noDialog() const { return settings_.noDialog; }

private:
    std::string reportDirectory() const { return reportDirectoryOr(settings_.reportDirectory); }
    zrUploadOutcome sendThisReport();

    zrCrashSettings settings_;
    zrReportFiles files_;
    std::string text_;
    uint32_t processId_ = 0;
    std::string heading_;
    std::string ticketPath_;
    bool sentByDialog_ = false;
    std::optional<zrHandlerLogScope> log_;
};
