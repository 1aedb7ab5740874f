#include "mesh/stl_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "mesh/tests/mesh_test_util.h"

namespace mesh_stl_stream_test {

namespace fs = std::filesystem;

namespace {

// The 12 facets of the cube 0..10.
std::vector<StlFacet> cube_facets() {
  std::vector<StlFacet> out;
  for_each_box_triangle(cube_box(0, 10), [&](Pt a, Pt b, Pt c) {
    StlFacet f{};
    const Pt* corners[3] = {&a, &b, &c};
    for (int k = 0; k < 3; ++k)
      std::copy(corners[k]->begin(), corners[k]->end(), f.v + 3 + 3 * k);
    out.push_back(f);
  });
  return out;
}

void put_u32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

std::string binary_stl(const std::string& header, std::uint32_t count, const std::vector<StlFacet>& facets) {
  std::string s = header;
  s.resize(80, ' ');
  put_u32(s, count);
  for (const StlFacet& f : facets) {
    for (float x : f.v) put_u32(s, std::bit_cast<std::uint32_t>(x));
    s.append(2, '\0');
  }
  return s;
}

std::string text_stl(const std::vector<StlFacet>& facets, bool upper) {
  std::string s = upper ? "SOLID CUBE\r\n" : "solid cube\n";
  const char* eol = upper ? "\r\n" : "\n";
  for (const StlFacet& f : facets) {
    s += upper ? " FACET NORMAL 0 0 0" : " facet normal 0 0 0";
    s += eol;
    s += upper ? "  OUTER LOOP" : "  outer loop";
    s += eol;
    for (int k = 0; k < 3; ++k) {
      s += upper ? "   VERTEX" : "   vertex";
      for (int a = 0; a < 3; ++a) s += " " + std::to_string(f.v[3 + 3 * k + a]);
      s += eol;
    }
    s += upper ? "  ENDLOOP" : "  endloop";
    s += eol;
    s += upper ? " ENDFACET" : " endfacet";
    s += eol;
  }
  s += upper ? "ENDSOLID CUBE" : "endsolid cube";
  s += eol;
  return s;
}

struct ReadResult {
  std::vector<StlFacet> facets;
  std::vector<int> results;          // answer of every successful read
  std::vector<std::int64_t> done;    // facets done after every successful read
  int error = 0;
  int format = 0;
  float box[6] = {1e30f, -1e30f, 1e30f, -1e30f, 1e30f, -1e30f};
  std::string name;
};

ReadResult read_all(std::FILE* f, StlStream* s = nullptr) {
  ReadResult r;
  bool own = s == nullptr;
  if (own) s = stl_stream_new();
  int detect = STL_FORMAT_DETECT, reading = STL_READING;
  stl_stream_set(s, STL_OPT_FILE, f);
  if (s->format == STL_FORMAT_UNSET) stl_stream_set(s, STL_OPT_FORMAT, &detect);
  stl_stream_set(s, STL_OPT_DIRECTION, &reading);
  stl_stream_set(s, STL_OPT_RUNNING_BOX, r.box);
  StlFacet facet;
  int got;
  while ((got = stl_stream_read_facet(s, &facet)) != 0) {
    r.facets.push_back(facet);
    r.results.push_back(got);
    std::int64_t done = 0;
    stl_stream_get(s, STL_Q_FACETS_DONE, &done);
    r.done.push_back(done);
    if (r.facets.size() > 10'000'000) break;
  }
  stl_stream_get(s, STL_Q_ERROR, &r.error);
  r.format = s->format;
  char name[81] = {};
  stl_stream_get(s, STL_Q_NAME, name);
  r.name = name;
  if (own) stl_stream_close(s);
  return r;
}

class StlStreamTest : public ::testing::Test {
 protected:
  ScratchDir dir{"stl_stream_test"};
  void SetUp() override { ASSERT_FALSE(dir.path().empty()); }

  fs::path write_file(const std::string& name, const std::string& bytes) {
    fs::path p = dir / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }

  ReadResult read_bytes(const std::string& bytes) {
    fs::path p = write_file("in.stl", bytes);
    std::FILE* f = std::fopen(p.c_str(), "rb");
    EXPECT_NE(f, nullptr);
    ReadResult r = read_all(f);
    std::fclose(f);
    return r;
  }

