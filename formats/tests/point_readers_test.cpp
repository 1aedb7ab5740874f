#include "formats/point_readers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/shell.h"

namespace formats_point_readers_test {

namespace {

namespace fs = std::filesystem;

std::vector<std::string> g_boxes;

struct P {
  float x, y, z;
  bool operator==(const P&) const = default;
};

std::vector<P> points(const int32_t* rec) {
  std::vector<P> out;
  const int32_t* d = rec + rec_headlen(rec);
  for (int32_t i = 0; i + 2 < rec_datalen(rec); i += 3)
    out.push_back({word_float(d[i]), word_float(d[i + 1]), word_float(d[i + 2])});
  return out;
}

std::vector<int32_t*> children(int32_t* rec) {
  std::vector<int32_t*> out;
  rec_for_each_child(rec, [&](int32_t* c) {
    out.push_back(c);
    return true;
  });
  return out;
}

// A small-field card from its fields, each padded to 8 columns.
std::string card(std::initializer_list<std::string> fields) {
  std::string s;
  for (const std::string& f : fields) s += f + std::string(f.size() < 8 ? 8 - f.size() : 0, ' ');
  return s + "\n";
}

class PointReaders : public ::testing::Test {
 protected:
  void SetUp() override {
    model_block_init();
    init_record(model_buffer, NODE, ROOT);
    model_buffer[W_DATALEN] = 0;
    ShellServices s = shell_services_headless();
    s.msg_box_ok = s.msg_box_warn = [](const char* text) {
      g_boxes.emplace_back(text);
      return 1;
    };
    shell_services_install(s);
    g_boxes.clear();
    dir_ = fs::path(::testing::TempDir()) /
           ("point_readers_test-" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
            std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
    shell_services_reset();
  }
  fs::path file(const std::string& name, const std::string& text) {
    const fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  // The corners of every face of the deck, read as File > Open does.
  std::vector<std::vector<P>> faces(const std::string& deck) {
    std::vector<std::vector<P>> out;
    if (!read_nastran_deck(file("m.nas", deck))) return out;
    EXPECT_EQ(rec_subtype(work_buffer), GROUP);
    const std::vector<int32_t*> objects = children(work_buffer);
    EXPECT_EQ(objects.size(), 1u);
    if (objects.size() != 1 || rec_subtype(objects[0]) != POLYHD) return out;
    for (int32_t* f : children(objects[0])) {
      EXPECT_EQ(rec_subtype(f), FACE);
      out.push_back(points(f));
    }
    return out;
  }
  fs::path dir_;
};

TEST(NastranReal, FieldForms) {
  const struct {
    const char* field;
    float value;
  } cases[] = {{"", 0.0f},          {"0.", 0.0f},       {"1.5", 1.5f},       {"1.5-3", 0.0015f},
               {"-1.5-3", -0.0015f}, {"1.5+3", 1500.0f}, {"1.5E-3", 0.0015f}, {"1.5D-3", 0.0015f},
               {" .25  ", 0.25f},   {"+2.", 2.0f},      {"7", 7.0f},         {"-2.5e+1", -25.0f}};
  for (const auto& c : cases) {
    float v = -99;
    EXPECT_TRUE(nastran_real(c.field, &v)) << c.field;
    EXPECT_FLOAT_EQ(v, c.value) << c.field;
  }
  for (const char* bad : {"abc", "1.5x", "inf", "nan", "1.E99", "1..2-", "--1"}) {
    float v = 0;
    EXPECT_FALSE(nastran_real(bad, &v)) << bad;
  }
}

TEST_F(PointReaders, TrianglesTakeTheirGridPoints) {
  const auto f = faces(card({"GRID", "1", "", "0.", "0.", "0."}) +
                       card({"GRID", "2", "0", "1.5-3", "2.", "3."}) +
                       card({"GRID", "3", "", "0.", "1.", "0."}) +
                       card({"CTRIA3", "10", "1", "1", "2", "3"}));
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0], (std::vector<P>{{0, 0, 0}, {0.0015f, 2, 3}, {0, 1, 0}}));
  EXPECT_TRUE(g_boxes.empty());
}

TEST_F(PointReaders, CoordinateSystemFieldIsNotAnX) {
  // CP 0 in columns 17-24: x comes from columns 25-32.
  const auto f = faces("GRID           1       0      5.      6.      7.\n" +
                       card({"CTRIA3", "1", "1", "1", "1", "1"}));
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0][0], (P{5, 6, 7}));
}

TEST_F(PointReaders, OtherCoordinateSystemReportedOnce) {
  const auto f = faces(card({"GRID", "1", "3", "1.", "2.", "3."}) +
                       card({"GRID", "2", "4", "1.", "2.", "3."}) +
                       card({"CTRIA3", "1", "1", "1", "2", "1"}));
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0][0], (P{1, 2, 3}));
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_NE(g_boxes[0].find("coordinate system"), std::string::npos);
}

