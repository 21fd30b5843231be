// Explicit byte order of file fields.
#include "platform/ByteOrder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

using namespace platform;

namespace {

TEST(ByteOrder, FieldsReadAndWriteInTheirOrder) {
    const std::array<std::uint8_t, 8> bytes = {0x01, 0x82, 0x03, 0xF4, 0x05, 0x06, 0x07, 0x88};
    EXPECT_EQ(Le16(bytes.data()), 0x8201u);
    EXPECT_EQ(LeI16(bytes.data()), -32255);
    EXPECT_EQ(Le32(bytes.data()), 0xF4038201u);
    EXPECT_EQ(Le64(bytes.data()), 0x88070605F4038201ull);
    EXPECT_EQ(Be16(bytes.data()), 0x0182u);
    EXPECT_EQ(Be32(bytes.data()), 0x018203F4u);

    std::array<std::uint8_t, 8> out{};
    PutLe16(out.data(), 0x8201u);
    PutLe16(out.data() + 2, 0x1F403u);  // only the low 16 bits are written
    EXPECT_EQ(Le32(out.data()), 0xF4038201u);
    PutLe32(out.data(), 0xF4038201u);
    PutLe32(out.data() + 4, 0x88070605u);
    EXPECT_EQ(out, bytes);
    PutBe32(out.data(), 0x018203F4u);
    EXPECT_EQ(Le32(out.data()), 0xF4038201u);
    PutLe64(out.data(), 0x88070605F4038201ull);
    EXPECT_EQ(out, bytes);
}

TEST(ByteOrder, DoublesAsIeeeLittleEndian) {
    // 1.5 is 0x3FF8000000000000; -0.0 has only the sign bit.
    const struct {
        double value;
        std::array<std::uint8_t, 8> bytes;
    } cases[] = {
        {1.5, {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}},
        {-0.0, {0, 0, 0, 0, 0, 0, 0, 0x80}},
        {-2.0, {0, 0, 0, 0, 0, 0, 0, 0xC0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LeDouble(c.bytes.data()), c.value);
        std::array<std::uint8_t, 8> out{};
        PutLeDouble(out.data(), c.value);
        EXPECT_EQ(out, c.bytes) << c.value;
    }
}

}  // namespace
