#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "d3d9asm.h"
#include "lexer.h"
#include "preprocessor.h"
#include "tables.h"

namespace d3d9asm {
namespace {

constexpr uint32_t kEndToken = 0x0000ffff;
constexpr uint32_t kIdentitySwizzle = 0xe4;

// Source modifiers of the byte code, with the names D3DAssemble reports.
enum SrcMod : uint32_t {
    kModNone, kModNeg, kModBias, kModBiasNeg, kModSign, kModSignNeg, kModComp, kModX2, kModX2Neg,
    kModDz, kModDw, kModAbs, kModAbsNeg, kModNot,
};
constexpr const char* kSrcModNames[] = {
    "BWRITERSPSM_NONE", "BWRITERSPSM_NEG", "BWRITERSPSM_BIAS", "BWRITERSPSM_BIASNEG", "BWRITERSPSM_SIGN",
    "BWRITERSPSM_SIGNNEG", "BWRITERSPSM_COMP", "BWRITERSPSM_X2", "BWRITERSPSM_X2NEG", "BWRITERSPSM_DZ",
    "BWRITERSPSM_DW", "BWRITERSPSM_ABS", "BWRITERSPSM_ABSNEG", "BWRITERSPSM_NOT",
};

struct NamedValue {
    std::string_view name;
    uint32_t value;
};
constexpr NamedValue kSourceModifierNames[] = {
    {"_bias", kModBias}, {"_bx2", kModSign}, {"_x2", kModX2}, {"_dz", kModDz}, {"_dw", kModDw}, {"_abs", kModAbs},
};
constexpr NamedValue kShiftNames[] = {{"_x2", 1}, {"_x4", 2}, {"_x8", 3}, {"_d8", 13}, {"_d4", 14}, {"_d2", 15}};
constexpr NamedValue kDestModNames[] = {{"_sat", 1}, {"_pp", 2}, {"_centroid", 4}};
constexpr NamedValue kComparisonNames[] = {{"_gt", 1}, {"_eq", 2}, {"_ge", 3}, {"_lt", 4}, {"_ne", 5}, {"_le", 6}};
constexpr NamedValue kSamplerTypeNames[] = {{"_2d", 2}, {"_cube", 3}, {"_volume", 4}};
constexpr NamedValue kUsageNames[] = {
    {"_position", 0}, {"_blendweight", 1}, {"_blendindices", 2}, {"_normal", 3}, {"_psize", 4},
    {"_texcoord", 5}, {"_tangent", 6}, {"_binormal", 7}, {"_tessfactor", 8}, {"_positiont", 9},
    {"_color", 10}, {"_fog", 11}, {"_depth", 12}, {"_sample", 13},
};

std::optional<uint32_t> lookup(std::span<const NamedValue> table, std::string_view name) {
    for (const auto& entry : table)
        if (entry.name == name) return entry.value;
    return std::nullopt;
}

// Per-model register limits: {type, sources, destinations}.
struct ModelInfo {
    Model model;
    const char* sourceName;  // how the model is named in "Source register" errors
    const char* destName;    // and in "Destination register" errors
    std::span<const RegisterLimit> limits;
};

// Vertex shader constants are refused only at the largest number, which an
// index in brackets reaches by counting below zero (c[-1]).
constexpr uint32_t kVsConstantCount = 0xffffffffu;
constexpr RegisterLimit kVs1Limits[] = {
    {kTemp, 12, 12}, {kInput, 16, 16}, {kConst, kVsConstantCount, 0}, {kAddr, 1, 1}, {kRastOut, 0, 3},
    {kAttrOut, 0, 2}, {kTexCrdOut, 0, 8},
};
constexpr RegisterLimit kVs20Limits[] = {
    {kTemp, 12, 12}, {kInput, 16, 16}, {kConst, kVsConstantCount, 0}, {kAddr, 1, 1}, {kRastOut, 0, 3},
    {kAttrOut, 0, 2}, {kTexCrdOut, 0, 8}, {kConstInt, 16, 0}, {kConstBool, 16, 0}, {kLoop, 1, 0},
    {kLabel, 2048, 0},
};
constexpr RegisterLimit kVs2xLimits[] = {
    {kTemp, 12, 12}, {kInput, 16, 16}, {kConst, kVsConstantCount, 0}, {kAddr, 1, 1}, {kRastOut, 0, 3},
    {kAttrOut, 0, 2}, {kTexCrdOut, 0, 8}, {kConstInt, 16, 0}, {kConstBool, 16, 0}, {kLoop, 1, 0},
    {kLabel, 2048, 0}, {kPredicate, 1, 1},
};
constexpr RegisterLimit kVs30Limits[] = {
    {kTemp, 32, 32}, {kInput, 16, 16}, {kConst, kVsConstantCount, 0}, {kAddr, 1, 1}, {kOutput, 0, 12},
    {kSampler, 4, 0}, {kConstInt, 16, 0}, {kConstBool, 16, 0}, {kLoop, 1, 0}, {kLabel, 2048, 0},
    {kPredicate, 1, 1},
};
constexpr RegisterLimit kPs13Limits[] = {{kTemp, 2, 2}, {kInput, 2, 2}, {kConst, 8, 0}, {kTexture, 4, 4}};
constexpr RegisterLimit kPs14Limits[] = {{kTemp, 6, 6}, {kInput, 2, 2}, {kConst, 8, 0}, {kTexture, 6, 6}};
constexpr RegisterLimit kPs20Limits[] = {
    {kTemp, 32, 32}, {kInput, 2, 2}, {kConst, 32, 0}, {kTexture, 8, 8}, {kSampler, 16, 0},
    {kConstInt, 16, 0}, {kConstBool, 16, 0}, {kColorOut, 0, 4}, {kDepthOut, 0, 1},
};
constexpr RegisterLimit kPs2xLimits[] = {
    {kTemp, 32, 32}, {kInput, 2, 2}, {kConst, 32, 0}, {kTexture, 8, 8}, {kSampler, 16, 0},
    {kConstInt, 16, 0}, {kConstBool, 16, 0}, {kColorOut, 0, 4}, {kDepthOut, 0, 1}, {kPredicate, 1, 1},
    {kLabel, 2048, 0},
};
constexpr RegisterLimit kPs30Limits[] = {
    {kTemp, 32, 32}, {kInput, 10, 10}, {kConst, 224, 0}, {kSampler, 16, 0}, {kConstInt, 16, 0},
    {kConstBool, 16, 0}, {kColorOut, 0, 4}, {kDepthOut, 0, 1}, {kPredicate, 1, 1}, {kLabel, 2048, 0},
    {kMisc, 2, 0}, {kLoop, 1, 0},
};

constexpr ModelInfo kModels[] = {
    {kVs11, "VS 1", "VS 1", kVs1Limits},
    {kVs20, "VS 2", "VS 2.0", kVs20Limits},
    {kVs2x, "VS 2", "VS 2.0", kVs2xLimits},
    {kVs30, "VS 3.0", "VS 3.0", kVs30Limits},
    {kPs11, "<== PS 1.3", "PS 1", kPs13Limits},
    {kPs12, "<== PS 1.3", "PS 1", kPs13Limits},
    {kPs13, "<== PS 1.3", "PS 1", kPs13Limits},
    {kPs14, "PS 1.4", "PS 1", kPs14Limits},
    {kPs20, "PS 2.0", "PS 2.0", kPs20Limits},
    {kPs2x, "PS 2.x", "PS 2.x", kPs2xLimits},
    {kPs30, "PS 3.0", "PS 3.0", kPs30Limits},
};

Model modelOf(uint32_t versionToken) {
    bool pixel = (versionToken >> 16) == 0xffff;
    uint32_t version = versionToken & 0xffff;
    if (!pixel) {
        if (version < 0x0200) return kVs11;
        if (version == 0x0200) return kVs20;
        if (version == 0x0201) return kVs2x;
        return kVs30;
    }
    switch (version) {
        case 0x0100:
        case 0x0101: return kPs11;
        case 0x0102: return kPs12;
        case 0x0103: return kPs13;
        case 0x0104: return kPs14;
        case 0x0200: return kPs20;
        case 0x0201: return kPs2x;
        default: return kPs30;
    }
}

bool isPixel(Model m) { return m >= kPs11; }

struct Register {
    uint32_t type = 0;
    uint32_t number = 0;      // after an index in brackets has been added
    bool refused = false;     // already reported as unusable in its place
};

// How D3DAssemble names a register in its messages: by type and final
// number, whatever the spelling (oPos[1] is oFog, c4[2] is c6).
struct RegisterNames {
    uint32_t type;
    std::string_view prefix;                  // followed by the number
    std::span<const std::string_view> fixed;  // else a name per number,
    std::string_view otherwise;               // and this beyond them
};
constexpr std::string_view kRastOutNames[] = {"oPos", "oFog", "oPts"};
constexpr std::string_view kMiscNames[] = {"vPos", "vFace"};
constexpr RegisterNames kRegisterNames[] = {
    {kTemp, "r", {}, ""},        {kInput, "v", {}, ""},      {kConst, "c", {}, ""},
    {kAddr, "a", {}, ""},        {kTexture, "t", {}, ""},    {kRastOut, "", kRastOutNames, "Unexpected RASTOUT"},
    {kAttrOut, "oD", {}, ""},    {kTexCrdOut, "oT", {}, ""}, {kOutput, "o", {}, ""},
    {kConstInt, "i", {}, ""},    {kColorOut, "oC", {}, ""},  {kDepthOut, "", {}, "oDepth"},
    {kSampler, "s", {}, ""},     {kConstBool, "b", {}, ""},  {kLoop, "", {}, "aL"},
    {kMisc, "", kMiscNames, "unexpected misctype"},          {kLabel, "l", {}, ""},
    {kPredicate, "p", {}, ""},
};

std::string nameOf(const Register& reg) {
    for (const auto& names : kRegisterNames) {
        if (names.type != reg.type) continue;
        if (!names.prefix.empty()) return std::string(names.prefix) + std::to_string(reg.number);
        if (reg.number < names.fixed.size()) return std::string(names.fixed[reg.number]);
        return std::string(names.otherwise);
    }
    return "";
}

struct Relative {
    bool present = false;
    Register address;
    uint32_t swizzle = kIdentitySwizzle;
    bool swizzleGiven = false;
};

struct SourceOperand {
    Register reg;
    Relative relative;
    uint32_t swizzle = kIdentitySwizzle;
    uint32_t modifier = kModNone;
    bool negatedProjection = false;  // -r0_dz: a combination D3DAssemble refuses
    std::optional<double> complementNumber;  // 2 - r0: the number that is not 1
    uint32_t complementClash = 0;    // 1-r0_bx2: likewise, the modifier beside 1-
};

struct DestOperand {
    Register reg;
    Relative relative;
    uint32_t mask = 0xf;
    bool masked = false;  // a mask was written
};

enum class Section { Input, Output, Constant, BoolConstant, IntConstant, Sampler, Body };

struct Instruction {
    const InstructionInfo* info = nullptr;
    uint32_t opcode = 0;
    uint32_t control = 0;
    bool hasDest = false;
    DestOperand dest;
    uint32_t destModifiers = 0;
    uint32_t shift = 0;
    std::vector<SourceOperand> sources;
    bool predicated = false;
    SourceOperand predicate;
    bool coissue = false;
    Section section = Section::Body;
    std::vector<uint32_t> extra;  // def values, dcl usage token
    bool texcoordAsMov = false;
};

size_t indexOfInstruction(std::string_view name) {
    size_t i = 0;
    while (kInstructions[i].name != name) ++i;
    return i;
}
size_t ifcIndex() {
    static const size_t index = indexOfInstruction("(ifc)");
    return index;
}
size_t breakcIndex() {
    static const size_t index = indexOfInstruction("(breakc)");
    return index;
}

uint32_t encodeType(uint32_t type) {
    type &= 0xff;
    return ((type & 7) << 28) | ((type >> 3) << 11);
}

constexpr char kComponentNames[] = "xyzw";

// Swizzles and masks as D3DAssemble prints them in messages: nothing for
// the identity (or a full mask), one letter when all four agree.
std::string swizzleText(uint32_t swizzle) {
    if (swizzle == kIdentitySwizzle) return "";
    uint32_t first = swizzle & 3;
    if (swizzle == first * 0x55) return std::string(".") + kComponentNames[first];
    std::string text = ".";
    for (int i = 0; i < 4; ++i) text += kComponentNames[(swizzle >> (2 * i)) & 3];
    return text;
}

std::string maskText(uint32_t mask) {
    if (mask == 0xf) return "";
    std::string text = ".";
    for (int i = 0; i < 4; ++i)
        if (mask & (1u << i)) text += kComponentNames[i];
    return text;
}

std::string relativeText(const Relative& rel) {
    if (!rel.present) return "";
    std::string name = rel.address.type == kLoop ? "aL" : "a0";
    return "[" + name + swizzleText(rel.swizzle) + "]";
}

// The register as D3DAssemble names it in its messages.
std::string sourceText(const SourceOperand& src) {
    static constexpr const char* kPrefixes[] = {"", "-", "", "-", "", "-", "1 - ", "", "-", "", "", "", "-", "!"};
    static constexpr const char* kSuffixes[] = {"", "", "_bias", "_bias", "_bx2", "_bx2", "", "_x2", "_x2",
                                                "_dz", "_dw", "_abs", "_abs", ""};
    uint32_t mod = src.modifier < std::size(kPrefixes) ? src.modifier : 0;
    return kPrefixes[mod] + nameOf(src.reg) + relativeText(src.relative) + kSuffixes[mod] + swizzleText(src.swizzle);
}

std::string destText(const DestOperand& dest) {
    return nameOf(dest.reg) + relativeText(dest.relative) + maskText(dest.mask);
}

uint32_t encodeRegister(const Register& reg) { return 0x80000000u | encodeType(reg.type) | (reg.number & 0x7ff); }

// defi values pass through single precision and a truncating conversion
// whose out-of-range result is 0x80000000.
uint32_t integerOf(double number) {
    float value = static_cast<float>(number);
    if (value >= -2147483648.0f && value < 2147483648.0f) return static_cast<uint32_t>(static_cast<int32_t>(value));
    return 0x80000000u;
}

// An index in brackets is summed in single precision and truncated to 64
// bits (out of range: the lowest 64-bit number), of which the register
// number keeps the low 32: so -1 is 4294967295 and 3000000000 stays itself.
uint32_t registerOffsetOf(float sum) {
    if (sum >= -9223372036854775808.0f && sum < 9223372036854775808.0f)
        return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(sum)));
    return 0;
}