TEST_F(PointReaders, FirstGridOfAnIdWinsAndAMissingIdIsTheOrigin) {
  const auto f = faces(card({"GRID", "1", "", "1.", "1.", "1."}) +
                       card({"GRID", "1", "", "9.", "9.", "9."}) +
                       card({"CTRIA3", "1", "1", "1", "77", "1"}));
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0], (std::vector<P>{{1, 1, 1}, {0, 0, 0}, {1, 1, 1}}));
}

TEST_F(PointReaders, FreeAndLargeFieldCardsAreCountedNotRead) {
  const auto f = faces("$ a comment\nGRID,1,,1.,2.,3.\nGRID*   2                               1.0\n" +
                       card({"GRID", "3", "", "1.", "2.", "3."}) + "CTRIA3,5,1,1,2,3\n" +
                       card({"CTRIA3", "1", "", "3", "3", "3"}) + "CQUAD4  1       1       1\n");
  ASSERT_EQ(f.size(), 1u);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_NE(g_boxes[0].find("2 GRID or CTRIA3 cards in free-field"), std::string::npos);
  EXPECT_NE(g_boxes[0].find("1 GRID or CTRIA3 cards in large-field"), std::string::npos);
}

TEST_F(PointReaders, CardsThatDoNotScanAreSkippedAndReported) {
  NastranData d;
  EXPECT_EQ(read_nastran_line(card({"GRID", "x", "", "1.", "2.", "3."}), d), kNastranGrid);
  EXPECT_EQ(read_nastran_line(card({"GRID", "4", "", "nan", "2.", "3."}), d), kNastranGrid);
  EXPECT_EQ(read_nastran_line(card({"CTRIA3", "1", "1", "1", "2"}), d), kNastranTria);
  EXPECT_EQ(read_nastran_line("", d), kNastranOther);
  EXPECT_EQ(read_nastran_line("GRIDX   1", d), kNastranOther);
  EXPECT_EQ(d.bad_cards, 3);
  EXPECT_TRUE(d.grids.empty());
  EXPECT_TRUE(d.trias.empty());
}

TEST_F(PointReaders, DeckWithoutTrianglesIsRefused) {
  EXPECT_TRUE(faces(card({"GRID", "1", "", "1.", "2.", "3."})).empty());
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_NE(g_boxes[0].find("no CTRIA3"), std::string::npos);
  g_boxes.clear();
  EXPECT_EQ(read_nastran_deck(dir_ / "missing.nas"), 0);
  EXPECT_EQ(g_boxes, std::vector<std::string>{"Nastran ASCII file open failed."});
}

TEST_F(PointReaders, LongLinesAndCrLfAreRead) {
  const std::string grid = card({"GRID", "1", "", "1.", "2.", "3."});
  const auto f = faces(grid.substr(0, grid.size() - 1) + std::string(3000, ' ') + "+C1\r\n" +
                       card({"CTRIA3", "1", "1", "1", "1", "1"}));
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0][2], (P{1, 2, 3}));
}

TEST(XyzLine, Forms) {
  float p[3];
  ASSERT_TRUE(xyz_line_point("X1 Y2 Z3", p));
  EXPECT_EQ((P{p[0], p[1], p[2]}), (P{1, 2, 3}));
  ASSERT_TRUE(xyz_line_point("a 1.5 b -2e1 c +.5", p));
  EXPECT_EQ((P{p[0], p[1], p[2]}), (P{1.5f, -20, 0.5f}));
  ASSERT_TRUE(xyz_line_point("X1.5Y2Z3\r", p));
  EXPECT_EQ((P{p[0], p[1], p[2]}), (P{1.5f, 2, 3}));
  for (const char* bad : {"", "! X1 Y2 Z3", "X1 Y2", "hello world", "X1 Yinf Z3", "X1 Y2 Z"})
    EXPECT_FALSE(xyz_line_point(bad, p)) << bad;
}

TEST_F(PointReaders, XyzFileGivesOneCrossPerPoint) {
  ASSERT_EQ(read_xyz_list(file("p.xyz", "! points\nX1 Y2 Z3\n")), 1);
  EXPECT_TRUE(g_boxes.empty());
  const std::vector<int32_t*> top = children(model_buffer);
  ASSERT_EQ(top.size(), 1u);
  EXPECT_EQ(rec_subtype(top[0]), GROUP);
  EXPECT_STREQ(get_record_name(top[0]), "Points");
  const std::vector<int32_t*> objects = children(top[0]);
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(rec_subtype(objects[0]), INTERSET3);
  EXPECT_EQ(get_record_word20(objects[0]), 31);
  const std::vector<int32_t*> lines = children(objects[0]);
  ASSERT_EQ(lines.size(), 3u);
  for (int32_t* l : lines) EXPECT_EQ(rec_subtype(l), PDATA);
  EXPECT_EQ(points(lines[0]), (std::vector<P>{{1, 2, 3}, {1, 2, 5}, {1, 2, 1}}));
  EXPECT_EQ(points(lines[1]), (std::vector<P>{{3, 2, 3}, {-1, 2, 3}}));
  EXPECT_EQ(points(lines[2]), (std::vector<P>{{1, 4, 3}, {1, 0, 3}}));
}

