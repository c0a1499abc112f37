#include "crash_dialog_model.h"

#include "crash_dialog.h"

#include "paths.h"

#include <fmt/format.h>

#include <algorithm>

namespace {

enum SubItem { kLevelCell, kSymbolCell, kSecondCell, kThirdCell, kCellCount };

struct FrameTraits {
    bool hasFile = false;    // F: some frame has a file
    bool hasLine = false;    // L: some frame has a line
    bool hasOffset = false;  // O: no frame has a line and some has an offset
};

FrameTraits traitsOf(const std::vector<zrStackEntry>& frames) {
    FrameTraits traits;
    traits.hasFile = std::any_of(frames.begin(), frames.end(), [](const zrStackEntry& f) { return !f.file.empty(); });
    traits.hasLine = std::any_of(frames.begin(), frames.end(), [](const zrStackEntry& f) { return f.hasLine; });
    traits.hasOffset = !traits.hasLine &&
                       std::any_of(frames.begin(), frames.end(), [](const zrStackEntry& f) { return f.offset != 0; });
    return traits;
}

int symbolWidth(const FrameTraits& traits) {
    if (traits.hasOffset) return traits.hasFile ? 180 : 270;
    return traits.hasFile ? 220 : 310;
}

int offsetSubItem(const FrameTraits& traits) { return traits.hasFile ? kThirdCell : kSecondCell; }

}  // namespace

std::vector<zrCrashListColumn> crashListColumns(const std::vector<zrStackEntry>& frames) {
    const FrameTraits traits = traitsOf(frames);
    std::vector<zrCrashListColumn> columns = {{"Level", 50, kLevelCell}, {"Symbol Name", symbolWidth(traits), kSymbolCell}};
    if (traits.hasFile) columns.push_back({"File", 90, kSecondCell});
    if (traits.hasLine)
        columns.push_back({"Line", 50, kThirdCell});
    else if (traits.hasOffset)
        columns.push_back({"Offset", 90, offsetSubItem(traits)});
    return columns;
}

std::vector<std::vector<std::string>> crashListRows(const std::vector<zrStackEntry>& frames, bool stackCut) {
    const FrameTraits traits = traitsOf(frames);
    std::vector<std::vector<std::string>> rows;
    rows.reserve(frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const zrStackEntry& frame = frames[i];
        std::vector<std::string> cells(kCellCount);
        cells[kLevelCell] = std::to_string(i);
        cells[kSymbolCell] = frame.module.empty() ? frame.symbol : fmt::format("{}!{}", frame.module, frame.symbol);
        if (!frame.file.empty()) cells[kSecondCell] = fileName(frame.file);
        if (frame.hasLine)
            cells[kThirdCell] = std::to_string(frame.line);
        else if (traits.hasOffset)
            cells[offsetSubItem(traits)] = fmt::format("+{:08X}", frame.offset);
        rows.push_back(std::move(cells));
    }
    if (stackCut) {
        std::vector<std::string> cells(kCellCount);
        cells[kSymbolCell] = stackCutLine(frames.size());
        rows.push_back(std::move(cells));
    }
    return rows;
}

std::string fencedReportText(std::string_view reportText) { return fmt::format("```\n{}\n```", reportText); }

zrCrashDialogUpload& crashDialogUpload() {
    static zrCrashDialogUpload upload;
    return upload;
}
