#include "analysis/display_filter.h"

#include "analysis/display_filter_program.h"
#include "analysis/message_names.h"
#include "analysis/message_outcome.h"
#include "analysis/shell_pattern.h"
#include "capture/net_log_header.h"
#include "protocol/payload_readers.h"

#include <QVarLengthArray>

namespace {

// A leaf's value while a message is evaluated: the tests of the tree stay
// Unknown until a line shows them true or the walk has seen every line.
enum class Truth : uint8_t { False, True, Unknown };

Truth truthOf(bool value) { return value ? Truth::True : Truth::False; }

using LeafValues = QVarLengthArray<Truth, 32>;

Truth evaluate(const DisplayFilter::Program& program, uint32_t index, const LeafValues& values) {
    const FilterNode& node = program.nodes[index];
    switch (node.kind) {
    case FilterNode::Kind::Leaf: return values[node.leaf];
    case FilterNode::Kind::Not: {
        const Truth inner = evaluate(program, node.children.front(), values);
        return inner == Truth::Unknown ? inner : truthOf(inner == Truth::False);
    }
    case FilterNode::Kind::And:
    case FilterNode::Kind::Or: {
        // The value that decides the run alone: false for "and", true for "or".
        const Truth deciding = node.kind == FilterNode::Kind::And ? Truth::False : Truth::True;
        bool unknown = false;
        for (const uint32_t child : node.children) {
            const Truth value = evaluate(program, child, values);
            if (value == deciding) return deciding;
            if (value == Truth::Unknown) unknown = true;
        }
        return unknown ? Truth::Unknown : truthOf(deciding == Truth::False);
    }
    }
    return Truth::Unknown;
}

bool holdsFor(FilterOperator op, int comparison) {
    switch (op) {
    case FilterOperator::Equal: return comparison == 0;
    case FilterOperator::NotEqual: return comparison != 0;
    case FilterOperator::Less: return comparison < 0;
    case FilterOperator::LessOrEqual: return comparison <= 0;
    case FilterOperator::Greater: return comparison > 0;
    case FilterOperator::GreaterOrEqual: return comparison >= 0;
    default: return false;
    }
}

// A line's value as a number: its first word ("5 ms", "0x1F"), or a
// result-code name ("kNetSuccess" is 0).
std::optional<FilterNumber> numberOfValue(QStringView value) {
    const qsizetype blank = value.indexOf(QLatin1Char(' '));
    if (auto number = parseFilterNumber(blank < 0 ? value : value.first(blank))) return number;
    if (const auto code = resultCodeOfName(value)) {
        FilterNumber number;
        number.magnitude = *code;
        number.value = *code;
        return number;
    }
    return std::nullopt;
}

// Whether a value satisfies the leaf's comparison: as numbers when both are
// numbers, otherwise as texts.
bool valueHolds(const FilterLeaf& leaf, QStringView value) {
    switch (leaf.op) {
    case FilterOperator::Present: return true;
    case FilterOperator::Contains: return leaf.matcher.indexIn(value) >= 0;
    case FilterOperator::Matches: return matchesShellPattern(leaf.literal, value);
    default: break;
    }
    if (leaf.number)
        if (const auto number = numberOfValue(value)) return holdsFor(leaf.op, compareFilterNumbers(*number, *leaf.number));
    return holdsFor(leaf.op, value.compare(leaf.literal));
}

// The value of a line "Label: value" of the leaf's label; nothing for a line
// of another label. The label is the text before the first ": ", so a label
// that holds ": " itself is no line's.
std::optional<QStringView> fieldValueOf(const FilterLeaf& leaf, const QString& text) {
    const qsizetype labelSize = leaf.label.size();
    if (text.size() < labelSize + 2 || text[labelSize] != QLatin1Char(':') || text[labelSize + 1] != QLatin1Char(' '))
        return std::nullopt;
    if (QStringView(text).first(labelSize) != leaf.label) return std::nullopt;
    return QStringView(text).sliced(labelSize + 2);
}

bool lineHolds(const FilterLeaf& leaf, const DisplayNode& line, bool isTop) {
    if (leaf.test == FilterTest::Text) return leaf.matcher.indexIn(line.text()) >= 0;
    if (isTop) return false;
    const auto value = fieldValueOf(leaf, line.text());
    return value && valueHolds(leaf, *value);
}

bool nameHolds(const FilterLeaf& leaf, QStringView name) {
    return leaf.op == FilterOperator::Equal ? name == leaf.literal : matchesShellPattern(leaf.literal, name);
}

// The lines the caller adds below the top node for a request and its reply.
const QLatin1String kNoReplyLine("[No reply]");
const QLatin1String kReplyLineStart("[Reply: ");
const QLatin1String kReplyLineEnd(" ms]");

// N of the first "[Reply: ..., N ms]" line below the top node.
std::optional<FilterNumber> replyMsOf(const DisplayNode& top) {
    for (const DisplayNode* line = top.firstChild(); line != nullptr; line = line->nextSibling()) {
        const QStringView text = line->text();
        if (!text.startsWith(kReplyLineStart) || !text.endsWith(kReplyLineEnd)) continue;
        const QStringView inner = text.first(text.size() - kReplyLineEnd.size());
        const qsizetype comma = inner.lastIndexOf(QLatin1String(", "));
        if (comma < 0) continue;
        return parseFilterNumber(inner.sliced(comma + 2));
    }
    return std::nullopt;
}

bool hasNoReplyLine(const DisplayNode& top) {
    for (const DisplayNode* line = top.firstChild(); line != nullptr; line = line->nextSibling())
        if (line->text() == kNoReplyLine) return true;
    return false;
}

bool isTopLineTest(FilterTest test) {
    return test == FilterTest::Protocol || test == FilterTest::Direction || test == FilterTest::Invalid;
}
bool isWalkTest(FilterTest test) { return test == FilterTest::Text || test == FilterTest::Field; }

// A leaf whose value is the same for every message: a label holding ": ",
// which no line has, or an empty text, which every line contains.
std::optional<bool> constantValueOf(const FilterLeaf& leaf) {
    if (leaf.test == FilterTest::Field && leaf.label.contains(QLatin1String(": "))) return false;
    if (leaf.test == FilterTest::Text && leaf.literal.isEmpty()) return true;
    return std::nullopt;
}

// The leaves' values that are known without a message, the top-line tests
// among them where the protocol or the direction is given.
LeafValues knownValues(const DisplayFilter::Program& program, std::optional<int> protocolIndex,
                       std::optional<int> direction) {
    LeafValues values(qsizetype(program.leaves.size()), Truth::Unknown);
    for (std::size_t i = 0; i < program.leaves.size(); ++i) {
        const FilterLeaf& leaf = program.leaves[i];
        if (const auto constant = constantValueOf(leaf)) values[qsizetype(i)] = truthOf(*constant);
        else if (leaf.test == FilterTest::Protocol && protocolIndex) values[qsizetype(i)] = truthOf(leaf.index == *protocolIndex);
        else if (leaf.test == FilterTest::Direction && direction) values[qsizetype(i)] = truthOf(leaf.index == *direction);
    }
    return values;
}

}  // namespace

