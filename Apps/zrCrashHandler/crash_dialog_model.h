#pragma once

#include "crash_dialog_texts.h"
#include "crash_report.h"
#include "stackwalk/stack_entry.h"

#include <string>
#include <string_view>
#include <vector>

// The crash dialog's texts and its frame list, shared by the dialogs of both
// platforms.
constexpr const char* kCrashApologyText = ZR_CRASH_APOLOGY_TEXT;
constexpr const char* kCopyToClipboardText = ZR_CRASH_COPY_TEXT;
constexpr const char* kCloseWindowText = ZR_CRASH_CLOSE_TEXT;
constexpr const char* kManualStartCaption = "Error";
constexpr const char* kManualStartText = "You should never run this manually.";

struct zrCrashListColumn {
    std::string heading;
    int widthPixels = 0;
    int subItem = 0;  // which cell of a row the column shows
    friend bool operator==(const zrCrashListColumn&, const zrCrashListColumn&) = default;
};

// The columns for these frames, in insertion order: Level and Symbol Name
// always; File when a frame has a file; Line when a frame has a line, else
// Offset when a frame has a non-zero offset.
std::vector<zrCrashListColumn> crashListColumns(const std::vector<zrStackEntry>& frames);

// One row per frame, its cells indexed by sub-item (4 cells; a cell a column
// does not show, or a value the frame lacks, is empty). A cut stack ends with
// one more row: no level, and the line that says where it was cut.
std::vector<std::vector<std::string>> crashListRows(const std::vector<zrStackEntry>& frames, bool stackCut = false);

// The report text inside a fence of three back-ticks, for the clipboard.
std::string fencedReportText(std::string_view reportText);
