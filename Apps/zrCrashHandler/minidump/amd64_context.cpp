/*
 * Copies a thread's registers to fixed offsets in a zero-filled record, so fields that are not set
 * here read as zero.
 */
#include "minidump/amd64_context.h"

#include "minidump/minidump_format.h"

#include <cstring>

namespace {
template <typename Value>
void put(std::vector<uint8_t>& record, std::size_t offset, Value value) {
    std::memcpy(record.data() + offset, &value, sizeof value);
}
}  // namespace

std::vector<uint8_t> amd64ContextRecord(const zrAmd64Registers& r) {
    using namespace minidump::amd64;
    std::vector<uint8_t> record(minidump::kAmd64ContextBytes, 0);
    uint32_t flags = minidump::kAmd64ContextFull;
    // Bit 0x8 announces floating-point state. Without an FXSAVE area the flags become 0x00100007,
    // so a reader does not take the zeroes there for real values.
    if (!r.floatSave) flags &= ~uint32_t{0x8};
    put(record, kContextFlags, flags);
    const uint16_t segments[] = {r.cs, r.ds, r.es, r.fs, r.gs, r.ss};
    std::memcpy(record.data() + kSegCs, segments, sizeof segments);
    put(record, kEFlags, r.eflags);
    // The order is the record's own, with rbx before rsp. One copy from offset 120 puts rip at 120
    // + 16 * 8 = 248.
    const uint64_t integers[] = {r.rax, r.rcx, r.rdx, r.rbx, r.rsp, r.rbp, r.rsi, r.rdi, r.r8,
                                 r.r9,  r.r10, r.r11, r.r12, r.r13, r.r14, r.r15, r.rip};
    std::memcpy(record.data() + kRax, integers, sizeof integers);
    if (r.floatSave) {
        std::memcpy(record.data() + kFloatSave, r.floatSave->data(), r.floatSave->size());
        uint32_t mxcsr = 0;
        std::memcpy(&mxcsr, r.floatSave->data() + 24, sizeof mxcsr);  // where FXSAVE keeps it
        put(record, kMxCsr, mxcsr);
    }
    return record;
}
