#include "model/ops/medical_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/core_state.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/shell.h"
#include "mesh/slice/skin.h"
#include "mesh/tests/mesh_test_util.h"
#include "model/ops/tests/fake_medical_state.h"

namespace model_ops_medical_host_test {

namespace {

std::vector<std::string> g_boxes, g_status;
int g_poll = 1, g_yes = 1, g_questions = 0;

void touch(const std::filesystem::path& p, const std::string& text = "") {
  std::ofstream(p, std::ios::binary) << text;
}

std::string read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The files of the folder whose names start with "slc".
std::vector<std::filesystem::path> stl_outputs(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> out;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.path().filename().string().rfind("slc", 0) == 0) out.push_back(e.path());
  return out;
}

class MedicalHost : public ::testing::Test {
 protected:
  void SetUp() override {
    ShellServices s = shell_services_headless();
    s.msg_box_ok = [](const char* text) {
      g_boxes.push_back(text);
      return 1;
    };
    s.msg_box_yes_no = [](const char*) {
      ++g_questions;
      return g_yes;
    };
    s.set_status_text = [](const char* text) {
      g_status.push_back(text);
      return 1;
    };
    s.progress_poll = [] { return g_poll; };
    shell_services_install(s);
    g_boxes.clear();
    g_status.clear();
    g_poll = 1;
    g_yes = 1;
    g_questions = 0;
    progress_stop_flag = 0;
    model_block_init();
    set_medical_library_path(RV_FAKE_MEDICAL);
    set_medical_options(1, 1, 1, 0);
  }
  void TearDown() override {
    medical_host_reset();
    skin_driver_reset();
    shell_services_reset();
    progress_stop_flag = 0;
    core_state_reset();
  }
  // The stand-in's state, cleared and set: each slice `curves` circles of
  // `points` control points. The test keeps the module in memory, so that
  // the state stays while the import loads and frees it.
  FakeMedicalState& fake(int curves, int points, float radius = 5) {
    if (!keep_) keep_ = dlopen(RV_FAKE_MEDICAL, RTLD_NOW);
    EXPECT_NE(keep_, nullptr);
    FakeMedicalState* s = fake_medical_state_of(RV_FAKE_MEDICAL);
    *s = FakeMedicalState{};
    s->get_params_result = 1;
    s->load_file_result = 1;
    s->curves = curves;
    s->points = points;
    s->radius = radius;
    return *s;
  }
  void* keep_ = nullptr;