struct Index {
    Relative relative;    // present when an address register is named
    uint32_t offset = 0;  // added to the register number
};

struct IndexSum {
    float value;
    bool addressFollows;  // ended by a + before an address register
};

class SyntaxError {};

class Assembler {
public:
    Assembler(std::string_view text, std::string& messages) : lexer_(text, messages), messages_(messages) {}

    bool run();
    std::vector<uint32_t> write() const;

private:
    void advance() { token_ = lexer_.next(); }
    bool isPunct(char c) const { return token_.kind == TokenKind::Punct && token_.text[0] == c; }
    [[noreturn]] void syntaxError() {
        messages_ += "Line " + std::to_string(token_.line) + ": Error \"syntax error\" from bison\n";
        throw SyntaxError{};
    }
    void expectPunct(char c) {
        if (!isPunct(c)) syntaxError();
        advance();
    }
    void error(int line, const std::string& text) {
        messages_ += "Line " + std::to_string(line) + ": " + text + "\n";
        failed_ = true;
    }

    void statement();
    void instruction(bool coissue, std::optional<SourceOperand> predicate);
    Register registerToken();
    std::string readComponents();
    bool startsStatement() const;
    DestOperand destOperand(bool declaration = false, bool constant = false);
    SourceOperand sourceOperand();
    Index registerIndex();
    float indexTerm();
    IndexSum indexSum();
    bool atAddressRegister() const;
    void reportUnexpectedFloat();
    uint32_t swizzleOf(std::string_view components, int line);
    std::optional<uint32_t> maskOf(std::string_view components);
    double signedNumber(bool integerWanted = false);
    void checkRegisters(const Instruction& ins, int line, bool destination);
    void finish(Instruction ins, bool dropped);
    void checkModifiers(const Instruction& ins, int line);
    void checkDeclaration(const Instruction& ins, bool sawUsage, bool sawSamplerType, int line);

