// The QNR library's checks of what it reads and of what it writes, and the
// conversion arrays' small tables.
#include "formats/qnr_library.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "formats/qnr_arrays.h"
#include "util/byteorder.h"

namespace formats_qnr_library_test {

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

class QnrLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = "/tmp/qnr_library_test_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    fs::remove_all(dir_);
    qnr_arrays_free(1);
    qnr_clear_kept_scale();
  }
  void put(const Bytes& b) {
    std::ofstream(path_, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                                  static_cast<std::streamsize>(b.size()));
  }
  Bytes get() {
    std::ifstream in(path_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Header of a version-3 file with creator "c".
  static Bytes header() {
    Bytes b = {'Q', 'N', 'R', 0x1A, 3, 0, 0, 0, 1, 0, 0, 0, 'c'};
    for (int32_t v : {3, 0, 1}) {
      unsigned char w[4];
      put_le_i32(w, v);
      b.insert(b.end(), w, w + 4);
    }
    b.insert(b.end(), {255, 255, 255});
    return b;
  }
  static void block(Bytes& b, uint32_t type, uint64_t size, uint32_t count, const Bytes& payload) {
    unsigned char h[16];
    put_le32(h, type);
    put_le64(h + 4, size);
    put_le32(h + 12, count);
    b.insert(b.end(), h, h + 16);
    b.insert(b.end(), payload.begin(), payload.end());
  }
  // Opens path_ and reads the header; false when either fails.
  bool open(CQnr& q) {
    int32_t version, cm, tm, units;
    std::string creator;
    uint8_t colour[3];
    return q.Open(1, path_) && q.ReadFileHeader(&version, &creator, &cm, &tm, &units, colour);
  }

  fs::path dir_;
  fs::path path_ = "";
};

TEST_F(QnrLibrary, WrittenFieldsReadBackLittleEndian) {
  path_ = dir_ / "a.qnr";
  CQnr w;
  ASSERT_TRUE(w.Open(0, path_));
  const uint8_t c[3] = {1, 2, 3};
  ASSERT_TRUE(w.WriteFileHeader("creator", 3, 2, 1, c));
  const float xyz[3] = {1.5f, -2, 3};
  ASSERT_TRUE(w.WriteVertex(xyz, c, 7));
  CTransform a, b;
  a.use_matrix = 1;
  a.translation[2] = 9;
  b.scale[1] = 4;
  ASSERT_TRUE(w.WriteScaleTransform(a, b));
  ASSERT_TRUE(w.Close());
  const Bytes bytes = get();
  ASSERT_GE(bytes.size(), 8u);
  EXPECT_EQ(get_le32(bytes.data() + 4), 3u);

  CQnr r;
  path_ = dir_ / "a.qnr";
  ASSERT_TRUE(open(r));
  uint32_t type, n;
  uint64_t size;
  ASSERT_TRUE(r.ReadBlockHeader(&type, &size));
  EXPECT_EQ(type, QNR_BLOCK_VERTICES);
  EXPECT_EQ(size, 19u);
  ASSERT_TRUE(r.GetNumberOfElements(&n));
  EXPECT_EQ(n, 1u);
  float p[3];
  uint8_t rgb[3];
  int32_t tv;
  ASSERT_TRUE(r.ReadVertex(p, rgb, &tv));
  EXPECT_EQ(p[0], 1.5f);
  EXPECT_EQ(p[1], -2.0f);
  EXPECT_EQ(tv, 7);
  EXPECT_EQ(rgb[2], 3);
  ASSERT_TRUE(r.ReadBlockHeader(&type, &size));
  EXPECT_EQ(type, QNR_BLOCK_SCALE_TRANSFORMS);
  CTransform ra, rb;
  ASSERT_TRUE(r.ReadScaleTransform(&ra, &rb));
  EXPECT_EQ(ra.use_matrix, 1);
  EXPECT_EQ(ra.translation[2], 9);
  EXPECT_EQ(rb.scale[1], 4);
  EXPECT_FALSE(r.ReadBlockHeader(&type, &size));
  EXPECT_FALSE(r.Failed());
}

// Faces written in bulk give the bytes the one-by-one writes give; more
// elements than the block announced fail the file, which then is not made.
TEST_F(QnrLibrary, FacesWrittenInBulkMatchFacesWrittenOneByOne) {
  const uint8_t c[3] = {9, 8, 7};
  const int32_t v[3][3] = {{0, 1, 2}, {2, 1, 3}, {3, -1, 70000}};
  const uint8_t rgb[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  auto write = [&](const fs::path& p, bool bulk) {
    CQnr w;
    ASSERT_TRUE(w.Open(0, p));
    ASSERT_TRUE(w.WriteFileHeader("c", 3, 0, 1, c));
    ASSERT_TRUE(w.BeginBlock(QNR_BLOCK_COLOR_FACES, 3));
    if (bulk) {
      Bytes b(3 * qnr_element_bytes(QNR_BLOCK_COLOR_FACES));
      for (int k = 0; k < 3; ++k) qnr_encode_face(b.data() + 25 * k, v[k], rgb, k - 1);
      ASSERT_TRUE(w.WriteElements(b.data(), 1));
      ASSERT_TRUE(w.WriteElements(b.data() + 25, 2));
    } else {
      for (int k = 0; k < 3; ++k) ASSERT_TRUE(w.WriteColorFace(v[k], rgb, k - 1));
    }
    ASSERT_TRUE(w.Close());
  };
  path_ = dir_ / "one.qnr";
  write(path_, false);
  const Bytes one = get();
  path_ = dir_ / "bulk.qnr";
  write(path_, true);
  EXPECT_EQ(get(), one);

  CQnr w;
  path_ = dir_ / "over.qnr";
  ASSERT_TRUE(w.Open(0, path_));
  ASSERT_TRUE(w.WriteFileHeader("c", 3, 0, 1, c));
  ASSERT_TRUE(w.BeginBlock(QNR_BLOCK_VERTICES, 1));
  Bytes b(2 * qnr_element_bytes(QNR_BLOCK_VERTICES));
  EXPECT_FALSE(w.WriteElements(b.data(), 2));
  EXPECT_FALSE(w.Close());
  EXPECT_FALSE(fs::exists(path_));
}

TEST_F(QnrLibrary, AMemoWrittenInPartsMatchesOneWrittenWhole) {
  const uint8_t c[3] = {};
  Bytes big(10000);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
  const Bytes small = {1, 2, 3};
  const uint64_t payload = 8 + big.size() + 8 + small.size();
  auto write = [&](const fs::path& p, bool parts) {
    CQnr w;
    ASSERT_TRUE(w.Open(0, p));
    ASSERT_TRUE(w.WriteFileHeader("c", 3, 0, 1, c));
    ASSERT_TRUE(w.BeginMemoBlock(2, payload));
    if (parts) {
      ASSERT_TRUE(w.BeginMemo(12992, static_cast<uint32_t>(big.size())));
      ASSERT_TRUE(w.WriteMemoBytes(big.data(), 1));
      ASSERT_TRUE(w.WriteMemoBytes(big.data() + 1, 6000));
      ASSERT_TRUE(w.WriteMemoBytes(big.data() + 6001, big.size() - 6001));
    } else {
      ASSERT_TRUE(w.WriteMemo(12992, static_cast<uint32_t>(big.size()), big.data()));
    }
    ASSERT_TRUE(w.WriteMemo(700, 3, small.data()));
    ASSERT_TRUE(w.Close());
  };
  path_ = dir_ / "whole.qnr";
  write(path_, false);
  const Bytes whole = get();
  path_ = dir_ / "parts.qnr";
  write(path_, true);
  EXPECT_EQ(get(), whole);

  // More bytes than announced, or a memo left short, fail the file.
  for (bool over : {true, false}) {
    CQnr w;
    path_ = dir_ / "short.qnr";
    ASSERT_TRUE(w.Open(0, path_));
    ASSERT_TRUE(w.WriteFileHeader("c", 3, 0, 1, c));
    ASSERT_TRUE(w.BeginMemoBlock(2, payload));
    ASSERT_TRUE(w.BeginMemo(12992, static_cast<uint32_t>(big.size())));
    if (over) {
      EXPECT_FALSE(w.WriteMemoBytes(big.data(), big.size() + 1));
    } else {
      ASSERT_TRUE(w.WriteMemoBytes(big.data(), big.size() - 1));
      EXPECT_FALSE(w.WriteMemo(700, 3, small.data()));
    }
    EXPECT_FALSE(w.Close());
    EXPECT_FALSE(fs::exists(path_));
  }
}

// Blocks, memos and textures larger than what a read holds at a time come
// back whole, also read in parts that straddle its windows.
TEST_F(QnrLibrary, ReadsLargerThanTheReadWindow) {
  path_ = dir_ / "large.qnr";
  const uint8_t c[3] = {};
  constexpr uint32_t kVertices = 400000;  // 7.6 MB of records
  const std::size_t elem = qnr_element_bytes(QNR_BLOCK_VERTICES);
  Bytes vertices(kVertices * elem);
  for (uint32_t k = 0; k < kVertices; ++k) {
    const float xyz[3] = {float(k), float(k) + 0.5f, -float(k)};
    const uint8_t rgb[3] = {uint8_t(k), uint8_t(k >> 8), uint8_t(k >> 16)};
    qnr_encode_vertex(vertices.data() + k * elem, xyz, rgb, static_cast<int32_t>(k) - 1);
  }
  Bytes memo(9u << 20);
  for (std::size_t i = 0; i < memo.size(); ++i) memo[i] = static_cast<uint8_t>(i * 13 + (i >> 20));
  constexpr int32_t kSide = 1100;  // 4.8 MB of pixels
  Bytes pixels(std::size_t(kSide) * kSide * 4);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 3 + (i >> 16));
  {
    CQnr w;
    ASSERT_TRUE(w.Open(0, path_));
    ASSERT_TRUE(w.WriteFileHeader("c", 3, 2, 1, c));
    ASSERT_TRUE(w.BeginBlock(QNR_BLOCK_VERTICES, kVertices));
    ASSERT_TRUE(w.WriteElements(vertices.data(), kVertices));
    const uint8_t key[3] = {};
    ASSERT_TRUE(w.WriteTexture(0, "t.png", kSide, kSide, 1, 1, 1, 0, key, 4, pixels.data()));
    ASSERT_TRUE(w.BeginMemoBlock(1, 8 + memo.size()));
    ASSERT_TRUE(w.WriteMemo(701, static_cast<uint32_t>(memo.size()), memo.data()));
    ASSERT_TRUE(w.Close());
  }
  CQnr q;
  ASSERT_TRUE(open(q));
  uint32_t type = 0, n = 0;
  uint64_t size = 0;
  ASSERT_TRUE(q.ReadBlockHeader(&type, &size) && q.GetNumberOfElements(&n));
  ASSERT_EQ(type, QNR_BLOCK_VERTICES);
  ASSERT_EQ(n, kVertices);
  Bytes back;
  for (uint32_t first = 0; first < n;) {
    const uint32_t m = std::min<uint32_t>(65531, n - first);  // parts across the windows
    const uint8_t* p = q.ReadElementsView(m);
    ASSERT_NE(p, nullptr);
    back.insert(back.end(), p, p + std::size_t(m) * elem);
    first += m;
  }
  EXPECT_EQ(back, vertices);

  ASSERT_TRUE(q.ReadBlockHeader(&type, &size) && q.GetNumberOfElements(&n));
  ASSERT_EQ(type, QNR_BLOCK_TEXTURES_ALPHA);
  int32_t id, w, h, fa, fb, alpha, use_key;
  uint8_t key[3];
  std::string name;
  ASSERT_TRUE(q.ReadTextureHeader(&id, &name, &w, &h, &fa, &fb, &alpha, &use_key, key));
  EXPECT_EQ(name, "t.png");
  Bytes px;
  ASSERT_TRUE(q.ReadTextureImage(w, h, 4, &px));
  EXPECT_EQ(px, pixels);

  ASSERT_TRUE(q.ReadBlockHeader(&type, &size));
  ASSERT_EQ(type, QNR_BLOCK_MEMOS);
  int32_t code = 0;
  uint32_t memo_size = 0, got = 0;
  ASSERT_TRUE(q.ReadMemoHeader(&code, &memo_size));
  EXPECT_EQ(code, 701);
  ASSERT_EQ(memo_size, memo.size());
  back.clear();
  while (const uint8_t* p = q.ReadMemoPart(3333333, &got)) back.insert(back.end(), p, p + got);
  EXPECT_EQ(back, memo);
  EXPECT_FALSE(q.Failed());
  EXPECT_FALSE(q.ReadBlockHeader(&type, &size));
  EXPECT_FALSE(q.Failed());
}

TEST_F(QnrLibrary, DamagedFilesFailInsteadOfReadingPastTheirBytes) {
  path_ = dir_ / "d.qnr";
  struct Row {
    const char* what;
    Bytes file;
  };
  std::vector<Row> rows;
  {
    Bytes b = header();
    block(b, QNR_BLOCK_VERTICES, 19, 1000000, Bytes(19, 0));
    rows.push_back({"count beyond the block", b});
  }
  {
    Bytes b = header();
    block(b, QNR_BLOCK_MEMOS, 100, 1, Bytes(8, 0));
    rows.push_back({"block beyond the file", b});
  }
  {
    Bytes b = header();
    b.insert(b.end(), {80, 0, 0});
    rows.push_back({"block header cut short", b});
  }
  {
    Bytes b = header();
    Bytes memo(8, 0);
    put_le32(memo.data() + 4, 0xFFFFFFF0u);
    block(b, QNR_BLOCK_MEMOS, 8, 1, memo);
    rows.push_back({"memo beyond its block", b});
  }
  {
    Bytes b = header();
    Bytes tex(26, 0);
    put_le_i32(tex.data() + 8, 100000);
    put_le_i32(tex.data() + 12, 100000);
    tex[25] = 3;
    block(b, QNR_BLOCK_TEXTURES_ALPHA, 26, 1, tex);
    rows.push_back({"texture larger than its block", b});
  }
  for (const Row& row : rows) {
    put(row.file);
    CQnr q;
    ASSERT_TRUE(open(q)) << row.what;
    uint32_t type = 0, n = 0, memo_size = 0;
    uint64_t size = 0;
    int32_t code = 0;
    if (q.ReadBlockHeader(&type, &size) && q.GetNumberOfElements(&n)) {
      if (type == QNR_BLOCK_MEMOS) {
        EXPECT_FALSE(q.ReadMemoHeader(&code, &memo_size)) << row.what;
      } else if (type == QNR_BLOCK_TEXTURES_ALPHA) {
        int32_t id, w, h, fa, fb, alpha, key;
        uint8_t k[3];
        std::string name;
        if (q.ReadTextureHeader(&id, &name, &w, &h, &fa, &fb, &alpha, &key, k)) {
          std::vector<uint8_t> px;
          EXPECT_FALSE(q.ReadTextureImage(w, h, 3, &px)) << row.what;
        }
      }
    }
    EXPECT_TRUE(q.Failed()) << row.what;
  }
  // Not a QNR file at all.
  put({'n', 'o', 't', ' ', 'q', 'n', 'r'});
  CQnr q;
  EXPECT_FALSE(open(q));
}

TEST_F(QnrLibrary, AWriterDroppedWithoutCloseLeavesTheOldFile) {
  path_ = dir_ / "old.qnr";
  put({'o', 'l', 'd'});
  {
    CQnr w;
    ASSERT_TRUE(w.Open(0, path_));
    const uint8_t c[3] = {};
    ASSERT_TRUE(w.WriteFileHeader("x", 3, 0, 1, c));
  }
  EXPECT_EQ(get(), (Bytes{'o', 'l', 'd'}));
  std::size_t entries = 0;
  for (const auto& e : fs::directory_iterator(dir_)) entries += e.is_regular_file();
  EXPECT_EQ(entries, 1u);
  CQnr w;
  EXPECT_FALSE(w.Open(0, dir_ / "missing" / "a.qnr"));
}

TEST_F(QnrLibrary, KeptScaleAndNamePairs) {
  qnr_keep_scale_coef(2);
  qnr_keep_scale_coef(3);
  float f = 0;
  ASSERT_TRUE(qnr_kept_scale_coef(&f));
  EXPECT_EQ(f, 2);
  qnr_clear_kept_scale();
  EXPECT_FALSE(qnr_kept_scale_coef(&f));

  ASSERT_TRUE(qnr_name_pair_add("dummy", "Wood.png", 4));
  int32_t v = 0;
  EXPECT_FALSE(qnr_name_pair_find("dummy", "wood.png", &v));
  EXPECT_EQ(v, -1);
  EXPECT_TRUE(qnr_name_pair_find("dummy", "Wood.png", &v));
  EXPECT_EQ(v, 4);

  qnr_arrays().memos.push_back({700, {1}});
  qnr_arrays_free(0);
  EXPECT_EQ(qnr_arrays().memos.size(), 1u);
  EXPECT_TRUE(qnr_arrays().name_pairs.empty());
  qnr_arrays_free(1);
  EXPECT_TRUE(qnr_arrays().memos.empty());
}

TEST_F(QnrLibrary, UnitCodes) {
  struct Row {
    int32_t code, written;
  };
  for (Row r : {Row{5, 0}, Row{3, 1}, Row{4, 2}, Row{6, 3}, Row{0, 0}, Row{7, 0}})
    EXPECT_EQ(qnr_units_from_code(r.code), r.written) << r.code;
  EXPECT_EQ(qnr_code_from_units(7, 3), 5);
  EXPECT_EQ(qnr_code_from_units(7, 2), 0);
  EXPECT_EQ(qnr_code_from_units(0, 2), 5);
  EXPECT_EQ(qnr_code_from_units(2, 3), 4);
}

TEST_F(QnrLibrary, InverseConversionUndoesTheMatrix) {
  qnr_reset_conversion();
  QnrArrays& a = qnr_arrays();
  const float m[12] = {0, -2, 0, 5, 2, 0, 0, -1, 0, 0, 2, 3};
  std::memcpy(a.conversion[0], m, sizeof m);
  qnr_compute_inverses();
  const float p[3] = {1, 2, 3};
  float q[3];
  for (int r = 0; r < 3; ++r)
    q[r] = m[4 * r] * p[0] + m[4 * r + 1] * p[1] + m[4 * r + 2] * p[2] + m[4 * r + 3];
  float back[3];
  for (int r = 0; r < 3; ++r)
    back[r] = a.inverse[0][4 * r] * q[0] + a.inverse[0][4 * r + 1] * q[1] +
              a.inverse[0][4 * r + 2] * q[2] + a.inverse[0][4 * r + 3];
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], p[i], 1e-6);
  EXPECT_EQ(a.inverse[1][0], 1);
  qnr_reset_conversion();
}

}  // namespace

}  // namespace formats_qnr_library_test