 public:
  ~MedicalHost() override {
    if (keep_) dlclose(keep_);
  }
};

// The Process calls of the log, in order.
std::vector<std::string> processed(const FakeMedicalState& s) {
  std::vector<std::string> out;
  const std::string log = s.log;
  for (std::size_t at = log.find("Process("); at != std::string::npos; at = log.find("Process(", at + 1))
    out.push_back(log.substr(at + 8, log.find(',', at) - at - 8));
  return out;
}

TEST_F(MedicalHost, StepThreeOverTenFilesSegmentsTheFirstOfEveryThreeInNameOrder) {
  FakeMedicalState& s = fake(1, 8);
  const ScratchDir dir("medical");
  // Made out of order; a folder and another type are no slices.
  for (int k : {7, 2, 10, 1, 5, 3, 9, 4, 8, 6}) touch(dir / ("s" + std::string(k < 10 ? "0" : "") + std::to_string(k) + ".dcm"));
  std::filesystem::create_directory(dir / "sub.dcm");
  touch(dir / "notes.txt");
  set_medical_options(1, 1, 3, 0);
  MedicalImportReport r;
  EXPECT_EQ(import_medical_slices(dir.path(), ".dcm", &r), 1);
  EXPECT_EQ(processed(s), (std::vector<std::string>{"s01.dcm", "s04.dcm", "s07.dcm", "s10.dcm"}));
  EXPECT_EQ(r.status.rfind("Segmentation ready. 4 of 10 slices processed, total time: ", 0), 0u) << r.status;
  EXPECT_NE(r.status.find(". Curves: 4, points: 68"), std::string::npos) << r.status;
  // Kept in the model: the group with the folder's name record and four slices.
  ASSERT_NE(r.group, nullptr);
  EXPECT_STREQ(get_record_name(r.group), "Segmentation slices");
  int slices = 0, names = 0;
  rec_for_each_child(r.group, [&](const int32_t* c) {
    slices += rec_subtype(c) == INTERSET3 && get_record_word20(c) == 31;
    names += rec_subtype(c) == FILE_NAME;
    return true;
  });
  EXPECT_EQ(slices, 4);
  EXPECT_EQ(names, 1);
  EXPECT_TRUE(stl_outputs(dir.path()).empty());
  EXPECT_EQ(g_status.back(), r.status);
}

TEST_F(MedicalHost, CallsTheModuleInItsOrderAndUnloadsIt) {
  FakeMedicalState& s = fake(1, 8);
  const ScratchDir dir("medical");
  touch(dir / "a.DCM");
  ASSERT_EQ(import_medical_slices(dir.path(), ".dcm"), 1);
  // The block filled by the parameter file reaches Process.
  EXPECT_STREQ(s.log,
               "Init;CheckCancelCallback;GetParams;InitMedical;LoadParameterFile;Process(a.DCM,9);"
               "GetGeominfo;GetCurve(0);SliceClean;End;");
  EXPECT_FALSE(medical_plugin_loaded());
}

TEST_F(MedicalHost, AnEightPointCurveBecomesSeventeenPoints) {
  fake(1, 8);
  ASSERT_EQ(load_medical_plugin(), 1);
  MedicalParams params{};
  const MedicalSlice slice = segment_slice(params, "x.dcm");
  ASSERT_FALSE(slice.record.empty());
  EXPECT_EQ(rec_subtype(slice.record.data()), INTERSET3);
  const std::vector<const int32_t*> curves = rec_children(slice.record.data());
  ASSERT_EQ(curves.size(), 1u);
  EXPECT_EQ(rec_listtype(curves[0]), POLYG3);
  EXPECT_EQ(rec_datalen(curves[0]) / 3, 17);
  EXPECT_EQ(slice.points, 17);
  // Closed: the last sample is the first control point.
  const int32_t* d = curves[0] + rec_headlen(curves[0]);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(word_float(d[k]), word_float(d[16 * 3 + k]), 1e-5);
}

TEST_F(MedicalHost, ACurveRunningClockwiseLeavesTheSliceAtItsHeight) {
  fake(1, 16, -5);  // a negative radius runs the circle the other way round
  ASSERT_EQ(load_medical_plugin(), 1);
  segment_slice(MedicalParams{}, "a.dcm");
  const MedicalSlice slice = segment_slice(MedicalParams{}, "b.dcm");  // at z = 1
  ASSERT_FALSE(slice.record.empty());
  const int32_t* c = rec_children(slice.record.data())[0];
  for (int i = 0; i < rec_datalen(c) / 3; ++i) EXPECT_NEAR(word_float(c[rec_headlen(c) + 3 * i + 2]), 1.0f, 1e-5);
}

TEST_F(MedicalHost, WithoutAModuleASliceSaysSo) {
  const MedicalSlice slice = segment_slice(MedicalParams{}, "x.dcm");
  EXPECT_TRUE(slice.record.empty());
  EXPECT_EQ(g_boxes, (std::vector<std::string>{"DLL not loaded"}));
}

TEST_F(MedicalHost, TheStlNameSkipsTakenNamesAndNeverOpensAnExistingFile) {
  const ScratchDir dir("medical");
  std::tm when{};
  when.tm_year = 126, when.tm_mon = 11, when.tm_mday = 31, when.tm_hour = 1, when.tm_min = 2, when.tm_sec = 3;
  touch(dir / "slc261231_010203.stl", "user's");
  touch(dir / "slc261231_01020301.stl", "user's too");
  EXPECT_EQ(create_medical_stl_name(dir.path(), when), dir / "slc261231_01020302.stl");
  EXPECT_EQ(read_all(dir / "slc261231_010203.stl"), "user's");
  // Thirty taken names: the next one, never an overwrite.
  for (int k = 3; k < 30; ++k) touch(dir / ("slc261231_010203" + std::string(k < 10 ? "0" : "") + std::to_string(k) + ".stl"), "kept");
  EXPECT_EQ(create_medical_stl_name(dir.path(), when), dir / "slc261231_01020330.stl");
  EXPECT_EQ(read_all(dir / "slc261231_01020329.stl"), "kept");
  EXPECT_TRUE(create_medical_stl_name(dir / "missing", when).empty());
}

TEST_F(MedicalHost, AFolderWithoutSlicesGivesNoSlicesAndNoStlFile) {
  fake(1, 8);
  const ScratchDir dir("medical");
  touch(dir / "notes.txt");
  set_medical_options(1, 0, 1, 0);
  MedicalImportReport r;
  EXPECT_EQ(import_medical_slices(dir.path(), ".dcm", &r), 1);
  EXPECT_EQ(r.status.rfind("Segmentation ready. 0 slices processed, total time: ", 0), 0u) << r.status;
  EXPECT_TRUE(stl_outputs(dir.path()).empty());
  EXPECT_TRUE(r.stl.empty());
}

TEST_F(MedicalHost, AMissingExportIsReportedAndNothingIsMade) {
  set_medical_library_path(RV_FAKE_MEDICAL_NOENTRY);
  const ScratchDir dir("medical");
  touch(dir / "a.dcm");
  const int32_t before = rec_totlen(model_buffer);
  EXPECT_EQ(import_medical_slices(dir.path(), ".dcm"), 0);
  EXPECT_EQ(g_boxes, (std::vector<std::string>{"DLL function load failed (1)"}));
  EXPECT_EQ(rec_totlen(model_buffer), before);
}

TEST_F(MedicalHost, AMissingModuleIsReportedByItsPath) {
  const ScratchDir dir("medical");
  touch(dir / "a.dcm");
  set_medical_library_path(dir / "rvmedical.so");
  EXPECT_EQ(import_medical_slices(dir.path(), ".dcm"), 0);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].rfind("Could not load DLL " + (dir / "rvmedical.so").string(), 0), 0u) << g_boxes[0];
  EXPECT_FALSE(medical_plugin_loaded());
}