    Lexer lexer_;
    std::string& messages_;
    Token token_;
    uint32_t version_ = 0;
    Model model_ = kVs11;
    const ModelInfo* modelInfo_ = nullptr;
    std::vector<Instruction> instructions_;
    bool failed_ = false;
    bool writerRejects_ = false;
};

bool Assembler::run() {
    try {
        advance();
        if (token_.kind != TokenKind::Version) syntaxError();
        version_ = token_.value;
        model_ = modelOf(version_);
        modelInfo_ = &kModels[model_];
        advance();
        while (token_.kind != TokenKind::End) statement();
    } catch (const SyntaxError&) {
        return false;
    }
    return !failed_ && !lexer_.hadUnexpectedInput() && !writerRejects_;
}

void Assembler::statement() {
    // An instruction is predicated or co-issued, never both.
    bool coissue = false;
    std::optional<SourceOperand> predicate;
    if (isPunct('(')) {
        advance();
        SourceOperand p;
        if (isPunct('!')) {
            p.modifier = kModNot;
            advance();
        }
        if (token_.kind != TokenKind::Register || token_.regType != kPredicate) syntaxError();
        p.reg = registerToken();
        if (isPunct('.')) {
            advance();
            std::string components = readComponents();
            p.swizzle = swizzleOf(components, token_.line);
        }
        expectPunct(')');
        predicate = p;
    } else if (isPunct('+')) {
        coissue = true;
        advance();
    }
    if (token_.kind != TokenKind::Mnemonic) syntaxError();
    instruction(coissue, predicate);
}

Register Assembler::registerToken() {
    Register reg;
    reg.type = token_.regType;
    reg.number = token_.value;
    advance();
    return reg;
}

// Swizzle and mask letters are tokens of one letter each; blanks and line
// ends may separate them.
std::string Assembler::readComponents() {
    if (token_.kind != TokenKind::Components) syntaxError();
    std::string components;
    while (token_.kind == TokenKind::Components) {
        components += token_.text;
        advance();
    }
    return components;
}

// Tokens that may follow a complete instruction.
bool Assembler::startsStatement() const {
    return token_.kind == TokenKind::End || token_.kind == TokenKind::Mnemonic || isPunct('(') || isPunct('+');
}

uint32_t Assembler::swizzleOf(std::string_view components, int line) {
    if (components.size() > 4) {
        error(line, "Invalid swizzle");
        return kIdentitySwizzle;
    }
    uint32_t swizzle = 0;
    uint32_t last = 0;
    for (size_t i = 0; i < 4; ++i) {
        if (i < components.size()) {
            switch (components[i]) {
                case 'x': case 'r': last = 0; break;
                case 'y': case 'g': last = 1; break;
                case 'z': case 'b': last = 2; break;
                default: last = 3; break;
            }
        }
        swizzle |= last << (2 * i);
    }
    return swizzle;
}

