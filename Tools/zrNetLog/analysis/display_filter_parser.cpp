// The display filter's syntax: a lexer and a recursive-descent parser that
// report every problem with the place where it was found.

#include "analysis/display_filter_program.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>

namespace {

// How deep parentheses and "not" may nest: the parser and the evaluation
// recurse once per level, and no one writes more.
constexpr int kDeepestNesting = 200;

// Position and length cover the source as written, quotes and escapes included, so a message can
// show it, while value holds the decoded text. The string "a\"b" has length 6 and a value of 3
// characters. The End token sits at the text's size with length 0.
struct Token {
    enum class Kind { End, LeftParen, RightParen, And, Or, Not, Compare, String, Word };
    Kind kind = Kind::End;
    qsizetype position = 0;
    qsizetype length = 0;
    // Stays Present for kinds other than Compare, so takeValue can test it for Contains without
    // looking at the kind first.
    FilterOperator op = FilterOperator::Present;   // Compare
    QString value;                                 // a string's contents, a word's text
};

// One row per symbolic operator. The word operators "and", "or", "not" and "contains" are
// recognised in tokenize's word branch instead. For And, Or and Not the op column is only a
// filler.
struct OperatorSpelling {
    const char* text;
    Token::Kind kind;
    FilterOperator op;
};
// Longest first, so that "<=" is not read as "<".
constexpr OperatorSpelling kOperators[] = {
    {"==", Token::Kind::Compare, FilterOperator::Equal},
    {"!=", Token::Kind::Compare, FilterOperator::NotEqual},
    {"<=", Token::Kind::Compare, FilterOperator::LessOrEqual},
    {">=", Token::Kind::Compare, FilterOperator::GreaterOrEqual},
    {"&&", Token::Kind::And, FilterOperator::Present},
    {"||", Token::Kind::Or, FilterOperator::Present},
    {"<", Token::Kind::Compare, FilterOperator::Less},
    {">", Token::Kind::Compare, FilterOperator::Greater},
    {"~", Token::Kind::Compare, FilterOperator::Matches},
    {"!", Token::Kind::Not, FilterOperator::Present},
};

// What a lone character that starts no operator was probably meant as.
struct Misspelling {
    char c;
    const char* problem;
};
// Consulted only after kOperators has failed to match, so a '=' that begins "==" never gets here.
constexpr Misspelling kMisspellings[] = {
    {'=', "'=' is not an operator: write '==' to compare"},
    {'&', "'&' is not an operator: write '&&' or 'and'"},
    {'|', "'|' is not an operator: write '||' or 'or'"},
};

// The words that are tests of their own.
struct TestWord {
    const char* word;
    FilterTest test;
    // The value copied to FilterLeaf::index: a protocol's index or a direction, and 0 where the
    // test needs none.
    int index;
};
constexpr TestWord kTestWords[] = {
    {"gatekeeper", FilterTest::Protocol, 0}, {"auth", FilterTest::Protocol, 1}, {"game", FilterTest::Protocol, 2},
    {"c2s", FilterTest::Direction, 0},       {"s2c", FilterTest::Direction, 1}, {"invalid", FilterTest::Invalid, 0},
    {"incomplete", FilterTest::Incomplete, 0}, {"noreply", FilterTest::NoReply, 0},
};
// The words that begin a test with an operator, and the words between tests.
constexpr const char* kOtherKeywords[] = {"name", "text", "reply_ms", "and", "or", "not", "contains"};

// Case matters here: "AND" is not a keyword. Callers that want to hint at wrong case pass the word
// in lower case. A new test word belongs in one of the two tables, or takeValue would accept it as
// a bare value.
bool isKeyword(QStringView word) {
    for (const TestWord& test : kTestWords)
        if (word == QLatin1String(test.word)) return true;
    for (const char* keyword : kOtherKeywords)
        if (word == QLatin1String(keyword)) return true;
    return false;
}

// A word is whatever lies between spaces and these delimiters, so -5, 0.5 and Auth2Cli are one
// word each, and a==1 splits into three tokens without spaces.
bool isWordCharacter(QChar c) {
    return !c.isSpace() && !QStringView(u"()\"!=<>~&|").contains(c);
}

// The list always ends with an End token, which lets the parser peek without a bounds check. The
// whole text is tokenized before parsing begins, so a bad character near the end is reported ahead
// of a grammar error near the start.
std::vector<Token> tokenize(QStringView text) {
    std::vector<Token> tokens;
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (true) {
        while (i < size && text[i].isSpace()) ++i;
        Token token;
        token.position = i;
        // Trailing spaces have been skipped by now, so the End token's position is the text's size
        // even when the text ends in blanks.
        if (i == size) {
            tokens.push_back(token);
            return tokens;
        }
        const QChar c = text[i];
        if (c == QLatin1Char('(') || c == QLatin1Char(')')) {
            token.kind = c == QLatin1Char('(') ? Token::Kind::LeftParen : Token::Kind::RightParen;
            token.length = 1;
        } else if (c == QLatin1Char('"')) {
            token.kind = Token::Kind::String;
            qsizetype j = i + 1;
            for (;; ++j) {
                // Reported at the opening quote, since the end of the text would not show which
                // string was left open.
                if (j == size) throw FilterSyntaxError(i, "string without its closing '\"'");
                if (text[j] == QLatin1Char('"')) break;
                if (text[j] == QLatin1Char('\\')) {
                    // A backslash as the last character has nothing to escape. Without this check
                    // the next line would read past the end of the text.
                    if (j + 1 == size) throw FilterSyntaxError(i, "string without its closing '\"'");
                    const QChar escaped = text[j + 1];
                    if (escaped != QLatin1Char('"') && escaped != QLatin1Char('\\'))
                        throw FilterSyntaxError(j, "unknown escape '\\" + QString(escaped).toStdString() +
                                                       "' in a string: only \\\" and \\\\ are escapes");
                    // Steps over the escaped character, so that an escaped quote does not end the
                    // string on the next round.
                    ++j;
                    token.value += escaped;
                } else {
                    token.value += text[j];
                }
            }
            // j stands on the closing quote, so the length takes in both quotes: "ab" starting at
            // 4 closes at 7 and has length 7 + 1 - 4 = 4.
            token.length = j + 1 - i;
        } else if (isWordCharacter(c)) {
            qsizetype j = i;
            while (j < size && isWordCharacter(text[j])) ++j;
            token.value = text.sliced(i, j - i).toString();
            token.length = j - i;
            // Compared as a whole word, so "android" stays a Word although it begins with "and".
            token.kind = token.value == QLatin1String("and")        ? Token::Kind::And
                         : token.value == QLatin1String("or")       ? Token::Kind::Or
                         : token.value == QLatin1String("not")      ? Token::Kind::Not
                         : token.value == QLatin1String("contains") ? Token::Kind::Compare
                                                                    : Token::Kind::Word;
            if (token.value == QLatin1String("contains")) token.op = FilterOperator::Contains;
        } else {
            bool found = false;
            for (const OperatorSpelling& spelling : kOperators) {
                const QLatin1String spelled(spelling.text);
                if (text.sliced(i).startsWith(spelled)) {
                    token.kind = spelling.kind;
                    token.op = spelling.op;
                    token.length = spelled.size();
                    found = true;
                    break;
                }
            }
            if (!found) {
                for (const Misspelling& misspelling : kMisspellings)
                    if (c == QLatin1Char(misspelling.c)) throw FilterSyntaxError(i, misspelling.problem);
                throw FilterSyntaxError(i, "unexpected character '" + QString(c).toStdString() + "'");
            }
        }
        tokens.push_back(token);
        // Each branch that reaches this point has set a length of at least 1; with a length of 0
        // the loop would never end.
        i += token.length;
    }
}

// Recursive descent with one token of lookahead: parseOr calls parseAnd, that calls parseUnary,
// and that calls parsePrimary, which returns to parseOr inside parentheses. The methods return
// indices into the program's nodes. Position and depth are not reset, so one Parser serves one
// parse.
class Parser {
public:
    explicit Parser(QStringView text) : text_(text), tokens_(tokenize(text)) {}

