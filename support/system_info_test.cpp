/*
 * Checks the system, processor and product names against made-up input with exact results, then
 * the functions that ask the running machine. Those can only be held to a pattern or to each
 * other, since their values differ between machines.
 */
#include "system_info.h"

#include <gtest/gtest.h>

#include <regex>

TEST(SystemInfo, OSNameFromVersionRecord) {
    struct NameCase {
        zrOSVersion version;
        std::optional<bool> server;
        const char* name;
    };
    // Each record lists major, minor, build, platform, service pack, suite mask and product type.
    // The rows cover the edges of the tables: server builds without an entry, version 6.4 with and
    // without the NT bit, two suite bits at once, and a server answer that contradicts the product
    // type.
    const NameCase cases[] = {
        {{10, 0, 22631, 2, "", 0, 1}, std::nullopt, "Windows 11 Professional (Build 22631)"},
        {{10, 0, 19045, 2, "", 0, 1}, std::nullopt, "Windows 10 Professional (Build 19045)"},
        {{10, 0, 17763, 2, "", 0x80, 3}, std::nullopt, "Windows Server 2019 Datacenter Edition (Build 17763)"},
        {{10, 0, 14393, 2, "", 0, 3}, std::nullopt, "Windows Server 2016 (Build 14393)"},
        {{10, 0, 20348, 2, "", 0x2, 3}, std::nullopt, "Windows Server 2022 Enterprise Edition (Build 20348)"},
        {{10, 0, 19041, 2, "", 0, 3}, std::nullopt, "Windows NT 10.0 (Build 19041)"},
        {{10, 0, 26100, 2, "", 0, 3}, std::nullopt, "Windows NT 10.0 (Build 26100)"},
        {{6, 4, 9841, 2, "", 0, 1}, std::nullopt, "Windows NT 6.4 Professional (Build 9841)"},
        {{6, 4, 9841, 0, "", 0, 0}, std::nullopt, "Windows 6.4 (Build 9841)"},
        {{6, 1, 7601, 2, "Service Pack 1", 0x200, 1}, std::nullopt,
         "Windows 7 Home Edition Professional Service Pack 1 (Build 7601)"},
        {{6, 1, 7601, 2, "", 0, 3}, std::nullopt, "Windows Server 2008 R2 (Build 7601)"},
        {{5, 2, 3790, 2, "", 0, 1}, std::nullopt, "Windows XP (64-bit) Professional (Build 3790)"},
        {{5, 2, 3790, 2, "", 0x400 | 0x80, 3}, std::nullopt, "Windows 2003 Web Edition (Build 3790)"},
        {{6, 0, 6002, 2, "", 0x4000 | 0x2, 3}, std::nullopt, "Windows Server 2008 Compute Cluster Edition (Build 6002)"},
        {{6, 3, 9600, 2, "", 0x40, 3}, false, "Windows 8.1 Embedded (Build 9600)"},
        {{10, 0, 17763, 2, "", 0, 1}, true, "Windows Server 2019 Professional (Build 17763)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(osNameFromVersion(c.version, c.server), c.name);
    }
}

TEST(SystemInfo, NamesUnderWineAndLinux) {
    EXPECT_EQ(wineOSName("Windows 10 (Build 19045)", "Linux", "6.1.0-18-amd64", "8.0"),
              "Windows 10 (Build 19045) [Emulated on Linux (6.1.0-18-amd64) by WINE 8.0]");

    const char* debian = "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nID=debian\n";
    EXPECT_EQ(linuxOSName(debian, "Linux", "6.1.0-18-amd64"), "Debian GNU/Linux 12 (bookworm) (Linux 6.1.0-18-amd64)");
    EXPECT_EQ(linuxOSName("NAME=Arch\n", "Linux", ""), "Arch (Linux)");
    EXPECT_EQ(linuxOSName("", "", ""), "Linux");
    // Three edges at once: a key that merely ends in PRETTY_NAME is passed over, single quotes are
    // removed, and the last line has no line feed.
    EXPECT_EQ(linuxOSName("XPRETTY_NAME=no\nPRETTY_NAME='Quoted'", "Linux", "6.5"), "Quoted (Linux 6.5)");
}

namespace {
// The reverse of what processorNameFromCpuid does: character i goes to register i / 4 at bit 8 *
// (i % 4), so character 5 fills bits 8 to 15 of ebx. The text must have at least 16 characters.
CpuidLeaf textLeaf(const char* sixteen) {
    CpuidLeaf leaf = {};
    for (int i = 0; i < 16; ++i)
        leaf[i / 4] |= static_cast<uint32_t>(static_cast<unsigned char>(sixteen[i])) << (8 * (i % 4));
    return leaf;
}
}  // namespace

TEST(SystemInfo, ProcessorNameFromExtendedLeaves) {
    const auto brand = [](uint32_t highest) {
        return [highest](uint32_t leaf) -> CpuidLeaf {
            switch (leaf) {
            case 0x80000000u: return {highest, 0, 0, 0};
            case 0x80000002u: return textLeaf("  Example(R) CPU");
            case 0x80000003u: return textLeaf(" 9000 @ 3.20GHz\0");
            case 0x80000004u: return textLeaf("ignored after 0\0");
            default: return {};
            }
        };
    };
    // All three leaves are read, but the zero byte that ends the second cuts off the text of the
    // third.
    EXPECT_EQ(processorNameFromCpuid(brand(0x80000004u)), "  Example(R) CPU 9000 @ 3.20GHz");
    EXPECT_EQ(processorNameFromCpuid(brand(0x80000002u)), "  Example(R) CPU");
    EXPECT_EQ(processorNameFromCpuid(brand(0x80000001u)), "Unknown");
    EXPECT_EQ(processorNameFromCpuid(brand(0)), "Unknown");
}

TEST(SystemInfo, ProductStringAndThisMachine) {
    EXPECT_TRUE(std::regex_match(productString(), std::regex(R"(KelLive\.1\.918 - [0-9a-f]{7} - External\.Release)")))
        << productString();
    // Comparing addresses shows that the string is built once and not for each call.
    EXPECT_EQ(&productString(), &productString());

    const std::string information = systemInformation();
    // regex_match has to cover the whole text, so an empty name or a line feed after the last line
    // would fail.
    EXPECT_TRUE(std::regex_match(information, std::regex("OS: [^\n]+\nCPU: [^\n]+\nRAM: [0-9]+ MiB"))) << information;
    EXPECT_GT(installedMemoryMiB(), 0u);
    EXPECT_EQ(installedMemoryMiB(), installedMemoryKiB() / 1024);
    EXPECT_NE(processorName(), "");
    EXPECT_GT(platformVersion().major, 0u);
}
