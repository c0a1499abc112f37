/*
 * Writes random shader assembly text for a given model, meant to be accepted by D3DAssemble so
 * that two assemblers can be compared on it. generate() fills a Context with the model's register
 * counts, writes a header with optional macros and declarations, then asks instruction() for one
 * piece of text at a time. That builds operands with dest() and source(), which spell register
 * numbers through numbered() and relative(). The Context tracks open blocks, so text must be
 * generated in output order. An added or removed random draw changes what follows for the same
 * seed.
 */
#include "shader_generator.h"

#include <array>
#include <cstdio>

namespace d3d9asm::testing {

// generate() reads the characters at 0, 3 and 5 of a name, so each entry must keep this
// six-character form. benchmarkCorpus() walks the list by position, so a new order changes its
// shaders too.
const std::vector<std::string_view> kGeneratedModels = {
    "vs_1_1", "vs_2_0", "vs_2_x", "vs_3_0", "ps_1_1", "ps_1_2", "ps_1_3", "ps_1_4", "ps_2_0", "ps_2_x", "ps_3_0",
};

namespace {

// A source count of 0 marks nop, which instruction() writes bare, without modifiers or a
// destination.
struct Op {
    const char* name;
    int sources;
};

// Arithmetic instructions with a destination and the listed source count, by
// the models whose writer takes them.
constexpr Op kVsOps[] = {{"mov", 1}, {"add", 2}, {"sub", 2}, {"mad", 3}, {"mul", 2}, {"rcp", 1}, {"rsq", 1},
                         {"dp3", 2}, {"dp4", 2}, {"min", 2}, {"max", 2}, {"slt", 2}, {"sge", 2}, {"exp", 1},
                         {"log", 1}, {"lit", 1}, {"dst", 2}, {"frc", 1}, {"m4x4", 2}, {"m4x3", 2}, {"m3x4", 2},
                         {"m3x3", 2}, {"m3x2", 2}, {"expp", 1}, {"logp", 1}, {"nop", 0}};
// Additional arithmetic for vertex models from 2.0 on, drawn for one kind in sixteen; the other
// draws mostly end in kVsOps.
constexpr Op kVs2Ops[] = {{"lrp", 3}, {"pow", 2}, {"crs", 2}, {"sgn", 3}, {"abs", 1}, {"nrm", 1}};
constexpr Op kPs1Ops[] = {{"mov", 1}, {"add", 2}, {"sub", 2}, {"mad", 3}, {"mul", 2}, {"dp3", 2},
                          {"dp4", 2}, {"lrp", 3}, {"cnd", 3}, {"cmp", 3}, {"nop", 0}};
constexpr Op kPs2Ops[] = {{"mov", 1}, {"add", 2}, {"sub", 2}, {"mad", 3}, {"mul", 2}, {"rcp", 1}, {"rsq", 1},
                          {"dp3", 2}, {"dp4", 2}, {"min", 2}, {"max", 2}, {"exp", 1}, {"log", 1}, {"frc", 1},
                          {"m4x4", 2}, {"m4x3", 2}, {"m3x4", 2}, {"m3x3", 2}, {"m3x2", 2}, {"expp", 1},
                          {"logp", 1}, {"lrp", 3}, {"pow", 2}, {"crs", 2}, {"abs", 1}, {"nrm", 1},
                          {"cmp", 3}, {"dp2add", 3}, {"nop", 0}};
// A count of 2 means that the second source is a constant register, not another texture register.
constexpr Op kPs1TexOps[] = {{"texbem", 1}, {"texbeml", 1}, {"texreg2ar", 1}, {"texreg2gb", 1},
                             {"texm3x2pad", 1}, {"texm3x2tex", 1}, {"texm3x3pad", 1}, {"texm3x3tex", 1},
                             {"texm3x3spec", 2}, {"texm3x3vspec", 1}, {"texreg2rgb", 1}, {"texdp3tex", 1},
                             {"texm3x2depth", 1}, {"texdp3", 1}, {"texm3x3", 1}};

constexpr const char* kUsages[] = {"position", "blendweight", "blendindices", "normal", "psize", "texcoord",
                                   "tangent", "binormal", "tessfactor", "positiont", "color", "fog", "depth",
                                   "sample"};
constexpr const char* kComparisons[] = {"_gt", "_eq", "_ge", "_lt", "_ne", "_le"};
constexpr const char* kSamplerTypes[] = {"_2d", "_cube", "_volume"};

}  // namespace

// What the generator knows about the shader being written. generate() makes a new one per call, so
// no block, loop or macro carries over from one shader to the next. The register counts are
// exclusive upper bounds for the numbers drawn; a count left at 0 belongs to a register type that
// the model's branches do not draw.
struct ShaderGenerator::Context {
    std::string model;
    bool vs = false;
    int major = 0, minor = 0;  // minor 1 stands for 2_x as well
    bool x = false;            // 2_x
    int temps = 0, inputs = 0, consts = 0, textures = 0;
    int indexPercent = 0;      // how often a register number is written with a constant index
    int indexMacro = -1;       // the value of the shader's IDX macro, when it has one
    int depth = 0;             // open flow-control blocks
    int loops = 0;             // open loop blocks (aL is usable)
    // Keywords that close the open blocks, innermost last. While instructions are generated its
    // size equals depth, so the two must change together.
    std::vector<std::string> closers;
    bool sm3() const { return major == 3; }
    bool sm2up() const { return major >= 2; }
    bool ps1() const { return !vs && major == 1; }
    bool ps14() const { return !vs && major == 1 && minor == 4; }
    // Pixel shaders get flow control from 2_x on, vertex shaders already from 2_0, which agrees
    // with kFlow in tables.h.
    bool flow() const { return vs ? sm2up() : (x || sm3()); }
    // Guards what plain 2_0 lacks: comparisons in if and break, predicates, setp and the gradient
    // instructions.
    bool flowX() const { return x || sm3(); }
};

std::string ShaderGenerator::mask() {
    static constexpr const char* kMasks[] = {"",    ".x",  ".y",  ".z",   ".w",   ".xy", ".xz", ".xw",
                                             ".yz", ".yw", ".zw", ".xyz", ".xyw", ".xzw", ".yzw", ".xyzw",
                                             ".rgb", ".a", ".rg", ".rgba",
                                             // D3DAssemble only wants later letters than the first one
                                             ".xzy", ".xwz", ".yzwz", ". x y"};
    return kMasks[pick(static_cast<int>(std::size(kMasks)))];
}

std::string ShaderGenerator::swizzle() {
    // No swizzle in 40 of 100 cases. Otherwise one letter set serves the whole swizzle, so xyzw
    // and rgba letters never mix, while letters may repeat and stand in any order, as in ".zzx".
    if (chance(40)) return "";
    static constexpr char kXyzw[] = "xyzw";
    static constexpr char kRgba[] = "rgba";
    const char* set = chance(80) ? kXyzw : kRgba;
    std::string s = ".";
    int length = 1 + pick(4);
    // Swizzle letters are tokens of their own; blanks may stand between them.
    const char* gap = chance(5) ? " " : "";
    for (int i = 0; i < length; ++i) {
        if (i > 0) s += gap;
        s += set[pick(4)];
    }
    return s;
}

std::string ShaderGenerator::number() {
    char text[32];
    // The cases differ in spelling as much as in value, to cover how numbers are read: "7.",
    // ".25", "3.5f", plain integers and signed decimals. Case 2 spans -244.140625 to 244.140625,
    // which is 1000000 / 4096, in steps that six decimals do not always show exactly.
    switch (pick(8)) {
        case 5: std::snprintf(text, sizeof text, "%d.", pick(100)); break;
        case 6: std::snprintf(text, sizeof text, ".%d", pick(1000)); break;
        case 7: std::snprintf(text, sizeof text, "%d.%df", pick(100), pick(100)); break;
        case 0: std::snprintf(text, sizeof text, "%d", pick(200) - 100); break;
        case 1: std::snprintf(text, sizeof text, "%d.%d", pick(100) - 50, pick(1000)); break;
        case 2: std::snprintf(text, sizeof text, "%.6f", (pick(2000001) - 1000000) / 4096.0); break;
        case 3: std::snprintf(text, sizeof text, "0.%03d", pick(1000)); break;
        default: std::snprintf(text, sizeof text, "-%d.5", pick(10)); break;
    }
    return text;
}

// Integer terms that add up to `value` inside brackets: the number alone, a
// sum, a difference, negative terms, the shader's IDX macro with a number.
std::string ShaderGenerator::indexTerms(Context& c, int value) {
    // The value must not be negative, since the cases below split it with pick(value + 1). Blanks
    // around an operator are left out now and then, so that signs touch: with value 3 and k 5,
    // case 3 can give "8+-5".
    const std::string plus = chance(15) ? "+" : " + ";
    const std::string minus = chance(15) ? "-" : " - ";
    auto n = [](int v) { return std::to_string(v); };
    const int k = 1 + pick(9);
    switch (pick(8)) {
        case 0: {
            int a = pick(value + 1);
            return n(a) + plus + n(value - a);
        }
        case 1: return n(value + k) + minus + n(k);
        case 2: return "-" + n(k) + plus + n(value + k);
        case 3: return n(value + k) + plus + "-" + n(k);
        // Subtracting a negative term adds it back: value 3 with k 5 gives "-2 - -5". The first
        // term may be negative although the sum is not.
        case 4: return n(value - k) + minus + "-" + n(k);
        case 5: {
            int a = pick(value + 1), b = pick(value - a + 1);
            return n(a) + plus + n(b) + plus + n(value - a - b);
        }
        case 6:
            // The macro's own value is taken off first: with IDX defined as 6, value 9 becomes
            // "IDX + 3" and value 4 becomes "IDX - 2". Without a macro the plain number is
            // written, as the name would be undefined.
            if (c.indexMacro >= 0) {
                int rest = value - c.indexMacro;
                return "IDX" + (rest < 0 ? minus + n(-rest) : plus + n(rest));
            }
            return n(value);
        default: return n(value);
    }
}

// The register `prefix` + `number`, now and then with a constant index in
// brackets that D3DAssemble folds into the number: c[5], c4[1], r1[3 - 2].
// Only c, v and o may stand without a number before the brackets.
std::string ShaderGenerator::numbered(Context& c, std::string_view prefix, int number) {
    std::string text(prefix);
    if (!chance(c.indexPercent)) return text + std::to_string(number);
    bool bare = (prefix == "c" || prefix == "v" || prefix == "o") && chance(50);
    // The base never exceeds the number, so the rest handed to indexTerms() is zero or more.
    // Register r5 with base 2 becomes "r2[3]", or "r2[1 + 2]" when the rest is split again; a bare
    // c5 keeps the whole 5 in the brackets.
    int base = bare ? 0 : pick(number + 1);
    if (!bare) text += std::to_string(base);
    return text + "[" + indexTerms(c, number - base) + "]";
}

// The register `prefix` + `number` addressed relatively: the number split
// between the register and terms before and after the address register.
std::string ShaderGenerator::relative(Context& c, std::string_view prefix, std::string_view address, int number) {
    std::string text(prefix);
    // Half of the calls leave the whole number to the brackets. A base of 0 is then written out
    // only sometimes, so both "c[a0.x]" and "c0[a0.x]" occur.
    int base = chance(50) ? pick(number + 1) : 0;
    if (base > 0 || chance(30)) text += std::to_string(base);
    const int rest = number - base;
    const std::string a(address);
    // With nothing left to add, only the address register goes into the brackets. Otherwise the
    // rest stands after it, before it or on both sides: number 10 with base 4 and 2 of the
    // remaining 6 in front gives "c4[2 + a0.x + 4]".
    switch (rest == 0 ? 3 : pick(3)) {
        case 0: return text + "[" + a + " + " + indexTerms(c, rest) + "]";
        case 1: return text + "[" + indexTerms(c, rest) + " + " + a + "]";
        case 2: {
            int before = pick(rest + 1);
            return text + "[" + indexTerms(c, before) + " + " + a + " + " + indexTerms(c, rest - before) + "]";
        }
        default: return text + "[" + a + "]";
    }
}

// A register number for a relatively addressed input or output: D3DAssemble
// holds these to no register count, and past 2047 the number wraps in the
// byte code.
int ShaderGenerator::beyondCount(int count) {
    // For count 16 the cases give 16 to 47, 0 to 2047, 2048 to 2111, and 0 to 15. The third is the
    // one that wraps: the register number has eleven bits in the token, so 2053 is stored as 5.
    switch (pick(4)) {
        case 0: return count + pick(32);
        case 1: return pick(2048);
        case 2: return 2048 + pick(64);
        default: return pick(count);
    }
}

// A relatively addressed source of a vertex shader: constants, and in 3.0
// inputs too, at any number.
std::string ShaderGenerator::relativeSource(Context& c) {
    static constexpr const char* kAddress[] = {"a0.x", "a0.y", "a0.z", "a0.w", "a0"};
    // vs_1_1 gets a0.x alone; later models may use the other components or a0 without one.
    const char* address = c.sm2up() ? kAddress[pick(5)] : "a0.x";
    // aL is only written while a loop block is open, which c.loops counts. Each test below is
    // reached only when those before it failed, so its percentage applies to the remaining cases
    // and moving a line shifts the mix.
    if (c.loops > 0 && chance(50)) return chance(50) ? "c[aL + " + std::to_string(pick(64)) + "]" : relative(c, "c", "aL", pick(64));
    if (c.sm3() && c.loops > 0 && chance(30)) return "v" + std::to_string(pick(4)) + "[aL]";
    if (c.sm3() && c.loops > 0 && chance(30)) return relative(c, "v", "aL", beyondCount(16));
    if (c.sm3() && chance(20)) return "v[" + std::string(address) + "]";
    if (c.sm3() && chance(20)) return relative(c, "v", address, beyondCount(16));
    // Below c0 as well: the number wraps.
    if (chance(5)) return "c[" + std::string(address) + " + -" + std::to_string(1 + pick(4)) + "]";
    if (chance(30)) return relative(c, "c", address, pick(64));
    if (chance(40)) return "c[" + std::string(address) + " + " + std::to_string(pick(64)) + "]";
    if (chance(50)) return "c[" + std::to_string(pick(16)) + " + " + address + "]";
    // What remains puts the offset before the brackets, as in "c12[a0.x]".
    return "c" + std::to_string(pick(32)) + "[" + address + "]";
}

// Builds one operand in the order prefix, register, modifier, swizzle, as in "-c3_abs.xy". Callers
// that append their own component pass withSwizzle as false, or two selectors would follow each
// other. allowRelative only governs relativeSource() in the vertex branch; a pixel shader inside a
// loop can still yield v[aL].
std::string ShaderGenerator::source(Context& c, bool allowRelative, bool withSwizzle) {
    std::string reg;
    int kind = pick(10);
    if (c.ps1()) {
        if (kind < 4) reg = numbered(c, "r", pick(c.temps));
        else if (kind < 6) reg = numbered(c, "v", pick(c.inputs));
        else if (kind < 8) reg = numbered(c, "c", pick(c.consts));
        else reg = numbered(c, "t", pick(c.textures));
    } else if (c.vs) {
        if (kind < 4) reg = numbered(c, "r", pick(c.temps));
        else if (kind < 6) reg = numbered(c, "v", pick(c.inputs));
        else if (allowRelative && kind == 9) reg = relativeSource(c);
        // c alone is c0.
        else reg = chance(3) ? "c" : numbered(c, "c", pick(c.consts));
    } else {
        // The order of these tests carries the model rules. Kind 5 tries vFace, vPos and
        // loop-indexed inputs before a plain input. Kind 6 is a texture coordinate below 3.0 and a
        // loop-indexed input in an open 3.0 loop; in 3.0 outside a loop it falls through to a
        // constant, so t registers never reach ps_3_0.
        if (kind < 5) reg = numbered(c, "r", pick(c.temps));
        else if (c.sm3() && kind == 5 && chance(30)) reg = chance(50) ? "vFace" : "vPos";
        else if (c.sm3() && kind == 5 && c.loops > 0 && chance(50))
            reg = chance(50) ? "v[aL]" : relative(c, "v", "aL", beyondCount(c.inputs));
        else if (kind < 6) reg = numbered(c, "v", pick(c.inputs));
        else if (kind < 7 && c.sm3() && c.loops > 0) reg = relative(c, "v", "aL", beyondCount(c.inputs));
        else if (kind < 7 && !c.sm3()) reg = numbered(c, "t", pick(c.textures));
        else reg = numbered(c, "c", pick(c.consts));
    }
    std::string prefix, suffix;
    if (c.ps1()) {
        switch (pick(9)) {
            case 0: prefix = "-"; break;
            case 1: prefix = "1-"; break;
            case 2: suffix = "_bias"; break;
            case 3: prefix = "-"; suffix = "_bx2"; break;
            case 4: suffix = "_bx2"; break;
            // _x2 is for ps_1_4; the other 1.x models get the register unmodified here.
            case 5: suffix = c.ps14() ? "_x2" : ""; break;
            case 6: prefix = "-"; suffix = "_bias"; break;
            default: break;
        }
    } else {
        switch (pick(6)) {
            case 0: prefix = "-"; break;
            // _abs is only written for 3.0, so for 2.x models cases 1 and 2 leave the operand
            // plain and negation is the only modifier.
            case 1: if (c.sm3()) suffix = "_abs"; break;
            case 2: if (c.sm3()) { prefix = "-"; suffix = "_abs"; } break;
            default: break;
        }
    }
    return prefix + reg + suffix + (withSwizzle ? swizzle() : "");
}

// Three of ten vertex destinations are outputs, as are two of ten in pixel shaders from 2.0 on;
// the rest are temporaries. ps_1_x always writes an r register.
std::string ShaderGenerator::dest(Context& c) {
    std::string reg;
    int kind = pick(10);
    if (c.vs && kind >= 7) {
        // The relative forms return at once, so they skip the mask added at the end. o[aL] needs
        // an open loop, just as in relativeSource().
        if (c.sm3() && c.loops > 0 && chance(30)) return chance(50) ? "o[aL]" : relative(c, "o", "aL", beyondCount(12));
        if (c.sm3() && chance(10)) return "o" + std::to_string(pick(8)) + "[a0.x]";
        if (c.sm3() && chance(10)) return relative(c, "o", "a0.x", beyondCount(12));
        if (c.sm3()) reg = numbered(c, "o", pick(12));
        else if (kind == 7) reg = "oPos";
        else if (kind == 8) reg = numbered(c, "oT", pick(8));
        else reg = chance(50) ? numbered(c, "oD", pick(2)) : (chance(50) ? "oFog" : "oPts");
    } else if (!c.vs && c.sm2up() && kind >= 8) {
        reg = numbered(c, "oC", pick(4));
    } else {
        reg = numbered(c, "r", pick(c.temps));
    }
    // A destination with an index in brackets takes no write mask.
    return reg.back() == ']' ? reg : reg + mask();
}

std::string ShaderGenerator::declarations(Context& c) {
    std::string out;
    // Up to three rounds, each drawing registers afresh. Nothing records what was declared, so a
    // register can come up twice, and instruction() picks its registers without looking at the
    // declarations. ps_1_x passes through the rounds without a line and only gets the def lines
    // below.
    int count = pick(4);
    for (int i = 0; i < count; ++i) {
        if (c.vs) {
            std::string usage = kUsages[pick(static_cast<int>(std::size(kUsages)))];
            std::string index = chance(50) ? std::to_string(pick(16)) : "";
            out += "dcl_" + usage + index + " v" + std::to_string(pick(16)) + (chance(20) ? ".xyz" : "") + "\n";
            if (c.sm3() && chance(50))
                out += "dcl_" + std::string(kUsages[pick(14)]) + " o" + std::to_string(pick(12)) + mask() + "\n";
            if (c.sm3() && chance(30))
                out += std::string("dcl") + kSamplerTypes[pick(3)] + " s" + std::to_string(pick(4)) + "\n";
        } else if (c.sm3()) {
            std::string usage = kUsages[pick(static_cast<int>(std::size(kUsages)))];
            out += "dcl_" + usage + (chance(50) ? std::to_string(pick(8)) : "") + (chance(20) ? "_centroid" : "") +
                   " v" + std::to_string(pick(10)) + mask() + "\n";
            out += std::string("dcl") + kSamplerTypes[pick(3)] + " s" + std::to_string(pick(16)) + "\n";
        } else if (c.sm2up()) {
            static constexpr const char* kMods[] = {"", "", "_pp", "_centroid"};
            out += std::string("dcl") + kMods[pick(4)] + " t" + std::to_string(pick(8)) + mask() + "\n";
            if (chance(40)) out += "dcl v" + std::to_string(pick(2)) + mask() + "\n";
            out += std::string("dcl") + kSamplerTypes[pick(3)] + " s" + std::to_string(pick(16)) + "\n";
        }
    }
    int constants = pick(3);
    for (int i = 0; i < constants; ++i) {
        out += "def c" + std::to_string(pick(c.consts)) + ", " + number() + ", " + number() + ", " + number() + ", " +
               number() + "\n";
        // The four integers lie in -256 to 255, 0 to 255, 0 to 15 and 0 to 2. Integer and boolean
        // constants are left out for 1.x models.
        if (c.sm2up() && chance(40))
            out += "defi i" + std::to_string(pick(16)) + ", " + std::to_string(pick(512) - 256) + ", " +
                   std::to_string(pick(256)) + ", " + std::to_string(pick(16)) + ", " + std::to_string(pick(3)) + "\n";
        if (c.sm2up() && chance(40)) out += "defb b" + std::to_string(pick(16)) + (chance(50) ? ", true\n" : ", false\n");
    }
    return out;
}

// Returns one instruction, or ret with a label on the next line, always closed by a line end,
// which generate() relies on when it inserts a note. Flow control is tried first, then calls,
// breaks and setp, then the branch of the model. A kind that its model does not allow falls
// through to plain arithmetic, so every call yields text.
std::string ShaderGenerator::instruction(Context& c) {
    auto withSources = [&](const std::string& head, int sources) {
        std::string text = head;
        for (int i = 0; i < sources; ++i) text += ", " + source(c);
        return text + "\n";
    };
    // The repeated empty strings are weights: a vertex instruction stays without a modifier in
    // four of six cases, a ps_1_1 to ps_1_3 one in three of eight. The pick() bounds must follow
    // the array sizes.
    auto destMods = [&]() -> std::string {
        if (c.ps1()) {
            static constexpr const char* kMods[] = {"", "", "", "_sat", "_x2", "_x4", "_d2", "_x2_sat"};
            static constexpr const char* kMods14[] = {"", "", "_sat", "_x2", "_x4", "_x8", "_d2", "_d4", "_d8"};
            return c.ps14() ? kMods14[pick(9)] : kMods[pick(8)];
        }
        if (!c.vs) {
            static constexpr const char* kMods[] = {"", "", "", "_sat", "_pp", "_sat_pp"};
            return kMods[pick(6)];
        }
        static constexpr const char* kVsMods[] = {"", "", "", "", "_sat", "_sat_pp"};
        return kVsMods[pick(6)];
    };

    // Flow control opens and closes blocks, always balanced at the end.
    if (c.flow() && chance(12)) {
        // With a block open, 45 of 100 draws close the innermost one and the others may open
        // another. At four open blocks no more are opened and an ordinary instruction follows
        // instead.
        if (c.depth > 0 && chance(45)) {
            std::string closer = c.closers.back();
            c.closers.pop_back();
            --c.depth;
            // Without this, later operands could use aL after its loop has ended.
            if (closer == "endloop") --c.loops;
            // An else stays within its if, so the endif goes back on the stack and the depth
            // returns to its former value.
            if (closer == "endif" && chance(30)) {
                c.closers.push_back("endif");
                ++c.depth;
                return "else\n";
            }
            return closer + "\n";
        }
        if (c.depth < 4) {
            // Every path below pushes exactly one closer, which keeps depth and closers equal.
            ++c.depth;
            int kind = pick(c.flowX() ? 5 : 3);
            bool loopAllowed = c.vs || c.sm3();
            if (kind == 0) {
                c.closers.push_back("endif");
                return "if " + numbered(c, "b", pick(16)) + "\n";
            }
            if (kind == 1) {
                c.closers.push_back("endrep");
                return "rep " + numbered(c, "i", pick(16)) + "\n";
            }
            // ps_2_x may draw kind 2 but has no loop, so it falls through to the predicate form at
            // the end. vs_2_0 never gets there: it draws only kinds 0 to 2 and loops are allowed
            // for it.
            if (kind == 2 && loopAllowed) {
                c.closers.push_back("endloop");
                ++c.loops;
                return "loop aL, " + numbered(c, "i", pick(16)) + "\n";
            }
            if (kind == 3) {
                c.closers.push_back("endif");
                return "if" + std::string(kComparisons[pick(6)]) + " " + source(c, false, false) + ".x, " +
                       source(c, false, false) + ".y\n";
            }
            c.closers.push_back("endif");
            return std::string("if ") + (chance(50) ? "!" : "") + "p0.x\n";
        }
    }
    // Label numbers run to 2047 in vertex shaders but only to 15 in pixel shaders.
    if (c.flow() && chance(4)) {
        std::string label = numbered(c, "l", pick(c.vs ? 2048 : 16));
        switch (pick(4)) {
            case 0: return "call " + label + "\n";
            // A negated boolean takes no index.
            case 1: return "callnz " + label + ", " + (chance(50) ? "!b" + std::to_string(pick(16)) : numbered(c, "b", pick(16))) + "\n";
            // When the model has no predicates, the break leaves the switch and an ordinary
            // instruction is written. The next case does the same inside an open block, since ret
            // and label would cut that block in two.
            case 2: if (c.flowX()) return "callnz " + label + ", " + (chance(50) ? "!" : "") + "p0.y\n"; break;
            default: if (c.depth == 0) return "ret\nlabel " + label + "\n"; break;
        }
    }
    // These forms need an open block; at depth 0 there would be nothing to leave.
    if (c.flowX() && c.depth > 0 && chance(5)) {
        if (chance(50)) return "break" + std::string(kComparisons[pick(6)]) + " " + source(c, false, false) + ".x, " + source(c, false, false) + ".x\n";
        return std::string("breakp ") + (chance(50) ? "!" : "") + "p0.w\n";
    }
    if (c.flowX() && chance(5)) return "setp" + std::string(kComparisons[pick(6)]) + " p0" + mask() + ", " + source(c) + ", " + source(c) + "\n";
    std::string predicate;
    // Stays empty for models without predicates, so the lines below can prepend it without asking.
    // Some instructions, such as texkill and nop, are written without it even when it was drawn.
    if (c.flowX() && chance(8)) predicate = std::string("(") + (chance(50) ? "!" : "") + "p0" + (chance(50) ? ".x" : "") + ") ";

    if (c.ps1()) {
        if (c.ps14()) {
            // Kinds 0 to 4 are instructions of this model's own; the other seven of twelve go on
            // to the arithmetic below.
            int kind = pick(12);
            if (kind == 0) return "texld " + numbered(c, "r", pick(6)) + ", " + numbered(c, "t", pick(6)) + "\n";
            if (kind == 1) return "texcrd r" + std::to_string(pick(6)) + mask() + ", t" + std::to_string(pick(6)) + "\n";
            if (kind == 2) return "texkill r" + std::to_string(pick(6)) + "\n";
            if (kind == 3) return "texdepth r5\n";
            if (kind == 4) return withSources("bem r" + std::to_string(pick(6)) + ".xy", 2);
        } else {
            int kind = pick(12);
            std::string t = numbered(c, "t", pick(4));
            if (kind == 0) return "tex " + t + "\n";
            if (kind == 1) return "texcoord " + t + "\n";
            if (kind == 2) return "texkill " + t + "\n";
            if (kind == 3) {
                const Op& op = kPs1TexOps[pick(static_cast<int>(std::size(kPs1TexOps)))];
                std::string text = std::string(op.name) + " " + t + ", " + numbered(c, "t", pick(4));
                // texm3x3spec is the one entry that takes this extra constant.
                if (op.sources == 2) text += ", " + numbered(c, "c", pick(8));
                return text + "\n";
            }
        }
        const Op& op = kPs1Ops[pick(static_cast<int>(std::size(kPs1Ops)))];
        if (op.sources == 0) return "nop\n";
        // A leading "+" pairs the instruction with the one before it, a notation of the 1.x pixel
        // models, so it is not used in the later branches.
        std::string head = std::string(chance(10) ? "+" : "") + op.name + destMods() + " " + dest(c);
        return withSources(head, op.sources);
    }
    if (!c.vs) {
        int kind = pick(14);
        std::string s = numbered(c, "s", pick(16));
        // ps_3_0 has no t registers, so its texture coordinates come from the inputs.
        std::string coord = c.sm3() ? numbered(c, "v", pick(10)) : numbered(c, "t", pick(8));
        if (kind == 0) return predicate + "texld" + destMods() + " r" + std::to_string(pick(c.temps)) + mask() + ", " + coord + ", " + s + "\n";
        if (kind == 1) return predicate + (chance(50) ? "texldp" : "texldb") + std::string(" r") + std::to_string(pick(c.temps)) + ", " + coord + ", " + s + "\n";
        if (kind == 2) return "texkill r" + std::to_string(pick(c.temps)) + "\n";
        if (kind == 3) return predicate + "sincos r" + std::to_string(pick(c.temps)) + (chance(50) ? ".xy" : ".x") + ", " + source(c) + "\n";
        if (kind == 4 && c.flowX()) return predicate + (chance(50) ? "dsx" : "dsy") + std::string(" r") + std::to_string(pick(c.temps)) + ", " + source(c) + "\n";
        if (kind == 5 && c.flowX()) return predicate + "texldd r" + std::to_string(pick(c.temps)) + ", " + coord + ", " + s + ", " + source(c) + ", " + source(c) + "\n";
        if (kind == 6 && c.sm3()) return predicate + "texldl r" + std::to_string(pick(c.temps)) + ", " + source(c) + ", " + s + "\n";
        // oDepth takes a single value, so the source is asked for without a swizzle and gets ".x"
        // here.
        if (kind == 7) return "mov oDepth, " + source(c, true, false) + ".x\n";
        if (kind == 8 && !c.sm3() && chance(30)) return "texcoord t" + std::to_string(pick(8)) + mask() + "\n";
        const Op& op = kPs2Ops[pick(static_cast<int>(std::size(kPs2Ops)))];
        if (op.sources == 0) return "nop\n";
        return withSources(predicate + op.name + destMods() + " " + dest(c), op.sources);
    }
    int kind = pick(16);
    if (c.sm2up()) {
        // From 2.0 on the address register is loaded with mova; vs_1_1 uses mov in the branch
        // further down.
        if (kind == 0) return predicate + "mova a0" + (chance(50) ? ".x" : "") + ", " + source(c) + "\n";
        if (kind == 1) {
            std::string head = predicate + "sincos r" + std::to_string(pick(c.temps)) + (chance(50) ? ".xy" : ".x");
            // Vertex models before 3.0 take two constant registers after the source, 3.0 takes the
            // source alone.
            if (c.sm3()) return head + ", " + source(c) + "\n";
            return head + ", " + source(c) + ", c" + std::to_string(pick(c.consts)) + ", c" + std::to_string(pick(c.consts)) + "\n";
        }
        if (kind == 2) {
            const Op& op = kVs2Ops[pick(static_cast<int>(std::size(kVs2Ops)))];
            return withSources(predicate + op.name + destMods() + " " + dest(c), op.sources);
        }
        if (kind == 3 && c.sm3()) return predicate + "texldl r" + std::to_string(pick(c.temps)) + ", " + source(c) + ", s" + std::to_string(pick(4)) + "\n";
    } else if (kind == 0) {
        return "mov a0.x, " + source(c) + "\n";
    }
    const Op& op = kVsOps[pick(static_cast<int>(std::size(kVsOps)))];
    if (op.sources == 0) return "nop\n";
    return withSources(predicate + op.name + destMods() + " " + dest(c), op.sources);
}

std::string ShaderGenerator::generate(std::string_view model, int instructions) {
    Context c;
    c.model = std::string(model);
    // Reads the name by position: "ps_1_4" gives a pixel shader with major 1 and minor 4, "vs_2_x"
    // a vertex shader with major 2, x set and minor 1.
    c.vs = model[0] == 'v';
    c.major = model[3] - '0';
    c.x = model[5] == 'x';
    c.minor = c.x ? 1 : model[5] - '0';
    if (c.vs) {
        c.temps = c.sm3() ? 32 : 12;
        c.inputs = 16;
        c.consts = 256;
    } else if (c.ps1()) {
        // Two temporaries is the smallest count of all models, and the macro lines at the end rely
        // on r0 and r1 being there.
        c.temps = c.ps14() ? 6 : 2;
        c.inputs = 2;
        c.consts = 8;
        c.textures = c.ps14() ? 6 : 4;
    } else {
        c.temps = 32;
        c.inputs = c.sm3() ? 10 : 2;
        c.consts = c.sm3() ? 224 : 32;
        c.textures = 8;
    }
    // Some shaders write every register number plainly.
    c.indexPercent = chance(25) ? 0 : 10;
    // Only this copy gets dots, as in "vs.1.1"; the model has already been read from the name with
    // underscores.
    std::string version(model);
    if (chance(15))
        for (char& ch : version)
            if (ch == '_') ch = '.';
    // Chosen here but applied at the very end. Until then the text uses "\n" alone, so the code
    // that inserts notes can count on a one-character line end.
    const char* newline = chance(20) ? "\r\n" : "\n";
    std::string text;
    if (chance(20)) text += "// generated shader\n";
    text += version + "\n";
    if (chance(20)) text += "#define SCALE c" + std::to_string(pick(c.consts)) + "\n";
    // Index macros, a common hand-written style: c[IDX + 2], ROW(3).
    if (chance(15)) {
        // The definition is written before any instruction, so each use of IDX by indexTerms()
        // comes after it.
        c.indexMacro = pick(c.ps1() ? 4 : 16);
        text += "#define IDX " + std::to_string(c.indexMacro) + "\n";
    }
    int rowBase = -1;
    if (chance(10)) {
        // The base and the later argument each stay below half of the constants, so their sum is a
        // valid register: for 256 constants at most 127 + 127 = 254.
        rowBase = pick(c.consts / 2);
        text += "#define ROW(n) c[n + " + std::to_string(rowBase) + "]\n";
    }
    // Covers a definition continued over a line end and a block comment that spans lines. With
    // CRLF chosen, the backslash ends up before "\r\n".
    if (chance(20)) text += "#define MAD3(d, a, b, e) \\\n    mad d, a, b, e\n/* multiply-add\n   of three */\n";
    text += declarations(c);
    bool phaseDone = false;
    for (int i = 0; i < instructions; ++i) {
        // Half of the ps_1_4 shaders get a phase in the middle: before the ninth of 16
        // instructions.
        if (c.ps14() && !phaseDone && i == instructions / 2 && chance(50)) {
            text += "phase\n";
            phaseDone = true;
        }
        std::string line = instruction(c);
        // Position size() - 1 is just before the closing line end, so the note stays on its line;
        // after ret and label it lands on the label. Several notes can meet on one line.
        if (chance(5)) line.insert(line.size() - 1, " ; note");
        // A '#' inside a line drops the rest of it and its line end.
        if (chance(2)) line.insert(line.size() - 1, " # note");
        if (chance(3)) line.insert(line.size() - 1, " // note");
        text += line;
    }
    // Closes the remaining blocks from the innermost outwards, so the macro lines below stand
    // outside any block. depth and loops are not updated, as no further instruction is generated.
    while (!c.closers.empty()) {
        text += c.closers.back() + "\n";
        c.closers.pop_back();
    }
    // The macros are used only now, and each only if its definition is in the text.
    if (text.find("#define SCALE") != std::string::npos) text += "mov r0, SCALE\n";
    // The macro puts its base after the argument, so a sum or difference needs no parentheses:
    // ROW(9 - 4) with base 10 becomes c[9 - 4 + 10], which is c15.
    if (rowBase >= 0) text += "mov r1, ROW(" + indexTerms(c, pick(c.consts / 2)) + ")\n";
    if (text.find("#define MAD3") != std::string::npos) text += "\tMAD3(r1, r0, r0, r1)\t; macro\n";
    // Converts every line end at once, including those inside the macro definition and the block
    // comment.
    if (std::string_view(newline) != "\n") {
        std::string converted;
        for (char ch : text) {
            if (ch == '\n') converted += newline;
            else converted += ch;
        }
        text = std::move(converted);
    }
    return text;
}

// Gives the same list on each call, as the seed and sizes are fixed and one generator runs through
// all shaders. The 40 shaders go round the eleven models, so the first seven models get four each
// and the last four get three.
std::vector<std::string> benchmarkCorpus() {
    constexpr int kShaders = 40;
    constexpr int kInstructions = 24;
    ShaderGenerator generator(40);
    std::vector<std::string> shaders;
    for (int i = 0; i < kShaders; ++i)
        shaders.push_back(generator.generate(kGeneratedModels[i % kGeneratedModels.size()], kInstructions));
    return shaders;
}

}  // namespace d3d9asm::testing
