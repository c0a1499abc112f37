/*
 * Tests the dump writer by reading its output back with readMinidump and comparing it with the
 * sample content, and tests the context record by looking at its bytes. Writer and reader share
 * the constants of the format, so many expectations are literal numbers: a wrong constant would
 * otherwise cancel out in the round trip. sampleContent returns equal content on each call, so a
 * test can call it again for the expected values.
 */
#include "minidump/minidump_writer.h"

#include "minidump/amd64_context.h"
#include "minidump/minidump_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

namespace {

// Reads eight bytes at an offset that need not be aligned; the caller must make sure that they lie
// within the vector.
uint64_t word(const std::vector<uint8_t>& bytes, std::size_t offset) {
    uint64_t value = 0;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

std::vector<uint8_t> counting(std::size_t bytes, uint8_t first) {
    std::vector<uint8_t> values(bytes);
    // The byte values wrap after 255, so counting(640, 1) has 0 at index 255. Different first
    // values make two stacks distinguishable.
    std::iota(values.begin(), values.end(), first);
    return values;
}

zrDumpContent sampleContent() {
    zrDumpContent content;
    content.processId = 4321;
    content.system.processorCount = 8;
    content.system.majorVersion = 6;
    content.system.minorVersion = 1;
    content.system.buildNumber = 44;
    content.system.osName = "Debian GNU/Linux 12 (bookworm) (Linux 6.1.44)";
    zrAmd64Registers crashed;
    crashed.rip = 0x555500001234;
    crashed.rsp = 0x7ffd00001000;
    zrAmd64Registers idle;
    idle.rip = 0x7f0000002000;
    idle.rsp = 0x7f0000100000;
    // The stack block starts 0x80 bytes below rsp, so of its 640 bytes 512 lie from rsp upwards.
    content.threads.push_back({101, amd64ContextRecord(crashed), {0x7ffd00000f80, counting(640, 1)}});
    content.threads.push_back({102, amd64ContextRecord(idle), {0x7f00000ff000, counting(96, 7)}});
    // A thread without stack bytes: it must appear in the thread list but add nothing to the
    // memory list.
    content.threads.push_back({103, amd64ContextRecord(idle), {}});
    content.modules.push_back({0x555500000000, 0x6000, "/opt/demo/zrCrashDemoClient", {0xde, 0xad, 0xbe, 0xef}});
    // The é needs two bytes in UTF-8 but one UTF-16 unit, so a length counted in the wrong units
    // would show. This module also has no build id.
    content.modules.push_back({0x7f0000000000, 0x1e0000, "/usr/lib/libRenée.so (deleted)", {}});
    content.exception = zrDumpException{101, 11, 1, 0x10};
    content.memoryMap = "555500000000-555500006000 r-xp 00000000 08:01 42 /opt/demo/zrCrashDemoClient\n";
    return content;
}

TEST(MinidumpWriter, WritesEveryStreamAReaderFindsAgain) {
    const std::vector<uint8_t> bytes = writeMinidump(sampleContent());
    const zrMinidumpFile dump = readMinidump(bytes);

    EXPECT_EQ(dump.header.signature, 0x504D444Du);
    EXPECT_EQ(dump.header.flags, 0u);
    std::vector<uint32_t> types;
    for (const minidump::Directory& entry : dump.directory) types.push_back(entry.streamType);
    // The directory keeps the order of writing; 3, the thread list, has to come before 5 and 6,
    // which use what it leaves behind.
    EXPECT_EQ(types, (std::vector<uint32_t>{7, 15, 3, 4, 5, 6, 0x47670009}));

    ASSERT_TRUE(dump.system);
    EXPECT_EQ(dump.system->processorArchitecture, 9);
    EXPECT_EQ(dump.system->numberOfProcessors, 8);
    EXPECT_EQ(dump.system->platformId, 0x8201u);
    EXPECT_EQ(dump.system->majorVersion, 6u);
    EXPECT_EQ(dump.osName, "Debian GNU/Linux 12 (bookworm) (Linux 6.1.44)");
    ASSERT_TRUE(dump.misc);
    EXPECT_EQ(dump.misc->processId, 4321u);

    ASSERT_EQ(dump.threads.size(), 3u);
    EXPECT_EQ(dump.threads[0].record.threadId, 101u);
    EXPECT_EQ(dump.threads[0].context.size(), 1232u);
    // rip is the seventeenth integer register of the record: 120 + 16 * 8 = 248.
    EXPECT_EQ(word(dump.threads[0].context, 248), 0x555500001234u);  // rip
    EXPECT_EQ(dump.threads[0].record.stack.startOfMemoryRange, 0x7ffd00000f80u);
    EXPECT_EQ(dump.threads[0].stack, counting(640, 1));
    EXPECT_EQ(dump.threads[1].stack, counting(96, 7));
    EXPECT_TRUE(dump.threads[2].stack.empty());

    ASSERT_EQ(dump.modules.size(), 2u);
    EXPECT_EQ(dump.modules[0].record.baseOfImage, 0x555500000000u);
    EXPECT_EQ(dump.modules[0].record.sizeOfImage, 0x6000u);
    EXPECT_EQ(dump.modules[0].name, "/opt/demo/zrCrashDemoClient");
    // The signature 0x4270454C is stored low byte first, 4C 45 70 42, which reads "LEpB" in the
    // file.
    EXPECT_EQ(dump.modules[0].codeView, (std::vector<uint8_t>{'L', 'E', 'p', 'B', 0xde, 0xad, 0xbe, 0xef}));
    EXPECT_EQ(dump.modules[1].name, "/usr/lib/libRenée.so (deleted)");
    EXPECT_TRUE(dump.modules[1].codeView.empty());

    // The memory list shows the very bytes of the stacks.
    ASSERT_EQ(dump.memory.size(), 2u);
    EXPECT_EQ(dump.memory[0].startOfMemoryRange, 0x7ffd00000f80u);
    // Equal offsets show that the stack is stored once and referred to twice.
    EXPECT_EQ(dump.memory[0].memory.rva, dump.threads[0].record.stack.memory.rva);
    EXPECT_EQ(dump.memory[1].memory.dataSize, 96u);

    ASSERT_TRUE(dump.exception);
    EXPECT_EQ(dump.exception->threadId, 101u);
    EXPECT_EQ(dump.exception->exceptionRecord.exceptionCode, 11u);
    EXPECT_EQ(dump.exception->exceptionRecord.exceptionFlags, 1u);
    EXPECT_EQ(dump.exception->exceptionRecord.exceptionAddress, 0x10u);
    // The exception has to share the context block of thread 101, not carry its own.
    EXPECT_EQ(dump.exception->threadContext.rva, dump.threads[0].record.threadContext.rva);
    EXPECT_EQ(dump.memoryMap, sampleContent().memoryMap);
}

TEST(MinidumpWriter, DumpWithoutExceptionOrThreads) {
    zrDumpContent content;
    const zrMinidumpFile dump = readMinidump(writeMinidump(content));
    EXPECT_TRUE(dump.threads.empty());
    EXPECT_TRUE(dump.modules.empty());
    EXPECT_TRUE(dump.memory.empty());
    EXPECT_FALSE(dump.exception);
    // The exception and the map are left out. The thread, module and memory lists are still
    // written, each with count 0.
    EXPECT_EQ(dump.directory.size(), 5u);
}

TEST(MinidumpWriter, ReaderRefusesBrokenFiles) {
    std::vector<uint8_t> bytes = writeMinidump(sampleContent());
    // 20 bytes are fewer than the 32 of the header, so the very first read fails.
    EXPECT_THROW(readMinidump({bytes.begin(), bytes.begin() + 20}), std::runtime_error);
    // Half the file still holds the header and the directory. The thread list lies behind the
    // contexts and stacks, past the cut, so here reading a stream is what throws.
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(bytes.size() / 2));
    EXPECT_THROW(readMinidump(cut), std::runtime_error);
    // Only the signature is spoilt, in an otherwise complete file.
    bytes[0] = 'X';
    EXPECT_THROW(readMinidump(bytes), std::runtime_error);
}

TEST(Amd64Context, RegistersLandWhereTheRecordKeepsThem) {
    zrAmd64Registers registers;
    // Each register gets its own value, so two swapped slots would be noticed.
    registers.rax = 1, registers.rcx = 2, registers.rdx = 3, registers.rbx = 4, registers.rsp = 5, registers.rbp = 6;
    registers.rsi = 7, registers.rdi = 8, registers.r8 = 9, registers.r15 = 16, registers.rip = 17;
    registers.eflags = 0x246, registers.cs = 0x33, registers.ss = 0x2b;
    const std::vector<uint8_t> bare = amd64ContextRecord(registers);
    ASSERT_EQ(bare.size(), 1232u);
    uint32_t flags = 0;
    std::memcpy(&flags, bare.data() + 48, 4);
    EXPECT_EQ(flags, 0x00100007u);  // no floating point without an FXSAVE area
    // In record order; the six zeroes are r9 to r14, which were not set.
    const uint64_t expected[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 0, 0, 0, 16, 17};
    for (std::size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(word(bare, 120 + 8 * i), expected[i]) << i;
    uint16_t cs = 0, ss = 0;
    std::memcpy(&cs, bare.data() + 56, 2);
    // ss is the sixth segment register: 56 + 5 * 2 = 66.
    std::memcpy(&ss, bare.data() + 66, 2);
    EXPECT_EQ(cs, 0x33);
    EXPECT_EQ(ss, 0x2b);
    uint32_t eflags = 0;
    std::memcpy(&eflags, bare.data() + 68, 4);
    EXPECT_EQ(eflags, 0x246u);

    registers.floatSave.emplace();
    registers.floatSave->fill(0);
    // The usual start value of MXCSR. It is placed at byte 24 of the FXSAVE area and must turn up
    // at offset 52 of the record as well.
    const uint32_t mxcsr = 0x1f80;
    std::memcpy(registers.floatSave->data() + 24, &mxcsr, 4);
    (*registers.floatSave)[160] = 0xAB;  // xmm0's first byte
    const std::vector<uint8_t> full = amd64ContextRecord(registers);
    std::memcpy(&flags, full.data() + 48, 4);
    EXPECT_EQ(flags, 0x0010000Fu);
    uint32_t savedMxcsr = 0;
    std::memcpy(&savedMxcsr, full.data() + 52, 4);
    EXPECT_EQ(savedMxcsr, 0x1f80u);
    // The area is copied whole to offset 256, so its byte 160 ends up at 416.
    EXPECT_EQ(full[256 + 160], 0xAB);
}

}  // namespace