  std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

void expect_cube(const ReadResult& r) {
  ASSERT_EQ(r.facets.size(), 12u);
  EXPECT_EQ(r.error, STL_OK);
  for (int a = 0; a < 3; ++a) {
    EXPECT_EQ(r.box[2 * a], 0.0f);
    EXPECT_EQ(r.box[2 * a + 1], 10.0f);
  }
  std::vector<StlFacet> want = cube_facets();
  for (std::size_t i = 0; i < 12; ++i)
    for (int k = 3; k < 12; ++k) EXPECT_EQ(r.facets[i].v[k], want[i].v[k]);
}

TEST_F(StlStreamTest, BinaryCube) {
  ReadResult r = read_bytes(binary_stl("cube", 12, cube_facets()));
  EXPECT_EQ(r.format, STL_FORMAT_BINARY);
  expect_cube(r);
  EXPECT_EQ(r.name.substr(0, 4), "cube");
}

TEST_F(StlStreamTest, UpperCaseTextCubeWithCrLf) {
  ReadResult r = read_bytes(text_stl(cube_facets(), true));
  EXPECT_EQ(r.format, STL_FORMAT_TEXT);
  expect_cube(r);
  EXPECT_EQ(r.name, "CUBE");
}

TEST_F(StlStreamTest, BinaryHeaderStartingWithSolidWithoutLoop) {
  ReadResult r = read_bytes(binary_stl("solid cube", 12, cube_facets()));
  EXPECT_EQ(r.format, STL_FORMAT_BINARY);
  expect_cube(r);
}

TEST_F(StlStreamTest, TwoTextSolids) {
  std::vector<StlFacet> c = cube_facets();
  std::string a = text_stl({c[0], c[1]}, false);
  std::string b = text_stl({c[2]}, false);
  ReadResult r = read_bytes(a + b);
  EXPECT_EQ(r.error, STL_OK);
  EXPECT_EQ(r.results, (std::vector<int>{1, 1, 2}));
  EXPECT_EQ(r.done, (std::vector<std::int64_t>{1, 2, 1}));
}

TEST_F(StlStreamTest, EmptySolidBetweenTextSolidsIsPassedOver) {
  std::vector<StlFacet> c = cube_facets();
  std::string s = text_stl({c[0]}, false) + "solid empty\nendsolid empty\n" + text_stl({c[1]}, false);
  ReadResult r = read_bytes(s);
  EXPECT_EQ(r.error, STL_OK);
  EXPECT_EQ(r.results, (std::vector<int>{1, 2}));
}

TEST_F(StlStreamTest, TwoBinarySolids) {
  std::vector<StlFacet> c = cube_facets();
  ReadResult r = read_bytes(binary_stl("a", 2, {c[0], c[1]}) + binary_stl("b", 1, {c[2]}));
  EXPECT_EQ(r.error, STL_OK);
  EXPECT_EQ(r.results, (std::vector<int>{1, 1, 2}));
  EXPECT_EQ(r.done, (std::vector<std::int64_t>{1, 2, 1}));
}

TEST_F(StlStreamTest, BinaryWithFewerFacetsThanItsHeader) {
  std::vector<StlFacet> c = cube_facets();
  c.resize(8);
  ReadResult r = read_bytes(binary_stl("short", 10, c));
  EXPECT_EQ(r.facets.size(), 8u);
  EXPECT_EQ(r.error, STL_ERR_TOO_FEW);
  EXPECT_STREQ(stl_error_code_text(r.error), "too few triangles");
}

TEST_F(StlStreamTest, BinaryCountBeyondFileLengthAndTruncatedFacets) {
  std::vector<StlFacet> c = cube_facets();
  std::string s = binary_stl("huge", 0xffffffffu, {c[0]});
  ReadResult r = read_bytes(s);
  EXPECT_EQ(r.facets.size(), 1u);
  EXPECT_EQ(r.error, STL_ERR_TOO_FEW);
  s.resize(s.size() - 7);
  r = read_bytes(s);
  EXPECT_EQ(r.facets.size(), 0u);
  EXPECT_EQ(r.error, STL_ERR_EOF);
  r = read_bytes(s.substr(0, 40));
  EXPECT_EQ(r.error, STL_ERR_EOF);
}

TEST_F(StlStreamTest, BinaryNaN) {
  std::vector<StlFacet> c = cube_facets();
  c[1].v[5] = std::nanf("");
  ReadResult r = read_bytes(binary_stl("nan", 12, c));
  EXPECT_EQ(r.facets.size(), 1u);
  EXPECT_EQ(r.error, STL_ERR_NAN);
}

// One facet whose first vertex x is the given text.
std::string facet_with_x(const std::string& x) {
  return "solid t\nfacet normal 0 0 1\nouter loop\nvertex " + x +
         " 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\nendsolid t\n";
}

TEST_F(StlStreamTest, TextNumbers) {
  struct Case {
    const char* text;
    int error;
    float x;
  } cases[] = {
      {"1.5D-2", STL_OK, 0.015f},
      {"1.5d-2", STL_OK, 0.015f},
      {"1.5e+3", STL_OK, 1500.0f},
      {"1.5e - 3", STL_OK, 0.0015f},
      {"-.25", STL_OK, -0.25f},
      {"+7", STL_OK, 7.0f},
      {"3.", STL_OK, 3.0f},
      {"1.0e+999", STL_OK, INFINITY},
      {"1.0e-999", STL_OK, 0.0f},
      {"1.5E3", STL_ERR_NUMBER, 0},
      {"1.5e+x", STL_ERR_NUMBER, 0},
      {"2e+3", STL_ERR_KEYWORD, 0},
      {"-", STL_ERR_NAN, 0},
      {"blah", STL_ERR_KEYWORD, 0},
      {"#", STL_ERR_CHARACTER, 0},
      {"1.00000000000000000000000000000000000000000000000000000000000000000000000000000000000000", STL_ERR_NUMBER, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ReadResult r = read_bytes(facet_with_x(c.text));
    EXPECT_EQ(r.error, c.error);
    if (c.error == STL_OK) {
      ASSERT_EQ(r.facets.size(), 1u);
      EXPECT_FLOAT_EQ(r.facets[0].v[3], c.x);
    } else {
      EXPECT_TRUE(r.facets.empty());
    }
  }
}

// One facet with the given normal's text.
std::string facet_with_normal(const std::string& normal) {
  return "solid t\nfacet normal " + normal +
         "\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\nendsolid t\n";
}

// "nan", "inf" and "infinity", any case, signed or not, "nan(...)" too, as
// strtod reads them: numbers in a normal; in a corner error 4 unless facets
// with NaN values pass (then the value is delivered).
TEST_F(StlStreamTest, TextWordsThatAreNoFiniteNumber) {
  const float inf = INFINITY;
  struct Case {
    const char* normal;
    int error;
    float n[3];  // NaN: any NaN
  } normals[] = {
      {"nan nan nan", STL_OK, {NAN, NAN, NAN}},
      {"-NaN INF -inf", STL_OK, {NAN, inf, -inf}},
      {"+Infinity nan(abc_1) 0.5", STL_OK, {inf, NAN, 0.5f}},
      {"nanny 0 0", STL_ERR_KEYWORD, {}},
      {"-nanny 0 0", STL_ERR_NAN, {}},
      {"infin 0 0", STL_ERR_KEYWORD, {}},
      {"nan(a b) 0 0", STL_ERR_KEYWORD, {}},
  };
  for (const Case& c : normals) {
    SCOPED_TRACE(c.normal);
    ReadResult r = read_bytes(facet_with_normal(c.normal));
    EXPECT_EQ(r.error, c.error);
    if (c.error != STL_OK) {
      EXPECT_TRUE(r.facets.empty());
      continue;
    }
    ASSERT_EQ(r.facets.size(), 1u);
    for (int i = 0; i < 3; ++i) {
      if (std::isnan(c.n[i]))
        EXPECT_TRUE(std::isnan(r.facets[0].v[i])) << i;
      else
        EXPECT_EQ(r.facets[0].v[i], c.n[i]) << i;
    }
    EXPECT_EQ(r.facets[0].v[6], 1.0f);
  }
  for (const char* x : {"nan", "-inf", "Infinity", "nan()"}) {
    SCOPED_TRACE(x);
    ReadResult r = read_bytes(facet_with_x(x));
    EXPECT_EQ(r.error, STL_ERR_NAN);
    EXPECT_TRUE(r.facets.empty());
    // Passing, the facet comes with its value.
    const fs::path p = write_file("pass.stl", facet_with_x(x));
    std::FILE* f = std::fopen(p.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    StlStream* s = stl_stream_new();
    const int pass = 1;
    stl_stream_set(s, STL_OPT_NAN_PASSES, &pass);
    r = read_all(f, s);
    stl_stream_close(s);
    std::fclose(f);
    EXPECT_EQ(r.error, STL_OK);
    ASSERT_EQ(r.facets.size(), 1u);
    EXPECT_FALSE(std::isfinite(r.facets[0].v[3]));
  }
}

// A solid read at once takes such normals as the facet-by-facet reader does;
// a corner with such a word leaves the file to that reader.
TEST_F(StlStreamTest, TextBulkReadTakesNormalsThatAreNoNumber) {
  std::string text = "solid t\n";
  for (int i = 0; i < 100; ++i)
    text += std::string(" facet normal ") + (i % 2 ? "nan nan nan" : "-inf 0 1") +
            "\n  outer loop\n   vertex 0 0 0\n   vertex 1 0 0\n   vertex 0 " + std::to_string(i + 1) +
            " 0\n  endloop\n endfacet\n";
  text += "endsolid t\n";
  for (bool corner : {false, true}) {
    SCOPED_TRACE(corner ? "NaN corner" : "normals only");
    std::string t = text;
    if (corner) t.replace(t.rfind("vertex 0 0 0"), 12, "vertex 0 0 nan");
    const fs::path p = write_file("bulk.stl", t);
    std::FILE* f = std::fopen(p.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    StlStream* s = stl_stream_new();
    const int format = STL_FORMAT_TEXT, reading = STL_READING;
    stl_stream_set(s, STL_OPT_FILE, f);
    stl_stream_set(s, STL_OPT_FORMAT, &format);
    stl_stream_set(s, STL_OPT_DIRECTION, &reading);
    ASSERT_EQ(stl_read_header(s), 1);
    std::vector<float> corners;
    EXPECT_EQ(stl_stream_read_text_bulk(s, &corners), corner ? 0 : 1);
    if (!corner) {
      ASSERT_EQ(corners.size(), 900u);
      EXPECT_EQ(corners[9 * 99 + 7], 100.0f);
    } else {
      ReadResult r = read_all(f, s);
      EXPECT_EQ(r.facets.size(), 99u);
      EXPECT_EQ(r.error, STL_ERR_NAN);
    }
    stl_stream_close(s);
    std::fclose(f);
  }
}

// A word or number longer than the reader takes: the read's fault names its
// line (line ends counted as read, CR-LF or not).
TEST_F(StlStreamTest, OverLongTokenNamesItsLine) {
  struct Case {
    const char* name;
    std::string text;
    std::uint64_t line;
    const char* detail;  // the tools' words
  } cases[] = {
      {"number in a corner", facet_with_x("1" + std::string(10 << 20, '0')), 4,
       "illegal number in line 4, 83 characters at most"},
      {"number in the second facet",
       "solid t\r\nfacet normal 0 0 1\r\nouter loop\r\nvertex 0 0 0\r\nvertex 1 0 0\r\n"
       "vertex 0 1 0\r\nendloop\r\nendfacet\r\nfacet normal 0 0 " + std::string(84, '7') + "\r\n", 9,
       "illegal number in line 9, 83 characters at most"},
      {"word", "solid t\nfacet normal 0 0 1\n\n\nouter " + std::string(kStlTokenMax + 1, 'l') + "\n", 5,
       "illegal keyword in line 5, 83 characters at most"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path p = write_file("long.stl", c.text);
    std::FILE* f = std::fopen(p.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    StlStream* s = stl_stream_new();
    const int text = STL_FORMAT_TEXT;
    stl_stream_set(s, STL_OPT_FORMAT, &text);
    ReadResult r = read_all(f, s);
    const StlReadFault fault = stl_read_fault(s, r.facets.size(), !r.facets.empty());
    EXPECT_EQ(stl_stream_error_detail(s), c.detail);
    stl_stream_close(s);
    std::fclose(f);
    EXPECT_EQ(fault.fault, STL_FAULT_LONG_TOKEN);
    EXPECT_EQ(fault.line, c.line);
  }
  // Exactly kStlTokenMax characters still read.
  ReadResult r = read_bytes(facet_with_x("1." + std::string(kStlTokenMax - 2, '5')));
  EXPECT_EQ(r.error, STL_OK);
  EXPECT_EQ(r.facets.size(), 1u);
}

TEST_F(StlStreamTest, TextSpellings) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t facets;
    int error;
  } cases[] = {
      {"split end words", "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\n"
                          "vertex 0 1 0\nend loop\nend\nfacet\nend solid t\n", 1, STL_OK},
      {"byte 26", std::string("solid t\nfacet normal 0 0 1\nouter lo\x1aop\nvertex 0 0 0\nvertex 1 0 0\n"
                              "vertex 0 1 0\nendloop\nendfacet\nendsolid t\n\x1a"), 1, STL_OK},
      {"no endsolid", "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\n"
                      "vertex 0 1 0\nendloop\nendfacet\n", 1, STL_ERR_EOF},
      {"cut in a facet", "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0", 0, STL_ERR_EOF},
      {"missing solid", "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nendsolid\n", 0, STL_ERR_KEYWORD},
      {"long word", "solid t\nfacet " + std::string(200, 'x') + " loop\n", 0, STL_ERR_KEYWORD},
      {"high byte", "solid t\nfacet normal 0 0 1\nouter loop\n\xe9", 0, STL_ERR_CHARACTER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReadResult r = read_bytes(c.text);
    EXPECT_EQ(r.facets.size(), c.facets);
    EXPECT_EQ(r.error, c.error);
  }
}

TEST_F(StlStreamTest, SizeLimitDropsLargeFacets) {
  std::vector<StlFacet> c = cube_facets();
  StlFacet small{};
  small.v[3] = 1;
  small.v[7] = 1;
  std::string bytes = binary_stl("", 3, {c[0], small, c[1]});
  fs::path p = write_file("limit.stl", bytes);
  std::FILE* f = std::fopen(p.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  StlStream* s = stl_stream_new();
  const float limit[3] = {5, 5, 5};
  stl_stream_set(s, STL_OPT_SIZE_LIMIT, limit);
  static int calls;
  calls = 0;
  StlTooLargeCallback cb = [](StlStream*, const StlFacet*) {
    ++calls;
    return 1;
  };
  stl_stream_set(s, STL_OPT_TOO_LARGE, reinterpret_cast<const void*>(cb));
  ReadResult r = read_all(f, s);
  std::int64_t dropped = 0;
  stl_stream_get(s, STL_Q_DROPPED, &dropped);
  stl_stream_close(s);
  std::fclose(f);
  ASSERT_EQ(r.facets.size(), 1u);
  EXPECT_EQ(r.facets[0].v[3], 1.0f);
  EXPECT_EQ(dropped, 2);
  EXPECT_EQ(r.done, std::vector<std::int64_t>{2});
  EXPECT_EQ(calls, 2);
}

TEST_F(StlStreamTest, ProgressIsCalledOnlyWhenThePercentChanges) {
  std::vector<StlFacet> many;
  for (int i = 0; i < 400; ++i) many.push_back(cube_facets()[i % 12]);
  fs::path p = write_file("many.stl", binary_stl("", 400, many));
  std::FILE* f = std::fopen(p.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  StlStream* s = stl_stream_new();
  static std::vector<int> seen;
  seen.clear();
  UtilStreamProgress cb = [](UtilStream*, void* data) {
    seen.push_back(stl_progress_percent(static_cast<StlStream*>(data)));
    return 1;
  };
  stl_stream_set(s, STL_OPT_PROGRESS, reinterpret_cast<const void*>(cb));
  ReadResult r = read_all(f, s);
  stl_stream_close(s);
  std::fclose(f);
  EXPECT_EQ(r.facets.size(), 400u);
  ASSERT_FALSE(seen.empty());
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i], seen[i - 1]);
  EXPECT_EQ(seen.back(), 100);
}

TEST_F(StlStreamTest, BinaryWriteWithoutCountPatchesIt) {
  fs::path p = dir / "out.stl";
  std::FILE* f = std::fopen(p.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  StlStream* s = stl_writer(f, STL_FORMAT_BINARY, "three");
  std::vector<StlFacet> c = cube_facets();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(stl_stream_write_facet(s, &c[i]), 1);
  EXPECT_EQ(stl_stream_close(s), 1);
  ASSERT_EQ(std::fclose(f), 0);
  std::string bytes = slurp(p);
  ASSERT_EQ(bytes.size(), 84u + 3 * 50);
  EXPECT_EQ(bytes.substr(0, 6), "three ");
  EXPECT_EQ(bytes.substr(80, 4), std::string("\x03\x00\x00\x00", 4));
  EXPECT_EQ(bytes, binary_stl("three", 3, {c[0], c[1], c[2]}));
}

TEST_F(StlStreamTest, WriteStopsAtTheAnnouncedCount) {
  fs::path p = dir / "two.stl";
  std::FILE* f = std::fopen(p.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  StlStream* s = stl_stream_new();
  int count = 2, writing = STL_WRITING;
  stl_stream_set(s, STL_OPT_FILE, f);
  stl_stream_set(s, STL_OPT_HEADER_COUNT, &count);
  stl_stream_set(s, STL_OPT_DIRECTION, &writing);
  std::vector<StlFacet> c = cube_facets();
  EXPECT_EQ(stl_stream_write_facet(s, &c[0]), 1);
  EXPECT_EQ(stl_stream_write_facet(s, &c[1]), 1);
  EXPECT_EQ(stl_stream_write_facet(s, &c[2]), 0);
  EXPECT_EQ(stl_stream_close(s), 1);
  std::fclose(f);
  EXPECT_EQ(slurp(p), binary_stl("", 2, {c[0], c[1]}));
}

TEST_F(StlStreamTest, TextWriteReadsBack) {
  fs::path p = dir / "cube.stl";
  std::FILE* f = std::fopen(p.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  StlStream* s = stl_writer(f, STL_FORMAT_TEXT, "cube");
  std::vector<StlFacet> c = cube_facets();
  c[0].v[2] = -1.0f;
  for (const StlFacet& x : c) ASSERT_EQ(stl_stream_write_facet(s, &x), 1);
  EXPECT_EQ(stl_stream_close(s), 1);
  std::fclose(f);
  std::string bytes = slurp(p);
  EXPECT_EQ(bytes.rfind("solid cube\nfacet normal 0.000000 0.000000 -1.000000 \nouter loop\n vertex 0.000000 ", 0),
            0u);
  EXPECT_EQ(bytes.substr(bytes.size() - 14), "endsolid cube\n");
  f = std::fopen(p.c_str(), "rb");
  ReadResult r = read_all(f);
  std::fclose(f);
  expect_cube(r);
  EXPECT_EQ(r.name, "cube");
}

TEST_F(StlStreamTest, AsciiProbe) {
  EXPECT_EQ(is_ascii_stl_file(write_file("t.stl", text_stl(cube_facets(), false))), 1);
  EXPECT_EQ(is_ascii_stl_file(write_file("b.stl", binary_stl("solid", 12, cube_facets()))), -1);
  EXPECT_EQ(is_ascii_stl_file(write_file("e.stl", "")), 0);
  EXPECT_EQ(is_ascii_stl_file(dir / "missing.stl"), 0);
}

// The 255-byte rule holds, but a file it takes as binary that is too short
// for its binary facet count and reads as text ("solid", a first line of any
// length, then "facet" or "endsolid") is text; both probes agree, and the
// stream probe keeps its position.
TEST_F(StlStreamTest, LongSolidLineProbe) {
  const std::string text = text_stl(cube_facets(), false);
  const std::string body = text.substr(text.find('\n'));
  const std::string binary = binary_stl("solid " + std::string(70, 'b'), 12, cube_facets());
  struct Row {
    const char* name;
    std::string bytes;
    int answer;
  };
  const Row rows[] = {
      {"long", "solid " + std::string(250, 'n') + body, 1},
      {"crlf", "solid " + std::string(400, 'n') + "\r\n" + body, 1},
      {"empty solid", "  solid " + std::string(300, 'e') + "\nendsolid\n", 1},
      {"binary named solid", binary, -1},
      {"cut binary named solid", binary.substr(0, 84 + 50 * 5), -1},
      {"no line end", "solid " + std::string(70000, 'x'), -1},
      {"other word", "solid " + std::string(300, 'n') + "\nnothing here\n", -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const fs::path p = write_file("probe.stl", r.bytes);
    EXPECT_EQ(is_ascii_stl_file(p), r.answer);
    std::FILE* f = std::fopen(p.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char first = 0;
    ASSERT_EQ(std::fread(&first, 1, 1, f), 1u);
    ASSERT_EQ(std::fseek(f, 0, SEEK_SET), 0);
    EXPECT_EQ(stl_text_probe(f), r.answer);
    EXPECT_EQ(std::ftell(f), 0);
    std::fclose(f);
  }
}

TEST(StlArrays, FacetArrayGrowsAndShrinks) {
  FacetArray a;
  ASSERT_EQ(facet_array_init(&a, 0), 1);
  EXPECT_EQ(a.capacity, 64u);
  a.count = 64;
  ASSERT_EQ(facet_array_resize(&a, 1), 1);
  EXPECT_EQ(a.capacity, 128u);
  ASSERT_EQ(facet_array_resize(&a, 100), 1);
  EXPECT_EQ(a.capacity, 164u);
  a.count = 10;
  ASSERT_EQ(facet_array_resize(&a, 0), 1);
  EXPECT_EQ(a.capacity, 10u);
  a.count = 0;
  ASSERT_EQ(facet_array_resize(&a, 0), 1);
  EXPECT_EQ(a.facets, nullptr);
  facet_array_free(&a);
  EXPECT_EQ(set_array_growth(1, 5), 1);
  EXPECT_EQ(set_array_growth(5, 5), 0);
  EXPECT_EQ(set_array_growth(1, 0), 0);
  ASSERT_EQ(facet_array_init(&a, 0), 1);
  EXPECT_EQ(a.capacity, 5u);
  facet_array_free(&a);
  reset_array_growth();
}

// ---- the shared test models ----------------------------------------------------

fs::path data_dir() {
  const char* d = std::getenv("RV_TEST_DATA");
  return d != nullptr ? fs::path(d) : fs::path("../shared/data");
}

ReadResult read_path(const fs::path& p) {
  std::FILE* f = std::fopen(p.c_str(), "rb");
  EXPECT_NE(f, nullptr) << p;
  if (f == nullptr) return {};
  ReadResult r = read_all(f);
  std::fclose(f);
  return r;
}

TEST(StlData, EveryModelReadsWithItsFacetCount) {
  for (const StlModelCount& m : kStlModelCounts) {
    SCOPED_TRACE(m.file);
    ReadResult r = read_path(data_dir() / m.file);
    EXPECT_EQ(r.facets.size(), static_cast<std::size_t>(m.facets));
    EXPECT_EQ(r.error, STL_OK) << stl_error_code_text(r.error);
  }
}

TEST(StlData, InvalidFilesAreRefusedOrReadAsFarAsValid) {
  const struct {
    const char* file;
    std::size_t facets;
    int error;
  } cases[] = {
      {"bad-stl-pcbvicebar.stl", 260, STL_OK},
      {"bad-stl-tardis.stl", 3636, STL_OK},
      {"bad-stl-wing.stl", 842, STL_OK},
      {"empty.stl", 0, STL_OK},
      {"empty2.stl", 0, STL_ERR_EOF},  // no "loop": read as a truncated binary file
      {"import_bin_solid.stl", 46, STL_OK},
      {"invalidvertex.stl", 12, STL_ERR_KEYWORD},
      {"issue1580-back-to-back.stl", 10, STL_OK},
      {"issue1580-back-to-back2.stl", 14, STL_OK},
      {"issue1580-zero-area-triangle.stl", 14, STL_OK},
      {"toomanyvertices.stl", 12, STL_ERR_KEYWORD},
      {"unparseable.stl", 0, STL_ERR_CHARACTER},
  };
  std::size_t seen = 0;
  for (const auto& e : fs::directory_iterator(data_dir() / "invalid")) {
    if (e.path().extension() == ".stl") ++seen;
  }
  EXPECT_EQ(seen, std::size(cases));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ReadResult r = read_path(data_dir() / "invalid" / c.file);
    EXPECT_EQ(r.facets.size(), c.facets);
    EXPECT_EQ(r.error, c.error) << stl_error_code_text(r.error);
  }
}

}  // namespace

}  // namespace mesh_stl_stream_test