TEST_F(PointReaders, EmptyXyzFileGivesAnEmptyGroup) {
  ASSERT_EQ(read_xyz_list(file("e.xyz", "")), 1);
  const std::vector<int32_t*> top = children(model_buffer);
  ASSERT_EQ(top.size(), 1u);
  EXPECT_STREQ(get_record_name(top[0]), "Points");
  const std::vector<int32_t*> objects = children(top[0]);
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_TRUE(children(objects[0]).empty());
}

TEST_F(PointReaders, XyzLineThatDoesNotScanIsSkippedAndReported) {
  ASSERT_EQ(read_xyz_list(file("s.xyz", "X1 Y1 Z1\nbroken\n\nX2 Y2 Z2\n")), 1);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].rfind("1 lines", 0), 0u);
  const std::vector<int32_t*> top = children(model_buffer);
  ASSERT_EQ(top.size(), 1u);
  const std::vector<int32_t*> lines = children(children(top[0])[0]);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(points(lines[3])[0], (P{2, 2, 2}));
}

TEST_F(PointReaders, XyzFileThatDoesNotOpenIsReported) {
  EXPECT_EQ(read_xyz_list(dir_ / "missing.xyz"), 0);
  EXPECT_EQ(g_boxes.size(), 1u);
  EXPECT_TRUE(children(model_buffer).empty());
}

// gmsh reads the same deck into the same triangles, corner for corner.
TEST_F(PointReaders, TrianglesAreTheOnesGmshReads) {
  if (std::system("command -v gmsh >/dev/null 2>&1") != 0) GTEST_SKIP() << "no gmsh";
  // A 6 x 6 grid of points in the number forms of small-field cards.
  const char* forms[] = {"%.3f", "%.2e", "%.4g"};
  std::string deck = "$ grid\nBEGIN BULK\n";
  const auto real = [&](double v, int k) {
    char b[32];
    std::snprintf(b, sizeof b, forms[k % 3], v);
    std::string t = b;
    // Exponents without the E as often as with it.
    const std::size_t e = t.find('e');
    if (e != std::string::npos && k % 2 == 0) t.erase(e, 1);
    return t.substr(0, 8);
  };
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j) {
      const int id = 1 + i * 6 + j, k = i + j;
      deck += card({"GRID", std::to_string(id), k % 2 ? "0" : "", real(0.37 * j - 1, k),
                    real(1e-3 * i * i, k + 1), real(12.5 * std::sin(i + j), k + 2)});
    }
  int element = 0;
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j) {
      const int a = 1 + i * 6 + j, b = a + 1, c = a + 6, d = c + 1;
      deck += card({"CTRIA3", std::to_string(++element), "1", std::to_string(a), std::to_string(b),
                    std::to_string(c)});
      deck += card({"CTRIA3", std::to_string(++element), "2", std::to_string(b), std::to_string(d),
                    std::to_string(c)});
    }
  deck += "ENDDATA\n";
  const fs::path bdf = file("grid.bdf", deck), stl = dir_ / "grid.stl";
  const std::string command = "gmsh '" + bdf.string() + "' -save -format stl -o '" + stl.string() +
                              "' >'" + (dir_ / "gmsh.log").string() + "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << std::ifstream(dir_ / "gmsh.log").rdbuf();
  std::vector<P> theirs;
  std::ifstream in(stl);
  for (std::string word; in >> word;) {
    if (word != "vertex") continue;
    P p;
    in >> p.x >> p.y >> p.z;
    theirs.push_back(p);
  }
  const auto ours = faces(deck);
  ASSERT_EQ(ours.size(), 50u);
  ASSERT_EQ(theirs.size(), 150u);
  // gmsh orders the triangles by property: every one of ours is one of
  // theirs, corner for corner.
  const auto near = [](const P& a, const P& b) {
    const auto close = [](float u, float v) { return std::fabs(u - v) <= 1e-5f * std::max(1.0f, std::fabs(v)); };
    return close(a.x, b.x) && close(a.y, b.y) && close(a.z, b.z);
  };
  std::vector<bool> used(50, false);
  for (std::size_t f = 0; f < ours.size(); ++f) {
    bool found = false;
    for (std::size_t g = 0; g < 50 && !found; ++g) {
      if (used[g]) continue;
      found = near(ours[f][0], theirs[3 * g]) && near(ours[f][1], theirs[3 * g + 1]) &&
              near(ours[f][2], theirs[3 * g + 2]);
      if (found) used[g] = true;
    }
    EXPECT_TRUE(found) << "face " << f;
  }
}

}  // namespace

}  // namespace formats_point_readers_test