    std::shared_ptr<DisplayFilter::Program> parse() {
        auto program = std::make_shared<DisplayFilter::Program>();
        // addNode and addLeaf write through this plain pointer, which is valid while the local
        // shared pointer holds the program. When a syntax error is thrown, the half-built program
        // goes with it.
        program_ = program.get();
        program->text = text_.toString();
        // A text of spaces only ends up here too, and is reported at its start rather than at the
        // End token's position. Past this check at least one token is taken before previous() is
        // used.
        if (peek().kind == Token::Kind::End) throw FilterSyntaxError(0, "empty filter");
        program->root = parseOr();
        // parseOr stops at the first token it cannot join to the expression, so anything but End
        // here is left over: "auth game" stops at 'game'.
        const Token& next = peek();
        if (next.kind == Token::Kind::RightParen) throw FilterSyntaxError(next.position, "')' without its '('");
        if (next.kind != Token::Kind::End)
            throw FilterSyntaxError(next.position,
                                    "expected 'and', 'or' or the end of the filter, found " + shown(next) + caseHint(next));
        return program;
    }

private:
    const Token& peek() const { return tokens_[next_]; }
    // Called only for tokens already seen not to be End, which keeps next_ inside the list. The
    // returned reference stays good, as tokens_ does not change after construction.
    const Token& take() { return tokens_[next_++]; }
    // The token before the next one: what a missing part follows.
    const Token& previous() const { return tokens_[next_ - 1]; }

