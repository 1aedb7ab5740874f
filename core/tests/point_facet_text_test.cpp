#include "core/point_facet_text.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/records.h"
#include "core/tests/file_test_util.h"
#include "core/tests/locale_fixture.h"
#include "core/tests/text_file_util.h"
#include "core/xyz_line.h"

namespace core_point_facet_text_test {

namespace {

using Point = std::array<float, 3>;

struct LineCase {
  std::string line;
  int result;
  Point p;              // read when result is 1
  std::string changed;  // the line afterwards
};

// Runs the cases; the locale the program runs in must not matter.
void check_lines(const std::vector<LineCase>& cases) {
  for (const LineCase& c : cases) {
    std::string line = c.line;
    float x = -7, y = -7, z = -7;
    EXPECT_EQ(parse_xyz_line(line, x, y, z), c.result) << c.line;
    EXPECT_EQ(line, c.changed) << c.line;
    const Point got{x, y, z};
    const Point want = c.result ? c.p : Point{-7, -7, -7};
    EXPECT_EQ(got, want) << c.line;
  }
}

const std::vector<LineCase> kLines = {
    {"1 2 3", 1, {1, 2, 3}, "1 2 3"},
    {"X1.5 Y-2 Z3e2", 1, {1.5f, -2, 300}, " 1.5  -2  3e2"},
    {"x 1\ty 2 z 3\r\n", 1, {1, 2, 3}, "  1\t  2   3\r\n"},
    {"1-2-3", 1, {1, -2, -3}, "1-2-3"},
    {"+1 +2 +.5 and more", 1, {1, 2, 0.5f}, "+1 +2 +.5 and more"},
    {"1e-50 0 4.", 1, {0, 0, 4}, "1e-50 0 4."},  // too small for a float: zero
    {"\n1 2 3", 0, {}, "\n1 2 3"},
    {"", 0, {}, ""},
    {"1 2", 0, {}, "1 2"},
    {"1,5 2,5 3,5", 0, {}, "1,5 2,5 3,5"},  // decimal commas are no numbers in any locale
    {"1, 2, 3", 0, {}, "1, 2, 3"},
    {"+-1 2 3", 0, {}, "+-1 2 3"},
    {"1e50 0 0", 0, {}, "1e50 0 0"},
    {"inf 0 0", 0, {}, "inf 0 0"},
    {"nan 0 0", 0, {}, "nan 0 0"},
};

TEST(ParseXyzLine, ReadsThreeNumbersAndBlanksTheAxisLetters) { check_lines(kLines); }

TEST(ParseXyzLine, DoesNotFollowTheProgramLocale) {
  CommaLocale comma;
  if (!comma.active()) GTEST_SKIP() << "no comma-decimal locale could be made";
  check_lines(kLines);
}

// What read_point_facet_text built: the object kind and its points, one
// vector per point list or facet.
struct Tree {
  int32_t object = 0;
  std::vector<std::vector<Point>> lists;
};

// Checks the tree's shape and lengths and answers its contents.
Tree tree_of(std::vector<int32_t>& w) {
  Tree t;
  EXPECT_GE(w.size(), 4u);
  if (w.size() < 4) return t;
  int32_t* group = w.data();
  EXPECT_EQ(rec_listtype(group), NODE);
  EXPECT_EQ(rec_subtype(group), GROUP);
  EXPECT_EQ(static_cast<std::size_t>(rec_totlen(group)), w.size());
  const std::vector<int32_t*> objects = rec_children(group);
  EXPECT_EQ(objects.size(), 1u);
  if (objects.size() != 1) return t;
  int32_t* object = objects[0];
  EXPECT_EQ(rec_listtype(object), NODE);
  EXPECT_EQ(rec_totlen(object), rec_datalen(group));
  t.object = rec_subtype(object);
  int32_t used = 0;
  for (int32_t* list : rec_children(object)) {
    used += rec_totlen(list);
    EXPECT_EQ(rec_subtype(list), t.object == POLYHD ? FACE : PDATA);
    EXPECT_EQ(rec_listtype(list), t.object == POLYHD ? POLYG3 : POLYL3);
    EXPECT_EQ(rec_datalen(list) % 3, 0);
    std::vector<Point> points;
    const int32_t* d = rec_data(list);
    for (int32_t i = 0; i + 2 < rec_datalen(list); i += 3)
      points.push_back({word_float(d[i]), word_float(d[i + 1]), word_float(d[i + 2])});
    t.lists.push_back(points);
  }
  EXPECT_EQ(used, rec_datalen(object));
  return t;
}

struct FileCase {
  const char* name;
  std::string text;
  int32_t object;
  std::vector<std::vector<Point>> lists;
};

// Seven coordinate lines: the seventh starts a facet that the end drops.
const std::string kSevenLines =
    "0 0 0\n1 0 0\n0 1 0\n"
    "X 0 Y 0 Z 1\nX 1 Y 0 Z 1\nX 0 Y 1 Z 1\n"
    "5 5 5\n";

std::string with_crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

const std::vector<std::vector<Point>> kTwoFacets = {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                                                    {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}}};

const std::vector<FileCase> kFiles = {
    {"two facets", "START FACETS\n" + kSevenLines + "END\n9 9 9\n", POLYHD, kTwoFacets},
    {"two facets, CR-LF", with_crlf("START FACETS\n" + kSevenLines + "END\n9 9 9\n"), POLYHD,
     kTwoFacets},
    {"a facet with a passed-over second line is dropped",
     "title START FACETS here\n1 1 1\nnot a point\n0 0 0\n1 0 0\n0 1 0\n1 1\n2 2 2\n", POLYHD,
     {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}},
    {"facets without any", "START FACETS\nEND\n", POLYHD, {}},
    {"blank line between points", "points\n1 2 3\n\n4 5 6\nEND\n", POINTCLOUD,
     {{{1, 2, 3}, {4, 5, 6}}}},
    {"no END keeps every point", "points\r\n1 2 3\r\n\r\n-4 5e1 .5\r\nx7y8z9", POINTCLOUD,
     {{{1, 2, 3}, {-4, 50, 0.5f}, {7, 8, 9}}}},
    {"a line containing END ends the list", "pts\n1 1 1\n2 2 2 BLENDED\n3 3 3\n", POINTCLOUD,
     {{{1, 1, 1}}}},
    {"a title only", "points", POINTCLOUD, {{}}},
    {"long lines are whole lines",
     "points\n" + std::string(300, ' ') + "1 2 3\n4 5 " + std::string(250, '0') + "6\n",
     POINTCLOUD, {{{1, 2, 3}, {4, 5, 6}}}},
};

class PointFacetText : public FileTest {
 protected:
  PointFacetText() : FileTest("rv_point_facet_text", {110, 276, 313}) {}

