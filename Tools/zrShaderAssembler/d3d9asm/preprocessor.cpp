#include "preprocessor.h"

#include <cctype>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "source_lines.h"

namespace d3d9asm {
namespace {

// Expansion stops being followed once the output would pass this size, so a
// chain of macros that doubles at every step cannot exhaust memory.
constexpr size_t kMinimumExpansionBudget = size_t{4} << 20;
constexpr int kMaximumExpansionDepth = 256;

// Ends preprocessing; the text is the whole diagnostic line.
class PreprocessError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A message line; where is "line:column" of the source as written.
std::string diagnostic(const std::string& where, const std::string& text) {
    return "<anonymous>:" + where + ": " + text + "\n";
}

struct Macro {
    bool functionLike = false;
    std::vector<std::string> params;
    std::string body;
};

bool isIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool isIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

std::string trim(std::string_view text) {
    size_t begin = 0, end = text.size();
    while (begin < end && isBlank(text[begin])) ++begin;
    while (end > begin && isBlank(text[end - 1])) --end;
    return std::string(text.substr(begin, end - begin));
}

// A pp-number: a digit (or a dot and a digit) followed by letters, digits,
// dots and signed exponents. Kept whole so that "1e" never meets a macro "e".
size_t ppNumberEnd(std::string_view text, size_t pos) {
    size_t i = pos;
    while (i < text.size()) {
        char c = text[i];
        if ((c == '+' || c == '-') && i > pos && (text[i - 1] == 'e' || text[i - 1] == 'E')) ++i;
        else if (isIdentChar(c) || c == '.') ++i;
        else break;
    }
    return i;
}

bool startsNumber(std::string_view text, size_t pos) {
    if (std::isdigit(static_cast<unsigned char>(text[pos]))) return true;
    return text[pos] == '.' && pos + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[pos + 1]));
}

// Digits with a dot after them make a number that #if cannot read; other
// digits are an integer, whatever letters follow it.
bool startsFraction(std::string_view text, size_t pos) {
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) ++pos;
    return pos < text.size() && text[pos] == '.';
}

// How D3DAssemble's preprocessor names the token at pos in a syntax error:
// punctuation by itself, integers and names by their kind, anything else as
// text, the end of the line as its line break.
std::string tokenName(std::string_view text, size_t pos) {
    if (pos >= text.size()) return "T_NEWLINE";
    char c = text[pos];
    if (std::string_view("+-*/%<>=!&|^?:()[]{},").find(c) != std::string_view::npos) return std::string("'") + c + "'";
    if (std::isdigit(static_cast<unsigned char>(c))) return startsFraction(text, pos) ? "T_TEXT" : "T_INTEGER";
    if (isIdentStart(c)) return "T_IDENTIFIER";
    return "T_TEXT";
}

// Splits "(a, (b, c), d)" starting at the opening parenthesis; returns the
// position after the closing one, or npos when the line ends first.
size_t collectArguments(std::string_view text, size_t open, std::vector<std::string>& args) {
    int depth = 0;
    std::string current;
    for (size_t i = open; i < text.size(); ++i) {
        char c = text[i];
        if (c == '(') {
            if (depth++ > 0) current += c;
        } else if (c == ')') {
            if (--depth == 0) {
                args.push_back(trim(current));
                return i + 1;
            }
            current += c;
        } else if (c == ',' && depth == 1) {
            args.push_back(trim(current));
            current.clear();
        } else {
            current += c;
        }
    }
    return std::string_view::npos;
}

class Preprocessor {
public:
    explicit Preprocessor(std::string_view source)
        : lines_(source), budget_(kMinimumExpansionBudget + 16 * source.size()) {}

    PreprocessResult run();

private:
    struct Conditional {
        bool parentActive;  // the enclosing region is being assembled
        bool taken;         // a branch of this group has been chosen already
        bool active;        // the current branch is being assembled
        bool sawElse;
    };