// D3DAssemble takes a mask of up to four letters, each after the first
// naming a later component than the first one (so .xzy passes as .xyz);
// anything else is invalid (std::nullopt).
std::optional<uint32_t> Assembler::maskOf(std::string_view components) {
    if (components.size() > 4) return std::nullopt;
    auto componentOf = [](char c) {
        return (c == 'x' || c == 'r') ? 0 : (c == 'y' || c == 'g') ? 1 : (c == 'z' || c == 'b') ? 2 : 3;
    };
    int first = componentOf(components[0]);
    uint32_t mask = 1u << first;
    for (size_t i = 1; i < components.size(); ++i) {
        int component = componentOf(components[i]);
        if (component <= first) return std::nullopt;
        mask |= 1u << component;
    }
    return mask;
}

bool Assembler::atAddressRegister() const {
    return token_.kind == TokenKind::Register && (token_.regType == kAddr || token_.regType == kLoop);
}

// D3DAssemble reports a number with a fraction where it wants an integer, as
// soon as it reads it and as written (without a sign), then goes on with it.
void Assembler::reportUnexpectedFloat() {
    char text[64];
    std::snprintf(text, sizeof text, "Unexpected float %f", static_cast<double>(static_cast<float>(token_.number)));
    error(token_.line, text);
}

// A number of an index, with an optional minus sign.
float Assembler::indexTerm() {
    bool negative = false;
    if (isPunct('-')) {
        negative = true;
        advance();
    }
    if (token_.kind == TokenKind::Float) reportUnexpectedFloat();
    else if (token_.kind != TokenKind::Integer) syntaxError();
    float value = static_cast<float>(token_.number);
    advance();
    return negative ? -value : value;
}

// Numbers joined by + and -, added from the left in single precision. A +
// that an address register follows ends the sum.
IndexSum Assembler::indexSum() {
    IndexSum sum{indexTerm(), false};
    for (;;) {
        if (isPunct('-')) {
            advance();
            sum.value -= indexTerm();
        } else if (isPunct('+')) {
            advance();
            if (atAddressRegister()) {
                sum.addressFollows = true;
                return sum;
            }
            sum.value += indexTerm();
        } else {
            return sum;
        }
    }
}

// An index in brackets: numbers alone ([5], [2 + 10 - 1]), folded into the
// register number, or an address register with numbers before and after it
// ([a0.x], [aL + 2], [3 + a0.x + 1]), a relative address. The numbers before
// and those after the address register are summed apart, then added.
Index Assembler::registerIndex() {
    Index index;
    expectPunct('[');
    float before = 0, after = 0;
    if (!atAddressRegister()) {
        IndexSum sum = indexSum();
        before = sum.value;
        if (!sum.addressFollows) {
            expectPunct(']');
            index.offset = registerOffsetOf(before);
            return index;
        }
    }
    Relative& rel = index.relative;
    rel.present = true;
    rel.address = registerToken();
    if (isPunct('.')) {
        rel.swizzleGiven = true;
        advance();
        std::string components = readComponents();
        rel.swizzle = swizzleOf(components, token_.line);
    }
    if (isPunct('+')) {
        advance();
        // A second address register is out of place: ']' is wanted there.
        after = indexSum().value;
    }
    expectPunct(']');
    index.offset = registerOffsetOf(before + after);
    return index;
}

DestOperand Assembler::destOperand(bool declaration, bool constant) {
    DestOperand dest;
    if (token_.kind == TokenKind::BareRegister) {
        // c, v and o alone stand for register 0; constants are no destinations.
        if (token_.regType == kConst && !declaration) {
            error(token_.line, "Register c0 is not a valid destination register");
            dest.reg.refused = true;
        }
        dest.reg.type = token_.regType;
        advance();
    } else if (token_.kind == TokenKind::Register) {
        if (token_.regType == kLabel) syntaxError();
        uint32_t type = token_.regType;
        bool refused = !declaration && (type == kConst || type == kConstInt || type == kConstBool ||
                                        type == kSampler || type == kMisc || type == kLoop);
        if (refused) error(token_.line, "Register " + std::string(token_.text) + " is not a valid destination register");
        dest.reg = registerToken();
        dest.reg.refused = refused;
    } else {
        syntaxError();
    }
    if (isPunct('[')) {
        // Declared and defined registers are named by their number alone.
        if (declaration) syntaxError();
        Index index = registerIndex();
        dest.relative = index.relative;
        dest.reg.number += index.offset;
        // A destination with an index takes no write mask.
        if (isPunct('.')) syntaxError();
    }
    if (isPunct('.')) {
        // Constants are defined whole.
        if (constant) syntaxError();
        advance();
        std::string components = readComponents();
        std::optional<uint32_t> mask = maskOf(components);
        dest.mask = mask.value_or(0xf);
        dest.masked = true;
        if (!mask && !dest.reg.refused) error(token_.line, "Invalid writemask specified");
    }
    // oFog and oPts are written whole whatever mask the source gives.
    if (dest.reg.type == kRastOut && dest.reg.number != 0) dest.mask = 0xf;
    return dest;
}

