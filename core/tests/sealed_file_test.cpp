#include "core/sealed_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/file_io.h"
#include "core/native_file.h"
#include "core/records.h"
#include "core/tests/file_test_util.h"

namespace core_sealed_file_test {

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<unsigned char>;

Bytes from_hex(const char* hex) {
  Bytes out;
  for (const char* p = hex; p[0] && p[1]; p += 2)
    out.push_back(static_cast<unsigned char>(std::stoi(std::string(p, 2), nullptr, 16)));
  return out;
}

// The ROOT {datalen 0, NODE, ROOT, headlen 4} sealed with the password "old"
// and 1000 iterations by an earlier build: files of that form must open.
constexpr const char* kEarlierSealedRoot =
    "5256452d47434d31e80300005b92cebc82867dee94a38a3e"
    "25aca89bc06394891d51d2cc82142ed345111422304c7a99"
    "c261f9c57e771926285652078f84d918f93aaceb9c7c1f07";

class SealedFile : public FileTest {
 protected:
  SealedFile() : FileTest("sealed_file_test", {}) {}
  void SetUp() override {
    FileTest::SetUp();
    sealed_file_set_kdf_iterations(1000);
  }
  void TearDown() override {
    sealed_file_set_kdf_iterations(0);
    sealed_file_limit_kdf_iterations(0);
    native_file_reset();
    FileTest::TearDown();
  }

  // Writes data to path through a SealingWriter, sealed unless the password is empty.
  bool write_file(const fs::path& path, const Bytes& data, const std::string& password) {
    ReplacementFile file(path);
    if (!file.is_open()) return false;
    SealingWriter out(file);
    if (!password.empty() && !out.seal_with(password)) return false;
    return out.write(data.data(), data.size()) && out.finish() && file.commit();
  }

