#include "crash_delivery.h"

#include "crash_client_info.h"
#include "crash_dialog.h"
#include "directory_listing.h"
#include "file_platform.h"
#include "file_replacement.h"
#include "system_info.h"

#include <fmt/format.h>

#include <ctime>

zrCrashTrace zrCrashDelivery::runReport(const zrCrashLinkRecord& record) {
    const zrCrashTarget target = crashTargetOf(record);
    const std::string program = clientProgramName(target);
    const std::string directory = reportDirectory();
    processId_ = target.processId;
    openHandlerLog(handlerLogPath(directory));
    // The dialog keeps its one dump, replaced by the next crash, unless a
    // report directory is asked for; reports nobody watches never overwrite
    // one another.
    files_ = settings_.noDialog || !settings_.reportDirectory.empty()
                 ? newReportFiles(directory, program, target.processId, std::time(nullptr))
                 : dialogReportFiles();
    heading_ = fmt::format("{} (pid {}, thread {}) crashed", program.empty() ? "A program" : program,
                           target.processId, target.threadId);
    log_.emplace(heading_ + ": " + files_.dump);
    auto platform = makeCrashReportPlatform();
    zrCrashTrace trace = runCrashReport(target, *platform, files_.dump);
    text_ = crashReportText(productString(), systemInformation(), trace.frames, trace.cut);
    try {
        zrFileReplacement text(files_.text);
        text.Write(text_ + "\n");
        text.Commit();
    } catch (const std::exception& error) {
        writeDiagnostic(fmt::format("The text report is not written: {}\n", error.what()));
    }
    if (!settings_.uploadUrl.empty()) {
        zrUploadTicket ticket{files_.dump, files_.text, files_.crashId, program,
                              clientUptimeMs(target).value_or(0), 0, std::time(nullptr)};
        try {
            ticketPath_ = zrPendingReports(directory).add(ticket);
        } catch (const std::exception& error) {
            writeDiagnostic(fmt::format("The report cannot be queued for sending: {}\n", error.what()));
        }
    }
    return trace;
}

void zrCrashDelivery::beforeRelease() {
    if (settings_.noDialog && !files_.dump.empty()) {
        const std::string mark = fmt::format("=={}==", processId_);
        writeNotice(fmt::format("{}KelCrashHandler: {}\n{}\n{}Dump: {}\n{}Report: {}\n", mark, heading_, text_, mark,
                                files_.dump, mark, files_.text));
    }
    log_.reset();
}

zrUploadOutcome zrCrashDelivery::sendThisReport() {
    const auto client = makeHttpClient();
    const zrUploadOutcome outcome = zrPendingReports(reportDirectory())
                                        .send(ticketPath_, *client, settings_.uploadUrl,
                                              {productString(), crashClientId()}, std::time(nullptr));
    if (outcome.sent) {
        writeNotice(fmt::format("KelCrashHandler: {}\n", uploadOutcomeText(outcome)));
    } else {
        writeNotice(fmt::format("KelCrashHandler: {} ({})\n", uploadOutcomeText(outcome), outcome.error));
        appendToHandlerLog(fmt::format("{}: not sent to {}: {}\n", files_.dump, settings_.uploadUrl, outcome.error));
    }
    return outcome;
}

void zrCrashDelivery::showDialog() {
    if (settings_.noDialog) return;
    if (!ticketPath_.empty()) {
        crashDialogUpload() = {[this] {
                                   sentByDialog_ = true;
                                   return uploadOutcomeText(sendThisReport());
                               },
                               [this] {
                                   sentByDialog_ = true;
                                   removeFile(ticketPath_);
                               }};
    }
    showCrashDialog();
}

void zrCrashDelivery::finish(bool crashed) {
    if (settings_.uploadUrl.empty()) return;
    if (crashed && !ticketPath_.empty() && !sentByDialog_) sendThisReport();
    const std::string directory = reportDirectory();
    zrPendingReports pending(directory);
    if (fileNamesIn(pending.folder()).empty()) return;
    openHandlerLog(handlerLogPath(directory));
    const auto client = makeHttpClient();
    const std::vector<zrUploadOutcome> outcomes =
        pending.sendAll(*client, settings_.uploadUrl, {productString(), crashClientId()}, std::time(nullptr));
    for (const zrUploadOutcome& outcome : outcomes) {
        if (outcome.sent)
            writeNotice(fmt::format("KelCrashHandler: an earlier report was sent: {}\n", outcome.crashId));
        else
            appendToHandlerLog(fmt::format("An earlier report was not sent to {}: {}\n", settings_.uploadUrl,
                                           outcome.error));
    }
}
