// The repair program's error report read through the VDA-FS reader itself:
// every set becomes a group, the first holds the gap curves.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/header_fields.h"
#include "formats/exchange_readers.h"
#include "model/ops/error_sets.h"
#include "model/io/tests/group_contexts.h"
#include "model/ops/tests/model_tree_fixture.h"

namespace model_ops_error_report_vdafs_test {

namespace fs = std::filesystem;

namespace {

class ErrorReportVdafs : public ModelTreeTest {
 protected:
  void SetUp() override {
    ModelTreeTest::SetUp();
    dir_ = fs::temp_directory_path() / ("error-report-vdafs-" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    free_contexts(model_buffer);
    fs::remove_all(dir_);
    ModelTreeTest::TearDown();
  }
  fs::path dir_;
};

TEST_F(ErrorReportVdafs, GapsAndFlagSetsAreRead) {
  ASSERT_EQ(error_report_reader, &read_vdafs_file);
  const Off result = add_group("Result", ICKTXT);
  const int32_t model_words = rec_totlen(model_buffer);
  const fs::path report = dir_ / "report.vda";
  std::ofstream(report) << "REPORT   = HEADER / 1\n"
                           "GAP REPORT\n"
                           "GAPS     = BEGINSET /\n"
                           "G1       = PSET / 4, 0., 0., 0., 1., 0., 0., 1., 1., 0., 0., 0., 0.\n"
                           "G2       = PSET / 3, 5., 0., 0., 6., 0., 0., 6., 1., 0.\n"
                           "GAPSE    = ENDSET /\n"
                           "OHOLES   = BEGINSET /\n"
                           "OHOLESE  = ENDSET /\n"
                           "E        = END\n";
  int32_t* r = at(result);
  int swap = -1, holes = -1, gaps = -1;
  ASSERT_EQ(read_error_report(report, "Model", &r, &swap, &holes, &gaps, 0), 1);
  EXPECT_EQ(holes, 1);
  EXPECT_EQ(swap, 0);
  EXPECT_EQ(rec_totlen(model_buffer), model_words);  // the set groups are gone again
  EXPECT_STREQ(get_record_name(work_buffer), "Model.gaps");
  int polygons = 0;
  rec_for_each_child(work_buffer, [&](int32_t* set) {
    rec_for_each_child(set, [&](int32_t* c) {
      polygons += rec_listtype(c) == POLYG3;
      return true;
    });
    return true;
  });
  EXPECT_EQ(polygons, 2);  // every gap closed
}

}  // namespace

}  // namespace model_ops_error_report_vdafs_test
