#include "dump/progress_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using namespace std::chrono_literals;

// A terminal stand-in (a temporary file) and a clock the test moves.
class ProgressLineTest : public ::testing::Test {
protected:
    ProgressLineTest() : file(std::tmpfile()), line(file, [this] { return now; }) {}
    ~ProgressLineTest() override { std::fclose(file); }
    std::string written() {
        std::fflush(file);
        std::rewind(file);
        std::string text;
        for (int c; (c = std::fgetc(file)) != EOF;) text += char(c);
        return text;
    }

    std::chrono::steady_clock::time_point now{};
    std::FILE* file;
    ProgressLine line;
};

TEST_F(ProgressLineTest, QuietForASecondThenAFewTimesASecond) {
    const struct {
        std::chrono::milliseconds at;
        bool due;
    } steps[] = {{0ms, false}, {999ms, false}, {1000ms, true}, {1100ms, false}, {1249ms, false}, {1250ms, true},
                 {5000ms, true}};
    for (const auto& step : steps) {
        now = std::chrono::steady_clock::time_point{} + step.at;
        EXPECT_EQ(line.due(), step.due) << step.at.count();
        if (line.due()) line.draw(1, 2, 3);
    }
}

TEST_F(ProgressLineTest, DrawsInPlaceAndErasesWhatItDrew) {
    line.erase();   // nothing drawn yet: nothing to erase
    EXPECT_EQ(written(), "");
    now += 1500ms;
    line.draw(123456789, 600000000, 1234567);
    const std::string first = "123.5 of 600.0 MB read, 1234567 messages, 1 s";
    EXPECT_EQ(written(), "\r" + first);
    now += 10s;
    line.draw(600000000, 600000000, 12);   // shorter: blanks cover the rest
    const std::string second = "600.0 of 600.0 MB read, 12 messages, 11 s";
    EXPECT_EQ(written(), "\r" + first + "\r" + second + std::string(first.size() - second.size(), ' '));
    line.erase();
    line.erase();
    EXPECT_EQ(written(), "\r" + first + "\r" + second + std::string(first.size() - second.size(), ' ') + "\r" +
                             std::string(second.size(), ' ') + "\r");
}

}  // namespace