TEST_F(MedicalHost, RefusedParametersEndTheImport) {
  struct Case {
    int get_params, load_file;
    const char* box;
  };
  for (const Case c : {Case{0, 1, "Parameter load failed"}, Case{1, 0, "Param file is not correct"}}) {
    FakeMedicalState& s = fake(1, 8);
    s.get_params_result = c.get_params;
    s.load_file_result = c.load_file;
    g_boxes.clear();
    const ScratchDir dir("medical");
    touch(dir / "a.dcm");
    EXPECT_EQ(import_medical_slices(dir.path(), ".dcm"), 0);
    EXPECT_EQ(g_boxes, (std::vector<std::string>{c.box}));
    EXPECT_TRUE(processed(s).empty());
  }
}

TEST_F(MedicalHost, StopConfirmedEndsAfterTheCurrentSliceRefusedGoesOn) {
  for (const int yes : {1, 0}) {
    FakeMedicalState& s = fake(1, 8);
    s.stop_at_process = 2;
    const ScratchDir dir("medical");
    for (const char* name : {"a.dcm", "b.dcm", "c.dcm", "d.dcm"}) touch(dir / name);
    g_yes = yes;
    g_questions = 0;
    // Stop is pressed while the second slice is segmented: the module's poll
    // sees it first.
    shell_services().progress_poll = [] {
      return fake_medical_state_of(RV_FAKE_MEDICAL)->processed == 2 && g_questions == 0 ? 0 : 1;
    };
    MedicalImportReport r;
    import_medical_slices(dir.path(), ".dcm", &r);
    EXPECT_EQ(g_questions, 1);
    EXPECT_EQ(s.poll_answer, yes);
    if (yes) {
      EXPECT_TRUE(r.cancelled);
      EXPECT_EQ(r.status.rfind("Cancelled after 1 slices, total time: ", 0), 0u) << r.status;
      EXPECT_EQ(processed(s).size(), 2u);
    } else {
      EXPECT_FALSE(r.cancelled);
      EXPECT_EQ(processed(s).size(), 4u);
    }
  }
}

