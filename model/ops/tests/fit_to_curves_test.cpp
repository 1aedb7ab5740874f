#include "model/ops/fit_to_curves.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/alloc.h"
#include "core/folder_registry.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tree_edit.h"
#include "mesh/tests/mesh_test_util.h"
#include "model/model_list.h"
#include "model/ops/model_init.h"
#include "model/selection.h"
#include "model/temp_files.h"
#include "platform/spawn.h"

namespace model_ops_fit_to_curves_test {

namespace fs = std::filesystem;

namespace {

using Words = std::vector<int32_t>;

std::set<std::string> listing(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

Words point_record(int32_t listtype, const std::vector<float>& values) {
  Words w(static_cast<std::size_t>(get_header_length_for_subtype(PDATA)), 0);
  init_record(w.data(), listtype, PDATA);
  for (float v : values) w.push_back(float_word(v));
  w[W_DATALEN] = static_cast<int32_t>(values.size());
  return w;
}

Words node(int32_t subtype, const std::vector<Words>& kids) {
  Words w(static_cast<std::size_t>(get_header_length_for_subtype(subtype)), 0);
  init_record(w.data(), NODE, subtype);
  for (const Words& k : kids) w.insert(w.end(), k.begin(), k.end());
  w[W_DATALEN] = static_cast<int32_t>(w.size()) - w[W_HEADLEN];
  return w;
}

std::string text_of(const fs::path& p) {
  std::ifstream in(p);
  std::string s, line;
  while (std::getline(in, line)) s += line + "\n";
  return s;
}

// One flat bicubic patch over [0, 1] x [0, 1] and one curve (v, u) inside it.
constexpr const char* kFittedFile =
    "TAPE     = HEADER / 1\nWRITTEN BY HAND\n"
    "S1 = SURF / 1, 1, 0., 1., 0., 1., 4, 4,\n"
    " 0., 1., 0., 0., 0., 0., 0., 0., 0., 0., 0., 0., 0., 0., 0., 0.,\n"
    " 0., 0., 0., 0., 1., 0., 0., 0., 0., 0., 0., 0., 0., 0., 0., 0.,\n"
    " 0., 0., 0., 0., 0., 0., 0., 0., 0., 0., 0., 0., 0., 0., 0., 0.\n"
    "C1 = CURVE / 3, 0., 1., 2., 3.,\n"
    " 2, 0.2, 0.6, 0.2, 0., 0., 0.,\n"
    " 2, 0.8, -0.3, 0.2, 0.6, 0., 0.,\n"
    " 2, 0.5, -0.3, 0.8, -0.6, 0., 0.\n"
    "E = END\n";

// Stand-in tools in a folder registered as the program folder: patchfit logs
// its arguments one a line, keeps the curves file and writes kFittedFile
// (exit 0), or exits 1 when the file "fail" is in the folder; paramline
// writes two lines.
class FakeTools {
 public:
  FakeTools() {
    {
      std::ofstream s(bin_ / "patchfit");
      s << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" << (bin_ / "argv.log").string()
        << "'\ncp \"$2\" '" << (bin_ / "curves.vda").string() << "'\n"
        << "[ -e '" << (bin_ / "fail").string() << "' ] && exit 1\n"
        << "cat > \"$4\"0.vda <<'END'\n" << kFittedFile << "END\nexit 0\n";
    }
    {
      std::ofstream s(bin_ / "paramline");
      s << "#!/bin/sh\ncat > \"$4\" <<'END'\nTAPE     = HEADER / 1\nLINES\n"
        << "C1 = CURVE / 1, 0., 1., 2, 0., 1., 0., 0., 0., 0.\n"
        << "C2 = CURVE / 1, 0., 1., 2, 0., 0., 0., 1., 0., 0.\nE = END\nEND\nexit 0\n";
    }
    for (const char* t : {"patchfit", "paramline"}) fs::permissions(bin_ / t, fs::perms::owner_all);
    set_system_dir(bin_.path().c_str());
  }
  ~FakeTools() { set_system_dir(nullptr); }
  const ScratchDir& bin() const { return bin_; }
  // The argument after `option` in the logged vector.
  std::string argument(const std::string& option) const {
    std::ifstream in(bin_ / "argv.log");
    std::string line;
    while (std::getline(in, line))
      if (line == option && std::getline(in, line)) return line;
    return {};
  }

 private:
  ScratchDir bin_{"fit_to_curves_tools"};
};

int g_yes = 1;
int g_warnings = 0;

class FitToCurves : public ::testing::Test {
 protected:
  ScratchDir temp_parent{"fit_to_curves_temp"};
  std::vector<std::pair<std::string, std::string>> saved_env;

  void SetUp() override {
    for (const char* name : {"TMP", "TEMP", "TEMPDIR", "TMPDIR"})
      if (const char* v = std::getenv(name)) saved_env.emplace_back(name, v);
    model_init();
    shell_services_reset();
    ShellServices& s = shell_services();
    s.msg_box_yes_no = [](const char*) { return g_yes; };
    s.msg_box_warn = [](const char*) {
      ++g_warnings;
      return 1;
    };
    g_warnings = 0;
    temp_files_reset();
    ASSERT_EQ(temp_dir_set(temp_parent.path()), 1);
    model_block_init();
    fit_to_curves_settings() = FitToCurvesSettings{};
  }
  void TearDown() override {
    fit_to_curves_settings() = FitToCurvesSettings{};
    shell_services_reset();
    temp_files_reset();
    for (const char* name : {"TMP", "TEMP", "TEMPDIR", "TMPDIR"}) unsetenv(name);
    for (auto& [name, value] : saved_env) setenv(name.c_str(), value.c_str(), 1);
  }

  // The model ROOT -> GROUP -> the curve; answers the curve in model_buffer.
  int32_t* model_with(const Words& curve) {
    const Words root = node(ROOT, {node(GROUP, {curve})});
    EXPECT_LT(root.size(), model_buffer_capacity);
    std::copy(root.begin(), root.end(), model_buffer);
    int32_t* group = rec_data(model_buffer);
    return rec_data(group);
  }
  Words whole_model() const { return Words(model_buffer, rec_end(model_buffer)); }
};

// A closed square (first point repeated) and an open zigzag of 5 points whose
// corners the thinning keeps, 2 long.
const Words kClosedSquare =
    point_record(POLYL3, {0, 0, 0, 2, 0, 0, 2, 2, 0, 0, 2, 0, 0, 0, 0});
const Words kZigzag =
    point_record(POLYL3, {0, 0, 0, 0.5f, 0, 0, 0.5f, 0.5f, 0, 1, 0.5f, 0, 1, 1, 0});

TEST_F(FitToCurves, TheSurfaceModeSetsTheDegrees) {
  struct Case {
    int mode, yes;
    const char* du;
    const char* dv;
  };
  const Case cases[] = {{0, 1, "3", "3"}, {1, 1, "1", "1"}, {2, 1, "3", "1"}, {2, 0, "1", "3"}};
  for (const Case& c : cases) {
    FakeTools tools;
    fit_to_curves_settings().surface_mode = c.mode;
    g_yes = c.yes;
    int32_t* curve = model_with(kClosedSquare);
    EXPECT_NE(fit_surface_to_curves(curve), nullptr) << c.mode << c.yes;
    EXPECT_EQ(tools.argument("-du"), c.du) << c.mode << c.yes;
    EXPECT_EQ(tools.argument("-dv"), c.dv) << c.mode << c.yes;
  }
}

TEST_F(FitToCurves, TheDensityIsWrittenInTheCLocale) {
  const std::string before = std::setlocale(LC_ALL, nullptr);
  bool switched = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  ScratchDir locales{"fit_to_curves_locales"};
  if (!switched && fs::exists("/usr/bin/localedef")) {
    // Not installed: compiled into a scratch folder.
    spawn_and_wait_program("/usr/bin/localedef", {"localedef", "-i", "de_DE", "-f", "UTF-8",
                                                  (locales / "de_DE.UTF-8").string()});
    ::setenv("LOCPATH", locales.path().c_str(), 1);
    switched = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    ::unsetenv("LOCPATH");
  }
  if (!switched) GTEST_SKIP() << "no de_DE.UTF-8 locale";
  char text[32];
  std::snprintf(text, sizeof text, "%f", 2.5);
  EXPECT_STREQ(text, "2,500000");  // the locale is in effect
  FakeTools tools;
  fit_to_curves_settings().tolerance = 0.25f;
  EXPECT_NE(fit_surface_to_curves(model_with(kZigzag)), nullptr);
  std::setlocale(LC_ALL, before.c_str());
  EXPECT_EQ(tools.argument("-sd"), "2.500000");  // 5 points over a length of 2
  EXPECT_EQ(tools.argument("-tol"), "0.250000");
  EXPECT_EQ(tools.argument("-s"), "0.100000");
}

TEST_F(FitToCurves, NoFileIsLeftAndAFailureChangesNothing) {
  for (const bool fail : {false, true}) {
    FakeTools tools;
    if (fail) std::ofstream(tools.bin() / "fail") << "";
    int32_t* curve = model_with(kClosedSquare);
    const Words before = whole_model();
    const std::set<std::string> files = listing(get_temp_dir());
    int32_t* s = fit_surface_to_curves(curve);
    EXPECT_EQ(listing(get_temp_dir()), files) << fail;
    if (fail) {
      EXPECT_EQ(s, nullptr);
      EXPECT_EQ(whole_model(), before);
      continue;
    }
    ASSERT_NE(s, nullptr);
    // The curve as it was, the surface and its trim set after it in its group.
    int32_t* group = rec_data(model_buffer);
    ASSERT_EQ(count_child_records(group), 3);
    const int32_t* c = rec_data(group);
    EXPECT_EQ(Words(c, rec_end(c)), kClosedSquare);
    EXPECT_EQ(rec_end(c), s);
    EXPECT_EQ(get_record_maintype(s), SURFACE);
    EXPECT_EQ(get_record_word20(s), 32);
    const int32_t* trim = rec_end(s);
    EXPECT_EQ(rec_subtype(trim), INTERSET2);
  }
}

TEST_F(FitToCurves, AClosedPolylineFitsAsAPolygonAndTrimsAsOne) {
  FakeTools tools;
  int32_t* s = fit_surface_to_curves(model_with(kClosedSquare));
  ASSERT_NE(s, nullptr);
  // The fitter got four corners: four straight segments back to the start.
  const std::string curves = text_of(tools.bin() / "curves.vda");
  EXPECT_NE(curves.find("CURVE / 4,"), std::string::npos) << curves;
  // Two frames, then the loop.
  const int32_t* trim = rec_end(s);
  ASSERT_EQ(count_child_records(trim), 3);
  const int32_t* loop = rec_data(const_cast<int32_t*>(trim));
  loop = rec_end(rec_end(loop));
  EXPECT_EQ(rec_listtype(loop), POLYG2);
}

TEST_F(FitToCurves, CurvesWithoutLengthAreRefused) {
  FakeTools tools;
  int32_t* curve = model_with(point_record(POLYL3, {1, 1, 1, 1, 1, 1, 1, 1, 1}));
  const Words before = whole_model();
  const std::set<std::string> files = listing(get_temp_dir());
  EXPECT_EQ(fit_surface_to_curves(curve), nullptr);
  EXPECT_EQ(g_warnings, 1);
  EXPECT_EQ(whole_model(), before);
  EXPECT_FALSE(fs::exists(tools.bin() / "argv.log"));
  EXPECT_EQ(listing(get_temp_dir()), files);
}

TEST_F(FitToCurves, EachSelectedSetGetsItsSurfaceTheLastAnswered) {
  FakeTools tools;
  const Words square2 = point_record(POLYL3, {5, 0, 0, 7, 0, 0, 7, 2, 0, 5, 2, 0, 5, 0, 0});
  const Words root = node(ROOT, {node(GROUP, {node(CURVESET3D, {kClosedSquare})}),
                                 node(GROUP, {node(CURVESET3D, {square2})})});
  std::copy(root.begin(), root.end(), model_buffer);
  int32_t* a = rec_data(rec_data(model_buffer));
  int32_t* b = rec_data(rec_end(rec_data(model_buffer)));
  ModelNode* na = model_node_create(a, "a");
  ModelNode* nb = model_node_create(b, "b");
  model_node_link(na, nullptr);
  model_node_link(nb, na);
  selection_add(na);
  selection_add(nb);
  int32_t* s = fit_surface_to_selection(a);
  selection_clear();
  model_list_free();
  int32_t* ga = rec_data(model_buffer);
  int32_t* gb = rec_end(ga);
  ASSERT_EQ(count_child_records(ga), 3);
  ASSERT_EQ(count_child_records(gb), 3);
  int32_t* set_b = rec_data(gb);
  const int32_t* kept = rec_data(set_b);
  EXPECT_EQ(Words(kept, rec_end(kept)), square2);
  EXPECT_EQ(s, rec_end(set_b));
  EXPECT_EQ(get_record_maintype(s), SURFACE);
}

}  // namespace

}  // namespace model_ops_fit_to_curves_test