    // Cut from the source and not from value, which has lost a string's quotes and is empty for
    // symbolic operators.
    std::string sourceOf(const Token& token) const {
        return text_.sliced(token.position, token.length).toString().toStdString();
    }
    std::string shown(const Token& token) const {
        return token.kind == Token::Kind::End ? "the end" : "'" + sourceOf(token) + "'";
    }
    // In "auth AND c2s" the lexer reads AND as a plain word; the hint tells why it did not join
    // the tests.
    static std::string caseHint(const Token& token) {
        return token.kind == Token::Kind::Word && token.value != token.value.toLower() && isKeyword(token.value.toLower())
                   ? " (keywords are lower case)"
                   : "";
    }

    // Nodes refer to each other by index because growing the vector may move them. Operands are
    // added before the node that joins them, so a child's index is below its parent's.
    uint32_t addNode(FilterNode node) {
        program_->nodes.push_back(std::move(node));
        return uint32_t(program_->nodes.size() - 1);
    }
    // The matcher is prepared here from the finished literal, so the literal must be set before
    // the leaf is added.
    uint32_t addLeaf(FilterLeaf leaf) {
        if (leaf.test == FilterTest::Text || leaf.op == FilterOperator::Contains)
            leaf.matcher = QStringMatcher(leaf.literal, Qt::CaseInsensitive);
        program_->leaves.push_back(std::move(leaf));
        FilterNode node;
        node.leaf = uint32_t(program_->leaves.size() - 1);
        return addNode(std::move(node));
    }

    // A run of operands joined by one operator, as one node of them all.
    template <typename Operand>
    uint32_t parseRun(Token::Kind joiner, FilterNode::Kind kind, Operand operand) {
        std::vector<uint32_t> operands{operand()};
        while (peek().kind == joiner) {
            take();
            operands.push_back(operand());
        }
        // A single operand is passed up as it is, so a lone test does not get wrapped in And and
        // Or nodes, and those always have two or more children.
        if (operands.size() == 1) return operands.front();
        FilterNode node;
        node.kind = kind;
        node.children = std::move(operands);
        return addNode(std::move(node));
    }
    // Or is the loosest operator because its operands are whole And runs: "auth or game and c2s"
    // becomes Or(auth, And(game, c2s)).
    uint32_t parseOr() {
        return parseRun(Token::Kind::Or, FilterNode::Kind::Or, [this] { return parseAnd(); });
    }
    uint32_t parseAnd() {
        return parseRun(Token::Kind::And, FilterNode::Kind::And, [this] { return parseUnary(); });
    }