SourceOperand Assembler::sourceOperand() {
    SourceOperand src;
    bool negate = false;
    bool complement = false;
    bool invert = false;
    if (isPunct('-')) {
        negate = true;
        advance();
    } else if (isPunct('!')) {
        invert = true;
        advance();
    } else if (token_.kind == TokenKind::Integer || token_.kind == TokenKind::Float) {
        // "1 - r0"; any other number is reported once the instruction is complete.
        if (token_.kind != TokenKind::Integer || token_.number != 1.0) src.complementNumber = token_.number;
        advance();
        expectPunct('-');
        complement = true;
    }
    // Output registers are refused as sources as soon as they are read.
    auto refuseOutput = [&](std::string_view name) {
        error(token_.line, "Register " + std::string(name) + " is not a valid source register");
        src.reg.refused = true;
    };
    if (token_.kind == TokenKind::BareRegister) {
        if (token_.regType == kOutput) refuseOutput("o0");
        src.reg.type = token_.regType;
        advance();
    } else if (token_.kind == TokenKind::Register) {
        uint32_t type = token_.regType;
        if (type == kRastOut && token_.value == 2) syntaxError();
        if (type == kRastOut || type == kAttrOut || type == kTexCrdOut || type == kOutput || type == kColorOut ||
            type == kDepthOut)
            refuseOutput(token_.text);
        bool refused = src.reg.refused;
        src.reg = registerToken();
        src.reg.refused = refused;
    } else {
        syntaxError();
    }
    if (isPunct('[')) {
        // A negated boolean (!b0, !p0) takes no index.
        if (invert) syntaxError();
        Index index = registerIndex();
        src.relative = index.relative;
        src.reg.number += index.offset;
    }
    uint32_t modifier = kModNone;
    // Any other suffix (_sat, _x4, _pp, ...) ends the source: the instruction
    // is taken in, and checked, before the suffix is found out of place.
    if (token_.kind == TokenKind::Suffix) {
        if (auto mod = lookup(kSourceModifierNames, token_.text)) {
            modifier = *mod;
            advance();
        }
    }
    if (isPunct('.')) {
        advance();
        std::string components = readComponents();
        src.swizzle = swizzleOf(components, token_.line);
    }
    if (negate) {
        switch (modifier) {
            case kModNone: modifier = kModNeg; break;
            case kModBias: modifier = kModBiasNeg; break;
            case kModSign: modifier = kModSignNeg; break;
            case kModX2: modifier = kModX2Neg; break;
            case kModAbs: modifier = kModAbsNeg; break;
            default: src.negatedProjection = true; break;
        }
    } else if (complement) {
        if (modifier != kModNone) src.complementClash = modifier;
        modifier = kModComp;
    } else if (invert) {
        modifier = kModNot;
    }
    src.modifier = modifier;
    return src;
}

// A number with an optional minus sign; where an integer is wanted a float
// is reported, and taken all the same.
double Assembler::signedNumber(bool integerWanted) {
    bool negative = false;
    if (isPunct('-')) {
        negative = true;
        advance();
    }
    if (token_.kind != TokenKind::Integer && token_.kind != TokenKind::Float) syntaxError();
    if (integerWanted && token_.kind == TokenKind::Float) reportUnexpectedFloat();
    double value = token_.number;
    advance();
    return negative ? -value : value;
}

