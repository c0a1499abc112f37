/*
 * Gives a test its own scratch directory, with helpers that take paths relative to it. Files are
 * written and read in binary, so bytes such as line ends pass unchanged.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

// A fresh directory under the system's temporary directory, removed with
// everything in it when the test ends.
class TestDirectory {
public:
    explicit TestDirectory(const std::string& purpose) {
        std::random_device random;
        // Random numbers in the name keep concurrent runs apart.
        root_ = std::filesystem::temp_directory_path() /
                ("zr-" + purpose + "-" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(root_);
    }
    ~TestDirectory() {
        // The error_code overload reports failure instead of throwing, which a destructor must not
        // do.
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    TestDirectory(const TestDirectory&) = delete;
    // A copy would delete the directory while the other object still used it.
    TestDirectory& operator=(const TestDirectory&) = delete;

    std::string path() const { return root_.string(); }
    std::string path(const std::string& relative) const { return (root_ / relative).string(); }

    void write(const std::string& relative, const std::string& bytes) const {
        const auto file = root_ / relative;
        // Writing "a/b.txt" needs "a" to exist first.
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary);
        out << bytes;
    }

    std::string read(const std::string& relative) const { return readFile(root_ / relative); }

    bool exists(const std::string& relative) const { return std::filesystem::exists(root_ / relative); }

    static std::string readFile(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream bytes;
        // A file that can't be opened yields an empty string, just like an empty one.
        bytes << in.rdbuf();
        return bytes.str();
    }

private:
    std::filesystem::path root_;
};