  // Opens the sealed file at path: the result and the plain text.
  UnsealResult open_file(const fs::path& path, const std::string& password, Bytes& plain) {
    std::uint64_t size = 0, body = 0;
    const UniqueFd fd = open_regular_file(path, &size);
    SealedHeader h;
    if (!fd.valid() || !read_sealed_header(fd.get(), size, h, &body))
      return UnsealResult::kUnreadable;
    plain.assign(static_cast<std::size_t>(body), 0);
    return unseal_file_body(fd.get(), h, body, password, plain.data());
  }
};

TEST_F(SealedFile, FileOfAnEarlierBuildOpens) {
  const fs::path p = dir_ / "root.rve";
  const Bytes sealed = from_hex(kEarlierSealedRoot);
  put_bytes(p, sealed);
  ASSERT_TRUE(is_sealed_image(sealed.data(), sealed.size()));
  EXPECT_EQ(sealed_image_iterations(sealed.data()), 1000u);

  Bytes plain;
  ASSERT_EQ(open_file(p, "old", plain), UnsealResult::kOk);
  const int32_t expect[4] = {0, NODE, ROOT, 4};
  ASSERT_EQ(plain.size(), sizeof expect);
  EXPECT_EQ(std::memcmp(plain.data(), expect, sizeof expect), 0);
  EXPECT_EQ(open_file(p, "olD", plain), UnsealResult::kNotAuthentic);

  // And through the native reader.
  model_block_init();
  native_file_password = "old";
  EXPECT_EQ(read_native_model_file(p), 4u);
}

// Plain text of more than one write buffer, sealed and plain.
TEST_F(SealedFile, WrittenFilesHoldTheLayoutAndOpen) {
  Bytes data(3 * (std::size_t{1} << 20) + 12345);
  for (std::size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<unsigned char>(i * 7 + i / 251);
  const fs::path sealed = dir_ / "s.rve", plain = dir_ / "p.bin";
  sealed_file_set_kdf_iterations(1234);
  ASSERT_TRUE(write_file(sealed, data, "pw"));
  ASSERT_TRUE(write_file(plain, data, ""));

  EXPECT_EQ(file_bytes<unsigned char>(plain), data);
  const Bytes raw = file_bytes<unsigned char>(sealed);
  ASSERT_EQ(raw.size(), data.size() + kSealOverheadBytes);
  EXPECT_EQ(std::string(raw.begin(), raw.begin() + 8), "RVE-GCM1");
  EXPECT_EQ(sealed_image_iterations(raw.data()), 1234u);
  EXPECT_NE(Bytes(raw.begin() + kSealHeaderBytes, raw.begin() + kSealHeaderBytes + 64),
            Bytes(data.begin(), data.begin() + 64));

  Bytes back;
  ASSERT_EQ(open_file(sealed, "pw", back), UnsealResult::kOk);
  EXPECT_EQ(back, data);

  // Any byte changed, header and tag included, fails the tag.
  for (std::size_t at : {std::size_t{20}, std::size_t{36}, raw.size() / 2, raw.size() - 1}) {
    SCOPED_TRACE(at);
    Bytes bad = raw;
    bad[at] ^= 0x01;
    put_bytes(sealed, bad);
    EXPECT_EQ(open_file(sealed, "pw", back), UnsealResult::kNotAuthentic);
  }
}

TEST_F(SealedFile, HeadersReadersDoNotTakeAreRefused) {
  const Bytes good = from_hex(kEarlierSealedRoot);
  auto changed = [&](std::size_t at, std::initializer_list<unsigned char> b) {
    Bytes out = good;
    std::copy(b.begin(), b.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
    return out;
  };
  struct Case {
    const char* what;
    Bytes bytes;
    bool taken;
    std::uint64_t body;
  };
  const Case cases[] = {
      {"as written", good, true, 16},
      {"count 999", changed(8, {0xe7, 0x03, 0, 0}), false, 0},
      {"count 10000000", changed(8, {0x80, 0x96, 0x98, 0x00}), true, 16},
      {"count 10000001", changed(8, {0x81, 0x96, 0x98, 0x00}), false, 0},
      {"other magic", changed(7, {'2'}), false, 0},
      {"header and tag only", Bytes(good.begin(), good.begin() + 56), true, 0},
      {"shorter than that", Bytes(good.begin(), good.begin() + 55), false, 0},
  };
  const fs::path p = dir_ / "h.rve";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put_bytes(p, c.bytes);
    std::uint64_t size = 0, body = 99;
    const UniqueFd fd = open_regular_file(p, &size);
    ASSERT_TRUE(fd.valid());
    EXPECT_EQ(size, c.bytes.size());
    SealedHeader h;
    EXPECT_EQ(read_sealed_header(fd.get(), size, h, &body), c.taken);
    if (c.taken) {
      EXPECT_EQ(body, c.body);
    }
  }
  EXPECT_TRUE(is_sealed_image(good.data(), 12));
  EXPECT_FALSE(is_sealed_image(good.data(), 11));
}

TEST_F(SealedFile, IterationCountIsClampedAndRestored) {
  struct Case {
    uint32_t set, written;
  };
  const Case cases[] = {{5, 1000}, {0, 600000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    sealed_file_set_kdf_iterations(c.set);
    const fs::path p = dir_ / "c.rve";
    ASSERT_TRUE(write_file(p, Bytes{1, 2, 3}, "pw"));
    EXPECT_EQ(sealed_image_iterations(file_bytes<unsigned char>(p).data()), c.written);
  }
}

// The bytes 1 to 8 sealed with the password "pw" at the highest count readers
// take (10,000,000), salt 0..15 and nonce 100..111, by an independent
// AES-GCM implementation.
constexpr const char* kHighestCountFile =
    "5256452d47434d3180969800000102030405060708090a0b0c0d0e0f6465666768696a6b"
    "6c6d6e6f83e051b645963d23f598ce8043e0489453474d921dfb6575";

// The file of the highest count opens (seconds of key derivation). Under the
// fuzzers' limit it fails as a wrong password would, while a file of a count
// below the limit still opens.
TEST_F(SealedFile, FileOfTheHighestCountOpens) {
  const fs::path p = dir_ / "max.rve";
  put_bytes(p, from_hex(kHighestCountFile));
  const Bytes data{1, 2, 3, 4, 5, 6, 7, 8};
  Bytes plain;
  ASSERT_EQ(open_file(p, "pw", plain), UnsealResult::kOk);
  EXPECT_EQ(plain, data);

  const fs::path q = dir_ / "cheap.rve";
  ASSERT_TRUE(write_file(q, data, "pw"));  // 1000 iterations
  sealed_file_limit_kdf_iterations(1000);
  EXPECT_EQ(open_file(q, "pw", plain), UnsealResult::kOk);
  EXPECT_EQ(open_file(p, "pw", plain), UnsealResult::kNotAuthentic);
  sealed_file_limit_kdf_iterations(0);
}

// A password held for protected files is wiped when it is replaced or cleared.
TEST(SecretTextTest, HoldsAndForgets) {
  SecretText t;
  EXPECT_FALSE(t.has_value());
  t = "first password, long enough to live on the heap";
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(*t, "first password, long enough to live on the heap");
  t = std::optional<std::string>("short");
  EXPECT_EQ(*t, "short");
  EXPECT_EQ(t->size(), 5u);
  t = std::optional<std::string>();
  EXPECT_FALSE(t);
  std::string typed = "typed by the user, long enough for the heap";
  t = std::move(typed);
  EXPECT_EQ(*t, "typed by the user, long enough for the heap");
  t.reset();
  EXPECT_FALSE(t.has_value());

  // Moving one in takes the text over and empties the source.
  SecretText u;
  u = "moved password, long enough to live on the heap";
  t = std::move(u);
  EXPECT_EQ(*t, "moved password, long enough to live on the heap");
  EXPECT_FALSE(u.has_value());
  EXPECT_TRUE(u->empty());
  t = SecretText{};
  EXPECT_FALSE(t.has_value());
}

TEST_F(SealedFile, ReplacementFileReplacesOnlyOnCommit) {
  const fs::path p = dir_ / "keep.bin";
  put_bytes(p, Bytes{'o', 'l', 'd'});
  {
    ReplacementFile f(p);
    ASSERT_TRUE(f.is_open());
    EXPECT_TRUE(f.write("new!", 4));
    EXPECT_EQ(files(), std::vector<std::string>{"keep.bin"});  // the new file has no name yet
  }
  EXPECT_EQ(file_bytes<unsigned char>(p), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(files(), std::vector<std::string>{"keep.bin"});

  fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                        fs::perms::others_read);
  ReplacementFile f(p);
  ASSERT_TRUE(f.write("new!", 4));
  ASSERT_TRUE(f.commit());
  // The replacement keeps the old file's permissions.
  EXPECT_EQ(fs::status(p).permissions(), fs::perms::owner_read | fs::perms::owner_write |
                                            fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(f.written(), 4u);
  f.discard();  // after the commit: nothing to undo
  EXPECT_EQ(file_bytes<unsigned char>(p), (Bytes{'n', 'e', 'w', '!'}));
  EXPECT_EQ(files(), std::vector<std::string>{"keep.bin"});

  ReplacementFile in_a_file(p / "x.bin");
  EXPECT_FALSE(in_a_file.is_open());
  EXPECT_EQ(in_a_file.error(), ENOTDIR);
  EXPECT_FALSE(in_a_file.write("x", 1));
  EXPECT_FALSE(in_a_file.commit());
}

}  // namespace

}  // namespace core_sealed_file_test
