#include "model/ops/gap_surface_fit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/alloc.h"
#include "core/record_buffer.h"
#include "core/records.h"
#include "core/shell.h"
#include "mesh/repair/chains.h"
#include "mesh/repair/repair_options.h"
#include "mesh/repair/repair_run.h"
#include "mesh/repair/smooth_fill.h"
#include "mesh/repair/tests/gap_cube_fixture.h"
#include "mesh/tests/mesh_test_util.h"
#include "model/ops/model_init.h"
#include "model/temp_files.h"

namespace model_ops_gap_surface_fit_test {

namespace fs = std::filesystem;

namespace {

using Words = std::vector<int32_t>;

// Every name in the folder.
std::set<std::string> listing(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

// The private temporary folder in a scratch folder of the test; the
// environment it exports is put back afterwards.
class PrivateTemp {
 public:
  PrivateTemp() {
    for (const char* name : {"TMP", "TEMP", "TEMPDIR", "TMPDIR"})
      if (const char* v = std::getenv(name)) saved_.emplace_back(name, v);
    temp_files_reset();
    ok_ = !dir_.path().empty() && temp_dir_set(dir_.path()) == 1;
  }
  ~PrivateTemp() {
    temp_files_reset();
    for (const char* name : {"TMP", "TEMP", "TEMPDIR", "TMPDIR"}) unsetenv(name);
    for (auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
  }
  bool ok() const { return ok_; }
  const fs::path& folder() const { return get_temp_dir(); }

 private:
  ScratchDir dir_{"gap_surface_fit"};
  std::vector<std::pair<std::string, std::string>> saved_;
  bool ok_ = false;
};

// A temporary model as a gap fill makes it: ROOT -> GROUP -> curve set ->
// the curve. Answers the curve.
int32_t* gap_model(RecordBuffer* m, const Words& curve) {
  const std::size_t need = 3 * 99 + curve.size();
  EXPECT_TRUE(ensure_buffer_capacity(m, need));
  int32_t* root = m->root;
  init_tool_record(root, NODE, ROOT);
  int32_t* group = root + 99;
  init_record(group, NODE, GROUP);
  int32_t* set = group + 99;
  init_record(set, NODE, INTERSET3);
  int32_t* c = set + 99;
  std::copy(curve.begin(), curve.end(), c);
  set[W_DATALEN] = rec_totlen(c);
  group[W_DATALEN] = rec_totlen(set);
  root[W_DATALEN] = rec_totlen(group);
  return c;
}

Words point_record(int32_t listtype, const std::vector<float>& values) {
  Words w(12 + values.size(), 0);
  init_record(w.data(), listtype, PDATA);
  for (std::size_t i = 0; i < values.size(); ++i) w[12 + i] = float_word(values[i]);
  w[W_DATALEN] = static_cast<int32_t>(values.size());
  return w;
}

TEST(PatchfitArguments, TheFittersVector) {
  const std::vector<std::string> want = {
      "patchfit", "-c",       "/t/fitCurves000.vda", "-o",  "/t/fitSurf000", "-tol", "0.010000",
      "-rw",      "0.000000", "-sc",                 "1.000000", "-du", "3",   "-dv",
      "3",        "-s",       "0.100000",            "-out", "0.100000", "-sd", "12.345678"};
  EXPECT_EQ(patchfit_arguments("/t/fitCurves000.vda", "/t/fitSurf000", 0.01f, 12.3456781), want);
}

TEST(FittedGroupName, CutAfterTheLastDot) {
  const std::pair<const char*, const char*> cases[] = {
      {"part.stl", "part.fit"}, {"part", "partfit"},   {".hidden", ".hiddenfit"},
      {"a.b.c", "a.b.fit"},     {"x.", "x.fit"},       {"", "fit"},
      {".a.b", ".a.fit"}};
  for (const auto& [in, want] : cases) EXPECT_EQ(fitted_group_name(in), want) << in;
}

class FitGapSurface : public ::testing::Test {
 protected:
  PrivateTemp temp;
  RecordBuffer model;
  void SetUp() override {
    model_init();
    shell_services_reset();
    ASSERT_TRUE(temp.ok());
  }
  void TearDown() override { free_record_buffer(&model); }
};

TEST_F(FitGapSurface, NoSurfaceAndNoFileLeftTheCurveAsItWas) {
  // A file of another run with the first number stays.
  std::ofstream(temp.folder() / "fitCurves000.vda") << "keep\n";
  const std::set<std::string> before = listing(temp.folder());
  const Words curves[] = {
      point_record(POLYL3, {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0}),          // closed by the fit
      point_record(BSP_CURV3, {0, 0, 0, 3, 0, 0, 6, 1, 0, 9, 0, 0, 12, 0, 0}),  // sampled
  };
  for (const Words& c : curves) {
    free_record_buffer(&model);
    int32_t* curve = gap_model(&model, c);
    const Words whole(model.root, model.root + rec_totlen(model.root));
    EXPECT_EQ(fit_gap_surface(&model, curve, 0.01f), nullptr);
    EXPECT_EQ(Words(model.root, model.root + rec_totlen(model.root)), whole);
    EXPECT_EQ(listing(temp.folder()), before);
  }
}

TEST_F(FitGapSurface, TheFitterGetsTheCurvesThinned) {
  // A stand-in fitter keeps the curves file it is given and fails.
  ScratchDir bin{"gap_surface_fitter"};
  ASSERT_FALSE(bin.path().empty());
  const fs::path seen = bin.path() / "seen.vda";
  {
    std::ofstream s(bin.path() / "patchfit");
    s << "#!/bin/sh\ncp \"$2\" '" << seen.string() << "'\nexit 1\n";
  }
  fs::permissions(bin.path() / "patchfit", fs::perms::owner_all);
  smooth_fill_state().program_folder = bin.path();
  // Nine points on a line 0.8 long, then a turn: the thinning keeps 3.
  std::vector<float> xs;
  for (int i = 0; i <= 8; ++i) xs.insert(xs.end(), {0.1f * static_cast<float>(i), 0, 0});
  xs.insert(xs.end(), {0.8f, 0.8f, 0});
  int32_t* curve = gap_model(&model, point_record(POLYL3, xs));
  EXPECT_EQ(fit_gap_surface(&model, curve, 0.01f), nullptr);
  smooth_fill_state_reset();
  std::ifstream in(seen);
  ASSERT_TRUE(in.good());
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("CUR1 = CURVE / 2,"), std::string::npos) << text;
  EXPECT_EQ(text.find("CUR2"), std::string::npos) << text;
}

TEST_F(FitGapSurface, TheFittedSurfaceIsTrimmedInsideTheBorderBetweenTwoFrames) {
  // A stand-in fitter writes one flat bicubic patch over [0, 1] x [0, 1] and
  // a triangle inside it as the border read back.
  ScratchDir bin{"gap_surface_fitter"};
  ASSERT_FALSE(bin.path().empty());
  {
    std::ofstream s(bin.path() / "patchfit");
    s << "#!/bin/sh\ncat > \"$4\"0.vda <<'END'\n"
      << "TAPE     = HEADER / 1\nWRITTEN BY HAND\n"
      << "S1 = SURF / 1, 1, 0., 1., 0., 1., 4, 4,\n"
      << " 0., 1., 0., 0., 0., 0., 0., 0., 0., 0., 0., 0., 0., 0., 0., 0.,\n"
      << " 0., 0., 0., 0., 1., 0., 0., 0., 0., 0., 0., 0., 0., 0., 0., 0.,\n"
      << " 0., 0., 0., 0., 0., 0., 0., 0., 0., 0., 0., 0., 0., 0., 0., 0.\n"
      << "C1 = CURVE / 3, 0., 1., 2., 3.,\n"
      << " 2, 0.2, 0.6, 0.2, 0., 0., 0.,\n"
      << " 2, 0.8, -0.3, 0.2, 0.6, 0., 0.,\n"
      << " 2, 0.5, -0.3, 0.8, -0.6, 0., 0.\n"
      << "E = END\nEND\nexit 0\n";
  }
  fs::permissions(bin.path() / "patchfit", fs::perms::owner_all);
  smooth_fill_state().program_folder = bin.path();
  int32_t* curve = gap_model(&model, point_record(POLYL3, {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0}));
  if (!model_buffer) model_block_init();
  const Words program_model(model_buffer, rec_end(model_buffer));
  const int32_t* surface = fit_gap_surface(&model, curve, 0.01f);
  smooth_fill_state_reset();
  // What the fitter wrote went to the gap's model only.
  EXPECT_EQ(Words(model_buffer, rec_end(model_buffer)), program_model);
  ASSERT_NE(surface, nullptr);
  ASSERT_EQ(get_record_maintype(surface), SURFACE);
  // The trim set after the surface: the domain [0, 1] x [0, 1] framed twice
  // with margin 1 (the second frame keeps the inside of the loops), then the
  // border's loop.
  const int32_t* trim = rec_end(surface);
  ASSERT_EQ(rec_listtype(trim), NODE);
  ASSERT_EQ(rec_subtype(trim), INTERSET2);
  std::vector<const int32_t*> kids;
  for (const int32_t* c = trim + rec_headlen(trim); c < rec_end(trim); c = rec_end(c)) kids.push_back(c);
  ASSERT_EQ(kids.size(), 3u);
  for (int k = 0; k < 2; ++k) {
    const int32_t* f = kids[static_cast<std::size_t>(k)];
    EXPECT_EQ(rec_listtype(f), POLYG2) << k;
    EXPECT_EQ(rec_subtype(f), FRAME) << k;
    std::vector<float> xs;
    for (int i = 0; i < rec_datalen(f); ++i) xs.push_back(word_float(f[rec_headlen(f) + i]));
    EXPECT_EQ(xs, (std::vector<float>{-1, -1, 2, -1, 2, 2, -1, 2})) << k;
  }
  EXPECT_EQ(rec_listtype(kids[2]), POLYG2);
}

TEST_F(FitGapSurface, WithoutTemporaryFolderNothingIsMade) {
  temp_files_reset();
  int32_t* curve = gap_model(&model, point_record(POLYL3, {0, 0, 0, 1, 0, 0, 1, 1, 0}));
  const Words whole(model.root, model.root + rec_totlen(model.root));
  EXPECT_EQ(fit_gap_surface(&model, curve, 0.01f), nullptr);
  EXPECT_EQ(Words(model.root, model.root + rec_totlen(model.root)), whole);
}

// The stage with the model library's fitter and no fitter program: the gap
// stays open, the stage succeeds, no temporary file is left.
class SmoothFillWithoutFitter : public GapCubeTest {
 protected:
  PrivateTemp temp;

  void SetUp() override {
    TopologyTest::SetUp();
    model_init();
    ASSERT_TRUE(temp.ok());
    repair_options_reset();
    meshmend_run_reset();
    ASSERT_NO_FATAL_FAILURE(open_gap_cube(10, 5));
  }
  void TearDown() override {
    free_gap_cube();
    repair_options_reset();
    TopologyTest::TearDown();
  }
};

TEST_F(SmoothFillWithoutFitter, TheGapStaysOpenAndNoFileIsLeft) {
  ASSERT_NE(gap_surface_fitter(), nullptr);
  repair_options().smooth_accuracy = 0.05;
  repair_options().smooth_min_area = 0;
  const std::set<std::string> before = listing(temp.folder());
  int err = 0;
  EXPECT_EQ(meshmend_smooth_fill(&err, &ctx), 1);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(ctx.tri_count, 11u);
  EXPECT_EQ(topo.gap_count, 1);
  EXPECT_EQ(listing(temp.folder()), before);
}

}  // namespace

}  // namespace model_ops_gap_surface_fit_test
