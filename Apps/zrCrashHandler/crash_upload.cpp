/*
 * Builds the multipart form for a crash report, posts it through an abstract HTTP client, and
 * keeps unsent reports as small text tickets in a folder. A ticket written by add is claimed by
 * send through a rename, parsed, checked against the report directory and passed to sendReport,
 * which builds the form and reads the answer. After a failed post the ticket goes back with a
 * higher try count until its tries or its age run out. Failures while sending end up as text in
 * the outcome's error rather than as exceptions. The client id is made separately and stored in
 * its own file.
 */
#include "crash_upload.h"

#include "directory_listing.h"
#include "file_platform.h"
#include "file_replacement.h"
#include "paths.h"

#include <fmt/format.h>

#include <random>
#include <sstream>

namespace {

// The whole file, or nothing when it cannot be read.
std::optional<std::string> readWholeFile(const std::string& path) {
    // Binary mode keeps the bytes of a dump as they are, with no line-end translation on Windows.
    // An empty file gives an empty string, which callers can tell from nullopt.
    std::FILE* file = openFileUtf8(path, "rb");
    if (file == nullptr) return std::nullopt;
    std::string bytes;
    char buffer[64 * 1024];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, got);
    // A short read ends the loop for both end of file and error, so ferror tells them apart. It
    // has to be asked before fclose, after which the stream may not be used.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return std::nullopt;
    return bytes;
}

void writeWholeFile(const std::string& path, std::string_view bytes) {
    zrFileReplacement file(path);
    file.Write(bytes);
    file.Commit();
}

// Each draw is padded to eight digits, so 24 digits take three draws. A count that is no multiple
// of eight is cut to length at the end.
std::string randomHex(std::size_t digits) {
    std::random_device random;
    std::string text;
    while (text.size() < digits) text += fmt::format("{:08x}", random());
    return text.substr(0, digits);
}

constexpr const char* kTicketSuffix = ".ticket";

}  // namespace

// Draws again until no part's data contains the candidate; a boundary inside a dump would make the
// receiver end that part early. With no parts the first draw is returned.
std::string multipartBoundary(const std::vector<zrFormPart>& parts) {
    for (;;) {
        const std::string boundary = "----KelCrashReport" + randomHex(24);
        bool unique = true;
        for (const zrFormPart& part : parts) unique = unique && part.data.find(boundary) == std::string::npos;
        if (unique) return boundary;
    }
}

// The boundary must come from multipartBoundary for the same parts, since nothing is escaped or
// checked here. Names and file names are also written into the quoted header values as they are.
std::string multipartFormData(const std::vector<zrFormPart>& parts, std::string_view boundary) {
    std::string body;
    for (const zrFormPart& part : parts) {
        body += fmt::format("--{}\r\nContent-Disposition: form-data; name=\"{}\"", boundary, part.name);
        if (!part.fileName.empty())
            body += fmt::format("; filename=\"{}\"\r\nContent-Type: application/octet-stream", part.fileName);
        // The blank line ends the part's headers. The line end after the data belongs to the next
        // delimiter, not to the data, so data that itself ends in a line end keeps it.
        body += "\r\n\r\n";
        body += part.data;
        body += "\r\n";
    }
    // The closing delimiter has two more dashes after the boundary, which tells the receiver that
    // no part follows.
    body += fmt::format("--{}--\r\n", boundary);
    return body;
}

namespace {

// Ticket fields, one "name=value" line each; paths and names hold no line end.
struct TicketField {
    const char* name;
    // A pointer to member lets ticketText and parseTicket share one table, so a text field added
    // there is both written and read.
    std::string zrUploadTicket::*text = nullptr;
};
constexpr TicketField kTicketTextFields[] = {{"dump", &zrUploadTicket::dump},
                                             {"text", &zrUploadTicket::text},
                                             {"crashid", &zrUploadTicket::crashId},
                                             {"program", &zrUploadTicket::program}};

}  // namespace

std::string ticketText(const zrUploadTicket& ticket) {
    std::string text;
    for (const TicketField& field : kTicketTextFields) text += fmt::format("{}={}\n", field.name, ticket.*field.text);
    text += fmt::format("ptime={}\ntries={}\nfirst={}\n", ticket.processUptimeMs, ticket.tries,
                        static_cast<long long>(ticket.firstTry));
    return text;
}

// Lines without an equals sign and unknown names are skipped, and a repeated name takes its last
// value. Missing numbers stay 0; a missing dump is an error.
zrUploadTicket parseTicket(std::string_view text) {
    zrUploadTicket ticket;
    std::istringstream lines{std::string(text)};
    for (std::string line; std::getline(lines, line);) {
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        // Splitting at the first equals sign lets a value contain more of them: "dump=/r/a=b.dmp"
        // gives the path "/r/a=b.dmp".
        const std::string name = line.substr(0, equals), value = line.substr(equals + 1);
        for (const TicketField& field : kTicketTextFields)
            if (name == field.name) ticket.*field.text = value;
        // The conversions throw for text without digits and for numbers out of range. Both become
        // one runtime_error that names the field and its value.
        try {
            if (name == "ptime") ticket.processUptimeMs = std::stoull(value);
            if (name == "tries") ticket.tries = std::stoi(value);
            if (name == "first") ticket.firstTry = static_cast<std::time_t>(std::stoll(value));
        } catch (const std::exception&) {
            throw std::runtime_error(fmt::format("the pending report's {} is no number: {}", name, value));
        }
    }
    if (ticket.dump.empty()) throw std::runtime_error("the pending report names no dump");
    return ticket;
}