    // Messages name where they arose as "line:column" of the source as
    // written; at() gives that for an offset of the line being read.
    std::string at(size_t offset) const;
    // A syntax error in a directive ends preprocessing.
    [[noreturn]] void fail(const std::string& where, const std::string& text) {
        throw PreprocessError(diagnostic(where, text));
    }
    // A failed #include or #error fails the whole, but preprocessing goes on
    // and reports what follows.
    void report(const std::string& where, const std::string& text) {
        messages_ += diagnostic(where, text);
        failed_ = true;
    }
    void warn(const std::string& where, const std::string& text) { messages_ += diagnostic(where, text); }
    bool active() const { return conditionals_.empty() || conditionals_.back().active; }

    void directive(size_t hashOffset);
    std::string_view readName(std::string_view line, size_t& i, const std::string& expecting);
    void defineMacro(std::string_view line, size_t hashOffset, size_t restOffset);
    void include(size_t hashOffset, size_t restOffset);
    std::string expand(std::string_view text, std::set<std::string, std::less<>>& disabled, int depth);
    void charge(size_t bytes);
    uint32_t evaluate(std::string_view expression, size_t expressionOffset);

    int openInvocationDepth(std::string_view line) const;
    size_t invocationEnd(std::string_view text, size_t pos) const;

    SourceLines lines_;
    size_t lineIndex_ = 0;  // the line being read, the first of a joined invocation
    struct DirectiveSpan {
        size_t hashOffset;
        size_t nameEnd;
    };
    std::optional<DirectiveSpan> directive_;  // the directive being read, if any
    std::map<std::string, Macro, std::less<>> macros_;
    std::vector<Conditional> conditionals_;
    std::string messages_;
    bool failed_ = false;
    size_t budget_;
};

// The parenthesis depth after text, starting from depth.
int parenthesisBalance(std::string_view text, int depth) {
    for (char c : text) {
        if (c == '(') ++depth;
        else if (c == ')' && --depth == 0) return 0;
    }
    return depth;
}

// How many parentheses of a function-like macro invocation are still open at
// the end of the line (0: none is left open).
int Preprocessor::openInvocationDepth(std::string_view line) const {
    size_t i = 0;
    while (i < line.size()) {
        if (!isIdentStart(line[i])) {
            i = startsNumber(line, i) ? ppNumberEnd(line, i) : i + 1;
            continue;
        }
        size_t end = i;
        while (end < line.size() && isIdentChar(line[end])) ++end;
        auto found = macros_.find(line.substr(i, end - i));
        size_t open = end;
        while (open < line.size() && isBlank(line[open])) ++open;
        if (found != macros_.end() && found->second.functionLike && open < line.size() && line[open] == '(') {
            int depth = parenthesisBalance(line.substr(open), 0);
            if (depth > 0) return depth;
            size_t close = open;
            int d = 0;
            for (; close < line.size(); ++close) {
                if (line[close] == '(') ++d;
                else if (line[close] == ')' && --d == 0) break;
            }
            i = close + 1;
            continue;
        }
        i = end;
    }
    return 0;
}

// The end of the macro invocation that starts at pos of text (after the
// name, or after the arguments of a function-like macro), or npos when none
// starts there.
size_t Preprocessor::invocationEnd(std::string_view text, size_t pos) const {
    if (!isIdentStart(text[pos])) return std::string_view::npos;
    size_t end = pos;
    while (end < text.size() && isIdentChar(text[end])) ++end;
    auto found = macros_.find(text.substr(pos, end - pos));
    if (found == macros_.end()) return std::string_view::npos;
    if (!found->second.functionLike) return end;
    size_t open = end;
    while (open < text.size() && isBlank(text[open])) ++open;
    if (open >= text.size() || text[open] != '(') return std::string_view::npos;
    std::vector<std::string> args;
    return collectArguments(text, open, args);
}

