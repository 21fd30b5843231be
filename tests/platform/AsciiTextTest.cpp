// Trimming and case-free comparison by the ASCII rules, whatever the locale.
#include "platform/AsciiText.h"

#include <gtest/gtest.h>

#include <string>

using namespace platform;

namespace {

TEST(AsciiText, TrimTakesOnlyTheCharactersAsked) {
    const struct {
        std::string_view in;
        std::string_view chars;
        std::string_view trimmed;
        std::string_view left;
        std::string_view right;
    } cases[] = {
        {"  a b \t", kBlanks, "a b", "a b \t", "  a b"},
        {" \t ", kBlanks, "", "", ""},
        {"", kBlanks, "", "", ""},
        {"x\r\n", kBlanks, "x\r\n", "x\r\n", "x\r\n"},
        {"\v x\r\n", kWhiteSpace, "x", "x\r\n", "\v x"},
        {"\xC2\xA0x\xC2\xA0", kWhiteSpace, "\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0",
         "\xC2\xA0x\xC2\xA0"},  // a non-breaking space is no blank
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.in));
        EXPECT_EQ(Trim(c.in, c.chars), c.trimmed);
        EXPECT_EQ(TrimLeft(c.in, c.chars), c.left);
        EXPECT_EQ(TrimRight(c.in, c.chars), c.right);
    }
}

TEST(AsciiText, OnlyAsciiLettersHaveACase) {
    const struct {
        std::string_view a;
        std::string_view b;
        bool equal;
    } cases[] = {
        {"ParDirectory", "PARDIRECTORY", true},
        {"dwg", "DwG", true},
        {"DWG", "DWG ", false},
        {"@[`{", "@[`{", true},
        {"@", "`", false},  // 0x40 and 0x60 differ by the case bit but are no letters
        {"[", "{", false},
        {"\xC3\x89", "\xC3\xA9", false},  // É and é: bytes of UTF-8, never folded
        {"", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + std::string(c.b));
        EXPECT_EQ(EqualsNoCase(c.a, c.b), c.equal);
        EXPECT_EQ(EqualsNoCase(c.b, c.a), c.equal);
        EXPECT_EQ(LowerAscii(c.a) == LowerAscii(c.b), c.equal);
        EXPECT_EQ(UpperAscii(c.a) == UpperAscii(c.b), c.equal);
    }
    EXPECT_EQ(UpperAscii("Grüße, layer 0"), "GRüßE, LAYER 0");
    EXPECT_EQ(LowerAscii("DWG_OEM.SHX"), "dwg_oem.shx");
    EXPECT_TRUE(StartsWithNoCase("SrcDocId: 12", "srcdocid:"));
    EXPECT_FALSE(StartsWithNoCase("srcdoc", "srcdocid:"));
}

}  // namespace
