#pragma once
// The vocabulary of Direct3D 9 shader assembly as D3DAssemble accepts it:
// register types, instruction names with their operand shapes and the shader
// models that allow them, and the per-model register limits.

#include <cstdint>
#include <span>
#include <string_view>

namespace d3d9asm {

// Register types; the low byte is the type number of the byte code. The
// address register and the vs_3_0 outputs share numbers with the texture and
// texture coordinate output registers but are told apart by the assembler.
enum RegType : uint32_t {
    kTemp = 0, kInput = 1, kConst = 2, kTexture = 3, kRastOut = 4, kAttrOut = 5, kTexCrdOut = 6,
    kConstInt = 7, kColorOut = 8, kDepthOut = 9, kSampler = 10, kConstBool = 14, kLoop = 15, kMisc = 17,
    kLabel = 18, kPredicate = 19, kAddr = 0x103, kOutput = 0x106,
};

// Shader models in the order of the tables below.
enum Model : int { kVs11, kVs20, kVs2x, kVs30, kPs11, kPs12, kPs13, kPs14, kPs20, kPs2x, kPs30, kModelCount };

constexpr uint32_t bit(Model m) { return 1u << m; }
constexpr uint32_t kVsAll = bit(kVs11) | bit(kVs20) | bit(kVs2x) | bit(kVs30);
constexpr uint32_t kVs2Up = bit(kVs20) | bit(kVs2x) | bit(kVs30);
constexpr uint32_t kPs1 = bit(kPs11) | bit(kPs12) | bit(kPs13);
constexpr uint32_t kPs1All = kPs1 | bit(kPs14);
constexpr uint32_t kPs2Up = bit(kPs20) | bit(kPs2x) | bit(kPs30);
constexpr uint32_t kPsAll = kPs1All | kPs2Up;
constexpr uint32_t kAll = kVsAll | kPsAll;
constexpr uint32_t kFlow = kVs2Up | bit(kPs2x) | bit(kPs30);
constexpr uint32_t kFlowX = bit(kVs2x) | bit(kVs30) | bit(kPs2x) | bit(kPs30);

// How an instruction's operands are written.
enum class Shape {
    None,      // nop, ret, else, ...
    DestOnly,  // texkill r0
    Normal,    // dest, then sources
    SrcOnly,   // if b0, call l1, ...
    Tex,       // tex: a destination only
    TexLd,     // texld: a destination and at least one source
    TexCoord,  // texcoord: a destination only
    TexCrd,    // texcrd: a destination and at least one source
    Dcl, Def, DefI, DefB, Phase,
};

struct InstructionInfo {
    std::string_view name;
    uint32_t opcode;
    Shape shape;
    int sources;      // expected source count for Normal and SrcOnly
    uint32_t models;  // models whose byte code writer accepts it
    uint32_t control; // bits 16..23 of the instruction token (texldp, texldb)
};

inline constexpr InstructionInfo kInstructions[] = {
    {"nop", 0x00, Shape::None, 0, kAll, 0},
    {"mov", 0x01, Shape::Normal, 1, kAll, 0},
    {"add", 0x02, Shape::Normal, 2, kAll, 0},
    {"sub", 0x03, Shape::Normal, 2, kAll, 0},
    {"mad", 0x04, Shape::Normal, 3, kAll, 0},
    {"mul", 0x05, Shape::Normal, 2, kAll, 0},
    {"rcp", 0x06, Shape::Normal, 1, kVsAll | kPs2Up, 0},
    {"rsq", 0x07, Shape::Normal, 1, kVsAll | kPs2Up, 0},
    {"dp3", 0x08, Shape::Normal, 2, kAll, 0},
    {"dp4", 0x09, Shape::Normal, 2, kAll, 0},
    {"min", 0x0a, Shape::Normal, 2, kVsAll | kPs2Up, 0},
    {"max", 0x0b, Shape::Normal, 2, kVsAll | kPs2Up, 0},
    {"slt", 0x0c, Shape::Normal, 2, kVsAll, 0},
    {"sge", 0x0d, Shape::Normal, 2, kVsAll, 0},
    {"exp", 0x0e, Shape::Normal, 1, kVsAll | kPs2Up, 0},
    {"log", 0x0f, Shape::Normal, 1, kVsAll | kPs2Up, 0},
    {"lit", 0x10, Shape::Normal, 1, kVsAll, 0},
    {"dst", 0x11, Shape::Normal, 2, kVsAll, 0},
    {"lrp", 0x12, Shape::Normal, 3, kVs2Up | kPsAll, 0},
    {"frc", 0x13, Shape::Normal, 1, kVsAll | kPs2Up, 0},
    {"m4x4", 0x14, Shape::Normal, 2, kVsAll | kPs2Up, 0},
    {"m4x3", 0x15, Shape::Normal, 2, kVsAll | kPs2Up, 0},
    {"m3x4", 0x16, Shape::Normal, 2, kVsAll | kPs2Up, 0},
    {"m3x3", 0x17, Shape::Normal, 2, kVsAll | kPs2Up, 0},
    {"m3x2", 0x18, Shape::Normal, 2, kVsAll | kPs2Up, 0},
    {"call", 0x19, Shape::SrcOnly, 1, kFlow, 0},
    {"callnz", 0x1a, Shape::SrcOnly, 2, kFlow, 0},
    {"loop", 0x1b, Shape::SrcOnly, 2, kVs2Up | bit(kPs30), 0},
    {"ret", 0x1c, Shape::None, 0, kFlow, 0},
    {"endloop", 0x1d, Shape::None, 0, kVs2Up | bit(kPs30), 0},
    {"label", 0x1e, Shape::SrcOnly, 1, kFlow, 0},
    {"dcl", 0x1f, Shape::Dcl, 0, kAll, 0},
    {"pow", 0x20, Shape::Normal, 2, kVs2Up | kPs2Up, 0},
    {"crs", 0x21, Shape::Normal, 2, kVs2Up | kPs2Up, 0},
    {"sgn", 0x22, Shape::Normal, 3, kVs2Up, 0},
    {"abs", 0x23, Shape::Normal, 1, kVs2Up | kPs2Up, 0},
    {"nrm", 0x24, Shape::Normal, 1, kVs2Up | kPs2Up, 0},
    {"sincos", 0x25, Shape::Normal, 1, kVs2Up | kPs2Up, 0},
    {"rep", 0x26, Shape::SrcOnly, 1, kFlow, 0},
    {"endrep", 0x27, Shape::None, 0, kFlow, 0},
    {"if", 0x28, Shape::SrcOnly, 1, kFlow, 0},
    {"(ifc)", 0x29, Shape::SrcOnly, 2, kFlowX, 0},
    {"else", 0x2a, Shape::None, 0, kFlow, 0},
    {"endif", 0x2b, Shape::None, 0, kFlow, 0},
    {"break", 0x2c, Shape::None, 0, kFlowX, 0},
    {"(breakc)", 0x2d, Shape::SrcOnly, 2, kFlowX, 0},
    {"mova", 0x2e, Shape::Normal, 1, kVs2Up, 0},
    {"defb", 0x2f, Shape::DefB, 0, kAll, 0},
    {"defi", 0x30, Shape::DefI, 0, kAll, 0},
    {"texcoord", 0x40, Shape::TexCoord, 0, kAll, 0},
    {"texcrd", 0x40, Shape::TexCrd, 1, kAll, 0},
    {"texkill", 0x41, Shape::DestOnly, 0, kPsAll, 0},
    {"tex", 0x42, Shape::Tex, 0, kPsAll, 0},
    {"texld", 0x42, Shape::TexLd, 2, kPsAll, 0},
    {"texldp", 0x42, Shape::Normal, 2, kPs2Up, 1},
    {"texldb", 0x42, Shape::Normal, 2, kPs2Up, 2},
    {"texbem", 0x43, Shape::Normal, 1, kPs1, 0},
    {"texbeml", 0x44, Shape::Normal, 1, kPs1, 0},
    {"texreg2ar", 0x45, Shape::Normal, 1, kPs1, 0},
    {"texreg2gb", 0x46, Shape::Normal, 1, kPs1, 0},
    {"texm3x2pad", 0x47, Shape::Normal, 1, kPs1, 0},
    {"texm3x2tex", 0x48, Shape::Normal, 1, kPs1, 0},
    {"texm3x3pad", 0x49, Shape::Normal, 1, kPs1, 0},
    {"texm3x3tex", 0x4a, Shape::Normal, 1, kPs1, 0},
    {"texm3x3spec", 0x4c, Shape::Normal, 2, kPs1, 0},
    {"texm3x3vspec", 0x4d, Shape::Normal, 1, kPs1, 0},
    {"expp", 0x4e, Shape::Normal, 1, kVsAll | kPs2Up, 0},
    {"logp", 0x4f, Shape::Normal, 1, kVsAll | kPs2Up, 0},
    {"cnd", 0x50, Shape::Normal, 3, kPs1All, 0},
    {"def", 0x51, Shape::Def, 0, kAll, 0},
    {"texreg2rgb", 0x52, Shape::Normal, 1, kPs1, 0},
    {"texdp3tex", 0x53, Shape::Normal, 1, kPs1, 0},
    {"texm3x2depth", 0x54, Shape::Normal, 1, kPs1, 0},
    {"texdp3", 0x55, Shape::Normal, 1, kPs1, 0},
    {"texm3x3", 0x56, Shape::Normal, 1, kPs1, 0},
    {"texdepth", 0x57, Shape::DestOnly, 0, bit(kPs14), 0},
    {"cmp", 0x58, Shape::Normal, 3, kPsAll, 0},
    {"bem", 0x59, Shape::Normal, 2, bit(kPs14), 0},
    {"dp2add", 0x5a, Shape::Normal, 3, kPs2Up, 0},
    {"dsx", 0x5b, Shape::Normal, 1, bit(kPs2x) | bit(kPs30), 0},
    {"dsy", 0x5c, Shape::Normal, 1, bit(kPs2x) | bit(kPs30), 0},
    {"texldd", 0x5d, Shape::Normal, 4, bit(kPs2x) | bit(kPs30), 0},
    {"setp", 0x5e, Shape::Normal, 2, kFlowX, 0},
    {"texldl", 0x5f, Shape::Normal, 2, bit(kVs30) | bit(kPs30), 0},
    {"breakp", 0x60, Shape::SrcOnly, 1, kFlowX, 0},
    {"phase", 0xfffd, Shape::Phase, 0, bit(kPs14), 0},
};

// Register limits of one model: how many registers of a type an operand may
// name (0: the type is not allowed there).
struct RegisterLimit {
    uint32_t type;
    uint32_t sourceCount;
    uint32_t destCount;
};

}  // namespace d3d9asm
