/*
 * Exercises zrFileReplacement, fileHoldsExactly, removeFileIfPresent and createNewFile on real
 * files in the fixture's directory. The tests act on a file and compare its bytes afterwards;
 * where a temporary file could linger they compare the directory's whole set of names too, so a
 * leftover fails them just as wrong content does. Errors are provoked by a missing parent
 * directory or by a directory standing where a file is expected, and their texts go through one
 * shared check.
 */
#include "file_replacement.h"

#include "exceptions.h"
#include "result_code.h"
#include "test_directory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace {
// With a start position of 0, rfind can match at index 0 alone, so the rest of the text is not
// searched.
bool startsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

class FileReplacement : public testing::Test {
protected:
    // Every file name in the directory: what a replacement leaves behind shows here.
    std::set<std::string> names() const {
        // A set makes the comparisons independent of the order in which the directory is listed.
        std::set<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(directory_.path()))
            found.insert(entry.path().filename().string());
        return found;
    }

    // Must stay declared before path_, whose initialiser uses it: members are initialised in
    // declaration order.
    TestDirectory directory_{"file-replacement"};
    const std::string path_ = directory_.path("out.h");
};

// Runs the action and expects a zrSystemError whose text begins with `start`. An exception of
// another type is not caught here and fails the test in GoogleTest.
void expectSystemError(const std::function<void()>& action, const std::string& start) {
    try {
        action();
        ADD_FAILURE() << "no error for " << start;
    } catch (const zrSystemError& error) {
        // The text, then the system's reason on the same line.
        const std::string text = error.what();
        EXPECT_TRUE(startsWith(text, start)) << text;
        // Searching from the end of `start` skips a ": " inside it. When `start` stops short at
        // "out.h.", the random digits and ".tmp" are passed over before the separator is found.
        const size_t reason = text.find(": ", start.size());
        // Leaves this helper when there is no separator; npos + 2 would otherwise wrap round to 1
        // and the next check would pass for almost any text.
        ASSERT_NE(reason, std::string::npos) << text;
        EXPECT_GT(text.size(), reason + 2) << "no reason given: " << text;
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    }
}
}  // namespace

TEST_F(FileReplacement, CommitWritesANewFileOrReplacesTheOldOne) {
    for (const bool hadOldFile : {false, true}) {
        SCOPED_TRACE(hadOldFile);
        // The old content is longer than the nine new bytes, so a tail of it would show if the
        // file were overwritten in place.
        if (hadOldFile)
            directory_.write("out.h", "an older and longer version");
        {
            // The inner scope runs the destructor before the checks, which shows that after a
            // commit it removes nothing.
            zrFileReplacement replacement(path_);
            replacement.Write("new ");
            replacement.Write("bytes");
            replacement.Commit();
        }
        EXPECT_EQ(directory_.read("out.h"), "new bytes");
        EXPECT_EQ(names(), std::set<std::string>{"out.h"});
        std::filesystem::remove(path_);
    }
}

TEST_F(FileReplacement, TheFileStaysUntouchedUntilTheCommit) {
    directory_.write("out.h", "old");
    {
        zrFileReplacement replacement(path_);
        replacement.Write("new");
        const std::string temporary = replacement.TemporaryPath();
        EXPECT_TRUE(startsWith(temporary, path_ + ".")) << temporary;
        // Write hands its bytes to the system without a buffer of its own, so they can be read
        // back while the temporary file is still open.
        EXPECT_EQ(TestDirectory::readFile(temporary), "new");
        EXPECT_EQ(directory_.read("out.h"), "old");
    }  // dropped without a commit
    EXPECT_EQ(directory_.read("out.h"), "old");
    EXPECT_EQ(names(), std::set<std::string>{"out.h"});
}

