#include "preprocessor.h"

#include <cctype>
#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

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

class Preprocessor {
public:
    explicit Preprocessor(size_t sourceBytes)
        : budget_(kMinimumExpansionBudget + 16 * sourceBytes) {}

    PreprocessResult run(std::string_view source);

private:
    struct Conditional {
        bool parentActive;  // the enclosing region is being assembled
        bool taken;         // a branch of this group has been chosen already
        bool active;        // the current branch is being assembled
        bool sawElse;
    };

    [[noreturn]] void fail(int line, int column, const std::string& text) {
        throw PreprocessError("<anonymous>:" + std::to_string(line) + ":" + std::to_string(column) + ": " + text + "\n");
    }
    void warn(int line, int column, const std::string& text) {
        messages_ += "<anonymous>:" + std::to_string(line) + ":" + std::to_string(column) + ": " + text + "\n";
    }
    bool active() const { return conditionals_.empty() || conditionals_.back().active; }

    void directive(std::string_view line, int lineNumber);
    void defineMacro(std::string_view rest, size_t restColumn, int lineNumber);
    std::string expand(std::string_view text, std::set<std::string, std::less<>>& disabled, int depth, int lineNumber);
    void charge(size_t bytes, int lineNumber);
    uint32_t evaluate(std::string_view expression, size_t column, int lineNumber);

    int openInvocationDepth(std::string_view line) const;

    std::map<std::string, Macro, std::less<>> macros_;
    std::vector<Conditional> conditionals_;
    std::string messages_;
    size_t budget_;
};

// Removes comments and splits into lines. A block comment that runs over
// several lines swallows their line ends, as D3DAssemble's numbering shows.
std::vector<std::string> splitAndStripComments(std::string_view source) {
    std::string spliced;
    spliced.reserve(source.size());
    for (size_t i = 0; i < source.size(); ++i) {
        if (source[i] == '\\' && i + 1 < source.size() && source[i + 1] == '\n') { ++i; continue; }
        if (source[i] == '\\' && i + 2 < source.size() && source[i + 1] == '\r' && source[i + 2] == '\n') { i += 2; continue; }
        spliced += source[i];
    }
    std::vector<std::string> lines;
    std::string current;
    bool inBlock = false;
    for (size_t i = 0; i < spliced.size(); ++i) {
        char c = spliced[i];
        if (c == '\n' && !inBlock) {
            lines.push_back(std::move(current));
            current.clear();
            continue;
        }
        if (inBlock) {
            if (c == '*' && i + 1 < spliced.size() && spliced[i + 1] == '/') { inBlock = false; ++i; current += ' '; }
            continue;
        }
        if (c == '/' && i + 1 < spliced.size() && spliced[i + 1] == '*') { inBlock = true; ++i; continue; }
        if (c == '/' && i + 1 < spliced.size() && spliced[i + 1] == '/') {
            while (i + 1 < spliced.size() && spliced[i + 1] != '\n') ++i;
            continue;
        }
        current += c;
    }
    lines.push_back(std::move(current));
    return lines;
}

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

PreprocessResult Preprocessor::run(std::string_view source) {
    PreprocessResult result;
    std::vector<std::string> lines = splitAndStripComments(source);
    std::string out;
    try {
        for (size_t index = 0; index < lines.size(); ++index) {
            std::string_view line = lines[index];
            int lineNumber = static_cast<int>(index) + 1;
            size_t first = 0;
            while (first < line.size() && isBlank(line[first])) ++first;
            if (first < line.size() && line[first] == '#') {
                directive(line.substr(first + 1), lineNumber);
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
                    while (open > 0 && index + 1 < lines.size()) {
                        const std::string& more = lines[++index];
                        joined += ' ';
                        joined += more;
                        open = parenthesisBalance(more, open);
                    }
                    std::set<std::string, std::less<>> disabled;
                    out += expand(joined, disabled, 0, lineNumber);
                }
            }
            if (!joinNext || !active()) out += '\n';
        }
        if (!conditionals_.empty()) messages_ += "<anonymous>: W4305: Unterminated #if block.\n";
        result.ok = true;
        result.text = std::move(out);
    } catch (const PreprocessError& error) {
        messages_ += error.what();
    }
    result.messages = std::move(messages_);
    return result;
}

void Preprocessor::charge(size_t bytes, int lineNumber) {
    if (bytes > budget_) fail(lineNumber, 1, "E4000: macro expansion too large");
    budget_ -= bytes;
}