PreprocessResult Preprocessor::run() {
    PreprocessResult result;
    std::string out;
    try {
        for (size_t index = 0; index < lines_.size(); ++index) {
            lineIndex_ = index;
            std::string_view line = lines_.text(index);
            size_t first = 0;
            while (first < line.size() && isBlank(line[first])) ++first;
            if (first < line.size() && line[first] == '#') {
                directive(first);
                directive_.reset();
                out += '\n';
                continue;
            }
            // A '#' later in a line (not in a ';' comment) drops the rest of
            // the line and its line end.
            size_t hash = line.substr(0, line.find(';')).find('#');
            bool joinNext = hash != std::string_view::npos;
            if (joinNext) line = line.substr(0, hash);
            if (active()) {
                if (macros_.empty()) {
                    out += line;
                } else {
                    // A macro invocation may run over several lines; their
                    // line ends are dropped, as D3DAssemble does.
                    std::string joined(line);
                    int open = openInvocationDepth(joined);
                    while (open > 0 && index + 1 < lines_.size()) {
                        const std::string& more = lines_.text(++index);
                        joined += ' ';
                        joined += more;
                        open = parenthesisBalance(more, open);
                    }
                    std::set<std::string, std::less<>> disabled;
                    out += expand(joined, disabled, 0);
                }
            }
            if (!joinNext || !active()) out += '\n';
        }
    } catch (const PreprocessError& error) {
        messages_ += error.what();
        failed_ = true;
    }
    // Said even when a syntax error ended the reading.
    if (!conditionals_.empty()) messages_ += "<anonymous>: W4305: Unterminated #if block.\n";
    result.ok = !failed_;
    if (result.ok) result.text = std::move(out);
    result.messages = std::move(messages_);
    return result;
}

// Where the last token of a directive's line starts: a run of blanks, a
// run of name or number characters, or an operator; the name of the
// directive starts at its '#'.
size_t lastTokenStart(std::string_view line, size_t hashOffset, size_t nameEnd) {
    size_t start = line.size();
    auto runBack = [&](auto inRun) {
        while (start > nameEnd && inRun(line[start - 1])) --start;
    };
    if (start > nameEnd) {
        char last = line[start - 1];
        if (isBlank(last)) {
            runBack(isBlank);
        } else if (isIdentChar(last)) {
            runBack(isIdentChar);
        } else {
            --start;
            static constexpr std::string_view kPairs[] = {"&&", "||", "<<", ">>", "<=", ">=", "==", "!="};
            bool pair = start > nameEnd &&
                        std::find(std::begin(kPairs), std::end(kPairs), line.substr(start - 1, 2)) != std::end(kPairs);
            if (pair) --start;
        }
    }
    return start <= nameEnd ? hashOffset : start;
}

std::string Preprocessor::at(size_t offset) const {
    std::string_view line = lines_.text(lineIndex_);
    // A directive on a last line without a line break ends where
    // D3DAssemble's scanner last started a token.
    if (offset >= line.size() && directive_ && lineIndex_ + 1 == lines_.size())
        offset = lastTokenStart(line, directive_->hashOffset, directive_->nameEnd);
    return lines_.position(lineIndex_, offset);
}

void Preprocessor::charge(size_t bytes) {
    if (bytes > budget_) fail(at(0), "E4000: macro expansion too large");
    budget_ -= bytes;
}

