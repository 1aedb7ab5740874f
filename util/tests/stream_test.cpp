#include "util/stream.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace util_stream_test {

namespace fs = std::filesystem;

namespace {

std::string pattern(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + 3) % 256);
  return s;
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class StreamTest : public ::testing::Test {
 protected:
  fs::path dir;
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "stream_test_XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    util_stream_set_percent_hook(nullptr);
    fs::remove_all(dir);
  }
  fs::path file_with(const std::string& bytes, const char* name = "in.bin") {
    fs::path p = dir / name;
    std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return p;
  }
};

TEST_F(StreamTest, BufferSizeAndProgressInterval) {
  struct Case {
    std::size_t file_size;
    std::size_t buffer_size;
    std::uint64_t interval;
  };
  for (const Case& c : std::vector<Case>{{300, 300, 3}, {10000, 512, 100}, {512, 512, 5}, {0, 512, 0}, {50, 50, 0}}) {
    SCOPED_TRACE(c.file_size);
    UtilStream s;
    ASSERT_EQ(util_stream_open(&s, file_with(pattern(c.file_size)), "rb"), 1);
    EXPECT_EQ(s.mode, UTIL_STREAM_READ);
    EXPECT_EQ(s.total_size, c.file_size);
    EXPECT_EQ(s.buffer_size, c.buffer_size);
    EXPECT_EQ(s.progress_interval, c.interval);
    EXPECT_EQ(util_stream_close(&s), 1);
    EXPECT_EQ(s.file, nullptr);
    EXPECT_EQ(s.buffer, nullptr);
  }
}

TEST_F(StreamTest, OpenFailureKeepsErrno) {
  UtilStream s;
  EXPECT_EQ(util_stream_open(&s, dir / "missing.stl", "rb"), 0);
  EXPECT_EQ(s.last_error, ENOENT);
  EXPECT_EQ(util_stream_close(&s), 1);
}

TEST_F(StreamTest, ProgressThresholdsAndCancel) {
  struct Rec {
    std::vector<std::uint64_t> at;
    std::uint64_t cancel_at = 0;
  };
  auto cb = [](UtilStream* st, void* user) {
    auto* r = static_cast<Rec*>(user);
    r->at.push_back(st->byte_counter);
    return st->byte_counter == r->cancel_at ? 0 : 1;
  };

  UtilStream s;
  Rec rec;
  s.progress = cb;
  s.user_data = &rec;
  ASSERT_EQ(util_stream_open(&s, file_with(pattern(10050)), "rb"), 1);
  int n = 0;
  while (util_stream_getc(&s) >= 0) ++n;
  EXPECT_EQ(n, 10050);
  ASSERT_EQ(rec.at.size(), 102u);
  EXPECT_EQ(rec.at[0], 1u);
  for (std::size_t i = 1; i <= 100; ++i) EXPECT_EQ(rec.at[i], i * 100);
  EXPECT_EQ(rec.at.back(), 10050u);  // the last threshold is the total size
  util_stream_close(&s);

  UtilStream every;
  Rec rec_every;
  every.progress = cb;
  every.user_data = &rec_every;
  every.progress_interval = 1;
  ASSERT_EQ(util_stream_open(&every, file_with(pattern(40)), "rb"), 1);
  while (util_stream_getc(&every) >= 0) {
  }
  EXPECT_EQ(rec_every.at.size(), 40u);
  util_stream_close(&every);

  UtilStream cancel;
  Rec rec_cancel;
  rec_cancel.cancel_at = 300;
  cancel.progress = cb;
  cancel.user_data = &rec_cancel;
  ASSERT_EQ(util_stream_open(&cancel, file_with(pattern(10000)), "rb"), 1);
  n = 0;
  while (util_stream_getc(&cancel) >= 0) ++n;
  EXPECT_EQ(n, 299);
  util_stream_close(&cancel);
}

