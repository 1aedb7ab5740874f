#include "util/byteorder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace util_byteorder_test {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

TEST(ByteOrder, BmpSignatureReadInTheOtherOrderIsAccepted) {
  // "BM" read as a big-endian word is 0x424d; swapped it is the usual 19778.
  EXPECT_EQ(swap_bytes16(0x424d), 19778);
  EXPECT_EQ(swap_bytes16_if(0x424d, false), 0x424d);
  EXPECT_EQ(swap_bytes16_if(0x424d, true), 19778);
}

TEST(ByteOrder, SwapsReverseBytesAndUndoThemselves) {
  EXPECT_EQ(swap_bytes32(0x11223344u), 0x44332211u);
  EXPECT_EQ(swap_bytes64(0x1122334455667788ull), 0x8877665544332211ull);
  for (uint32_t v : {0u, 1u, 0x80000000u, 0xdeadbeefu, 0xffffffffu}) {
    EXPECT_EQ(swap_bytes32(swap_bytes32(v)), v);
    EXPECT_EQ(swap_bytes32_if(v, false), v);
  }
}

TEST(ByteOrder, FileReadsAndWritesInEitherOrder) {
  File f(std::tmpfile());
  ASSERT_TRUE(f);
  EXPECT_EQ(write_int32(0x01020304, f.get(), false), 1u);
  EXPECT_EQ(write_int32(0x01020304, f.get(), true), 1u);
  EXPECT_EQ(write_int16(-2, f.get(), true), 1u);
  std::rewind(f.get());
  unsigned char b[10] = {};
  ASSERT_EQ(std::fread(b, 1, 10, f.get()), 10u);
  const unsigned char machine[4] = {0x04, 0x03, 0x02, 0x01};  // little-endian host
  if (!kSwapForLittleEndian) {
    EXPECT_EQ(0, std::memcmp(b, machine, 4));
    EXPECT_EQ(b[4], 0x01);
    EXPECT_EQ(b[7], 0x04);
  }
  std::rewind(f.get());
  EXPECT_EQ(read_int32(f.get(), false), 0x01020304);
  EXPECT_EQ(read_int32(f.get(), true), 0x01020304);
  EXPECT_EQ(read_int16(f.get(), true), -2);
}

TEST(ByteOrder, ShortReadIsNotReportedAndMissingBytesAreZero) {
  File f(std::tmpfile());
  ASSERT_TRUE(f);
  std::fputc(0x7f, f.get());
  std::rewind(f.get());
  const int32_t v = read_int32(f.get(), false);
  EXPECT_EQ(swap_bytes32_if(static_cast<uint32_t>(v), kSwapForLittleEndian), 0x7fu);
  EXPECT_TRUE(std::feof(f.get()));
  EXPECT_EQ(read_int16(f.get(), false), 0);
}

TEST(ByteOrder, LittleEndianBufferFieldsRoundTrip) {
  unsigned char b[8] = {};
  put_le32(b, 0x01020304u);
  EXPECT_EQ(b[0], 0x04);
  EXPECT_EQ(b[3], 0x01);
  EXPECT_EQ(get_le32(b), 0x01020304u);
  put_le16(b, 0xbeef);
  EXPECT_EQ(b[0], 0xef);
  EXPECT_EQ(get_le16(b), 0xbeef);
  put_le64(b, 0x1122334455667788ull);
  EXPECT_EQ(b[0], 0x88);
  EXPECT_EQ(get_le64(b), 0x1122334455667788ull);
  put_le_i32(b, -1);
  EXPECT_EQ(get_le_i32(b), -1);
  put_le_f32(b, -0.5f);
  EXPECT_EQ(get_le_f32(b), -0.5f);
  put_le_f64(b, 1e-300);
  EXPECT_EQ(get_le_f64(b), 1e-300);
}

}  // namespace

}  // namespace util_byteorder_test
