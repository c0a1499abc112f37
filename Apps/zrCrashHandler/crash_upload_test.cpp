/*
 * Checks the upload code without a network: a scripted client records what is posted and returns
 * or throws prepared answers, while reports and tickets are real files in a test directory. The
 * plain tests cover the body format, answer parsing, ticket text and client id. The fixture tests
 * write a report, add its ticket and send it, then look at the outcome, the pending folder and the
 * recorded posts. Most of them pass a fixed time, so ages come out the same on each run.
 */
#include "crash_upload.h"

#include "directory_listing.h"
#include "test_directory.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// A crash server scripted answer by answer; what it was sent, in order.
class FakeHttpClient final : public zrHttpClient {
public:
    struct Post {
        std::string url, contentType, body;
        int timeoutMs;
    };
    std::vector<Post> posts;
    // Functions rather than ready responses, so that an entry can also throw, as a real client
    // does when no answer comes.
    std::vector<std::function<zrHttpResponse()>> answers;

    zrHttpResponse post(const std::string& url, const std::string& contentType, const std::string& body,
                        int timeoutMs) override {
        // Recorded before the answer is produced, so a post whose answer throws still counts in
        // posts.
        posts.push_back({url, contentType, body, timeoutMs});
        const std::size_t index = posts.size() - 1;
        // The first post takes answers[0], the second answers[1], and so on. Posts beyond the
        // script succeed with a default id, so tests that don't care about the answer can leave
        // the script empty.
        if (index >= answers.size()) return {200, "CrashID=bp-default\n"};
        return answers[index]();
    }
};

std::function<zrHttpResponse()> answer(int status, std::string body) {
    // Captured by value, because the function runs during a later post, when the parameters are
    // gone.
    return [status, body] { return zrHttpResponse{status, body}; };
}

std::function<zrHttpResponse()> noAnswer(std::string why) {
    // The return type has to be spelled out: a body that just throws would be deduced as void and
    // would not fit the std::function.
    return [why]() -> zrHttpResponse { throw zrHttpError(why); };
}

// The client id has 32 digits like a real one, and the product has a dot after its name for
// crashForm to cut at.
const zrUploadIdentity kIdentity{"KelLive.1.918 - abcdef0 - External.Release", "0123456789abcdef0123456789abcdef"};

TEST(CrashUpload, MultipartBodyHasEveryPartBetweenBoundaries) {
    const std::vector<zrFormPart> parts = {{"prod", "", "KelLive"}, {"upload_file_minidump", "a.dmp", "MDMP\r\n\0x"}};
    EXPECT_EQ(multipartFormData(parts, "XYZ"),
              "--XYZ\r\nContent-Disposition: form-data; name=\"prod\"\r\n\r\nKelLive\r\n"
              "--XYZ\r\nContent-Disposition: form-data; name=\"upload_file_minidump\"; filename=\"a.dmp\"\r\n"
              "Content-Type: application/octet-stream\r\n\r\nMDMP\r\n\r\n"
              "--XYZ--\r\n");
}

TEST(CrashUpload, BoundaryIsInNoPart) {
    // The part holds the fixed prefix, which must not count as a clash: the whole boundary, random
    // digits included, is what may not occur.
    const std::string boundary = multipartBoundary({{"a", "", "----KelCrashReport"}});
    EXPECT_TRUE(boundary.starts_with("----KelCrashReport"));
    EXPECT_GT(boundary.size(), std::string("----KelCrashReport").size());
    // With no parts nothing can force a second draw, so a difference shows that each call draws
    // its own digits.
    EXPECT_NE(multipartBoundary({}), multipartBoundary({}));
}