TEST_F(MedicalHost, WithoutKeepCurvesTheSlicesBecomeOneStlSkin) {
  fake(1, 32, 5);
  const ScratchDir dir("medical");
  for (const char* name : {"a.dcm", "b.dcm", "c.dcm"}) touch(dir / name);
  set_medical_options(1, 0, 1, 0);
  const int32_t before = rec_totlen(model_buffer);
  MedicalImportReport r;
  EXPECT_EQ(import_medical_slices(dir.path(), ".dcm", &r), 1);
  const std::vector<std::filesystem::path> out = stl_outputs(dir.path());
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], r.stl);
  EXPECT_EQ(out[0].extension(), ".stl");
  // Binary: a header, the facet count, 50 bytes a facet.
  const std::string bytes = read_all(out[0]);
  ASSERT_GT(bytes.size(), 84u);
  uint32_t facets = 0;
  std::memcpy(&facets, bytes.data() + 80, 4);
  EXPECT_GT(facets, 0u);
  EXPECT_EQ(bytes.size(), 84u + 50u * facets);
  EXPECT_EQ(rec_totlen(model_buffer), before);
  EXPECT_EQ(r.group, nullptr);
}

TEST_F(MedicalHost, OneSegmentedSliceLeavesNoStlFile) {
  fake(1, 32, 5);
  const ScratchDir dir("medical");
  for (const char* name : {"a.dcm", "b.dcm"}) touch(dir / name);
  set_medical_options(1, 0, 2, 0);
  MedicalImportReport r;
  EXPECT_EQ(import_medical_slices(dir.path(), ".dcm", &r), 1);
  EXPECT_TRUE(stl_outputs(dir.path()).empty());
}

TEST_F(MedicalHost, SkinsThatStoppedLeaveNoFileBehind) {
  fake(1, 32, 5);
  const ScratchDir dir("medical");
  for (const char* name : {"a.dcm", "b.dcm", "c.dcm"}) touch(dir / name);
  set_medical_options(1, 0, 1, 0);
  // Stop stays pressed; the user answers No each time the import asks, but
  // the skin stops at its own poll.
  g_poll = 0;
  g_yes = 0;
  MedicalImportReport r;
  EXPECT_EQ(import_medical_slices(dir.path(), ".dcm", &r), 1);
  EXPECT_FALSE(r.cancelled);
  EXPECT_EQ(r.processed, 3);
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"a.dcm", "b.dcm", "c.dcm"}));
  EXPECT_TRUE(r.stl.empty());
}

TEST(MedicalTimeEstimate, MeanThenHalfTheLastFiveFilesMean) {
  MedicalTimeEstimate e;
  for (int k = 1; k <= 5; ++k) e.add(k, 2.0);
  EXPECT_DOUBLE_EQ(e.per_file(), 2.0);
  e.add(6, 8.0);  // mean 3, last five (2, 2, 2, 2, 8) 3.2
  EXPECT_DOUBLE_EQ(e.per_file(), (3.0 + 3.2) / 2);
}

TEST(MedicalOptions, TheStepIsHeldToItsRange) {
  set_medical_options(1, 0, 0, 1);
  EXPECT_EQ(medical_options().step, 1);
  set_medical_options(0, 1, 20000, 0);
  EXPECT_EQ(medical_options().step, 10000);
  EXPECT_EQ(medical_options().keep_curves, 1);
  medical_host_reset();
}

}  // namespace

}  // namespace model_ops_medical_host_test