void Assembler::instruction(bool coissue, std::optional<SourceOperand> predicate) {
    Instruction ins;
    ins.sources.reserve(4);
    ins.info = &kInstructions[token_.value];
    ins.opcode = ins.info->opcode;
    ins.control = ins.info->control;
    ins.coissue = coissue;
    if (predicate) {
        ins.predicated = true;
        ins.predicate = *predicate;
    }
    Shape shape = ins.info->shape;
    std::string_view name = ins.info->name;
    bool dropped = false;
    advance();

    // Suffixes of the instruction name: if, break and setp take one
    // comparison and nothing else; arithmetic, texture and dcl instructions
    // take modifiers (dcl first a usage or sampler type); others take none.
    const bool comparing = name == "if" || name == "break" || name == "setp";
    const bool modifiable = shape == Shape::Normal || shape == Shape::Tex || shape == Shape::TexLd ||
                            shape == Shape::TexCoord || shape == Shape::TexCrd || shape == Shape::Dcl ||
                            name == "texdepth";
    bool sawComparison = false;
    uint32_t usage = 0, usageIndex = 0, samplerType = 0;
    bool sawUsage = false, sawSamplerType = false;
    bool first = true;
    while (token_.kind == TokenKind::Suffix) {
        std::string_view suffix = token_.text;
        if (comparing) {
            auto cmp = lookup(kComparisonNames, suffix);
            if (!cmp || !first) syntaxError();
            sawComparison = true;
            ins.control = *cmp;
            if (name == "if") ins.opcode = 0x29;
            if (name == "break") ins.opcode = 0x2d;
        } else if (!modifiable) {
            syntaxError();
        } else if (auto shift = lookup(kShiftNames, suffix)) {
            if (ins.shift != 0) error(token_.line, "More than one shift flag");
            ins.shift = *shift;
        } else if (auto mod = lookup(kDestModNames, suffix)) {
            ins.destModifiers |= *mod;
        } else if (shape == Shape::Dcl && first) {
            std::string_view base = suffix;
            while (!base.empty() && base.back() >= '0' && base.back() <= '9') base.remove_suffix(1);
            if (auto u = lookup(kUsageNames, base)) {
                sawUsage = true;
                usage = *u;
                usageIndex = token_.usageIndex;
            } else if (auto t = lookup(kSamplerTypeNames, suffix)) {
                sawSamplerType = true;
                samplerType = *t;
            } else {
                syntaxError();
            }
        } else {
            syntaxError();
        }
        first = false;
        advance();
    }
    if (name == "setp" && !sawComparison) syntaxError();
    if (name == "break" && sawComparison) {
        shape = Shape::SrcOnly;
        ins.info = &kInstructions[breakcIndex()];
    }
    if (name == "if" && sawComparison) ins.info = &kInstructions[ifcIndex()];

    const int sources = ins.info->sources;
    switch (shape) {
        case Shape::None:
        case Shape::Phase:
            break;
        case Shape::DestOnly:
            ins.hasDest = true;
            ins.dest = destOperand();
            break;
        case Shape::Tex:
        case Shape::TexCoord:
            ins.hasDest = true;
            ins.dest = destOperand();
            break;
        case Shape::TexLd:
        case Shape::TexCrd:
            ins.hasDest = true;
            ins.dest = destOperand();
            expectPunct(',');
            ins.sources.push_back(sourceOperand());
            while (isPunct(',')) {
                advance();
                ins.sources.push_back(sourceOperand());
            }
            break;
        case Shape::Normal:
            ins.hasDest = true;
            ins.dest = destOperand();
            // The grammar wants at least one source here.
            if (!isPunct(',')) syntaxError();
            while (isPunct(',')) {
                advance();
                ins.sources.push_back(sourceOperand());
            }
            break;
        case Shape::SrcOnly:
            ins.sources.push_back(sourceOperand());
            while (isPunct(',')) {
                advance();
                ins.sources.push_back(sourceOperand());
            }
            break;
        case Shape::Dcl: {
            ins.hasDest = true;
            int registerLine = token_.line;
            // Only inputs, texture coordinates, vs_3_0 outputs and samplers are declared.
            bool namesRegister = token_.kind == TokenKind::Register || token_.kind == TokenKind::BareRegister;
            if (namesRegister && token_.regType != kInput && token_.regType != kTexture &&
                token_.regType != kOutput && token_.regType != kSampler)
                syntaxError();
            // Outputs are declared with a usage and without modifiers.
            if (namesRegister && token_.regType == kOutput && (!sawUsage || ins.destModifiers != 0 || ins.shift != 0))
                syntaxError();
            if (token_.kind == TokenKind::Register && token_.regType == kSampler && sawUsage) syntaxError();
            ins.dest = destOperand(true);
            if (sawSamplerType) {
                ins.section = Section::Sampler;
                ins.extra.push_back(0x80000000u | (samplerType << 27));
                if (ins.shift != 0) error(registerLine, "Shift modifier not allowed here");
                if (model_ != kVs30 && !(isPixel(model_) && model_ >= kPs20)) {
                    error(registerLine, "Sampler declaration unsupported in this shader version");
                } else if (ins.destModifiers != 0 && !(model_ == kPs30 && (ins.destModifiers == 2 || ins.destModifiers == 4))) {
                    // Only pixel shaders 3.0 may mark a sampler, _pp or _centroid.
                    error(registerLine, "Unsupported modifier in dcl instruction");
                } else if (ins.dest.reg.type != kSampler) {
                    // D3DAssemble reports this but goes on, leaving the declaration out.
                    messages_ += "Line " + std::to_string(registerLine) +
                                 ": Sampler declarations of input regs is not valid\n";
                    dropped = true;
                }
            } else {
                ins.extra.push_back(0x80000000u | usage | ((usageIndex & 0xf) << 16));
                bool output = ins.dest.reg.type == kOutput && model_ == kVs30;
                ins.section = output ? Section::Output : Section::Input;
            }
            break;
        }
        case Shape::Def: {
            if (token_.kind != TokenKind::Register || token_.regType != kConst) syntaxError();
            ins.hasDest = true;
            ins.dest = destOperand(true, true);
            ins.section = Section::Constant;
            for (int i = 0; i < 4; ++i) {
                expectPunct(',');
                float value = static_cast<float>(signedNumber());
                uint32_t bits;
                std::memcpy(&bits, &value, 4);
                ins.extra.push_back(bits);
            }
            break;
        }
        case Shape::DefI: {
            if (token_.kind != TokenKind::Register || token_.regType != kConstInt) syntaxError();
            ins.hasDest = true;
            ins.dest = destOperand(true, true);
            ins.section = Section::IntConstant;
            for (int i = 0; i < 4; ++i) {
                expectPunct(',');
                ins.extra.push_back(integerOf(signedNumber(true)));
            }
            break;
        }
        case Shape::DefB: {
            if (token_.kind != TokenKind::Register || token_.regType != kConstBool) syntaxError();
            ins.hasDest = true;
            ins.dest = destOperand(true, true);
            ins.section = Section::BoolConstant;
            expectPunct(',');
            if (token_.kind == TokenKind::True) ins.extra.push_back(1);
            else if (token_.kind == TokenKind::False) ins.extra.push_back(0);
            else syntaxError();
            advance();
            break;
        }
    }

    // The instruction is complete; D3DAssemble reports its checks at the
    // line of the token that follows, and only if that token can follow.
    // Otherwise the token is a syntax error, found before the checks unless
    // D3DAssemble takes the instruction in first: after a source, after a
    // masked destination, and tex or texcoord before a comma.
    const bool followed = startsStatement();
    const bool takenIn = !ins.sources.empty() || (ins.hasDest && ins.dest.masked) ||
                         ((shape == Shape::Tex || shape == Shape::TexCoord) && isPunct(','));
    if (!followed && !takenIn) syntaxError();
    int line = token_.line;
    int count = static_cast<int>(ins.sources.size());
    bool arityOk = true;
    if (shape == Shape::Normal || shape == Shape::SrcOnly) {
        int expected = sources;
        if (name == "sincos" && (model_ == kVs20 || model_ == kVs2x)) {
            if (count != 3) {
                error(line, "sincos (vs 2) has an incorrect number of source registers");
                arityOk = false;
            }
        } else if (count != expected) {
            error(line, "Wrong number of source registers");
            arityOk = false;
        }
    } else if (shape == Shape::Tex) {
        if (model_ == kPs14) {
            error(line, "texld (PS 1.4) has a wrong number of source registers");
            arityOk = false;
        } else if (isPixel(model_) && model_ <= kPs13 && ins.dest.reg.type != kTexture) {
            writerRejects_ = true;
        }
    } else if (shape == Shape::TexLd) {
        if (model_ == kPs14) {
            if (count != 1) {
                error(line, "texld (PS 1.4) has a wrong number of source registers");
                arityOk = false;
            }
        } else if (isPixel(model_) && model_ <= kPs13) {
            // Pixel shaders 1.1 to 1.3 take this form to a writer that refuses it unchecked.
            writerRejects_ = true;
            arityOk = false;
        } else if (count != 2) {
            error(line, "Wrong number of source registers");
            arityOk = false;
        }
    } else if (shape == Shape::TexCoord) {
        if (model_ == kPs14) {
            error(line, "Wrong number of source registers in texcrd instruction");
            arityOk = false;
        } else if (!(isPixel(model_) && model_ <= kPs13 && ins.dest.reg.type == kTexture)) {
            ins.texcoordAsMov = true;
        } else {
            // Written without the modifiers the source gives it, keeping a shift.
            ins.destModifiers = 0;
        }
    } else if (shape == Shape::TexCrd) {
        if (model_ != kPs14) {
            error(line, "Source registers in texcoord instruction");
            arityOk = false;
        } else if (count != 1) {
            error(line, "Wrong number of source registers in texcrd instruction");
            arityOk = false;
        }
    }
    // texreg2ar, texreg2gb and texreg2rgb read a texture or temporary register
    // into a texture register, and D3DAssemble writes their source unswizzled.
    if ((ins.opcode == 0x45 || ins.opcode == 0x46 || ins.opcode == 0x52) && isPixel(model_) && model_ >= kPs14) {
        // D3DAssemble rewrites these into texld with register mappings of
        // its own here; this assembler does not follow it and says so.
        error(line, std::string(name) + " is not supported in this shader version");
    } else if (ins.opcode == 0x45 || ins.opcode == 0x46 || ins.opcode == 0x52) {
        if (ins.dest.reg.type != kTexture) writerRejects_ = true;
        for (auto& src : ins.sources) {
            if (src.reg.type != kTexture && src.reg.type != kTemp) writerRejects_ = true;
            src.swizzle = kIdentitySwizzle;
        }
    }
    if (shape == Shape::Dcl) {
        if (ins.coissue && !(isPixel(model_) && model_ <= kPs14))
            error(line, "Coissue is only supported in pixel shaders versions <= 1.4");
        checkDeclaration(ins, sawUsage, sawSamplerType, line);
    } else if (arityOk || (shape == Shape::TexLd && isPixel(model_) && model_ <= kPs13)) {
        // The destination, then the instruction's modifiers, then the sources.
        checkRegisters(ins, line, true);
        if (!arityOk) {
            finish(std::move(ins), dropped);
            if (!followed) syntaxError();
            return;
        }
        if (ins.coissue && !(isPixel(model_) && model_ <= kPs14))
            error(line, "Coissue is only supported in pixel shaders versions <= 1.4");
        // Only a lone _pp or _centroid is refused: _sat_pp passes in vertex shaders.
        if (!isPixel(model_) && ins.destModifiers == 2)
            error(line, "Instruction modifier _pp not supported in this shader version");
        if (!isPixel(model_) && ins.destModifiers == 4)
            error(line, "Instruction modifier _centroid not supported in this shader version");
        if (ins.shift != 0 && !(isPixel(model_) && model_ <= kPs14))
            error(line, "Shift modifiers not supported in this shader version");
        checkRegisters(ins, line, false);
        checkModifiers(ins, line);
        if (ins.predicated && model_ == kVs20) writerRejects_ = true;
        if (ins.predicated && model_ != kVs20 && model_ != kVs2x && model_ != kVs30 && model_ != kPs2x &&
            model_ != kPs30)
            error(line, "Predicate not supported in < VS 2.0 or PS 2.x");
    }
    finish(std::move(ins), dropped);
    if (!followed) syntaxError();
}