// A directive: the line being read holds '#' at hashOffset. Offsets are
// those of the whole line, so that messages name columns as written.
void Preprocessor::directive(size_t hashOffset) {
    std::string_view line = lines_.text(lineIndex_);
    size_t nameStart = hashOffset + 1;
    while (nameStart < line.size() && isBlank(line[nameStart])) ++nameStart;
    size_t nameEnd = nameStart;
    if (nameEnd < line.size() && isIdentStart(line[nameEnd]))
        while (nameEnd < line.size() && isIdentChar(line[nameEnd])) ++nameEnd;
    std::string name(line.substr(nameStart, nameEnd - nameStart));
    std::string_view rest = line.substr(nameEnd);
    directive_ = DirectiveSpan{hashOffset, nameEnd};

    // Nothing but blanks may follow from i; where macros are expanded, also
    // macros that expand to nothing. A token an expansion gives is reported
    // where its invocation ends.
    auto nothingFrom = [&](size_t i, bool expanded) {
        for (;;) {
            while (i < line.size() && isBlank(line[i])) ++i;
            if (i == line.size()) return;
            size_t end = expanded ? invocationEnd(line, i) : std::string_view::npos;
            if (end == std::string_view::npos) break;
            std::set<std::string, std::less<>> disabled;
            std::string text = expand(line.substr(i, end - i), disabled, 0);
            size_t first = 0;
            while (first < text.size() && isBlank(text[first])) ++first;
            if (first < text.size())
                fail(at(end), "E4000: syntax error, unexpected " + tokenName(text, first) + ", expecting T_NEWLINE");
            i = end;
        }
        fail(at(i), "E4000: syntax error, unexpected " + tokenName(line, i) + ", expecting T_NEWLINE");
    };
    // The one name a directive takes, and nothing after it.
    auto identifierAlone = [&]() {
        size_t i = nameEnd;
        std::string identifier(readName(line, i, "T_IDENTIFIER"));
        nothingFrom(i, false);
        return identifier;
    };

    // Conditionals are read, and their expressions evaluated (with their
    // warnings), wherever they stand: in a group left out, after the branch
    // taken, without an #if before them.
    if (name == "if" || name == "ifdef" || name == "ifndef") {
        bool condition = name == "if" ? evaluate(rest, nameEnd) != 0
                                      : (macros_.count(identifierAlone()) != 0) == (name == "ifdef");
        bool parent = active();
        conditionals_.push_back({parent, condition, parent && condition, false});
        return;
    }
    if (name == "elif" || name == "else") {
        bool condition = false;
        if (name == "elif") condition = evaluate(rest, nameEnd) != 0;
        else nothingFrom(nameEnd, true);
        if (conditionals_.empty()) {
            warn(at(hashOffset), "W4301: Ignoring #" + name + " without prior #if.");
            return;
        }
        Conditional& group = conditionals_.back();
        if (group.sawElse) {
            warn(at(hashOffset), "W4301: Ignoring #" + name + " after #else.");
            return;
        }
        if (name == "else") {
            group.sawElse = true;
            group.active = group.parentActive && !group.taken;
            group.taken = true;
        } else {
            group.active = group.parentActive && !group.taken && condition;
            group.taken = group.taken || group.active;
        }
        return;
    }
    if (name == "endif") {
        nothingFrom(nameEnd, true);
        if (conditionals_.empty()) warn(at(hashOffset), "W4301: Ignoring #endif without prior #if.");
        else conditionals_.pop_back();
        return;
    }
    // A line of '#' alone, or with no name after it, is passed over unsaid.
    if (!active() || name.empty()) return;
    if (name == "define") {
        defineMacro(line, hashOffset, nameEnd);
    } else if (name == "undef") {
        macros_.erase(identifierAlone());
    } else if (name == "include") {
        include(hashOffset, nameEnd);
    } else if (name == "error") {
        // The text goes out as written, comments, splices and the '\r' of a
        // "\r\n" included; a line break right after the name is no text.
        std::string_view text = lines_.writtenRest(lineIndex_, nameEnd);
        report(at(hashOffset), text.empty() || text == "\r" ? "E4001: Error directive."
                                                          : "E4001: Error directive: " + std::string(text));
    } else if (name == "line") {
        // Text before the number is passed over, as on an #include line,
        // but not a quoted name. The assembler counts lines of its own
        // input; #line changes nothing it reports.
        size_t number = line.find_first_of("0123456789", nameEnd);
        size_t quote = line.find('"', nameEnd);
        if (quote < number && line.find('"', quote + 1) != std::string_view::npos)
            fail(at(quote), "E4000: syntax error, unexpected T_STRING, expecting T_INTEGER");
        if (number == std::string_view::npos)
            fail(at(line.size()), "E4000: syntax error, unexpected T_NEWLINE, expecting T_INTEGER");
    } else if (name == "pragma") {
    } else {
        std::string spelling(line.substr(hashOffset, nameEnd - hashOffset));
        warn(at(hashOffset), "W4303: Ignoring unknown directive \"" + spelling + "\".");
    }
}