    // Counts the levels open at the moment, not the parentheses in all: "(auth) or (game)" reaches
    // only 1. Callers lower depth_ again once their level is complete. The 200th level passes and
    // the 201st throws.
    void enter(const Token& token) {
        if (++depth_ > kDeepestNesting)
            throw FilterSyntaxError(token.position, "too deeply nested: at most " + std::to_string(kDeepestNesting) +
                                                        " levels of parentheses and 'not'");
    }

    // Takes its operand from itself and not from parseAnd, so "not not c2s" nests and "not auth
    // and c2s" means And(Not(auth), c2s).
    uint32_t parseUnary() {
        if (peek().kind != Token::Kind::Not) return parsePrimary();
        enter(take());
        FilterNode node;
        node.kind = FilterNode::Kind::Not;
        node.children = {parseUnary()};
        --depth_;
        return addNode(std::move(node));
    }

    // Marked noreturn so that parsePrimary's default case may end without returning an index.
    [[noreturn]] void missingTest() const {
        const Token& next = peek();
        if (next.kind == Token::Kind::End)
            throw FilterSyntaxError(next.position, "expected a test after " + shown(previous()));
        throw FilterSyntaxError(next.position, "expected a test, found " + shown(next));
    }

    uint32_t parsePrimary() {
        // The reference is kept after the token is taken, so that an unclosed '(' can be named by
        // its column: "(auth" fails at its end, with the message pointing to column 1.
        const Token& token = peek();
        switch (token.kind) {
        case Token::Kind::LeftParen: {
            take();
            enter(token);
            const uint32_t inner = parseOr();
            const Token& close = peek();
            if (close.kind == Token::Kind::End)
                throw FilterSyntaxError(close.position,
                                        "expected ')' to close the '(' at column " + std::to_string(token.position + 1));
            if (close.kind != Token::Kind::RightParen)
                throw FilterSyntaxError(close.position, "expected 'and', 'or' or ')', found " + shown(close) + caseHint(close));
            take();
            --depth_;
            return inner;
        }
        case Token::Kind::String: {
            take();
            FilterLeaf leaf;
            leaf.test = FilterTest::Field;
            leaf.label = token.value;
            // A label with no operator after it keeps op Present and asks only whether the field
            // is there. Any comparison is accepted for a field, unlike for the tests that go
            // through takeOperator.
            if (peek().kind == Token::Kind::Compare) {
                leaf.op = take().op;
                takeValue(leaf);
            }
            return addLeaf(std::move(leaf));
        }
        case Token::Kind::Word: return parseWordTest();
        default: missingTest();
        }
    }