TEST(CrashUpload, CrashIdOfTheAnswer) {
    struct Case {
        const char* answer;
        const char* id;
    };
    // The cases cover the marker, a cut at the carriage return with a second line dropped, an
    // answer without the marker whose blanks are trimmed, an empty answer, and unprintable
    // characters turned into question marks.
    const Case cases[] = {
        {"CrashID=bp-6b0e0d7a-2c56\n", "bp-6b0e0d7a-2c56"},
        {"CrashID=bp-1\r\nViewURL=http://127.0.0.1/1\r\n", "bp-1"},
        {"  4711  \n", "4711"},
        {"", ""},
        {"id\x01\x7f", "id??"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        EXPECT_EQ(crashIdOfAnswer(c.answer), c.id);
    }
    // An answer without any line end is cut too: 1000 characters come back as 256.
    EXPECT_EQ(crashIdOfAnswer(std::string(1000, 'a')).size(), 256u);
}

TEST(CrashUpload, TicketTextRoundTrip) {
    // Initialised by position, so the values follow the member order of zrUploadTicket; tries and
    // firstTry are nonzero to tell them from the defaults.
    const zrUploadTicket ticket{"/r/p-1-x.dmp", "/r/p-1-x.txt", "/r/p-1-x.crashid", "p", 1234, 2, 1797595262};
    const zrUploadTicket back = parseTicket(ticketText(ticket));
    EXPECT_EQ(back.dump, ticket.dump);
    EXPECT_EQ(back.text, ticket.text);
    EXPECT_EQ(back.crashId, ticket.crashId);
    EXPECT_EQ(back.program, ticket.program);
    EXPECT_EQ(back.processUptimeMs, 1234u);
    EXPECT_EQ(back.tries, 2);
    EXPECT_EQ(back.firstTry, 1797595262);
    // The first text lacks a dump; the second has one but a try count that is no number. Both must
    // arrive as runtime_error, the type the header promises.
    EXPECT_THROW(parseTicket("text=/r/x.txt\n"), std::runtime_error);
    EXPECT_THROW(parseTicket("dump=/r/x.dmp\ntries=many\n"), std::runtime_error);
}

class PendingReportsTest : public ::testing::Test {
protected:
    // Writes a dump and a text report and returns a fresh ticket with no tries. The crash id file
    // is merely named, so a test that finds it later knows that sending wrote it.
    zrUploadTicket writeReport(const std::string& base) {
        // The explicit length of 7 keeps the zero byte and the two bytes after it; without it the
        // string would end after "MDMP".
        directory_.write("reports/" + base + ".dmp", std::string("MDMP\0\x93\xa7", 7));
        directory_.write("reports/" + base + ".txt", "KelLive.1.918\nStack Trace:\nLevel 00: p!main");
        return {directory_.path("reports/" + base + ".dmp"), directory_.path("reports/" + base + ".txt"),
                directory_.path("reports/" + base + ".crashid"), "p", 250, 0, kNow};
    }
    std::vector<std::string> pendingFiles() const { return fileNamesIn(pending_.folder()); }

    static constexpr std::time_t kNow = 1797595262;
    // Must stay declared before pending_, whose initialiser asks it for a path; members are
    // initialised in declaration order.
    TestDirectory directory_{"pending"};
    zrPendingReports pending_{directory_.path("reports")};
    FakeHttpClient server_;
};

TEST_F(PendingReportsTest, FormHasTheCollectorsFields) {
    const zrUploadTicket ticket = writeReport("p-1-x");
    const std::vector<zrFormPart> parts = crashForm(ticket, kIdentity);
    std::vector<std::string> names;
    for (const zrFormPart& part : parts) names.push_back(part.name);
    // The order matters to the checks below, which pick parts by index.
    EXPECT_EQ(names, (std::vector<std::string>{"upload_file_minidump", "prod", "ver", "guid", "ptime", "prog",
                                               "upload_file_report"}));
    EXPECT_EQ(parts[0].fileName, "p-1-x.dmp");
    EXPECT_EQ(parts[0].data, std::string("MDMP\0\x93\xa7", 7));
    EXPECT_EQ(parts[1].data, "KelLive");
    EXPECT_EQ(parts[2].data, kIdentity.product);
    EXPECT_EQ(parts[3].data, kIdentity.clientId);
    EXPECT_EQ(parts[4].data, "250");
    EXPECT_EQ(parts[5].data, "p");
    EXPECT_EQ(parts[6].fileName, "p-1-x.txt");
    EXPECT_TRUE(parts[6].data.starts_with("KelLive.1.918\n"));
}

TEST_F(PendingReportsTest, SentReportLeavesTheFolderAndKeepsTheAnswer) {
    const std::string ticket = pending_.add(writeReport("p-1-x"));
    EXPECT_EQ(pendingFiles(), std::vector<std::string>{"p-1-x.dmp.ticket"});
    server_.answers = {answer(200, "CrashID=bp-42\n")};
    const zrUploadOutcome outcome = pending_.send(ticket, server_, "http://127.0.0.1:9/submit", kIdentity, kNow);
    EXPECT_TRUE(outcome.sent) << outcome.error;
    EXPECT_EQ(outcome.crashId, "bp-42");
    EXPECT_EQ(uploadOutcomeText(outcome), "Report sent: bp-42");
    EXPECT_TRUE(pendingFiles().empty());
    EXPECT_EQ(directory_.read("reports/p-1-x.crashid"), "bp-42\n");
    ASSERT_EQ(server_.posts.size(), 1u);
    EXPECT_EQ(server_.posts[0].url, "http://127.0.0.1:9/submit");
    EXPECT_EQ(server_.posts[0].timeoutMs, kUploadTimeoutMs);
    const std::string prefix = "multipart/form-data; boundary=";
    ASSERT_TRUE(server_.posts[0].contentType.starts_with(prefix));
    // The boundary is random, so it is taken from the header and looked for in the body. This also
    // proves that both were built with the same one.
    const std::string boundary = server_.posts[0].contentType.substr(prefix.size());
    EXPECT_TRUE(server_.posts[0].body.starts_with("--" + boundary + "\r\n"));
    EXPECT_TRUE(server_.posts[0].body.ends_with("\r\n--" + boundary + "--\r\n"));
}

TEST_F(PendingReportsTest, ReportThatCannotBeSentStaysUntilItsTriesAreUsedUp) {
    const std::string ticket = pending_.add(writeReport("p-1-x"));
    // Five answers for the five allowed tries, mixing HTTP errors with posts that get no answer,
    // since both must count as a try.
    server_.answers = {answer(503, "busy"), noAnswer("connection refused"), answer(404, ""), answer(500, ""),
                       noAnswer("timed out")};
    const std::string errors[] = {"the crash server answered HTTP 503", "connection refused",
                                  "the crash server answered HTTP 404", "the crash server answered HTTP 500"};
    // Runs four times, one short of the limit. After each round the ticket is back under its own
    // name with 1, 2, 3 and then 4 tries stored.
    for (int attempt = 0; attempt < kMaxUploadTries - 1; ++attempt) {
        SCOPED_TRACE(attempt);
        const zrUploadOutcome outcome = pending_.send(ticket, server_, "http://127.0.0.1:9/", kIdentity, kNow);
        EXPECT_FALSE(outcome.sent);
        EXPECT_EQ(outcome.error, errors[attempt]);
        EXPECT_EQ(uploadOutcomeText(outcome), "Report kept, will be sent later");
        EXPECT_EQ(pendingFiles(), std::vector<std::string>{"p-1-x.dmp.ticket"});
        EXPECT_EQ(parseTicket(directory_.read("reports/pending/p-1-x.dmp.ticket")).tries, attempt + 1);
    }
    const zrUploadOutcome last = pending_.send(ticket, server_, "http://127.0.0.1:9/", kIdentity, kNow);
    // The fifth try raises the stored 4 to the limit, so the ticket is not written back and the
    // error gains the closing note.
    EXPECT_EQ(last.error, "timed out; given up after 5 tries");
    EXPECT_TRUE(pendingFiles().empty());
    EXPECT_FALSE(directory_.exists("reports/p-1-x.crashid"));
    // The report itself stays where it was.
    EXPECT_TRUE(directory_.exists("reports/p-1-x.dmp"));
}

TEST_F(PendingReportsTest, ReportOlderThanAWeekIsGivenUpAfterItsLastTry) {
    zrUploadTicket old = writeReport("p-1-x");
    // The age is exactly the limit, which already counts as too old. The report still gets one
    // post before it is given up, with 1 try of 5 used.
    old.firstTry = kNow - kMaxPendingSeconds;
    const std::string ticket = pending_.add(old);
    server_.answers = {answer(500, "")};
    const zrUploadOutcome outcome = pending_.send(ticket, server_, "http://127.0.0.1:9/", kIdentity, kNow);
    EXPECT_FALSE(outcome.sent);
    EXPECT_EQ(outcome.error, "the crash server answered HTTP 500; given up after 1 tries");
    EXPECT_TRUE(pendingFiles().empty());
}

// Passes the real time instead of kNow, because sendAll compares it with the modification times
// that the file system gave the claim files.
TEST_F(PendingReportsTest, SendAllTakesEveryTicketAndGivesBackStaleClaims) {
    pending_.add(writeReport("a-1-x"));
    const std::string second = pending_.add(writeReport("b-2-x"));
    // A handler that died while sending left its claim behind, long ago.
    directory_.write("reports/pending/b-2-x.dmp.ticket.0badc0de.sending", directory_.read("reports/pending/b-2-x.dmp.ticket"));
    // With the ticket gone, the copy ending in ".sending" is what remains of the second report,
    // just as after a claim by rename.
    std::remove(second.c_str());
    // The claim is fresh: only the other ticket is sent.
    const std::vector<zrUploadOutcome> early =
        pending_.sendAll(server_, "http://127.0.0.1:9/", kIdentity, std::time(nullptr));
    EXPECT_EQ(early.size(), 1u);
    // An hour later is well past the ten minutes a claim may last, so the claim gets its ticket
    // name back and is sent in the same call.
    const std::vector<zrUploadOutcome> outcomes =
        pending_.sendAll(server_, "http://127.0.0.1:9/", kIdentity, std::time(nullptr) + 3600);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_TRUE(outcomes[0].sent);
    EXPECT_TRUE(pendingFiles().empty());
    // One post from each call; neither report was sent twice.
    EXPECT_EQ(server_.posts.size(), 2u);
}

TEST_F(PendingReportsTest, TicketAnotherHandlerTookIsLeftToIt) {
    const std::string ticket = pending_.add(writeReport("p-1-x"));
    // Stands in for another handler's rename: the ticket is gone by the time send tries to claim
    // it, so nothing may be posted.
    std::remove(ticket.c_str());
    const zrUploadOutcome outcome = pending_.send(ticket, server_, "http://127.0.0.1:9/", kIdentity, kNow);
    EXPECT_FALSE(outcome.sent);
    EXPECT_EQ(outcome.error, "another handler is sending it");
    EXPECT_TRUE(server_.posts.empty());
}

// Whoever can write the pending folder must not get other files sent.
TEST_F(PendingReportsTest, TicketForFilesElsewhereIsDroppedUnsent) {
    directory_.write("secret.txt", "not a report");
    zrUploadTicket planted = writeReport("p-1-x");
    // Each change breaks one rule on a copy of a valid ticket. For the dump that is the text file,
    // cutting four characters still gives the right base name, so the ".dmp" check alone refuses
    // it.
    const std::vector<std::pair<const char*, std::function<void(zrUploadTicket&)>>> changes = {
        {"dump elsewhere", [&](zrUploadTicket& t) { t.dump = directory_.path("secret.txt"); }},
        {"text elsewhere", [&](zrUploadTicket& t) { t.text = directory_.path("secret.txt"); }},
        {"dump not a dump", [&](zrUploadTicket& t) { t.dump = t.text; }},
        {"crash id elsewhere", [&](zrUploadTicket& t) { t.crashId = directory_.path("x.crashid"); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        zrUploadTicket ticket = planted;
        change(ticket);
        const std::string path = pending_.add(ticket);
        const zrUploadOutcome outcome = pending_.send(path, server_, "http://127.0.0.1:9/", kIdentity, kNow);
        EXPECT_FALSE(outcome.sent);
        EXPECT_NE(outcome.error.find("names files outside"), std::string::npos) << outcome.error;
        // A refused ticket is removed at once, without the retries that a failed post gets.
        EXPECT_TRUE(pendingFiles().empty());
    }
    EXPECT_TRUE(server_.posts.empty());
}

TEST(CrashUpload, ClientIdIsMadeOnceAndKept) {
    TestDirectory directory("client-id");
    const std::string settings = directory.path("Kel Live/crash-client-id");
    const std::string id = crashClientId(settings);
    EXPECT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    // The second call must read the stored id back; a fresh draw would differ.
    EXPECT_EQ(crashClientId(settings), id);
    EXPECT_EQ(directory.read("Kel Live/crash-client-id"), id + "\n");
    // Too short and not hexadecimal, so the stored text is refused and a new id is made in its
    // place.
    directory.write("Kel Live/crash-client-id", "not an id\n");
    const std::string replaced = crashClientId(settings);
    EXPECT_NE(replaced, id);
    EXPECT_EQ(replaced.size(), 32u);
}

}  // namespace