TEST_F(StreamTest, Byte255IsData) {
  std::string data = {'\xff', 'a', '\xff', '\0', '\xff'};
  UtilStream s;
  ASSERT_EQ(util_stream_open(&s, file_with(data), "rb"), 1);
  EXPECT_EQ(util_stream_getc(&s), 255);
  unsigned char buf[8] = {};
  EXPECT_EQ(util_stream_read(&s, buf, sizeof buf), 4u);
  EXPECT_EQ(buf[1], 255);
  EXPECT_EQ(buf[3], 255);
  EXPECT_EQ(util_stream_getc(&s), -1);
  EXPECT_TRUE(util_stream_at_end(&s));
  EXPECT_EQ(s.byte_counter, 5u);
  util_stream_close(&s);
}

TEST_F(StreamTest, PushBackIsLastInFirstOut) {
  UtilStream s;
  ASSERT_EQ(util_stream_open(&s, file_with("abc"), "rb"), 1);
  EXPECT_EQ(util_stream_getc(&s), 'a');
  EXPECT_EQ(util_stream_ungetc('x', &s), 1);
  EXPECT_EQ(util_stream_ungetc('y', &s), 1);
  EXPECT_EQ(util_stream_ungetc(-1, &s), 0);
  EXPECT_EQ(util_stream_getc(&s), 'y');
  EXPECT_EQ(util_stream_getc(&s), 'x');
  EXPECT_EQ(s.byte_counter, 1u);  // pushed-back bytes are counted once
  EXPECT_EQ(util_stream_ungetc('q', &s), 1);
  char buf[8];
  EXPECT_EQ(util_stream_gets(&s, buf, 7), 3u);
  EXPECT_STREQ(buf, "qbc");
  EXPECT_EQ(util_stream_ungetc('z', &s), 1);
  EXPECT_FALSE(util_stream_at_end(&s));
  EXPECT_EQ(util_stream_getc(&s), 'z');
  EXPECT_EQ(util_stream_getc(&s), -1);
  EXPECT_TRUE(util_stream_at_end(&s));
  util_stream_close(&s);
}

TEST_F(StreamTest, PushBackStackIsBounded) {
  UtilStream s;
  for (std::size_t i = 0; i < UTIL_STREAM_PUSHBACK_MAX; ++i) EXPECT_EQ(util_stream_ungetc(static_cast<int>(i), &s), 1);
  EXPECT_EQ(util_stream_ungetc('!', &s), 0);
  EXPECT_EQ(util_stream_getc(&s), static_cast<int>(UTIL_STREAM_PUSHBACK_MAX - 1));
}

TEST_F(StreamTest, SkipAcrossBufferEnd) {
  const std::string data = pattern(2000);
  UtilStream s;
  ASSERT_EQ(util_stream_open(&s, file_with(data), "rb"), 1);
  ASSERT_EQ(s.buffer_size, 512u);
  for (int i = 0; i < 3; ++i) util_stream_getc(&s);
  util_stream_ungetc(static_cast<unsigned char>(data[2]), &s);
  EXPECT_EQ(util_stream_skip(&s, 1001), 1001u);  // the pushed byte, then 1000 from the file
  EXPECT_EQ(s.byte_counter, 1003u);
  EXPECT_EQ(util_stream_getc(&s), static_cast<unsigned char>(data[1003]));
  EXPECT_EQ(util_stream_skip(&s, 500), 500u);
  EXPECT_EQ(util_stream_getc(&s), static_cast<unsigned char>(data[1504]));
  EXPECT_EQ(util_stream_skip(&s, 5000), 495u);  // stops at the end of input
  EXPECT_EQ(s.byte_counter, 2000u);
  EXPECT_TRUE(util_stream_at_end(&s));
  EXPECT_EQ(util_stream_getc(&s), -1);
  util_stream_close(&s);
}

TEST_F(StreamTest, ReadMatchesFileAcrossRefills) {
  const std::string data = pattern(5000);
  UtilStream s;
  ASSERT_EQ(util_stream_open(&s, file_with(data), "rb"), 1);
  std::string got;
  std::vector<char> buf(1000);
  for (std::size_t chunk : {1u, 511u, 1000u, 3u, 700u}) {
    std::size_t n = util_stream_read(&s, buf.data(), chunk);
    EXPECT_EQ(n, chunk);
    got.append(buf.data(), n);
  }
  std::size_t n;
  while ((n = util_stream_read(&s, buf.data(), buf.size())) > 0) got.append(buf.data(), n);
  EXPECT_EQ(got, data);
  EXPECT_EQ(s.byte_counter, data.size());
  util_stream_close(&s);
}