    uint32_t parseWordTest() {
        const Token& word = take();
        for (const TestWord& test : kTestWords) {
            if (word.value != QLatin1String(test.word)) continue;
            // Caught here because parse() would otherwise only say that it expected 'and', 'or' or
            // the end, which explains little about "auth == 1".
            if (peek().kind == Token::Kind::Compare)
                throw FilterSyntaxError(peek().position, "'" + sourceOf(word) + "' is a test of its own: it takes no " +
                                                             shown(peek()));
            FilterLeaf leaf;
            leaf.test = test.test;
            leaf.index = test.index;
            return addLeaf(std::move(leaf));
        }
        FilterLeaf leaf;
        if (word.value == QLatin1String("name")) {
            leaf.test = FilterTest::Name;
            takeOperator(leaf, {FilterOperator::Matches, FilterOperator::Equal}, "'~' or '=='");
            takeValue(leaf);
        } else if (word.value == QLatin1String("text")) {
            leaf.test = FilterTest::Text;
            takeOperator(leaf, {FilterOperator::Contains}, "'contains'");
            takeValue(leaf);
        } else if (word.value == QLatin1String("reply_ms")) {
            leaf.test = FilterTest::ReplyMs;
            takeOperator(leaf,
                         {FilterOperator::Equal, FilterOperator::NotEqual, FilterOperator::Less, FilterOperator::LessOrEqual,
                          FilterOperator::Greater, FilterOperator::GreaterOrEqual},
                         "'==', '!=', '<', '<=', '>' or '>='");
            // Looked at before takeValue, which would also accept a string or a bare text. A
            // quoted "5" is refused too, since a string is not read as a number.
            const Token& value = peek();
            if (value.kind != Token::Kind::Word || !parseFilterNumber(value.value))
                throw FilterSyntaxError(value.position, "expected a number after " + shown(previous()) +
                                                            (value.kind == Token::Kind::End ? "" : ", found " + shown(value)));
            takeValue(leaf);
        } else if (isKeyword(word.value.toLower())) {
            throw FilterSyntaxError(word.position, "'" + sourceOf(word) + "' is not a test: keywords are lower case ('" +
                                                       word.value.toLower().toStdString() + "')");
        } else {
            throw FilterSyntaxError(word.position, "unknown test '" + sourceOf(word) +
                                                       "': a field's label goes in double quotes, as \"" + sourceOf(word) +
                                                       "\"");
        }
        return addLeaf(std::move(leaf));
    }

    // The spelled text is what the error message lists, so it has to change together with the
    // allowed operators.
    void takeOperator(FilterLeaf& leaf, std::initializer_list<FilterOperator> allowed, const char* spelled) {
        const Token& op = peek();
        if (op.kind == Token::Kind::Compare && std::find(allowed.begin(), allowed.end(), op.op) != allowed.end()) {
            leaf.op = take().op;
            return;
        }
        throw FilterSyntaxError(op.position, std::string("expected ") + spelled + " after " + shown(previous()) +
                                                 (op.kind == Token::Kind::End ? "" : ", found " + shown(op)));
    }

    // A string, or a word that is not a keyword (a number or a bare text).
    void takeValue(FilterLeaf& leaf) {
        const Token& value = peek();
        const std::string after = "expected a value after " + shown(previous());
        if (value.kind == Token::Kind::String) {
            // A string leaves number unset even when it holds digits, so == "5" stays a comparison
            // of texts while == 5 carries a number as well.
            leaf.literal = take().value;
            return;
        }
        if (value.kind == Token::Kind::Word && !isKeyword(value.value)) {
            leaf.literal = take().value;
            // Empty for a word that is not a number, such as kNetErrAccountNotFound; the literal
            // is kept in both cases.
            leaf.number = parseFilterNumber(leaf.literal);
            return;
        }
        if (value.kind == Token::Kind::End) throw FilterSyntaxError(value.position, after);
        // Keywords need quotes to be used as values. "contains" is told by its op, because its
        // kind, Compare, is shared with operators such as '==', which get the plainer message
        // below.
        if (value.kind == Token::Kind::Word || value.kind == Token::Kind::And || value.kind == Token::Kind::Or ||
            value.kind == Token::Kind::Not || value.op == FilterOperator::Contains)
            throw FilterSyntaxError(value.position, after + ", found the keyword " + shown(value) + " (write \"" +
                                                        sourceOf(value) + "\" for the text)");
        throw FilterSyntaxError(value.position, after + ", found " + shown(value));
    }