// The dump is required and its absence throws, while a text report that cannot be read is just
// left out of the form.
std::vector<zrFormPart> crashForm(const zrUploadTicket& ticket, const zrUploadIdentity& identity) {
    const std::optional<std::string> dump = readWholeFile(ticket.dump);
    if (!dump) throw std::runtime_error(fmt::format("the dump {} cannot be read", ticket.dump));
    std::vector<zrFormPart> parts;
    parts.push_back({"upload_file_minidump", fileName(ticket.dump), *dump});
    // The product name ends at the first dot: "KelLive.1.918 - ..." gives "KelLive". Without a
    // dot, find returns npos and the whole string is used.
    parts.push_back({"prod", "", identity.product.substr(0, identity.product.find('.'))});
    parts.push_back({"ver", "", identity.product});
    parts.push_back({"guid", "", identity.clientId});
    parts.push_back({"ptime", "", std::to_string(ticket.processUptimeMs)});
    parts.push_back({"prog", "", ticket.program});
    if (const std::optional<std::string> text = readWholeFile(ticket.text))
        parts.push_back({"upload_file_report", fileName(ticket.text), *text});
    return parts;
}

std::string crashIdOfAnswer(std::string_view answer) {
    std::string_view id = answer;
    if (const auto at = answer.find("CrashID="); at != std::string_view::npos) id = answer.substr(at + 8);
    // Cutting at the first line end drops later lines: "CrashID=bp-1\r\nViewURL=..." leaves
    // "bp-1". Blanks are trimmed before the cut to 256, so they don't count towards it.
    id = id.substr(0, id.find_first_of("\r\n"));
    while (!id.empty() && (id.front() == ' ' || id.front() == '\t')) id.remove_prefix(1);
    while (!id.empty() && (id.back() == ' ' || id.back() == '\t')) id.remove_suffix(1);
    std::string printable;
    // Control characters and bytes outside ASCII become question marks, whether char is signed or
    // not, because the id is shown to the user and written to a file.
    for (const char c : id.substr(0, 256)) printable += (c >= 0x20 && c < 0x7F) ? c : '?';
    return printable;
}

zrUploadOutcome sendReport(zrHttpClient& client, const std::string& url, const zrUploadTicket& ticket,
                           const zrUploadIdentity& identity) {
    zrUploadOutcome outcome;
    try {
        const std::vector<zrFormPart> parts = crashForm(ticket, identity);
        const std::string boundary = multipartBoundary(parts);
        const zrHttpResponse response = client.post(url, "multipart/form-data; boundary=" + boundary,
                                                    multipartFormData(parts, boundary), kUploadTimeoutMs);
        if (response.status < 200 || response.status > 299) {
            outcome.error = fmt::format("the crash server answered HTTP {}", response.status);
            return outcome;
        }
        // Set before the id is stored, so a failed write of the crashId file cannot turn a
        // delivered report into one that is sent again.
        outcome.sent = true;
        outcome.crashId = crashIdOfAnswer(response.body);
        if (!ticket.crashId.empty()) {
            try {
                writeWholeFile(ticket.crashId, outcome.crashId + "\n");
            } catch (const std::exception&) {
                // Sent is sent: the id is on standard error and in the log.
            }
        }
    } catch (const std::exception& error) {
        outcome.error = error.what();
    }
    return outcome;
}

std::string sendingText() { return "Sending report\u2026"; }

std::string uploadOutcomeText(const zrUploadOutcome& outcome) {
    return outcome.sent ? "Report sent: " + outcome.crashId : "Report kept, will be sent later";
}

zrPendingReports::zrPendingReports(const std::string& reportDirectory)
    : reportDirectory_(reportDirectory), folder_(joinPaths(reportDirectory, "pending")) {}

// Accepts a dump directly in the report directory whose text and crash id paths differ from it in
// the extension alone. For "/r/p-1-x.dmp" these must be "/r/p-1-x.txt" and "/r/p-1-x.crashid".
bool zrPendingReports::namesReportsOfThisDirectory(const zrUploadTicket& ticket) const {
    const auto isReport = [this](const std::string& path, std::string_view extension) {
        // Joining a dummy name and taking its parent puts the directory through the same path
        // functions as the report's path, so the two compare alike.
        return path.ends_with(extension) && parentPath(path) == parentPath(joinPaths(reportDirectory_, "x")) &&
               fileName(path).find("..") == std::string::npos;
    };
    const std::string base = ticket.dump.substr(0, ticket.dump.size() - 4);
    return isReport(ticket.dump, ".dmp") && ticket.text == base + ".txt" && ticket.crashId == base + ".crashid" &&
           isReport(ticket.text, ".txt");
}