// Without an include handler every #include fails, once its line has been
// read as D3DAssemble reads it: the first "..." or <...> written on it is
// the file name (before comments are looked for), whatever is around it is
// passed over, and a second one is out of place.
void Preprocessor::include(size_t hashOffset, size_t restOffset) {
    std::string_view written = lines_.writtenRest(lineIndex_, restOffset);
    // Once an opening mark finds no closing one, no later mark of its kind
    // can, which keeps a line of unclosed marks from costing more than a pass.
    bool unclosed[2] = {false, false};
    auto nameFrom = [&](size_t from) -> std::pair<size_t, size_t> {
        for (size_t i = from; i < written.size(); ++i) {
            int kind = written[i] == '"' ? 0 : written[i] == '<' ? 1 : -1;
            if (kind < 0 || unclosed[kind]) continue;
            size_t close = written.find(kind == 0 ? '"' : '>', i + 1);
            if (close != std::string_view::npos) return {i, close + 1};
            unclosed[kind] = true;
        }
        return {std::string_view::npos, std::string_view::npos};
    };
    auto [begin, end] = nameFrom(0);
    if (begin == std::string_view::npos) {
        // Here every character is a token of its own, for a last line
        // without a line break.
        std::string where = lineIndex_ + 1 < lines_.size()
                                ? lines_.positionIn(written, written.size() - (written.ends_with('\r') ? 1 : 0))
                            : written.empty() ? at(hashOffset)
                                              : lines_.positionIn(written, written.size() - 1);
        fail(where, "E4000: syntax error, unexpected T_NEWLINE, expecting T_STRING");
    }
    size_t second = nameFrom(end).first;
    if (second != std::string_view::npos)
        fail(lines_.positionIn(written, second), "E4000: syntax error, unexpected T_STRING, expecting T_NEWLINE");
    report(at(hashOffset), "E4002: Failed to open " + std::string(written.substr(begin, end - begin)) + ".");
}

// The name that starts at i of the line being read, after blanks; i is
// left after it. Anything else there is a syntax error.
std::string_view Preprocessor::readName(std::string_view line, size_t& i, const std::string& expecting) {
    while (i < line.size() && isBlank(line[i])) ++i;
    size_t end = i;
    while (end < line.size() && isIdentChar(line[end])) ++end;
    if (end == i || !isIdentStart(line[i]))
        fail(at(i), "E4000: syntax error, unexpected " + tokenName(line, i) + ", expecting " + expecting);
    std::string_view found = line.substr(i, end - i);
    i = end;
    return found;
}

void Preprocessor::defineMacro(std::string_view line, size_t hashOffset, size_t restOffset) {
    size_t i = restOffset;
    std::string name(readName(line, i, "T_IDENTIFIER or T_IDENTIFIER_PAREN"));
    Macro macro;
    if (i < line.size() && line[i] == '(') {
        macro.functionLike = true;
        ++i;
        for (;;) {
            macro.params.emplace_back(readName(line, i, "T_IDENTIFIER"));
            while (i < line.size() && isBlank(line[i])) ++i;
            if (i < line.size() && line[i] == ',') { ++i; continue; }
            if (i < line.size() && line[i] == ')') { ++i; break; }
            fail(at(i), "E4000: syntax error, unexpected " + tokenName(line, i) + ", expecting ',' or ')'");
        }
    }
    macro.body = trim(line.substr(i));
    if (macros_.count(name)) warn(at(hashOffset), "W4300: Redefinition of " + name + ".");
    macros_[name] = std::move(macro);
}

