#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Sending reports to a crash server: the multipart form crash collectors
// take, the HTTP post by platform, and the pending folder of reports that
// could not be sent yet.

constexpr int kUploadTimeoutMs = 10'000;
constexpr int kMaxUploadTries = 5;
constexpr std::time_t kMaxPendingSeconds = 7 * 24 * 60 * 60;

// One part of a multipart/form-data body: a plain field without a file name,
// else a file.
struct zrFormPart {
    std::string name;
    std::string fileName;
    std::string data;
};

// A boundary that no part's data holds.
std::string multipartBoundary(const std::vector<zrFormPart>& parts);
std::string multipartFormData(const std::vector<zrFormPart>& parts, std::string_view boundary);

struct zrHttpResponse {
    int status = 0;
    std::string body;
};

// A post that did not get an answer: no server, a refused connection, a time-out.
class zrHttpError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

class zrHttpClient {
public:
    virtual ~zrHttpClient() = default;
    // Posts the body and returns the server's answer, whatever its status;
    // throws zrHttpError when there is none within timeoutMs.
    virtual zrHttpResponse post(const std::string& url, const std::string& contentType, const std::string& body,
                                int timeoutMs) = 0;
};
// libcurl on Linux, WinHTTP on Windows.
std::unique_ptr<zrHttpClient> makeHttpClient();

// A report to send, as kept in the pending folder.
struct zrUploadTicket {
    std::string dump;     // path of the dump
    std::string text;     // path of the text report
    std::string crashId;  // where the server's answer is kept
    std::string program;
    uint64_t processUptimeMs = 0;
    int tries = 0;
    std::time_t firstTry = 0;
};
std::string ticketText(const zrUploadTicket& ticket);
// Throws std::runtime_error for a text that is no ticket.
zrUploadTicket parseTicket(std::string_view text);

// What the form identifies the sender by.
struct zrUploadIdentity {
    std::string product;  // "KelLive.1.918 - <revision> - External.Release"
    std::string clientId;
};
// The form's fields: upload_file_minidump (the dump), prod (the product's
// name), ver (the product string), guid, ptime (the process's run time in
// ms), prog (the program), and upload_file_report (the text report).
std::vector<zrFormPart> crashForm(const zrUploadTicket& ticket, const zrUploadIdentity& identity);

// The crash id in a collector's answer: the value after "CrashID=" when the
// answer has one, else the answer's first line; at most 256 characters.
std::string crashIdOfAnswer(std::string_view answer);

struct zrUploadOutcome {
    bool sent = false;
    std::string crashId;  // when sent
    std::string error;    // when not
};
// Posts the report once and keeps the server's answer in the ticket's
// crashId file. An HTTP status other than 2xx, or no answer, is no success.
zrUploadOutcome sendReport(zrHttpClient& client, const std::string& url, const zrUploadTicket& ticket,
                           const zrUploadIdentity& identity);

// The texts the dialog and standard error show.
std::string sendingText();                                   // "Sending report…"
std::string uploadOutcomeText(const zrUploadOutcome& outcome);  // "Report sent: ID" / "Report kept, will be sent later"

// The report directory's "pending" folder: one ticket file per report not
// sent yet. A handler claims a ticket by renaming it, so two handlers never
// send one report twice.
class zrPendingReports {
public:
    explicit zrPendingReports(const std::string& reportDirectory);
    const std::string& folder() const { return folder_; }
    // Writes the ticket; returns its path.
    std::string add(const zrUploadTicket& ticket);
    void remove(const std::string& ticketPath);
    // Sends the ticket: removed when sent, when it has had kMaxUploadTries
    // or is older than kMaxPendingSeconds; otherwise kept with one try more.
    // A ticket whose files are not a report of this directory (a dump, a text
    // and a crash id beside it) is removed unsent: whoever can write the
    // folder must not get other files sent.
    zrUploadOutcome send(const std::string& ticketPath, zrHttpClient& client, const std::string& url,
                         const zrUploadIdentity& identity, std::time_t now);
    // Sends every ticket in the folder, oldest name first; returns what each did.
    std::vector<zrUploadOutcome> sendAll(zrHttpClient& client, const std::string& url, const zrUploadIdentity& identity,
                                         std::time_t now);

private:
    bool namesReportsOfThisDirectory(const zrUploadTicket& ticket) const;
    std::string reportDirectory_;
    std::string folder_;
};

// The client id sent as "guid": 32 hexadecimal digits, made once and kept in
// "crash-client-id" in the user data directory.
std::string crashClientId();
std::string crashClientId(const std::string& settingsFile);
