#include "analysis/message_outcome.h"

#include "analysis/message_names.h"
#include "protocol/decode_error.h"
#include "protocol/message_budget.h"

namespace {

// The first words of the lines that end a message over its budget.
constexpr const char* kOverBudgetTexts[] = {kSubstreamLimitText, kNodeLimitText};

const QString& incompleteText() {
    static const QString text = QString::fromLatin1(NoMoreBytes().what());
    return text;
}

bool isErrorLine(const DisplayNode& node) { return node.hasForeground() && node.foreground() == kErrorColour; }

}  // namespace

MessageOutcome outcomeOf(const DisplayNode& top) {
    MessageOutcome outcome;
    const QStringView name = messageNameOf(top);
    outcome.invalid = isErrorLine(top) && name.startsWith(QLatin1String("Invalid ")) &&
                      name.endsWith(QLatin1Char(')'));
    for (const DisplayNode* line = top.firstChild(); line != nullptr; line = line->nextSibling()) {
        if (!isErrorLine(*line)) continue;
        if (line->text() == incompleteText()) outcome.incomplete = true;
        for (const char* overBudget : kOverBudgetTexts)
            if (line->text().startsWith(QLatin1String(overBudget))) outcome.overBudget = true;
    }
    return outcome;
}