std::string Preprocessor::expand(std::string_view text, std::set<std::string, std::less<>>& disabled, int depth) {
    if (depth > kMaximumExpansionDepth) fail(at(0), "E4000: macro expansion too deep");
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        if (startsNumber(text, i)) {
            size_t end = ppNumberEnd(text, i);
            out.append(text.substr(i, end - i));
            i = end;
            continue;
        }
        if (!isIdentStart(text[i])) {
            out += text[i++];
            continue;
        }
        size_t end = i;
        while (end < text.size() && isIdentChar(text[end])) ++end;
        std::string_view word = text.substr(i, end - i);
        auto found = macros_.find(word);
        if (found == macros_.end() || disabled.count(word)) {
            out += word;
            i = end;
            continue;
        }
        std::string name(word);
        const Macro& macro = found->second;
        std::string replaced;
        size_t next = end;
        if (macro.functionLike) {
            size_t open = end;
            while (open < text.size() && isBlank(text[open])) ++open;
            if (open >= text.size() || text[open] != '(') {
                out += name;
                i = end;
                continue;
            }
            std::vector<std::string> args;
            next = collectArguments(text, open, args);
            if (next == std::string_view::npos) {
                warn(at(i), "W4304: Unterminated macro invocation.");
                out += name;
                i = end;
                continue;
            }
            if (args.size() == 1 && args[0].empty() && macro.params.empty()) args.clear();
            if (args.size() != macro.params.size()) {
                // The name stays, the arguments are dropped.
                warn(at(next - 1), "W4302: Wrong number of arguments to macro \"" + name +
                     "\": expected " + std::to_string(macro.params.size()) + ", got " + std::to_string(args.size()) + ".");
                out += name;
                i = next;
                continue;
            }
            // Substitute parameters: # makes a string, ## pastes unexpanded
            // arguments, anything else receives the argument fully expanded.
            const std::string& body = macro.body;
            size_t b = 0;
            while (b < body.size()) {
                if (body[b] == '#' && b + 1 < body.size() && body[b + 1] == '#') {
                    while (!replaced.empty() && isBlank(replaced.back())) replaced.pop_back();
                    b += 2;
                    while (b < body.size() && isBlank(body[b])) ++b;
                    size_t e = b;
                    while (e < body.size() && isIdentChar(body[e])) ++e;
                    std::string word = body.substr(b, e - b);
                    size_t p = 0;
                    while (p < macro.params.size() && macro.params[p] != word) ++p;
                    replaced += p < macro.params.size() ? args[p] : word;
                    if (e == b && b < body.size()) replaced += body[b++];
                    else b = e;
                    continue;
                }
                if (body[b] == '#') {
                    size_t s = b + 1;
                    while (s < body.size() && isBlank(body[s])) ++s;
                    size_t e = s;
                    while (e < body.size() && isIdentChar(body[e])) ++e;
                    std::string word = body.substr(s, e - s);
                    size_t p = 0;
                    while (p < macro.params.size() && macro.params[p] != word) ++p;
                    if (p < macro.params.size()) {
                        replaced += "\"" + args[p] + "\"";
                        b = e;
                        continue;
                    }
                    replaced += body[b++];
                    continue;
                }
                if (isIdentStart(body[b])) {
                    size_t e = b;
                    while (e < body.size() && isIdentChar(body[e])) ++e;
                    std::string word = body.substr(b, e - b);
                    size_t p = 0;
                    while (p < macro.params.size() && macro.params[p] != word) ++p;
                    size_t after = e;
                    while (after < body.size() && isBlank(body[after])) ++after;
                    bool pasted = after + 1 < body.size() && body[after] == '#' && body[after + 1] == '#';
                    if (p < macro.params.size()) {
                        if (pasted) replaced += args[p];
                        else replaced += expand(args[p], disabled, depth + 1);
                    } else {
                        replaced += word;
                    }
                    b = e;
                    continue;
                }
                replaced += body[b++];
            }
        } else {
            replaced = macro.body;
        }
        charge(replaced.size());
        disabled.insert(name);
        out += expand(replaced, disabled, depth + 1);
        disabled.erase(name);
        i = next;
    }
    charge(out.size());
    return out;
}

// #if expressions as D3DAssemble's preprocessor evaluates them: unsigned
// 32-bit arithmetic (so -1 < 0 is false), literals saturating at
// 0xffffffff, no ~ operator and no character constants.
class ExpressionParser {
public:
    // where names the position of an offset of text as "line:column".
    ExpressionParser(std::string_view text, std::function<std::string(size_t)> where, std::string& messages)
        : text_(text), where_(std::move(where)), messages_(messages) {}