TEST_F(StreamTest, RealFileIsReadByteIdentical) {
  const char* root = std::getenv("RV_TEST_DATA");
  if (root == nullptr) GTEST_SKIP() << "RV_TEST_DATA not set";
  for (const char* name : {"openscad/LetterBlock.stl", "openscad/GEB.stl"}) {
    fs::path p = fs::path(root) / name;
    if (!fs::exists(p)) continue;
    SCOPED_TRACE(name);
    const std::string expect = slurp(p);
    UtilStream s;
    ASSERT_EQ(util_stream_open(&s, p, "rb"), 1);
    EXPECT_EQ(s.total_size, expect.size());
    std::string got;
    char buf[97];
    for (int round = 0;; ++round) {
      if (round % 3 == 0) {
        int c = util_stream_getc(&s);
        if (c < 0) break;
        got.push_back(static_cast<char>(c));
      } else if (round % 3 == 1) {
        std::size_t n = util_stream_gets(&s, buf, 80);
        got.append(buf, n);
        if (n < 80) break;
      } else {
        int c = util_stream_getc(&s);
        if (c < 0) break;
        util_stream_ungetc(c, &s);
      }
    }
    EXPECT_EQ(got, expect);
    EXPECT_EQ(s.byte_counter, expect.size());
    EXPECT_TRUE(util_stream_at_end(&s));
    EXPECT_EQ(util_stream_close(&s), 1);
  }
}

TEST_F(StreamTest, WriteFlushesWhenBufferIsFull) {
  fs::path p = dir / "out.bin";
  const std::string data = pattern(1500);
  UtilStream s;
  ASSERT_EQ(util_stream_open(&s, p, "wb"), 1);
  EXPECT_EQ(s.mode, UTIL_STREAM_WRITE);
  EXPECT_EQ(s.buffer_size, 512u);
  for (int i = 0; i < 512; ++i) ASSERT_EQ(util_stream_putc(static_cast<unsigned char>(data[i]), &s), 1);
  std::fflush(s.file);
  EXPECT_EQ(fs::file_size(p), 0u);
  ASSERT_EQ(util_stream_putc(static_cast<unsigned char>(data[512]), &s), 1);
  std::fflush(s.file);
  EXPECT_EQ(fs::file_size(p), 512u);
  EXPECT_EQ(util_stream_write(&s, data.data() + 513, data.size() - 513), 1);
  EXPECT_EQ(util_stream_write(&s, data.data(), 0), 1);
  EXPECT_EQ(util_stream_close(&s), 1);
  EXPECT_EQ(slurp(p), data);
}

TEST_F(StreamTest, WriteErrorIsReported) {
  if (!fs::exists("/dev/full")) GTEST_SKIP();
  UtilStream s;
  ASSERT_EQ(util_stream_open(&s, "/dev/full", "wb"), 1);
  const std::string data = pattern(100);
  EXPECT_EQ(util_stream_write(&s, data.data(), data.size()), 1);  // still buffered
  EXPECT_EQ(util_stream_flush(&s), 0);
  EXPECT_EQ(s.last_error, ENOSPC);
  EXPECT_EQ(util_stream_close(&s), 0);
  EXPECT_EQ(s.file, nullptr);
}

// Endless source of zero bytes through the exchange callback.
int endless_refill(UtilStream* s) {
  s->valid_bytes = s->buffer_size;
  return static_cast<int>(s->buffer_size);
}