// The ticket is named after the dump, as in "p-1-x.dmp.ticket", so a dump file name has at most
// one waiting ticket here.
std::string zrPendingReports::add(const zrUploadTicket& ticket) {
    createDirectory(folder_, true);
    const std::string path = joinPaths(folder_, fileName(ticket.dump) + kTicketSuffix);
    writeWholeFile(path, ticketText(ticket));
    return path;
}

void zrPendingReports::remove(const std::string& ticketPath) { removeFile(ticketPath); }

zrUploadOutcome zrPendingReports::send(const std::string& ticketPath, zrHttpClient& client, const std::string& url,
                                       const zrUploadIdentity& identity, std::time_t now) {
    // The rename claims the ticket; a handler that loses the race finds
    // nothing to rename and leaves it to the winner.
    const std::string claimed = fmt::format("{}.{}.sending", ticketPath, randomHex(8));
    zrUploadOutcome outcome;
    if (!renameReplacing(ticketPath, claimed)) {
        outcome.error = "another handler is sending it";
        return outcome;
    }
    try {
        const std::optional<std::string> text = readWholeFile(claimed);
        if (!text) throw std::runtime_error("the pending report cannot be read");
        zrUploadTicket ticket = parseTicket(*text);
        if (!namesReportsOfThisDirectory(ticket))
            throw std::runtime_error(fmt::format("the pending report names files outside {}; it is dropped",
                                                 reportDirectory_));
        // Zero means not tried yet, so the age limit starts at the first attempt and not when the
        // ticket was added.
        if (ticket.firstTry == 0) ticket.firstTry = now;
        outcome = sendReport(client, url, ticket, identity);
        ++ticket.tries;
        // The attempt just made is counted first: a ticket stored with 4 tries reaches 5 here and
        // is not written back.
        const bool expired = ticket.tries >= kMaxUploadTries || now - ticket.firstTry >= kMaxPendingSeconds;
        // The ticket is written back under its old name before the claim is removed, so the report
        // is on disk under one name or the other throughout.
        if (!outcome.sent && !expired) writeWholeFile(ticketPath, ticketText(ticket));
        if (!outcome.sent && expired)
            outcome.error += fmt::format("; given up after {} tries", ticket.tries);
    } catch (const std::exception& error) {
        outcome.error = error.what();
    }
    // Reached after success, failure and exceptions alike. A ticket that cannot be parsed or that
    // fails the directory check therefore disappears here instead of failing again on each run.
    removeFile(claimed);
    return outcome;
}

std::vector<zrUploadOutcome> zrPendingReports::sendAll(zrHttpClient& client, const std::string& url,
                                                       const zrUploadIdentity& identity, std::time_t now) {
    // A claim whose handler died while sending is given back after a while.
    constexpr std::time_t kStaleClaimSeconds = 10 * 60;
    for (const std::string& name : fileNamesIn(folder_)) {
        // A claim looks like "a.dmp.ticket.0badc0de.sending". Cutting after ".ticket" restores the
        // name that the second loop looks for.
        const auto ticketEnd = name.find(std::string(kTicketSuffix) + ".");
        if (ticketEnd == std::string::npos || !name.ends_with(".sending")) continue;
        const std::string path = joinPaths(folder_, name);
        if (now - fileInfo(path).modificationTime >= kStaleClaimSeconds)
            renameReplacing(path, joinPaths(folder_, name.substr(0, ticketEnd + std::string_view(kTicketSuffix).size())));
    }
    std::vector<zrUploadOutcome> outcomes;
    // The folder is listed afresh so that claims given back above are sent in this run. Claims
    // still held end in ".sending" and don't match.
    for (const std::string& name : fileNamesIn(folder_))
        if (name.ends_with(kTicketSuffix)) outcomes.push_back(send(joinPaths(folder_, name), client, url, identity, now));
    return outcomes;
}

std::string crashClientId(const std::string& settingsFile) {
    if (const std::optional<std::string> kept = readWholeFile(settingsFile)) {
        const std::string id = kept->substr(0, kept->find_first_of("\r\n"));
        // Just 32 lowercase hexadecimal digits on the first line count as an id; a damaged or
        // edited file is replaced by a new one.
        if (id.size() == 32 && id.find_first_not_of("0123456789abcdef") == std::string::npos) return id;
    }
    const std::string id = randomHex(32);
    try {
        createDirectory(parentPath(settingsFile), true);
        writeWholeFile(settingsFile, id + "\n");
    } catch (const std::exception&) {
        // Without a place to keep it, each report gets an id of its own.
    }
    return id;
}

std::string crashClientId() {
    const std::string directory = userDataDirectory();
    // With no user data directory the id is kept in the current directory, so it then depends on
    // where the handler is started.
    return crashClientId(joinPaths(directory.empty() ? std::string(".") : directory, "crash-client-id"));
}