    uint32_t parse() {
        skip();
        if (pos_ >= text_.size()) unexpected();
        uint32_t value = conditional();
        skip();
        if (pos_ < text_.size()) unexpectedAfterOperand("T_NEWLINE or '?'");
        return value;
    }

private:
    PreprocessError error(const std::string& text) const {
        return PreprocessError(diagnostic(where_(pos_), text));
    }
    // Where an operand is wanted, many tokens could follow, and D3DAssemble
    // names none of them; after a complete operand it names the few it wants.
    [[noreturn]] void unexpected() const { throw error("E4000: syntax error, unexpected " + tokenName(text_, pos_)); }
    [[noreturn]] void unexpectedAfterOperand(const std::string& expected) const {
        throw error("E4000: syntax error, unexpected " + tokenName(text_, pos_) + ", expecting " + expected);
    }
    void skip() {
        while (pos_ < text_.size() && isBlank(text_[pos_])) ++pos_;
    }
    bool accept(std::string_view op) {
        skip();
        if (text_.substr(pos_, op.size()) != op) return false;
        // "<" must not swallow "<<" or "<=", "&" not "&&", and so on.
        if (op.size() == 1 && pos_ + 1 < text_.size()) {
            char next = text_[pos_ + 1];
            if ((op == "<" || op == ">") && (next == op[0] || next == '=')) return false;
            if ((op == "&" || op == "|") && next == op[0]) return false;
            if ((op == "!" || op == "=") && next == '=') return false;
        }
        pos_ += op.size();
        return true;
    }
    // Nesting is bounded so that a long chain of operators cannot exhaust the stack.
    struct DepthGuard {
        ExpressionParser& parser;
        explicit DepthGuard(ExpressionParser& p) : parser(p) {
            if (++parser.depth_ > 200) throw parser.error("E4000: expression too deep");
        }
        ~DepthGuard() { --parser.depth_; }
    };

    uint32_t conditional() {
        DepthGuard guard(*this);
        uint32_t condition = logicalOr();
        if (!accept("?")) return condition;
        // The middle operand is no conditional of its own without parentheses.
        uint32_t a = logicalOr();
        if (!accept(":")) unexpectedAfterOperand("|| or ':'");
        uint32_t b = conditional();
        return condition ? a : b;
    }
    uint32_t logicalOr() {
        uint32_t v = logicalAnd();
        while (accept("||")) { uint32_t r = logicalAnd(); v = (v || r) ? 1 : 0; }
        return v;
    }
    uint32_t logicalAnd() {
        uint32_t v = bitOr();
        while (accept("&&")) { uint32_t r = bitOr(); v = (v && r) ? 1 : 0; }
        return v;
    }
    uint32_t bitOr() {
        uint32_t v = bitXor();
        while (accept("|")) v |= bitXor();
        return v;
    }
    uint32_t bitXor() {
        uint32_t v = bitAnd();
        while (accept("^")) v ^= bitAnd();
        return v;
    }
    uint32_t bitAnd() {
        uint32_t v = equality();
        while (accept("&")) v &= equality();
        return v;
    }
    uint32_t equality() {
        uint32_t v = relational();
        for (;;) {
            if (accept("==")) v = v == relational();
            else if (accept("!=")) v = v != relational();
            else return v;
        }
    }
    uint32_t relational() {
        uint32_t v = shift();
        for (;;) {
            if (accept("<=")) v = v <= shift();
            else if (accept(">=")) v = v >= shift();
            else if (accept("<")) v = v < shift();
            else if (accept(">")) v = v > shift();
            else return v;
        }
    }
    uint32_t shift() {
        uint32_t v = additive();
        for (;;) {
            if (accept("<<")) v = v << (additive() & 31);
            else if (accept(">>")) v = v >> (additive() & 31);
            else return v;
        }
    }
    uint32_t additive() {
        uint32_t v = multiplicative();
        for (;;) {
            if (accept("+")) v = v + multiplicative();
            else if (accept("-")) v = v - multiplicative();
            else return v;
        }
    }
    uint32_t multiplicative() {
        uint32_t v = unary();
        for (;;) {
            char op = 0;
            if (accept("*")) op = '*';
            else if (accept("/")) op = '/';
            else if (accept("%")) op = '%';
            else return v;
            skip();
            size_t divisorPos = pos_;
            uint32_t r = unary();
            if (op == '*') {
                v = v * r;
            } else if (r == 0) {
                messages_ += diagnostic(where_(divisorPos), "W4306: Division by zero.");
                v = 0;
            } else {
                v = op == '/' ? v / r : v % r;
            }
        }
    }
    uint32_t unary() {
        DepthGuard guard(*this);
        if (accept("!")) return !unary();
        if (accept("-")) return 0u - unary();
        if (accept("+")) return unary();
        return primary();
    }
    uint32_t primary() {
        skip();
        if (pos_ >= text_.size()) unexpected();
        char c = text_[pos_];
        if (c == '(') {
            ++pos_;
            uint32_t v = conditional();
            skip();
            if (pos_ >= text_.size() || text_[pos_] != ')') unexpectedAfterOperand("')' or '?'");
            ++pos_;
            return v;
        }
        if (std::isdigit(static_cast<unsigned char>(c))) {
            if (startsFraction(text_, pos_)) unexpected();
            uint64_t value = 0;  // saturates at 0xffffffff, as strtoul does
            int base = 10;
            // "0x" without a hexadecimal digit is 0 followed by a name.
            if (c == '0' && pos_ + 2 < text_.size() && (text_[pos_ + 1] == 'x' || text_[pos_ + 1] == 'X') &&
                std::isxdigit(static_cast<unsigned char>(text_[pos_ + 2]))) {
                base = 16;
                pos_ += 2;
            } else if (c == '0') {
                base = 8;
            }
            while (pos_ < text_.size() && std::isxdigit(static_cast<unsigned char>(text_[pos_]))) {
                char d = static_cast<char>(std::tolower(static_cast<unsigned char>(text_[pos_])));
                int digit = std::isdigit(static_cast<unsigned char>(d)) ? d - '0' : d - 'a' + 10;
                if (digit >= base) break;
                value = std::min<uint64_t>(value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit), 0xffffffffu);
                ++pos_;
            }
            while (pos_ < text_.size() && (text_[pos_] == 'u' || text_[pos_] == 'U' || text_[pos_] == 'l' || text_[pos_] == 'L'))
                ++pos_;
            return static_cast<uint32_t>(value);
        }
        if (isIdentStart(c)) {
            // Identifiers left after expansion count as 0, as in C.
            while (pos_ < text_.size() && isIdentChar(text_[pos_])) ++pos_;
            return 0;
        }
        unexpected();
    }

    std::string_view text_;
    std::function<std::string(size_t)> where_;
    std::string& messages_;
    size_t pos_ = 0;
    int depth_ = 0;
};

