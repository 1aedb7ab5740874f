// The locator's ring over triangle errors and gaps, its status texts and the
// order of the type names, on lists given directly.
#include "select/error_locator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "select/error_display_mode.h"

namespace select_error_locator_test {

namespace {

std::vector<LocatedTriangle> triangles(std::vector<uint32_t> types) {
  std::vector<LocatedTriangle> out;
  int id = 1;
  for (uint32_t t : types) {
    LocatedTriangle e;
    e.id = id++;
    e.types = t;
    out.push_back(e);
  }
  return out;
}

std::vector<LocatedGap> gaps(int n) { return std::vector<LocatedGap>(static_cast<std::size_t>(n)); }

class ErrorLocator : public ::testing::Test {
 protected:
  void SetUp() override {
    set_error_display_mode(1);
    error_locator_set_class(kLocateTriangles);
  }
  void TearDown() override {
    error_locator_free();
    set_error_display_mode(0);
  }
  // The lists given, locating turned on as Active does.
  static void lists(int tris, int gap_count) {
    error_locator_set_lists(-1, triangles(std::vector<uint32_t>(static_cast<std::size_t>(tris),
                                                                error_type_bit(kErrMultiple))),
                            gaps(gap_count), tris, gap_count);
    error_locator_choose_start_class();
  }
};

struct RingCase {
  const char* name;
  int tris, gap_count;
  int start_class, start_cursor;  // where the walk begins
  bool forward;
  int steps;
  const char* status;
};

TEST_F(ErrorLocator, NextAndPreviousWalkOneRing) {
  const char* multiple = "Class: Triangle (Multiple)";
  const RingCase cases[] = {
      {"third triangle to the first gap", 3, 2, kLocateTriangles, 3, true, 1, "Error: 4/5 Class: Gap"},
      {"last gap to the first triangle", 3, 2, kLocateGaps, 2, true, 1, "Error: 1/5 "},
      {"first gap back to the third triangle", 3, 2, kLocateGaps, 1, false, 1, "Error: 3/5 "},
      {"first triangle back to the last gap", 3, 2, kLocateTriangles, 1, false, 1,
       "Error: 5/5 Class: Gap"},
      {"the whole ring forward", 3, 2, kLocateTriangles, 1, true, 5, "Error: 1/5 "},
      {"one entry stays", 1, 0, kLocateTriangles, 1, true, 1, "Error: 1/1 "},
      {"triangles only wrap", 3, 0, kLocateTriangles, 3, true, 1, "Error: 1/3 "},
      {"gaps only wrap back", 0, 2, kLocateGaps, 1, false, 1, "Error: 2/2 Class: Gap"},
  };
  for (const RingCase& c : cases) {
    SCOPED_TRACE(c.name);
    lists(c.tris, c.gap_count);
    error_locator_set_class(c.start_class);
    error_locator_first(c.start_class);
    for (int i = 1; i < c.start_cursor; ++i) error_locator_next(c.start_class);
    for (int i = 0; i < c.steps; ++i) c.forward ? error_locator_step_forward() : error_locator_step_back();
    const std::string status = error_locator_status_text();
    EXPECT_EQ(status.rfind(c.status, 0), 0u) << status;
    if (std::string(c.status).find("Gap") == std::string::npos) {
      EXPECT_NE(status.find(multiple), std::string::npos) << status;
    }
  }
}

TEST_F(ErrorLocator, StartClassAndPlainTexts) {
  lists(0, 2);
  EXPECT_EQ(error_locator_class(), kLocateGaps);
  EXPECT_EQ(error_locator_status_text(), "Error: 1/2 Class: Gap");
  lists(0, 0);
  EXPECT_EQ(error_locator_class(), kLocateTriangles);
  EXPECT_EQ(error_locator_status_text(), "No errors to locate.");
  set_error_display_mode(0);
  EXPECT_EQ(error_locator_status_text(), "Not active.");
}

TEST_F(ErrorLocator, TypeNamesKeepTheirOrder) {
  const uint32_t all = ~uint32_t{0} & ~uint32_t{1};
  EXPECT_EQ(error_type_names(error_type_bit(kErrOverlap) | error_type_bit(kErrMultiple), false),
            "Multiple, Overlap");
  EXPECT_EQ(error_type_names(all & 0xFFEu, false),
            "Self-intersect, Self-multiple, Self-overlap, Self multi edge, Multi edge, Intersect, "
            "Multiple, Overlap, Inverted, Thin wall, Undercut");
  EXPECT_EQ(error_type_names(error_type_bit(kErrUndercut) | error_type_bit(kErrThinWall), true),
            "Thin wall");
  EXPECT_EQ(error_type_names(error_type_bit(20), false), "Unknown");
  error_locator_set_lists(-1, triangles({error_type_bit(kErrMultiple) | error_type_bit(kErrOverlap)}),
                          {}, 1, 0);
  EXPECT_EQ(error_locator_status_text(), "Error: 1/1 Class: Triangle (Multiple, Overlap)");
}

}  // namespace

}  // namespace select_error_locator_test