DisplayFilter DisplayFilter::parse(QStringView text) { return DisplayFilter(parseFilterProgram(text)); }

const QString& DisplayFilter::text() const { return program_->text; }

QString DisplayFilter::quoted(QStringView text) {
    QString quoted = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\')) quoted += QLatin1Char('\\');
        quoted += c;
    }
    return quoted + QLatin1Char('"');
}

bool DisplayFilter::needsTree() const {
    for (const FilterLeaf& leaf : program_->leaves)
        if (!isTopLineTest(leaf.test) && !constantValueOf(leaf)) return true;
    return false;
}

bool DisplayFilter::usesTransactions() const {
    for (const FilterLeaf& leaf : program_->leaves)
        if (leaf.test == FilterTest::NoReply || leaf.test == FilterTest::ReplyMs) return true;
    return false;
}

bool DisplayFilter::mayAcceptDirection(int direction) const {
    return evaluate(*program_, program_->root, knownValues(*program_, std::nullopt, direction)) != Truth::False;
}

bool DisplayFilter::mayAcceptProtocol(int protocolIndex) const {
    return evaluate(*program_, program_->root, knownValues(*program_, protocolIndex, std::nullopt)) != Truth::False;
}

// The cheap tests first: the top line, then the lines right below it, then
// the names; the lines of the whole tree last, in one walk that ends as soon
// as the outcome is certain.
bool DisplayFilter::accepts(const DisplayNode& top, int protocolIndex, int direction) const {
    const Program& program = *program_;
    LeafValues values = knownValues(program, protocolIndex, direction);
    const auto decided = [&] { return evaluate(program, program.root, values); };
    bool anyInTree = false;
    std::optional<MessageOutcome> outcome;
    for (std::size_t i = 0; i < program.leaves.size(); ++i) {
        const FilterLeaf& leaf = program.leaves[i];
        Truth& value = values[qsizetype(i)];
        if (value != Truth::Unknown) continue;
        if (leaf.test == FilterTest::Invalid) value = truthOf(top.hasForeground() && top.foreground() == kErrorColour);
        else anyInTree = true;
    }
    Truth result = decided();
    if (result != Truth::Unknown || !anyInTree) return result == Truth::True;

    for (std::size_t i = 0; i < program.leaves.size(); ++i) {
        const FilterLeaf& leaf = program.leaves[i];
        Truth& value = values[qsizetype(i)];
        if (value != Truth::Unknown) continue;
        switch (leaf.test) {
        case FilterTest::Incomplete:
            if (!outcome) outcome = outcomeOf(top);
            value = truthOf(outcome->incomplete);
            break;
        case FilterTest::NoReply: value = truthOf(hasNoReplyLine(top)); break;
        case FilterTest::ReplyMs: {
            const auto replyMs = replyMsOf(top);
            value = truthOf(replyMs && holdsFor(leaf.op, compareFilterNumbers(*replyMs, *leaf.number)));
            break;
        }
        case FilterTest::Name: {
            bool holds = nameHolds(leaf, messageNameOf(top));
            for (const auto& carried : {carriedClassNameOf(top, protocolIndex), carriedGameMessageNameOf(top, protocolIndex)})
                holds = holds || (carried && nameHolds(leaf, *carried));
            value = truthOf(holds);
            break;
        }
        default: break;
        }
    }
    result = decided();
    if (result != Truth::Unknown) return result == Truth::True;

    QVarLengthArray<uint32_t, 16> pending;
    for (std::size_t i = 0; i < program.leaves.size(); ++i)
        if (values[qsizetype(i)] == Truth::Unknown && isWalkTest(program.leaves[i].test)) pending.push_back(uint32_t(i));
    for (const DisplayNode* line = &top; line != nullptr && !pending.isEmpty(); line = nextInPreOrder(line, &top)) {
        bool changed = false;
        for (qsizetype k = 0; k < pending.size();) {
            if (!lineHolds(program.leaves[pending[k]], *line, line == &top)) {
                ++k;
                continue;
            }
            values[pending[k]] = Truth::True;
            pending[k] = pending.back();
            pending.pop_back();
            changed = true;
        }
        if (changed && (result = decided()) != Truth::Unknown) return result == Truth::True;
    }
    for (Truth& value : values)
        if (value == Truth::Unknown) value = Truth::False;
    return decided() == Truth::True;
}
