#include "unix_stream.h"

#include "test_directory.h"
#include "utf.h"

#include <gtest/gtest.h>

#include <array>

TEST(UnixStream, EveryOperationWithoutAFileIsHarmless) {
    qmUNIXStream stream;
    char buffer[4] = {};
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_EQ(stream.ReadBytes(4, buffer), 0u);
    EXPECT_EQ(stream.WriteBytes(4, "abcd"), 0u);
    EXPECT_TRUE(stream.IsAtEnd());
    EXPECT_EQ(stream.GetSize(), 0u);
    stream.SkipBytes(3);
    stream.RewindToStart();
    stream.SeekToEnd();
    stream.SetPos(9);
    stream.TruncateAtPos();
    stream.FlushOut();
    EXPECT_EQ(stream.GetPos(), 0u);
}

TEST(UnixStream, WriteReadSeekAndTruncateARealFile) {
    TestDirectory directory("stream");
    const std::string path = directory.path("ten.bin");
    {
        qmUNIXStream stream;
        ASSERT_TRUE(stream.OpenFile(path, "w+b"));
        EXPECT_EQ(stream.WriteBytes(10, "0123456789"), 1u);  // blocks, not bytes
        EXPECT_EQ(stream.GetPos(), 10u);
        stream.RewindToStart();
        EXPECT_EQ(stream.GetPos(), 0u);
        EXPECT_EQ(stream.GetSize(), 10u);
        EXPECT_EQ(stream.GetPos(), 0u);

        std::array<char, 4> bytes = {};
        EXPECT_EQ(stream.ReadBytes(3, bytes.data()), 3u);
        EXPECT_EQ(std::string(bytes.data(), 3), "012");
        EXPECT_EQ(stream.GetPos(), 3u);
        EXPECT_FALSE(stream.IsAtEnd());

        stream.SkipBytes(4);
        EXPECT_EQ(stream.GetPos(), 7u);
        EXPECT_EQ(stream.ReadBytes(4, bytes.data()), 3u);  // only three are left
        EXPECT_EQ(std::string(bytes.data(), 3), "789");
        EXPECT_EQ(stream.GetPos(), 10u);
        EXPECT_TRUE(stream.IsAtEnd());
        EXPECT_EQ(stream.ReadBytes(0, bytes.data()), 0u);

        stream.SetPos(2);
        EXPECT_EQ(stream.ReadBytes(2, bytes.data()), 2u);
        EXPECT_EQ(std::string(bytes.data(), 2), "23");

        stream.RewindToStart();
        stream.SeekToEnd();
        EXPECT_EQ(stream.GetPos(), 10u);

        stream.SetPos(4);
        stream.TruncateAtPos();
        EXPECT_EQ(stream.GetSize(), 4u);
    }
    EXPECT_EQ(directory.read("ten.bin"), "0123");
}

TEST(UnixStream, SetPosToTheCurrentPositionDoesNotSeek) {
    TestDirectory directory("stream-setpos");
    directory.write("abc.bin", "abcdef");
    qmUNIXStream stream;
    ASSERT_TRUE(stream.OpenFile(directory.path("abc.bin"), "rb"));
    char c = 0;
    ASSERT_EQ(stream.ReadBytes(1, &c), 1u);
    // The stream believes it is at 1; a seek to 1 would be harmless, so move
    // the file behind its back: a stream that sought would read 'b' again.
    std::fseek(stream.Handle(), 3, SEEK_SET);
    stream.SetPos(1);
    ASSERT_EQ(stream.ReadBytes(1, &c), 1u);
    EXPECT_EQ(c, 'd');
}

TEST(UnixStream, OpeningRulesForModesAndOpenStreams) {
    TestDirectory directory("stream-open");
    directory.write("first.txt", "first");
    directory.write("second.txt", "second!");
    qmUNIXStream stream;
    EXPECT_FALSE(stream.OpenFile(directory.path("missing.txt"), "rb"));
    EXPECT_FALSE(stream.IsOpen());

    ASSERT_TRUE(stream.OpenFile(directory.path("first.txt"), "rb"));
    stream.SkipBytes(2);
    ASSERT_TRUE(stream.OpenFile(directory.path("second.txt"), "rb"));
    EXPECT_EQ(stream.GetPos(), 0u);
    EXPECT_EQ(stream.GetSize(), 7u);

    // Eight characters do not fit the mode buffer: rejected, and the earlier file is closed.
    EXPECT_FALSE(stream.OpenFile(directory.path("first.txt"), "rb      "));
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_TRUE(stream.OpenFile(directory.path("first.txt"), "rb     "));
}

TEST(UnixStream, OpensUtf8PathsAndWritesFailingBlocks) {
    TestDirectory directory("stream-utf8");
    const std::string name = "Gr\xC3\xBC\xC3\x9F-\xE2\x82\xAC.bin";
    const std::string path = directory.path() + "/" + name;
    {
        qmUNIXStream stream;
        ASSERT_TRUE(stream.OpenFile(path, "wb"));
        EXPECT_EQ(stream.WriteBytes(3, "xyz"), 1u);
    }
    // The name reached the file system as the same characters, not as bytes.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(directory.path()) / utf8ToUtf16(name)));
    qmUNIXStream reader;
    ASSERT_TRUE(reader.OpenFile(path, "rb"));
    EXPECT_EQ(reader.GetSize(), 3u);

    // A write to a stream opened for reading fails, yet the position moves.
    EXPECT_EQ(reader.WriteBytes(2, "ab"), 0u);
    EXPECT_EQ(reader.GetPos(), 2u);
}
