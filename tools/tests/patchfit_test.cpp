// The fitter programs as processes: patchfit's file contract, paramline's
// two rulings, Fit to Curves with both programs, and meshmend's smooth fill
// finding the fitter beside it.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/alloc.h"
#include "core/folder_registry.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tree_edit.h"
#include "formats/exchange_readers.h"
#include "formats/vdafs_write.h"
#include "model/ops/fit_to_curves.h"
#include "model/ops/model_init.h"
#include "model/temp_files.h"
#include "surfaces/patch_fit.h"
#include "surfaces/tests/patch_fit_fixture.h"
#include "tools/tests/tool_meshes.h"

namespace tools_patchfit_test {

namespace {

using namespace patch_fit_fixture;
using tooltest::data_dir;
using tooltest::Scratch;
namespace fs = std::filesystem;
using Words = std::vector<int32_t>;

Words polyline(int32_t listtype, const FitCurve& c, int dim = 3) {
  Words w(static_cast<std::size_t>(get_header_length_for_subtype(PDATA)), 0);
  init_record(w.data(), listtype, PDATA);
  for (const FitPoint& p : c)
    for (int k = 0; k < dim; ++k) w.push_back(float_word(static_cast<float>(p[k])));
  w[W_DATALEN] = static_cast<int32_t>(w.size()) - w[W_HEADLEN];
  return w;
}

Words node(int32_t subtype, const std::vector<Words>& kids) {
  Words w(static_cast<std::size_t>(get_header_length_for_subtype(subtype)), 0);
  init_record(w.data(), NODE, subtype);
  for (const Words& k : kids) w.insert(w.end(), k.begin(), k.end());
  w[W_DATALEN] = static_cast<int32_t>(w.size()) - w[W_HEADLEN];
  return w;
}

// A Bezier grid surface record as the fitter's result, for evaluation.
PatchFitResult grid_of(const int32_t* surface) {
  PatchFitResult r;
  std::vector<std::vector<FitPoint>> rows;
  rec_for_each_child(surface, [&](const int32_t* row) {
    std::vector<FitPoint> pts;
    const int32_t* d = row + rec_headlen(row);
    for (int i = 0; i + 2 < rec_datalen(row); i += 3)
      pts.push_back({word_float(d[i]), word_float(d[i + 1]), word_float(d[i + 2])});
    rows.push_back(pts);
    return true;
  });
  if (rows.empty()) return r;
  r.patches_v = static_cast<int>(rows.size()) / 4;
  r.patches_u = static_cast<int>(rows[0].size()) / 4;
  for (const auto& row : rows) r.grid.insert(r.grid.end(), row.begin(), row.end());
  return r;
}

// Edges (by their corners' exact coordinates) that one triangle only has:
// the slit's two borders, which share no corners.
std::size_t unshared_edges(const std::vector<tooltest::Tri>& tris) {
  std::map<std::pair<std::array<float, 3>, std::array<float, 3>>, int> count;
  for (const auto& t : tris)
    for (int k = 0; k < 3; ++k) {
      auto a = t[static_cast<std::size_t>(k)], b = t[static_cast<std::size_t>((k + 1) % 3)];
      if (b < a) std::swap(a, b);
      ++count[{a, b}];
    }
  std::size_t n = 0;
  for (const auto& [edge, c] : count) n += c == 1 ? 1 : 0;
  return n;
}

class FitterPrograms : public ::testing::Test {
 protected:
  Scratch scratch;
  std::vector<std::pair<std::string, std::string>> saved_env;
  void SetUp() override {
    for (const char* name : {"TMP", "TEMP", "TEMPDIR", "TMPDIR"})
      if (const char* v = std::getenv(name)) saved_env.emplace_back(name, v);
    model_init();
    model_block_init();
  }
  // The private temporary folder's exports go again.
  void TearDown() override {
    temp_files_reset();
    for (const char* name : {"TMP", "TEMP", "TEMPDIR", "TMPDIR"}) unsetenv(name);
    for (auto& [name, value] : saved_env) setenv(name.c_str(), value.c_str(), 1);
  }
  // Reads a VDA-FS file: the surfaces of the model and the curves left in the
  // curve collection.
  void read(const fs::path& file, std::vector<Words>* surfaces, std::vector<Words>* curves) {
    model_block_init();
    ASSERT_EQ(read_vdafs_file(file, 0, 0), 1);
    rec_for_each_child(model_buffer, [&](int32_t* c) {
      if (get_record_maintype(c) == SURFACE) surfaces->emplace_back(c, rec_end(c));
      return true;
    });
    rec_for_each_child(work_buffer, [&](int32_t* c) {
      curves->emplace_back(c, rec_end(c));
      return true;
    });
  }
};

TEST_F(FitterPrograms, PatchfitWritesTheSurfaceAndEachCurvesParameters) {
  const std::vector<FitCurve> curves = saddle_curves(7, 120);
  std::vector<Words> records;
  for (const FitCurve& c : curves) records.push_back(polyline(POLYL3, c));
  const fs::path in = scratch.dir / "curves.vda";
  ASSERT_EQ(write_vdafs_file(node(ROOT, records).data(), "curves", in), 1);
  const fs::path stem = scratch.dir / "fit";
  const auto r = tooltest::run_tool(RV_PATCHFIT, {"-c", in.string(), "-o", stem.string(), "-tol",
                                                  "0.010000", "-rw", "0.000000", "-sc", "1.000000",
                                                  "-du", "3", "-dv", "3", "-s", "0.100000", "-out",
                                                  "0.100000", "-sd", "6.000000"},
                                    scratch.dir);
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<Words> surfaces, params;
  read(stem.string() + "0.vda", &surfaces, &params);
  ASSERT_EQ(surfaces.size(), 1u);
  ASSERT_EQ(params.size(), curves.size());
  const PatchFitResult grid = grid_of(surfaces[0].data());
  ASSERT_GT(grid.patches_u, 0);
  // (x, y) = (v, u) of each point, in input order; the file's floats allow a
  // little more than the tolerance.
  double worst = 0;
  for (std::size_t c = 0; c < curves.size(); ++c) {
    const FitCurve uv = fit_curve_points(params[c].data());
    ASSERT_EQ(uv.size(), curves[c].size()) << c;
    for (std::size_t i = 0; i < uv.size(); ++i) {
      const FitPoint p = evaluate_fit(grid, uv[i][1], uv[i][0]);
      worst = std::max(worst, std::hypot(p[0] - curves[c][i][0], p[1] - curves[c][i][1],
                                         p[2] - curves[c][i][2]));
    }
  }
  EXPECT_LE(worst, 0.011);
}

TEST_F(FitterPrograms, ParamlineWritesTwoRulings) {
  const fs::path in = scratch.dir / "curves.vda";
  ASSERT_EQ(write_vdafs_file(node(ROOT, {polyline(POLYL3, saddle_curves(2, 20)[0]),
                                         polyline(POLYL3, saddle_curves(2, 20)[1])})
                                 .data(),
                             "curves", in),
            1);
  const fs::path out = scratch.dir / "direction.vda";
  const auto r = tooltest::run_tool(RV_PARAMLINE, {"-c", in.string(), "-o", out.string(), "-sd", "1.0"},
                                    scratch.dir);
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<Words> surfaces, lines;
  read(out, &surfaces, &lines);
  EXPECT_EQ(lines.size(), 2u);
  EXPECT_EQ(tooltest::run_tool(RV_PARAMLINE, {"-c", in.string()}, scratch.dir).code, 2);
}

TEST_F(FitterPrograms, FitToCurvesPlaneHoldsATiltedCircle) {
  ASSERT_EQ(set_system_dir(fs::path(RV_PATCHFIT).parent_path().c_str()), 1);
  temp_files_reset();
  ASSERT_EQ(temp_dir_set(scratch.dir), 1);
  shell_services_reset();
  const TiltedCircle circle;
  FitCurve pts = circle.points(72);
  pts.push_back(pts.front());
  const Words root = node(ROOT, {node(GROUP, {polyline(POLYL3, pts)})});
  std::copy(root.begin(), root.end(), model_buffer);
  fit_to_curves_settings().surface_mode = 1;
  int32_t* s = fit_surface_to_curves(rec_data(rec_data(model_buffer)));
  fit_to_curves_settings() = FitToCurvesSettings{};
  set_system_dir(nullptr);
  temp_files_reset();
  ASSERT_NE(s, nullptr);
  const PatchFitResult grid = grid_of(s);
  ASSERT_EQ(grid.grid.size(), 16u);
  // Flat: every control in the circle's plane.
  for (const FitPoint& p : grid.grid)
    EXPECT_NEAR((p[0] - circle.centre[0]) * circle.normal[0] +
                    (p[1] - circle.centre[1]) * circle.normal[1] +
                    (p[2] - circle.centre[2]) * circle.normal[2],
                0, 1e-4);
  // The trim set's loop, after the two frames, maps onto the circle.
  const int32_t* trim = rec_end(s);
  ASSERT_EQ(rec_subtype(trim), INTERSET2);
  std::vector<const int32_t*> kids;
  rec_for_each_child(trim, [&](const int32_t* c) {
    kids.push_back(c);
    return true;
  });
  ASSERT_EQ(kids.size(), 3u);
  const int32_t* loop = kids[2];
  EXPECT_EQ(rec_listtype(loop), POLYG2);
  const int32_t* d = loop + rec_headlen(loop);
  ASSERT_GE(rec_datalen(loop), 2 * 72);
  for (int i = 0; i + 1 < rec_datalen(loop); i += 2) {
    const FitPoint p = evaluate_fit(grid, word_float(d[i]), word_float(d[i + 1]));
    EXPECT_LE(circle.distance(p), 0.01) << i / 2;
  }
}

// Ruled, the red ruling taken (Yes): two parallel parabolas joined by
// straight lines.
TEST_F(FitterPrograms, FitToCurvesRuledAlongTheRedRuling) {
  ASSERT_EQ(set_system_dir(fs::path(RV_PATCHFIT).parent_path().c_str()), 1);
  temp_files_reset();
  ASSERT_EQ(temp_dir_set(scratch.dir), 1);
  shell_services_reset();
  shell_services().msg_box_yes_no = [](const char*) { return 1; };
  std::vector<FitCurve> curves(2);
  for (int i = 0; i <= 80; ++i) {
    const double x = -20 + 0.5 * i;
    curves[0].push_back({x, -8, x * x / 80});
    curves[1].push_back({x, 8, x * x / 80});
  }
  const Words root =
      node(ROOT, {node(GROUP, {node(CURVESET3D, {polyline(POLYL3, curves[0]), polyline(POLYL3, curves[1])})})});
  std::copy(root.begin(), root.end(), model_buffer);
  fit_to_curves_settings().surface_mode = 2;
  fit_to_curves_settings().tolerance = 0.01f;
  int32_t* s = fit_surface_to_curves(rec_data(rec_data(model_buffer)));
  fit_to_curves_settings() = FitToCurvesSettings{};
  set_system_dir(nullptr);
  shell_services_reset();
  ASSERT_NE(s, nullptr);
  const PatchFitResult grid = grid_of(s);
  EXPECT_EQ(grid.patches_v, 1);  // straight in v
  // Open curves trim nothing: the two frames stay alone.
  EXPECT_EQ(count_child_records(rec_end(s)), 2);
  // The curves' points lie on the surface: the nearest of a coarse then a
  // fine lattice of parameters.
  auto distance = [&](const FitPoint& q, double u, double v) {
    const FitPoint p = evaluate_fit(grid, u, v);
    return std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
  };
  for (const FitCurve& c : curves)
    for (std::size_t i = 0; i < c.size(); i += 10) {
      double best = 1e300, bu = 0, bv = 0;
      for (int a = 0; a <= 100; ++a)
        for (int b = 0; b <= 100; ++b) {
          const double u = grid.patches_u * a / 100.0, v = b / 100.0;
          const double d = distance(c[i], u, v);
          if (d < best) best = d, bu = u, bv = v;
        }
      const double cu = bu, cv = bv;
      for (int a = -100; a <= 100; ++a)
        for (int b = -100; b <= 100; ++b) {
          const double u = cu + grid.patches_u * a / 10000.0, v = cv + b / 10000.0;
          if (u < 0 || u > grid.patches_u || v < 0 || v > 1) continue;
          best = std::min(best, distance(c[i], u, v));
        }
      EXPECT_LE(best, 0.011) << i;
    }
}

TEST_F(FitterPrograms, MeshmendFillsASlitWithAFittedPatch) {
  const fs::path model = data_dir() / "defects" / "logo-slit.stl";
  if (data_dir().empty() || !fs::exists(model)) GTEST_SKIP() << "no RV_TEST_DATA";
  const fs::path out = scratch.dir / "out.stl";
  const auto r = tooltest::run_tool(
      RV_MESHMEND, {"-f", model.string(), "-o", out.string(), "-x", "0.05", "-u", "0"}, scratch.dir);
  ASSERT_EQ(r.code, 0) << r.err;
  const auto before = tooltest::read_binary_stl(model);
  const auto after = tooltest::read_binary_stl(out);
  EXPECT_GT(unshared_edges(before), 0u);
  EXPECT_GT(after.size(), before.size());
  EXPECT_EQ(unshared_edges(after), 0u);
}

}  // namespace

}  // namespace tools_patchfit_test
