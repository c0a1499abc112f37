/*
 * Checks the text functions with tables of paths and expected results, and the file-system
 * functions with entries made in a TestDirectory. The last test is different: it uses the per-user
 * folder that the environment really names, and creates the application's directories there.
 */
#include "paths.h"

#include "test_directory.h"

#include <gtest/gtest.h>

struct FileNameCase {
    const char* path;
    const char* name;
};

// The rows cover the precedence of slashes over backslashes ("D:\a/b\c.cpp" gives "b\c.cpp") and
// the different treatment of trailing separators: "dir/sub/" has a name, "a\b\" has none.
TEST(Paths, FileName) {
    const FileNameCase cases[] = {
        {"D:\\a\\b.cpp", "b.cpp"}, {"dir/sub/", "sub"},     {"D:\\a/b\\c.cpp", "b\\c.cpp"},
        {"plain.txt", "plain.txt"}, {"", ""},              {"dir/sub//", "sub"},
        {"a\\b\\", ""},            {"/", ""},              {"x/y", "y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(fileName(c.path), c.name);
    }
}

struct JoinCase {
    const char* a;
    const char* b;
    PathStyle style;
    const char* joined;
};

// The style is passed explicitly, so both conventions are tested on either platform. It decides
// the result only when neither side brings a separator: "D:\x/" and "y" keep the slash even in
// Windows style.
TEST(Paths, JoinOnBothStyles) {
    const JoinCase cases[] = {
        {"D:\\x\\", "\\y", PathStyle::Windows, "D:\\x\\y"},
        {"D:\\x", "y", PathStyle::Windows, "D:\\x\\y"},
        {"", "y", PathStyle::Windows, "y"},
        {"x", "", PathStyle::Windows, "x"},
        {"D:\\x/", "y", PathStyle::Windows, "D:\\x/y"},
        {"D:\\x", "/y", PathStyle::Windows, "D:\\x/y"},
        {"/home/u", "Kel Live", PathStyle::Posix, "/home/u/Kel Live"},
        {"/home/u/", "/Log", PathStyle::Posix, "/home/u/Log"},
        {"a", "b\\c", PathStyle::Posix, "a/b\\c"},
        {"", "", PathStyle::Posix, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " + " + c.b);
        EXPECT_EQ(joinPaths(c.a, c.b, c.style), c.joined);
    }
    // Without a style argument the platform's own one applies.
    EXPECT_EQ(joinPaths("a", "b"), nativePathStyle() == PathStyle::Windows ? "a\\b" : "a/b");
}

TEST(Paths, ParentPath) {
    EXPECT_EQ(parentPath("a/b/c"), "a/b");
    EXPECT_EQ(parentPath("a\\b\\c"), "a\\b");
    // Cut at the slash, although a backslash follows later.
    EXPECT_EQ(parentPath("a\\b/c\\d"), "a\\b");
    EXPECT_EQ(parentPath("c"), "");
}

TEST(Paths, FileInformation) {
    TestDirectory directory("paths-info");
    const FileInfo missing = fileInfo(joinPaths(directory.path(), "missing.bin"));
    EXPECT_EQ(missing.size, -1);
    EXPECT_EQ(missing.flags, 0u);
    EXPECT_EQ(missing.creationTime, 0);
    EXPECT_EQ(missing.modificationTime, 0);
    // An empty path returns before the platform is asked.
    EXPECT_EQ(fileInfo("").flags, 0u);

    const std::string file = joinPaths(directory.path(), "ten.bin");
    directory.write("ten.bin", "0123456789");
    const FileInfo present = fileInfo(file);
    EXPECT_EQ(present.path, file);
    EXPECT_EQ(present.size, 10);
    EXPECT_EQ(present.flags, kFileExists | kFileIsRegular);
    EXPECT_GT(present.modificationTime, 0);
    // Only the sign is checked, since on POSIX this may be the birth time or the time of the last
    // status change.
    EXPECT_GT(present.creationTime, 0);

    // Full equality also proves that the regular-file flag is not set for a directory.
    EXPECT_EQ(fileInfo(directory.path()).flags, kFileExists | kFileIsDirectory);
}

TEST(Paths, CreateDirectoryWithParents) {
    TestDirectory directory("paths-create");
    const std::string a = joinPaths(directory.path(), "a");
    const std::string ab = joinPaths(a, "b");
    const std::string abc = joinPaths(ab, "c");

    // One level is created at most without checkParents, and "a/b" is missing; the next check
    // shows that no parent was made on the way.
    EXPECT_FALSE(createDirectory(abc, false));
    EXPECT_EQ(fileInfo(a).flags, 0u);

    EXPECT_TRUE(createDirectory(abc, true));
    for (const auto& path : {a, ab, abc})
        EXPECT_EQ(fileInfo(path).flags, kFileExists | kFileIsDirectory) << path;
    // A directory that already exists counts as success.
    EXPECT_TRUE(createDirectory(abc, true));

    // A trailing separator names the directory before it.
    const std::string d = joinPaths(directory.path(), "d");
    EXPECT_TRUE(createDirectory(d + "/", false));
    EXPECT_EQ(fileInfo(d).flags, kFileExists | kFileIsDirectory);

    // A file in the way cannot become a parent.
    directory.write("file", "x");
    // "file" exists, so the search for missing parents ends there, and creating "sub" beneath it
    // is what fails.
    EXPECT_FALSE(createDirectory(joinPaths(joinPaths(directory.path(), "file"), "sub"), true));
}

TEST(Paths, UserDataAndLogDirectories) {
    const std::string userData = userDataDirectory();
    // Stops the test here when the platform names no folder, as the remaining checks need one.
    ASSERT_FALSE(userData.empty());
    EXPECT_EQ(fileName(userData), "Kel Live");
    EXPECT_EQ(fileInfo(userData).flags, kFileExists | kFileIsDirectory);
    // The second call is answered from the kept path.
    EXPECT_EQ(userDataDirectory(), userData);

    const std::string log = logDirectory();
    EXPECT_EQ(log, joinPaths(userData, "Log"));
    EXPECT_EQ(fileInfo(log).flags, kFileExists | kFileIsDirectory);
}