// Keeps a checked instruction for the writer.
void Assembler::finish(Instruction ins, bool dropped) {
    if (!(ins.info->models & bit(model_))) writerRejects_ = true;
    // ps_1_4 treats texcrd and mov alike and writes texcrd exactly when the
    // source is a texture coordinate register.
    if (model_ == kPs14 && (ins.opcode == 0x01 || ins.opcode == 0x40) && ins.sources.size() == 1)
        ins.opcode = ins.sources[0].reg.type == kTexture ? 0x40 : 0x01;
    if (!dropped) instructions_.push_back(std::move(ins));
}

// Which registers may be addressed relatively: none in pixel shaders before
// 3.0, constants in vertex shaders (only c[a0.x] in 1.x), and in 3.0 also
// inputs and outputs.
enum class RelativeUse { Allowed, NotSupported, WriterRejects };

RelativeUse relativeUse(Model model, uint32_t type, const Relative& rel) {
    bool loop = rel.address.type == kLoop;
    switch (model) {
        case kVs11:
            if (type != kConst) return RelativeUse::NotSupported;
            return !loop && rel.swizzleGiven && rel.swizzle == 0 ? RelativeUse::Allowed : RelativeUse::WriterRejects;
        case kVs20:
        case kVs2x:
            return type == kConst ? RelativeUse::Allowed : RelativeUse::NotSupported;
        case kVs30:
            return type == kConst || type == kInput || type == kOutput ? RelativeUse::Allowed : RelativeUse::NotSupported;
        case kPs30:
            if (type != kInput) return RelativeUse::NotSupported;
            return loop ? RelativeUse::Allowed : RelativeUse::WriterRejects;
        default:
            return RelativeUse::NotSupported;
    }
}

void Assembler::checkRegisters(const Instruction& ins, int line, bool destination) {
    auto limitOf = [&](uint32_t type, bool dest) -> uint32_t {
        for (const auto& limit : modelInfo_->limits)
            if (limit.type == type) return dest ? limit.destCount : limit.sourceCount;
        return 0;
    };
    auto supported = [&](const Register& reg, const Relative& rel, bool dest) {
        // vs_2_0 lets the predicate register through to a writer that refuses it.
        if (reg.type == kPredicate && model_ == kVs20) {
            writerRejects_ = true;
            return true;
        }
        // A register that may be addressed relatively is not held to the
        // model's register count when it is: v[aL + 12], o20[a0.x].
        if (!rel.present) return reg.number < limitOf(reg.type, dest);
        RelativeUse use = relativeUse(model_, reg.type, rel);
        if (use == RelativeUse::WriterRejects) writerRejects_ = true;
        return use != RelativeUse::NotSupported;
    };
    auto checkLoopSwizzle = [&](const Relative& rel) {
        bool hasLoopRegister = model_ == kVs20 || model_ == kVs2x || model_ == kVs30 || model_ == kPs30;
        if (rel.present && rel.address.type == kLoop && rel.swizzleGiven && hasLoopRegister)
            error(line, "Swizzle not allowed on aL register");
    };
    Shape shape = ins.info->shape;
    if (destination) {
        if (ins.hasDest && shape != Shape::Def && shape != Shape::DefI && shape != Shape::DefB && !ins.dest.reg.refused) {
            if (!supported(ins.dest.reg, ins.dest.relative, true))
                error(line, "Destination register " + destText(ins.dest) + " not supported in " + modelInfo_->destName);
            checkLoopSwizzle(ins.dest.relative);
        }
        return;
    }
    for (const auto& src : ins.sources) {
        if (src.reg.refused) continue;
        if (!supported(src.reg, src.relative, false))
            error(line, "Source register " + sourceText(src) + " not supported in " + modelInfo_->sourceName);
        checkLoopSwizzle(src.relative);
    }
}

// The checks of a finished dcl, in D3DAssemble's order; some end the checking.
void Assembler::checkDeclaration(const Instruction& ins, bool sawUsage, bool sawSamplerType, int line) {
    if (sawSamplerType) return;  // checked as soon as it was read
    if (ins.shift != 0) error(line, "Shift modifier not allowed here");
    const uint32_t type = ins.dest.reg.type;
    if (type == kOutput && model_ != kVs30) {
        error(line, "Output declaration unsupported in this shader version");
        return;
    }
    if (sawUsage && (model_ == kPs20 || model_ == kPs2x)) {
        error(line, "Declaration not supported in PS 2");
        return;
    }
    if (isPixel(model_) && model_ <= kPs14) {
        error(line, "Input declaration unsupported in this shader version");
        return;
    }
    if (!isPixel(model_) && !sawUsage) error(line, "Declaration needs a semantic");
    // Vertex shaders declare without modifiers; pixel shaders 3.0 with _pp or
    // _centroid, not both, and not _sat.
    uint32_t mods = ins.destModifiers;
    if ((!isPixel(model_) && mods != 0) || (model_ == kPs30 && ((mods & 6) == 6 || (mods & 1)))) {
        error(line, "Unsupported modifier in dcl instruction");
        return;
    }
    if (type == kOutput || type == kSampler) return;
    uint32_t limit = 0;
    for (const auto& l : modelInfo_->limits)
        if (l.type == type) limit = l.destCount;
    if (ins.dest.reg.number >= limit)
        error(line, "Destination register " + destText(ins.dest) + " not supported in " + modelInfo_->destName);
}