void Preprocessor::directive(std::string_view text, int lineNumber) {
    size_t pos = 0;
    while (pos < text.size() && isBlank(text[pos])) ++pos;
    size_t nameEnd = pos;
    while (nameEnd < text.size() && isIdentChar(text[nameEnd])) ++nameEnd;
    std::string name(text.substr(pos, nameEnd - pos));
    std::string_view rest = text.substr(nameEnd);
    // Columns are 1-based and count the '#' that was cut off.
    size_t restColumn = nameEnd + 2;
    size_t endColumn = text.size() + 2;

    auto identifierOrFail = [&]() {
        size_t i = 0;
        while (i < rest.size() && isBlank(rest[i])) ++i;
        size_t end = i;
        while (end < rest.size() && isIdentChar(rest[end])) ++end;
        if (end == i || !isIdentStart(rest[i]))
            fail(lineNumber, static_cast<int>(end == rest.size() ? endColumn : restColumn + i),
                 "E4000: syntax error, unexpected T_NEWLINE, expecting T_IDENTIFIER");
        return std::string(rest.substr(i, end - i));
    };

    if (name == "if" || name == "ifdef" || name == "ifndef") {
        bool parent = active();
        bool condition = false;
        if (parent) {
            if (name == "if") condition = evaluate(rest, restColumn, lineNumber) != 0;
            else condition = (macros_.count(identifierOrFail()) != 0) == (name == "ifdef");
        }
        conditionals_.push_back({parent, condition, parent && condition, false});
        return;
    }
    if (name == "elif" || name == "else") {
        if (conditionals_.empty()) {
            warn(lineNumber, 1, "W4301: Ignoring #" + name + " without prior #if.");
            return;
        }
        Conditional& group = conditionals_.back();
        if (group.sawElse) {
            warn(lineNumber, 1, "W4301: Ignoring #" + name + " after #else.");
            return;
        }
        if (name == "else") {
            group.sawElse = true;
            group.active = group.parentActive && !group.taken;
            group.taken = true;
        } else {
            bool condition = group.parentActive && !group.taken && evaluate(rest, restColumn, lineNumber) != 0;
            group.active = condition;
            group.taken = group.taken || condition;
        }
        return;
    }
    if (name == "endif") {
        if (conditionals_.empty()) warn(lineNumber, 1, "W4301: Ignoring #endif without prior #if.");
        else conditionals_.pop_back();
        return;
    }
    if (!active()) return;
    if (name.empty() && trim(rest).empty()) return;
    if (name == "define") {
        defineMacro(rest, restColumn, lineNumber);
    } else if (name == "undef") {
        macros_.erase(identifierOrFail());
    } else if (name == "include") {
        std::string target = trim(rest);
        if (target.empty())
            fail(lineNumber, static_cast<int>(endColumn), "E4000: syntax error, unexpected T_NEWLINE");
        if (target.front() == '<') fail(lineNumber, 1, "E4002: Failed to open " + target + ".");
        fail(lineNumber, 1, "E4002: Failed to open " + target + ".");
    } else if (name == "error") {
        if (rest.empty() || trim(rest).empty()) fail(lineNumber, 1, "E4001: Error directive.");
        fail(lineNumber, 1, "E4001: Error directive: " + std::string(rest));
    } else if (name == "line") {
        std::string argument = trim(rest);
        if (argument.empty() || !std::isdigit(static_cast<unsigned char>(argument[0])))
            fail(lineNumber, static_cast<int>(argument.empty() ? endColumn : restColumn),
                 "E4000: syntax error, unexpected T_NEWLINE, expecting T_INTEGER");
        // The assembler counts lines of its own input; #line changes nothing it reports.
    } else if (name == "pragma") {
    } else {
        warn(lineNumber, 1, "W4303: Ignoring unknown directive \"#" + name + "\".");
    }
}