TEST_F(FileReplacement, WritersAtTheSameTimeNeverShareATemporaryFile) {
    // All 40 replacements are open together; they are held by pointer because the class cannot be
    // copied into a vector.
    std::vector<std::unique_ptr<zrFileReplacement>> writers;
    std::set<std::string> temporaries;
    for (int i = 0; i < 40; ++i) {
        writers.push_back(std::make_unique<zrFileReplacement>(path_));
        writers.back()->Write(std::to_string(i));
        temporaries.insert(writers.back()->TemporaryPath());
    }
    EXPECT_EQ(temporaries.size(), writers.size());
    // Nothing has been committed yet, so the directory holds the 40 temporary files and no out.h.
    EXPECT_EQ(names().size(), writers.size());
    // The last commit wins, whatever the order of creation: "7" is put in place first and then
    // replaced by "3".
    writers[7]->Commit();
    writers[3]->Commit();
    // Destroys all 40 writers; the 38 that never committed remove their temporary files.
    writers.clear();
    EXPECT_EQ(names(), std::set<std::string>{"out.h"});
    EXPECT_EQ(directory_.read("out.h"), "3");
}

// The exclusive creation is what keeps two writers apart even when their
// random names meet.
TEST_F(FileReplacement, ANewFileIsNeverCreatedOverAnExistingOne) {
    directory_.write("taken", "someone else's");
    EXPECT_EQ(createNewFile(directory_.path("taken")), kNoFileHandle);
    EXPECT_TRUE(isAlreadyExistsError(lastPlatformError()));
    EXPECT_EQ(directory_.read("taken"), "someone else's");
}

TEST_F(FileReplacement, FailuresNameTheFileAndLeaveNothingBehind) {
    const std::string inMissingDirectory = directory_.path("missing/out.h");
    // The expected text ends at the dot because the random digits after it cannot be known. A
    // missing directory is no name collision, so the constructor throws at the first try.
    expectSystemError([&] { zrFileReplacement replacement(inMissingDirectory); },
                      "Error creating file " + inMissingDirectory + ".");

    // A directory in the file's place cannot be replaced by a file.
    std::filesystem::create_directory(path_);
    directory_.write("out.h/inside", "kept");
    zrFileReplacement replacement(path_);
    replacement.Write("bytes");
    // Copied before the commit, because a failing Commit clears the stored temporary path.
    const std::string temporary = replacement.TemporaryPath();
    expectSystemError([&] { replacement.Commit(); }, "Error replacing file " + path_ + " with " + temporary);
    EXPECT_EQ(directory_.read("out.h/inside"), "kept");
    EXPECT_EQ(names(), std::set<std::string>{"out.h"});
    // The failed commit left no open handle, so Write is refused before any output, and the text
    // names the file itself instead of the temporary one.
    expectSystemError([&] { replacement.Write("more"); }, "Error writing file " + path_);
}

struct HoldsCase {
    const char* name;
    std::string onDisk;  // nothing written when "<none>"
    std::string expected;
    bool holds;
};

TEST_F(FileReplacement, FileHoldsExactly) {
    // Larger than the 16384-byte read buffer: the comparison has to carry on over blocks of 16384,
    // 16384 and 7232 bytes.
    const std::string large(40000, 'x');
    const HoldsCase cases[] = {
        {"same", "abc\n", "abc\n", true},
        {"both empty", "", "", true},
        {"shorter on disk", "ab", "abc", false},
        {"longer on disk", "abcd", "abc", false},
        {"one byte differs", "abd", "abc", false},
        {"empty on disk", "", "abc", false},
        {"missing", "<none>", "", false},
        {"large, same", large, large, true},
        {"large, last byte differs", large, large.substr(1) + "y", false},
        {"large, one more on disk", large + "x", large, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous row's file, without which "missing" would find one; removing an
        // absent file is no error.
        std::filesystem::remove(path_);
        if (c.onDisk != "<none>")
            directory_.write("out.h", c.onDisk);
        EXPECT_EQ(fileHoldsExactly(path_, c.expected), c.holds);
    }
}

TEST_F(FileReplacement, RemoveFileIfPresent) {
    directory_.write("out.h", "old");
    removeFileIfPresent(path_);
    EXPECT_FALSE(directory_.exists("out.h"));
    removeFileIfPresent(path_);                              // already gone
    removeFileIfPresent(directory_.path("missing/out.h"));  // never there

    std::filesystem::create_directory(path_);
    // Neither unlink nor DeleteFileW removes a directory, and the error they give is not a
    // not-found one, so it is reported instead of ignored.
    expectSystemError([&] { removeFileIfPresent(path_); }, "Error removing file " + path_);
    EXPECT_TRUE(std::filesystem::is_directory(path_));
}