void Assembler::checkModifiers(const Instruction& ins, int line) {
    for (const auto& src : ins.sources) {
        uint32_t mod = src.modifier;
        if (src.complementNumber) {
            char text[96];
            std::snprintf(text, sizeof text, "Only \"1 - reg\" is valid for D3DSPSM_COMP, %g - reg found",
                          static_cast<double>(static_cast<float>(*src.complementNumber)));
            error(line, text);
        }
        if (src.complementClash != 0) {
            error(line, std::string("Incompatible source modifiers: D3DSPSM_COMP and ") +
                            kSrcModNames[src.complementClash]);
            continue;
        }
        if (src.negatedProjection) {
            error(line, std::string("Incompatible source modifiers: NEG and ") + (mod == kModDz ? "DZ" : "DW"));
            continue;
        }
        bool allowed;
        if (isPixel(model_) && model_ <= kPs14) {
            allowed = mod <= kModDw || mod == kModNot;
            if (mod == kModNot) writerRejects_ = true;
            // Earlier pixel shaders know no projection modifiers; their writer refuses them.
            if ((mod == kModDz || mod == kModDw) && model_ != kPs14) writerRejects_ = true;
        } else {
            allowed = mod == kModNone || mod == kModNeg || mod == kModNot ||
                      ((mod == kModAbs || mod == kModAbsNeg) && (model_ == kVs30 || model_ == kPs30));
        }
        if (!allowed)
            error(line, std::string("Source modifier ") + kSrcModNames[mod] + " not supported in this shader version");
    }
}

std::vector<uint32_t> Assembler::write() const {
    const bool lengths = (version_ & 0xffff) >= 0x0200;
    const bool relativeTokens = lengths;
    std::vector<uint32_t> out;
    out.push_back(version_);
    auto sourceToken = [&](const SourceOperand& src, std::vector<uint32_t>& body) {
        uint32_t token = encodeRegister(src.reg) | ((src.swizzle & 0xff) << 16) | ((src.modifier & 0xf) << 24);
        if (src.relative.present) token |= 0x2000;
        body.push_back(token);
        if (src.relative.present && relativeTokens)
            body.push_back(encodeRegister(src.relative.address) | ((src.relative.swizzle & 0xff) << 16));
    };
    auto destToken = [&](const Instruction& ins, std::vector<uint32_t>& body) {
        const DestOperand& d = ins.dest;
        uint32_t token = encodeRegister(d.reg) | ((d.mask & 0xf) << 16) | ((ins.destModifiers & 0xf) << 20) |
                         ((ins.shift & 0xf) << 24);
        if (d.relative.present) token |= 0x2000;
        body.push_back(token);
        if (d.relative.present && relativeTokens)
            body.push_back(encodeRegister(d.relative.address) | ((d.relative.swizzle & 0xff) << 16));
    };
    auto emit = [&](const Instruction& ins) {
        std::vector<uint32_t> body;
        uint32_t opcode = ins.opcode;
        if (ins.texcoordAsMov && ins.opcode == 0x40) {
            // texcoord outside ps_1_1..1_3 (or with a non-texture destination)
            // becomes a saturated copy of the destination register onto itself.
            opcode = 0x01;
            const DestOperand& d = ins.dest;
            body.push_back(encodeRegister(d.reg) | ((d.mask & 0xf) << 16) | (1u << 20));
            body.push_back(encodeRegister(d.reg) | ((d.mask & 0xf) << 16));
        } else {
            const Shape shape = ins.info->shape;
            if (shape == Shape::Dcl) body.push_back(ins.extra[0]);
            if (ins.hasDest) destToken(ins, body);
            if (ins.predicated) sourceToken(ins.predicate, body);
            for (const auto& src : ins.sources) sourceToken(src, body);
            if (shape == Shape::Def || shape == Shape::DefI || shape == Shape::DefB)
                body.insert(body.end(), ins.extra.begin(), ins.extra.end());
        }
        uint32_t token = opcode | ((ins.control & 0xff) << 16);
        if (opcode == 0xfffd) token = 0xfffd;
        if (lengths && opcode != 0xfffd) token |= static_cast<uint32_t>(body.size() & 0xf) << 24;
        if (ins.predicated) token |= 0x10000000u;
        if (ins.coissue) token |= 0x40000000u;
        out.push_back(token);
        out.insert(out.end(), body.begin(), body.end());
    };
    // D3DAssemble gathers declarations and constants ahead of the code; pixel
    // shaders 2.0 and 2.x put their samplers before the constants.
    static constexpr Section kOrder[] = {Section::Input, Section::Output, Section::Constant, Section::BoolConstant,
                                         Section::IntConstant, Section::Sampler, Section::Body};
    static constexpr Section kPs2Order[] = {Section::Input, Section::Output, Section::Sampler, Section::Constant,
                                            Section::BoolConstant, Section::IntConstant, Section::Body};
    bool ps2 = model_ == kPs20 || model_ == kPs2x;
    for (Section section : ps2 ? std::span<const Section>(kPs2Order) : std::span<const Section>(kOrder))
        for (const auto& ins : instructions_)
            if (ins.section == section) emit(ins);
    out.push_back(kEndToken);
    return out;
}

}  // namespace

Result assemble(std::string_view source) {
    Result result;
    PreprocessResult pre = preprocess(source);
    if (!pre.ok) {
        result.hresult = kPreprocessorFailure;
        result.message = std::move(pre.messages);
        return result;
    }
    std::string messages;
    Assembler assembler(pre.text, messages);
    bool ok = assembler.run();
    if (!ok) {
        result.hresult = kInvalidSource;
        result.message = pre.messages + messages;
        return result;
    }
    std::vector<uint32_t> tokens = assembler.write();
    result.ok = true;
    result.message = pre.messages + messages;
    result.code.resize(tokens.size() * 4);
    for (size_t i = 0; i < tokens.size(); ++i)
        for (int b = 0; b < 4; ++b) result.code[i * 4 + b] = static_cast<uint8_t>(tokens[i] >> (8 * b));
    return result;
}

}  // namespace d3d9asm