  void check_files() {
    for (const FileCase& c : kFiles) {
      const std::filesystem::path p = dir_ / "list.txt";
      put_text(p, c.text);
      std::vector<int32_t> w;
      read_point_facet_text(p, &w);
      const Tree t = tree_of(w);
      EXPECT_EQ(t.object, c.object) << c.name;
      EXPECT_EQ(t.lists, c.lists) << c.name;
    }
    EXPECT_TRUE(g_boxes.empty());
  }
};

TEST_F(PointFacetText, ReadsPointsAndFacets) { check_files(); }

TEST_F(PointFacetText, ReadsTheSameUnderACommaLocale) {
  CommaLocale comma;
  if (!comma.active()) GTEST_SKIP() << "no comma-decimal locale could be made";
  check_files();
}

TEST_F(PointFacetText, GrowsWithTheFile) {
  std::string text = "many points\n";
  constexpr int kPoints = 100000;
  for (int i = 0; i < kPoints; ++i)
    text += std::to_string(i) + " " + std::to_string(-i) + " 0.25\n";
  put_text(dir_ / "many.txt", text);
  std::vector<int32_t> w;
  read_point_facet_text(dir_ / "many.txt", &w);
  const Tree t = tree_of(w);
  ASSERT_EQ(t.lists.size(), 1u);
  ASSERT_EQ(t.lists[0].size(), static_cast<std::size_t>(kPoints));
  EXPECT_EQ(t.lists[0].back(), (Point{kPoints - 1, -(kPoints - 1), 0.25f}));
}

TEST_F(PointFacetText, FailuresLeaveTheTargetAsItWas) {
  put_text(dir_ / "empty.txt", "");
  std::filesystem::create_directory(dir_ / "folder");
  const struct {
    std::filesystem::path path;
    const char* box;
  } cases[] = {{dir_ / "missing.txt", "M110"},
               {dir_ / "empty.txt", "M313"},
               {dir_ / "folder", "M313"}};
  for (const auto& c : cases) {
    g_boxes.clear();
    std::vector<int32_t> w = {1, 2, 3};
    read_point_facet_text(c.path, &w);
    EXPECT_EQ(w, (std::vector<int32_t>{1, 2, 3})) << c.path;
    EXPECT_EQ(g_boxes, std::vector<std::string>{c.box}) << c.path;
  }
}

}  // namespace

}  // namespace core_point_facet_text_test
