#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// A thread's x64 registers, whatever record the platform keeps them in.
struct zrAmd64Registers {
    uint64_t rax = 0, rcx = 0, rdx = 0, rbx = 0, rsp = 0, rbp = 0, rsi = 0, rdi = 0;
    uint64_t r8 = 0, r9 = 0, r10 = 0, r11 = 0, r12 = 0, r13 = 0, r14 = 0, r15 = 0;
    uint64_t rip = 0;
    uint32_t eflags = 0;
    uint16_t cs = 0, ds = 0, es = 0, fs = 0, gs = 0, ss = 0;
    std::optional<std::array<uint8_t, 512>> floatSave;  // the FXSAVE area, when known
};

// The registers as the 1232-byte x64 context record of a minidump.
std::vector<uint8_t> amd64ContextRecord(const zrAmd64Registers& registers);