    // A view, not a copy: the caller's text must live until parse() returns. The program keeps its
    // own copy.
    QStringView text_;
    std::vector<Token> tokens_;
    std::size_t next_ = 0;
    int depth_ = 0;
    DisplayFilter::Program* program_ = nullptr;
};

// Accepts hexadecimal digits as well, so decimal callers must also check that the result is below
// 10.
int digitValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

// Digits of a base into a number: exact while they fit in 64 bits.
void addDigit(FilterNumber& number, int base, int digit) {
    // Kept up for all numbers, so that one too large for 64 bits still has an approximate value to
    // compare.
    number.value = number.value * base + digit;
    if (!number.integral) return;
    // Tests magnitude * base + digit against the limit without overflowing. With magnitude
    // 1844674407370955161 and base 10, the digit 5 still fits and gives 18446744073709551615,
    // while 6 lowers the bound to 1844674407370955160 and ends exactness.
    if (number.magnitude > (UINT64_MAX - uint64_t(digit)) / uint64_t(base))
        number.integral = false;
    else
        number.magnitude = number.magnitude * uint64_t(base) + uint64_t(digit);
}

}  // namespace

// The whole text must be a number: "026b", "5 ms" and the empty text give nullopt.
std::optional<FilterNumber> parseFilterNumber(QStringView text) {
    FilterNumber number;
    // A lone "0x" falls through to the decimal part, which stops at the x and refuses it. So does
    // a signed "-0x5", as hexadecimal takes no sign.
    if (text.size() > 2 && text[0] == QLatin1Char('0') && (text[1] == QLatin1Char('x') || text[1] == QLatin1Char('X'))) {
        for (const QChar c : text.sliced(2)) {
            const int digit = digitValue(c);
            if (digit < 0) return std::nullopt;
            addDigit(number, 16, digit);
        }
        return number;
    }
    qsizetype i = 0;
    const bool negative = !text.isEmpty() && text[0] == QLatin1Char('-');
    if (!text.isEmpty() && (text[0] == QLatin1Char('-') || text[0] == QLatin1Char('+'))) ++i;
    const qsizetype integerStart = i;
    for (; i < text.size() && digitValue(text[i]) >= 0 && digitValue(text[i]) < 10; ++i) addDigit(number, 10, digitValue(text[i]));
    // At least one digit must come before the point, so "-" and ".5" are refused.
    if (i == integerStart) return std::nullopt;
    if (i < text.size() && text[i] == QLatin1Char('.')) {
        // The fraction's digits as one integer divided once, so that equal
        // values written with more or fewer zeros at the end come out equal.
        const qsizetype fractionStart = ++i;
        uint64_t digits = 0;
        long double scale = 1;
        for (; i < text.size() && digitValue(text[i]) >= 0 && digitValue(text[i]) < 10; ++i) {
            // Eighteen digits always fit in 64 bits. Later ones are still checked to be digits,
            // but no longer change the value.
            if (i - fractionStart >= 18) continue;
            digits = digits * 10 + uint64_t(digitValue(text[i]));
            scale *= 10;
        }
        if (i == fractionStart) return std::nullopt;
        number.value += (long double)(digits) / scale;
        // Even 1234.0 is no longer integral, so it is compared through value, where it still
        // equals 1234.
        number.integral = false;
    }
    if (i != text.size()) return std::nullopt;
    // "-0" is not negative; otherwise the exact comparison would put it below 0.
    number.negative = negative && (number.value != 0);
    if (negative) number.value = -number.value;
    return number;
}

// Two integers are compared by sign and magnitude, because a long double may be too narrow to tell
// 18446744073709551615 from 18446744073709551614. If either side is not integral, the approximate
// values decide.
int compareFilterNumbers(const FilterNumber& a, const FilterNumber& b) {
    if (a.integral && b.integral) {
        if (a.negative != b.negative) return a.negative ? -1 : 1;
        const int byMagnitude = a.magnitude < b.magnitude ? -1 : a.magnitude > b.magnitude ? 1 : 0;
        // Among negatives the larger magnitude is the smaller number: for -5 and -3 the magnitudes
        // give 1, which turns into -1.
        return a.negative ? -byMagnitude : byMagnitude;
    }
    return a.value < b.value ? -1 : a.value > b.value ? 1 : 0;
}

// The temporary Parser lasts until the end of this statement, and the program it returns owns all
// its data, so the result does not depend on the caller's text.
std::shared_ptr<DisplayFilter::Program> parseFilterProgram(QStringView text) { return Parser(text).parse(); }