// The expression starts at expressionOffset of the line being read.
uint32_t Preprocessor::evaluate(std::string_view expression, size_t expressionOffset) {
    // defined X and defined(X) are decided before macros are expanded.
    std::string resolved;
    size_t i = 0;
    while (i < expression.size()) {
        if (isIdentStart(expression[i])) {
            size_t end = i;
            while (end < expression.size() && isIdentChar(expression[end])) ++end;
            std::string_view word = expression.substr(i, end - i);
            if (word == "defined") {
                size_t p = end;
                while (p < expression.size() && isBlank(expression[p])) ++p;
                bool paren = p < expression.size() && expression[p] == '(';
                if (paren) ++p;
                while (p < expression.size() && isBlank(expression[p])) ++p;
                size_t nameEnd = p;
                while (nameEnd < expression.size() && isIdentChar(expression[nameEnd])) ++nameEnd;
                if (nameEnd == p)
                    fail(at(expressionOffset + p), "E4000: syntax error, unexpected T_NEWLINE, expecting T_IDENTIFIER");
                bool isDefined = macros_.count(std::string(expression.substr(p, nameEnd - p))) != 0;
                p = nameEnd;
                if (paren) {
                    while (p < expression.size() && isBlank(expression[p])) ++p;
                    if (p >= expression.size() || expression[p] != ')')
                        fail(at(expressionOffset + p), "E4000: syntax error, unexpected T_NEWLINE, expecting ')'");
                    ++p;
                }
                resolved += isDefined ? " 1 " : " 0 ";
                i = p;
                continue;
            }
            resolved.append(word);
            i = end;
            continue;
        }
        resolved += expression[i++];
    }
    std::set<std::string, std::less<>> disabled;
    std::string expanded = expand(resolved, disabled, 0);
    // Columns are reported against the original text when nothing was expanded.
    ExpressionParser parser(expanded, [&](size_t offset) { return at(expressionOffset + offset); }, messages_);
    return parser.parse();
}

}  // namespace

PreprocessResult preprocess(std::string_view source) {
    Preprocessor preprocessor(source);
    return preprocessor.run();
}

}  // namespace d3d9asm