TEST_F(StreamTest, CountersAreSixtyFourBit) {
  UtilStream s;
  s.exchange = endless_refill;
  ASSERT_EQ(util_stream_set_buffer(&s, 1 << 20), 1);
  const std::uint64_t five_gib = 5ull << 30;
  EXPECT_EQ(util_stream_skip(&s, five_gib), five_gib);
  EXPECT_EQ(s.byte_counter, five_gib);
  EXPECT_EQ(util_stream_getc(&s), 0);
  EXPECT_EQ(s.byte_counter, five_gib + 1);
  util_stream_free_buffer(&s);

  // A sparse file larger than 4 GiB keeps its size.
  fs::path p = dir / "big.bin";
  { std::ofstream(p, std::ios::binary); }
  std::error_code ec;
  fs::resize_file(p, five_gib, ec);
  if (ec) GTEST_SKIP() << "cannot make a large sparse file: " << ec.message();
  UtilStream big;
  ASSERT_EQ(util_stream_open(&big, p, "rb"), 1);
  EXPECT_EQ(big.total_size, five_gib);
  EXPECT_EQ(big.buffer_size, 512u);
  EXPECT_EQ(big.progress_interval, five_gib / 100);
  big.byte_counter = five_gib / 2;
  static int seen;
  util_stream_set_percent_hook([](int percent) {
    seen = percent;
    return 1;
  });
  EXPECT_EQ(util_stream_percent_progress(&big, nullptr), 1);
  EXPECT_EQ(seen, 50);
  util_stream_close(&big);
}

TEST_F(StreamTest, PercentProgressHook) {
  static std::vector<int> seen;
  seen.clear();
  UtilStream s;
  EXPECT_EQ(util_stream_percent_progress(&s, nullptr), 1);  // no hook: go on
  util_stream_set_percent_hook([](int percent) {
    seen.push_back(percent);
    return percent < 90 ? 1 : 0;
  });
  EXPECT_EQ(util_stream_percent_progress(&s, nullptr), 1);  // size unknown: 0 percent
  s.total_size = 1000;
  s.byte_counter = 334;
  EXPECT_EQ(util_stream_percent_progress(&s, nullptr), 1);
  s.byte_counter = 995;
  EXPECT_EQ(util_stream_percent_progress(&s, nullptr), 0);
  EXPECT_EQ(seen, (std::vector<int>{0, 33, 100}));

  // As a stream's progress callback, a 0 from the hook ends the read.
  UtilStream r;
  r.progress = util_stream_percent_progress;
  ASSERT_EQ(util_stream_open(&r, file_with(pattern(1000)), "rb"), 1);
  int n = 0;
  while (util_stream_getc(&r) >= 0) ++n;
  EXPECT_EQ(n, 899);  // byte 900 gives 90 percent
  util_stream_close(&r);
}

// Serves a fixed text in chunks of 7 bytes through the exchange callback.
struct Source {
  std::string text;
  std::size_t at = 0;
};

int chunk_refill(UtilStream* s) {
  auto* src = static_cast<Source*>(s->user_data);
  std::size_t n = std::min<std::size_t>({7, s->buffer_size, src->text.size() - src->at});
  std::copy_n(src->text.data() + src->at, n, s->buffer);
  src->at += n;
  s->valid_bytes = n;
  return static_cast<int>(n);
}

TEST_F(StreamTest, ExchangeCallbackReplacesFile) {
  Source src{"solid cube\nfacet normal 0 0 1\nendsolid\n"};
  UtilStream s;
  s.exchange = chunk_refill;
  s.user_data = &src;
  ASSERT_EQ(util_stream_set_buffer(&s, 0), 1);
  std::string got;
  int c;
  while ((c = util_stream_getc(&s)) >= 0) got.push_back(static_cast<char>(c));
  EXPECT_EQ(got, src.text);
  util_stream_free_buffer(&s);
  util_stream_free_buffer(&s);
  util_stream_free_buffer(nullptr);
}

TEST_F(StreamTest, SkipOnWriteStreamStaysInBuffer) {
  UtilStream s;
  s.mode = UTIL_STREAM_WRITE;
  ASSERT_EQ(util_stream_set_buffer(&s, 64), 1);
  EXPECT_EQ(util_stream_skip(&s, 10), 10u);
  EXPECT_EQ(s.position, 10u);
  EXPECT_EQ(util_stream_skip(&s, 100), 54u);
  EXPECT_EQ(s.position, 64u);
  util_stream_free_buffer(&s);
}

}  // namespace

}  // namespace util_stream_test