void Preprocessor::defineMacro(std::string_view rest, size_t restColumn, int lineNumber) {
    size_t i = 0;
    while (i < rest.size() && isBlank(rest[i])) ++i;
    size_t end = i;
    while (end < rest.size() && isIdentChar(rest[end])) ++end;
    if (end == i || !isIdentStart(rest[i]))
        fail(lineNumber, static_cast<int>(restColumn + i),
             "E4000: syntax error, unexpected T_NEWLINE, expecting T_IDENTIFIER or T_IDENTIFIER_PAREN");
    std::string name(rest.substr(i, end - i));
    Macro macro;
    i = end;
    if (i < rest.size() && rest[i] == '(') {
        macro.functionLike = true;
        ++i;
        for (;;) {
            while (i < rest.size() && isBlank(rest[i])) ++i;
            size_t paramEnd = i;
            while (paramEnd < rest.size() && isIdentChar(rest[paramEnd])) ++paramEnd;
            if (paramEnd == i) {
                std::string found = i < rest.size() ? "'" + std::string(1, rest[i]) + "'" : "T_NEWLINE";
                fail(lineNumber, static_cast<int>(restColumn + i),
                     "E4000: syntax error, unexpected " + found + ", expecting T_IDENTIFIER");
            }
            macro.params.emplace_back(rest.substr(i, paramEnd - i));
            i = paramEnd;
            while (i < rest.size() && isBlank(rest[i])) ++i;
            if (i < rest.size() && rest[i] == ',') { ++i; continue; }
            if (i < rest.size() && rest[i] == ')') { ++i; break; }
            fail(lineNumber, static_cast<int>(restColumn + i), "E4000: syntax error, unexpected T_NEWLINE");
        }
    }
    macro.body = trim(rest.substr(i));
    if (macros_.count(name)) warn(lineNumber, 1, "W4300: Redefinition of " + name + ".");
    macros_[name] = std::move(macro);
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

std::string Preprocessor::expand(std::string_view text, std::set<std::string, std::less<>>& disabled, int depth, int lineNumber) {
    if (depth > kMaximumExpansionDepth) fail(lineNumber, 1, "E4000: macro expansion too deep");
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
                warn(lineNumber, static_cast<int>(i + 1), "W4304: Unterminated macro invocation.");
                out += name;
                i = end;
                continue;
            }
            if (args.size() == 1 && args[0].empty() && macro.params.empty()) args.clear();
            if (args.size() != macro.params.size()) {
                // The name stays, the arguments are dropped.
                warn(lineNumber, static_cast<int>(next), "W4302: Wrong number of arguments to macro \"" + name +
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
                        else replaced += expand(args[p], disabled, depth + 1, lineNumber);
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
        charge(replaced.size(), lineNumber);
        disabled.insert(name);
        out += expand(replaced, disabled, depth + 1, lineNumber);
        disabled.erase(name);
        i = next;
    }
    charge(out.size(), lineNumber);
    return out;
}

// #if expressions as D3DAssemble's preprocessor evaluates them: unsigned
// 32-bit arithmetic (so -1 < 0 is false), literals saturating at
// 0xffffffff, no ~ operator and no character constants.
class ExpressionParser {
public:
    ExpressionParser(std::string_view text, size_t column, int line, std::string& messages)
        : text_(text), column_(column), line_(line), messages_(messages) {}

    uint32_t parse() {
        skip();
        if (pos_ >= text_.size()) unexpected();
        uint32_t value = conditional();
        skip();
        if (pos_ < text_.size()) {
            if (std::isdigit(static_cast<unsigned char>(text_[pos_])))
                throw error("E4000: syntax error, unexpected T_INTEGER, expecting T_NEWLINE or '?'");
            unexpected();
        }
        return value;
    }

private:
    PreprocessError error(const std::string& text) const {
        return PreprocessError("<anonymous>:" + std::to_string(line_) + ":" + std::to_string(column_ + pos_) +
                               ": " + text + "\n");
    }
    [[noreturn]] void unexpected() const {
        if (pos_ >= text_.size()) throw error("E4000: syntax error, unexpected T_NEWLINE");
        // Operators and parentheses are named by themselves, anything else is text.
        char c = text_[pos_];
        if (std::string_view("+-*/%<>=!&|^?:()").find(c) != std::string_view::npos)
            throw error("E4000: syntax error, unexpected '" + std::string(1, c) + "'");
        throw error("E4000: syntax error, unexpected T_TEXT");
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
        uint32_t a = conditional();
        if (!accept(":")) unexpected();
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
            size_t divisorColumn = column_ + pos_;
            uint32_t r = unary();
            if (op == '*') {
                v = v * r;
            } else if (r == 0) {
                messages_ += "<anonymous>:" + std::to_string(line_) + ":" + std::to_string(divisorColumn) +
                             ": W4306: Division by zero.\n";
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
            if (pos_ >= text_.size() || text_[pos_] != ')') {
                if (pos_ >= text_.size()) throw error("E4000: syntax error, unexpected T_NEWLINE, expecting ')' or '?'");
                unexpected();
            }
            ++pos_;
            return v;
        }
        if (std::isdigit(static_cast<unsigned char>(c))) {
            uint64_t value = 0;  // saturates at 0xffffffff, as strtoul does
            int base = 10;
            if (c == '0' && pos_ + 1 < text_.size() && (text_[pos_ + 1] == 'x' || text_[pos_ + 1] == 'X')) {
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
    size_t column_;
    int line_;
    std::string& messages_;
    size_t pos_ = 0;
    int depth_ = 0;
};

uint32_t Preprocessor::evaluate(std::string_view expression, size_t column, int lineNumber) {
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
                    fail(lineNumber, static_cast<int>(column + p), "E4000: syntax error, unexpected T_NEWLINE, expecting T_IDENTIFIER");
                bool isDefined = macros_.count(std::string(expression.substr(p, nameEnd - p))) != 0;
                p = nameEnd;
                if (paren) {
                    while (p < expression.size() && isBlank(expression[p])) ++p;
                    if (p >= expression.size() || expression[p] != ')')
                        fail(lineNumber, static_cast<int>(column + p), "E4000: syntax error, unexpected T_NEWLINE, expecting ')'");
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
    std::string expanded = expand(resolved, disabled, 0, lineNumber);
    // Columns are reported against the original text when nothing was expanded.
    ExpressionParser parser(expanded, column, lineNumber, messages_);
    return parser.parse();
}

}  // namespace

PreprocessResult preprocess(std::string_view source) {
    Preprocessor preprocessor(source.size());
    return preprocessor.run(source);
}

}  // namespace d3d9asm
