#include "prefs/verify_repair_pages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/number_fields.h"
#include "app/settings_ids.h"
#include "core/edition.h"
#include "curves/triangulation_values.h"
#include "model/operation_values.h"
#include "model/ops/repair_drivers.h"
#include "prefs/number_text.h"

namespace prefs_verify_repair_pages_test {

using namespace stg;

namespace {

int g_separate_answer = 1;
int g_separate_asked = 0;

class PageData : public ::testing::Test {
 protected:
  void SetUp() override {
    operation_values_reset();
    number_fields_reset();
    edition_reset();
    g_edition.edition = 2;
    repair_run_values() = RepairRunValues{};
    repair_page_values() = RepairPageValues{};
    g_separate_asked = 0;
    page_questions() = PageQuestions{};
    page_questions().separate_faces_off = [] {
      ++g_separate_asked;
      return g_separate_answer;
    };
  }
  void TearDown() override {
    page_questions() = PageQuestions{};
    edition_reset();
    number_fields_reset();
    operation_values_reset();
  }
};

TEST(NumberText, SixDecimalsWithoutTrailingZeros) {
  EXPECT_EQ(pref_number_text(1.0), "1.");
  EXPECT_EQ(pref_number_text(0.1f), "0.1");
  EXPECT_EQ(pref_number_text(15.0), "15.");
  EXPECT_EQ(pref_number_text(-3.25), "-3.25");
  EXPECT_EQ(pref_number_text(0.0000001), "0.");
  float v = 7.0f;
  EXPECT_TRUE(pref_number_read("0.0100", &v));
  EXPECT_FLOAT_EQ(v, 0.01f);
  EXPECT_FALSE(pref_number_read("abc", &v));
  EXPECT_FLOAT_EQ(v, 0.01f);
}

TEST(NumberText, UnitValueMessageNamesFieldAndText) {
  float v = 0.0f;
  std::string message;
  EXPECT_FALSE(pref_unit_value("-1", 40045, "error tolerance", 1, &v, &message));
  EXPECT_NE(message.find("The error tolerance should be a positive number or zero"),
            std::string::npos);
  EXPECT_NE(message.find("instead of '-1'"), std::string::npos);
  EXPECT_FALSE(pref_unit_value("0", 40050, "stich gap tolerance", 2, &v, &message));
  EXPECT_NE(message.find("a strictly positive number"), std::string::npos);
  EXPECT_FALSE(pref_unit_value("x", 40050, "stich gap tolerance", 0, &v, &message));
  EXPECT_NE(message.find("a valid number"), std::string::npos);
  EXPECT_TRUE(pref_unit_value("0", 40045, "error tolerance", 1, &v, &message));
  v = 3.0f;
  EXPECT_FALSE(pref_unit_value("1e-50", 40050, "stich gap tolerance", 2, &v, &message));
  EXPECT_NE(message.find("strictly positive number\r\ninstead of '1e-50'"), std::string::npos);
  EXPECT_FLOAT_EQ(v, 3.0f);
}

TEST_F(PageData, FillSizeAllStoresMinusThreeAndIsNotListed) {
  RepairPageData d;
  repair_page_load(d);
  EXPECT_EQ(d.fill_size.text, "All");
  d.fill_size.text = "all";
  ASSERT_TRUE(repair_page_store(d, 1, nullptr));
  EXPECT_FLOAT_EQ(operation_values().repair.gap_fill_tolerance, -3.0f);
  EXPECT_EQ(find_recent_value(-3.0f, field_recent_values(STG_ED_GAP_FILL_TOL)), 0);
  RepairPageData again;
  repair_page_load(again);
  EXPECT_EQ(again.fill_size.list, (std::vector<std::string>{"All"}));
}

TEST_F(PageData, TypedFillSizeHeadsTheListNextTime) {
  push_recent_value(1.0f, field_recent_values(STG_ED_GAP_FILL_TOL));
  RepairPageData d;
  repair_page_load(d);
  d.fill_size.text = "2.5";
  ASSERT_TRUE(repair_page_store(d, 1, nullptr));
  EXPECT_FLOAT_EQ(operation_values().repair.gap_fill_tolerance, 2.5f);
  RepairPageData again;
  repair_page_load(again);
  EXPECT_EQ(again.fill_size.text, "2.5");
  EXPECT_EQ(again.fill_size.list, (std::vector<std::string>{"All", "2.5", "1."}));
}

TEST_F(PageData, TextThatIsNoNumberLeavesTheFillSize) {
  operation_values().repair.gap_fill_tolerance = 4.0f;
  RepairPageData d;
  repair_page_load(d);
  d.fill_size.text = "lots";
  ASSERT_TRUE(repair_page_store(d, 1, nullptr));
  EXPECT_FLOAT_EQ(operation_values().repair.gap_fill_tolerance, 4.0f);
}

TEST_F(PageData, DefaultsTwiceDoNotGrowTheLists) {
  push_recent_value(0.5f, field_recent_values(STG_ED_GAP_STICH_TOL));
  RepairPageData d;
  repair_page_load(d);
  const auto fills = d.fill_size.list;
  const auto stitches = d.stitch_tol.list;
  d.fill_size.text = "7";
  d.stitch = 0;
  repair_page_defaults(d);
  repair_page_defaults(d);
  EXPECT_EQ(d.fill_size.list, fills);
  EXPECT_EQ(d.stitch_tol.list, stitches);
  EXPECT_EQ(d.fill_size.text, "All");
  EXPECT_EQ(d.stitch_tol.text, "0.1");
  EXPECT_EQ(d.stitch, 1);
}

TEST_F(PageData, BadStitchToleranceKeepsEverything) {
  RepairPageData d;
  repair_page_load(d);
  d.stitch_tol.text = "0";
  d.fill = 0;
  PageCheckError error;
  EXPECT_FALSE(repair_page_store(d, 1, &error));
  EXPECT_EQ(error.control, IDC_STICHGAPTOL);
  EXPECT_NE(error.message.find("stich gap tolerance"), std::string::npos);
  EXPECT_EQ(operation_values().repair.fix_gap_fill, 1);
}

TEST_F(PageData, RepairOrderOfStores) {
  RepairPageData d;
  repair_page_load(d);
  EXPECT_EQ(d.repair_flat_open, 1);
  EXPECT_EQ(d.minimize, 0);
  d.check_intersections = 0;
  d.coherent = 1;
  d.minimize = 1;
  d.merge_coeff = "55";
  d.repair_flat_open = 0;
  d.fill_texture = 1;
  repair_page_values().auto_delete[2] = 1;
  ASSERT_TRUE(repair_page_store(d, 1, nullptr));
  const RepairValues& rep = operation_values().repair;
  EXPECT_EQ(rep.topology_coherent, 0);
  EXPECT_EQ(rep.fix_minimize, 0);
  EXPECT_DOUBLE_EQ(repair_run_values().error_distance_coeff, 10.0);
  EXPECT_EQ(repair_page_values().skip_flat_open_shells, 1);
  EXPECT_EQ(repair_page_values().fill_without_texture, 0);
  EXPECT_EQ(repair_page_values().auto_delete[2], 0);
  EXPECT_EQ(g_separate_asked, 0);
}

TEST_F(PageData, FullProductAsksAboutFlatOpenShells) {
  g_edition.mvp_flag = 1;
  g_edition.edition = 5;
  ASSERT_TRUE(IsMvpEdition());
  page_questions().selection_has_flat_open = [] { return 1; };
  page_questions().leave_flat_open = [] { return 1; };
  RepairPageData d;
  repair_page_load(d);
  ASSERT_TRUE(repair_page_store(d, 2, nullptr));
  EXPECT_EQ(repair_page_values().skip_flat_open_shells, 1);
  // One selected item: no question, the shells are repaired.
  ASSERT_TRUE(repair_page_store(d, 1, nullptr));
  EXPECT_EQ(repair_page_values().skip_flat_open_shells, 0);
}

TEST_F(PageData, VerifyWithoutTriangleErrors) {
  operation_values().repair.verify_coherent = 1;
  VerifyPageData d;
  verify_page_load(d);
  EXPECT_EQ(d.separate_parts, 1);
  d.check_intersections = 0;
  d.overlap_limit = "5";
  d.merge_coeff = "99";
  ASSERT_TRUE(verify_page_store(d, nullptr));
  EXPECT_EQ(operation_values().repair.verify_coherent, 0);
  EXPECT_DOUBLE_EQ(repair_run_values().overlap_normal_limit, 1.0);
  EXPECT_DOUBLE_EQ(repair_run_values().error_distance_coeff, 10.0);
  EXPECT_EQ(operation_values().repair.verify_separate_parts, 1);
}

TEST_F(PageData, SeparateFacesOffAsksAndTheAnswerDecides) {
  VerifyPageData d;
  verify_page_load(d);
  d.separate_faces = 0;
  g_separate_answer = 1;
  ASSERT_TRUE(verify_page_store(d, nullptr));
  EXPECT_EQ(g_separate_asked, 1);
  EXPECT_EQ(operation_values().repair.separate_faces, 1);
  g_separate_answer = -1;  // hidden box: nothing changes
  ASSERT_TRUE(verify_page_store(d, nullptr));
  EXPECT_EQ(operation_values().repair.separate_faces, 0);
}

TEST_F(PageData, AngleOutOfRangeIsRefused) {
  VerifyPageData d;
  verify_page_load(d);
  d.separate_tol = "91";
  PageCheckError error;
  EXPECT_FALSE(verify_page_store(d, &error));
  EXPECT_EQ(error.control, IDC_STL_SEPARATE_TOL);
}

TEST_F(PageData, SurfaceToleranceMustBePositiveOrZero) {
  SurfaceVerifyPageData d;
  surface_verify_page_load(d);
  d.error_tol.text = "-1";
  PageCheckError error;
  EXPECT_FALSE(surface_verify_page_store(d, &error));
  EXPECT_NE(error.message.find("error tolerance should be a positive number or zero"),
            std::string::npos);
  d.error_tol.text = "0";
  d.accuracy.text = "0.02";
  ASSERT_TRUE(surface_verify_page_store(d, &error));
  EXPECT_FLOAT_EQ(triangulation_values().accuracy, 0.02f);
  EXPECT_EQ(field_recent_values(STG_F_TC).values[0], 0.02f);
}

}  // namespace

}  // namespace prefs_verify_repair_pages_test
