#pragma once

#include "file_platform.h"

#include <string>
#include <string_view>

// A new version of a file, written beside it under a unique temporary name and
// renamed over it in one step once complete: a reader, or a build tool that
// compares time stamps, finds the old file or the whole new one, never a part.
// Until Commit the file itself is untouched; a replacement dropped without
// Commit removes its temporary file. Failures throw zrSystemError with a text
// that names the file and the system's reason.
class zrFileReplacement {
public:
    // Creates the temporary file in the directory of `path`, so that the rename
    // stays within one file system. Throws when it cannot be created.
    explicit zrFileReplacement(std::string path);
    ~zrFileReplacement();  // removes the temporary file unless committed; never throws
    zrFileReplacement(const zrFileReplacement&) = delete;
    zrFileReplacement& operator=(const zrFileReplacement&) = delete;

    void Write(std::string_view bytes);
    // Closes the temporary file and renames it over the file. When this throws,
    // the temporary file is gone and the file is as it was.
    void Commit();

    const std::string& TemporaryPath() const { return temporaryPath_; }

private:
    void throwIfClosed() const;
    void discard() noexcept;

    std::string path_;
    std::string temporaryPath_;
    FileHandle file_ = kNoFileHandle;
    bool committed_ = false;
};

// Whether the file exists, can be read and holds exactly these bytes.
bool fileHoldsExactly(const std::string& path, std::string_view bytes);

// Removes the file; a file that is not there is no failure. Throws
// zrSystemError naming the file and the reason when it stays.
void removeFileIfPresent(const std::string& path);
