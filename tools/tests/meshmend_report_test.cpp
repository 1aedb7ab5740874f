// What the meshmend program writes besides the repaired model, and Auto
// Repair reading it back: the error-triangle files of -p (the triangles the
// repair added, and outside Auto Repair the erroneous ones, put apart) and
// the error report of -h (the gaps left open and the named sets).
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "formats/exchange_readers.h"
#include "mesh/mesh_results.h"
#include "mesh/shells.h"
#include "model/ops/auto_repair.h"
#include "model/ops/error_sets.h"
#include "model/selection.h"
#include "model/io/tests/group_contexts.h"
#include "model/ops/tests/tool_sandbox.h"
#include "model/io/triangle_collect.h"
#include "model/triangle_topology.h"
#include "tools/tests/tool_process.h"

namespace tools_meshmend_report_test {

namespace fs = std::filesystem;

namespace {

using tooltest::data_dir;

// Facets of a binary STL file (-1 when it is missing).
long facets_of(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return -1;
  unsigned char head[84];
  if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return -1;
  return static_cast<long>(head[80] | head[81] << 8 | head[82] << 16 |
                           static_cast<unsigned long>(head[83]) << 24);
}

// CURVE elements of a VDA-FS file.
int curves_in(const fs::path& p) {
  std::ifstream in(p);
  int n = 0;
  for (std::string l; std::getline(in, l);) n += l.find(" = CURVE") != std::string::npos;
  return n;
}

std::string text_of(const fs::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The names of the sets of a VDA-FS file, in order, with the CURVE elements
// each holds.
std::vector<std::pair<std::string, int>> sets_of(const fs::path& p) {
  std::vector<std::pair<std::string, int>> sets;
  std::ifstream in(p);
  bool open = false;
  for (std::string l; std::getline(in, l);) {
    const std::size_t eq = l.find(" = ");
    if (eq == std::string::npos) continue;
    const std::string what = l.substr(eq + 3, 8);
    if (what == "BEGINSET") {
      sets.emplace_back(l.substr(0, eq), 0);
      open = true;
    } else if (what.rfind("ENDSET", 0) == 0) {
      open = false;
    } else if (open && what.rfind("CURVE", 0) == 0) {
      ++sets.back().second;
    }
  }
  return sets;
}

using Point = std::array<float, 3>;

// Writes the triangles as a binary STL file.
void write_stl(const fs::path& p, const std::vector<std::array<Point, 3>>& tris) {
  std::ofstream out(p, std::ios::binary);
  const char head[80] = {};
  out.write(head, sizeof head);
  const auto n = static_cast<uint32_t>(tris.size());
  out.write(reinterpret_cast<const char*>(&n), 4);
  for (const auto& t : tris) {
    const float normal[3] = {0, 0, 0};
    out.write(reinterpret_cast<const char*>(normal), sizeof normal);
    for (const Point& q : t) out.write(reinterpret_cast<const char*>(q.data()), 12);
    out.write("\0\0", 2);
  }
}

// A Moebius strip of 2 x 24 triangles: one linked pair is left running its
// edge the same way whatever the orientation.
void write_moebius(const fs::path& p) {
  constexpr int n = 24;
  std::vector<Point> pts;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * M_PI * i / n, h = a / 2;
    for (int s : {-1, 1}) {
      const double r = 10 + s * 2 * std::cos(h);
      pts.push_back({static_cast<float>(r * std::cos(a)), static_cast<float>(r * std::sin(a)),
                     static_cast<float>(s * 2 * std::sin(h))});
    }
  }
  std::vector<std::array<Point, 3>> tris;
  for (int i = 0; i < n; ++i) {
    const int j = (i + 1) % n;
    const Point a0 = pts[2 * i], a1 = pts[2 * i + 1];
    const Point b0 = j ? pts[2 * j] : pts[1], b1 = j ? pts[2 * j + 1] : pts[0];  // the half twist
    tris.push_back({a0, b0, b1});
    tris.push_back({a0, b1, a1});
  }
  write_stl(p, tris);
}

class MeshmendFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    if (data_dir().empty() || !fs::exists(data_dir())) GTEST_SKIP() << "no RV_TEST_DATA";
    ASSERT_FALSE(scratch.dir.empty());
  }
  fs::path at(const char* name) const { return scratch.dir / name; }
  // Auto Repair's vector with -g gap, plus the extra arguments.
  tooltest::ProcessResult run(const std::string& model, const char* gap,
                              std::vector<std::string> extra) {
    std::vector<std::string> a{"-f", (data_dir() / model).string(), "-o", at("out.stl").string(),
                               "-I0", "-g", gap, "-G", "0.0", "-b", "0.01", "-m", "0.001"};
    a.insert(a.end(), extra.begin(), extra.end());
    return tooltest::run_tool(RV_MESHMEND, a, scratch.dir);
  }
  tooltest::Scratch scratch;
};

TEST_F(MeshmendFiles, AddedTrianglesAreListedAndStayInTheModel) {
  // Without -p every triangle is in the output.
  auto r = run("defects/example010-holes.stl", "1000", {"-u1"});
  ASSERT_EQ(r.code, 0) << r.err;
  const long whole = facets_of(at("out.stl"));
  ASSERT_GT(whole, 0);
  r = run("defects/example010-holes.stl", "1000",
          {"-u1", "-p", at("err.stl").string(), "-P1", "-h", at("rep.vda").string()});
  ASSERT_EQ(r.code, 0) << r.err;
  const long filled = facets_of(at("err-e7.stl"));
  EXPECT_GT(filled, 0);
  EXPECT_EQ(facets_of(at("out.stl")), whole);
  EXPECT_FALSE(fs::exists(at("err-e8.stl")));  // nothing stitched
  EXPECT_EQ(curves_in(at("rep.vda")), 0);      // every gap closed
  EXPECT_NE(text_of(at("rep.vda")).find("BEGINSET"), std::string::npos);
}

TEST_F(MeshmendFiles, GapsLeftOpenAreInTheReport) {
  auto r = run("defects/example010-slit.stl", "1000",
               {"-u1", "-p", at("err.stl").string(), "-P1", "-h", at("rep.vda").string()});
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_NE(r.err.find("failed to fill 3 gap(s)."), std::string::npos) << r.err;
  const auto sets = sets_of(at("rep.vda"));
  ASSERT_FALSE(sets.empty());
  EXPECT_EQ(sets[0], (std::pair<std::string, int>{"GAPS", 3}));
  EXPECT_GT(facets_of(at("err-e8.stl")), 0);
  // An Auto Repair run writes the files of the added triangles only.
  for (const char* s : {"-e0", "-e1", "-e3", "-e4", "-e5", "-e6"})
    EXPECT_FALSE(fs::exists(at((std::string("err") + s + ".stl").c_str()))) << s;
}

TEST_F(MeshmendFiles, TheReportNamesItsSets) {
  using Sets = std::vector<std::pair<std::string, int>>;
  // Flipped facets turned: NSWAP; every gap closed: no OHOLES.
  auto r = run("defects/logo-flipped.stl", "1000", {"-u1", "-h", at("rep.vda").string()});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(sets_of(at("rep.vda")), (Sets{{"GAPS", 0}, {"NSWAP", 0}}));
  r = run("defects/example010-holes.stl", "1000", {"-u1", "-h", at("rep.vda").string()});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(sets_of(at("rep.vda")), (Sets{{"GAPS", 0}}));
  // Gaps left open: their curves and OHOLES; the inconsistent pairs and the
  // multiple edges the run counts, as curves.
  r = run("defects/example010-slit.stl", "1000", {"-u1", "-h", at("rep.vda").string()});
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_NE(r.err.find("the number of inconsistent triangle pairs after reconstruction: 86."),
            std::string::npos)
      << r.err;
  EXPECT_EQ(sets_of(at("rep.vda")), (Sets{{"GAPS", 3},
                                          {"OHOLES", 0},
                                          {"NSWAP", 0},
                                          {"EINCONS.vdaset", 86},
                                          {"EEDGE.vdaset", 3}}));
}

TEST_F(MeshmendFiles, InconsistentAndMultipleEdgesAreReportedAsCurves) {
  using Sets = std::vector<std::pair<std::string, int>>;
  write_moebius(at("moebius.stl"));
  const std::vector<std::string> a{"-f", at("moebius.stl").string(), "-o", at("out.stl").string(),
                                   "-h", at("rep.vda").string(), "-m", "0.001", "-u1"};
  auto r = tooltest::run_tool(RV_MESHMEND, a, scratch.dir);
  ASSERT_EQ(r.code, 0) << r.err;
  Sets sets = sets_of(at("rep.vda"));
  ASSERT_EQ(sets.size(), 4u) << text_of(at("rep.vda"));
  EXPECT_EQ(sets[0], (std::pair<std::string, int>{"GAPS", 1}));  // the strip's one border
  EXPECT_EQ(sets[1].first, "OHOLES");
  EXPECT_EQ(sets[2].first, "NSWAP");
  EXPECT_EQ(sets[3], (std::pair<std::string, int>{"EINCONS.vdaset", 1}));
  // Three fins on one edge: that edge is held by more than two triangles.
  write_stl(at("fins.stl"), {{{{0, 0, 0}, {0, 0, 10}, {10, 0, 5}}},
                             {{{0, 0, 10}, {0, 0, 0}, {-5, 8, 5}}},
                             {{{0, 0, 0}, {0, 0, 10}, {-5, -8, 5}}}});
  const std::vector<std::string> b{"-f", at("fins.stl").string(), "-o", at("out.stl").string(),
                                   "-h", at("rep.vda").string(), "-m", "0.001", "-u1"};
  r = tooltest::run_tool(RV_MESHMEND, b, scratch.dir);
  ASSERT_EQ(r.code, 0) << r.err;
  sets = sets_of(at("rep.vda"));
  ASSERT_FALSE(sets.empty());
  EXPECT_EQ(sets.back(), (std::pair<std::string, int>{"EEDGE.vdaset", 1}))
      << text_of(at("rep.vda"));
}

TEST_F(MeshmendFiles, TheErrorFileAddsTheErroneousTriangles) {
  // Overlapping copies with the intersection check: intersecting and
  // overlapping triangles as closed outlines after the report's sets.
  const std::vector<std::string> a{"-f", (data_dir() / "defects/example010-overlap.stl").string(),
                                   "-o", at("out.stl").string(), "-c", at("err.vda").string(),
                                   "-Cv", "-m", "0.001", "-u0"};
  auto r = tooltest::run_tool(RV_MESHMEND, a, scratch.dir);
  ASSERT_EQ(r.code, 0) << r.err;
  const auto sets = sets_of(at("err.vda"));
  ASSERT_FALSE(sets.empty());
  EXPECT_EQ(sets[0].first, "GAPS");
  std::map<std::string, int> named(sets.begin(), sets.end());
  EXPECT_GT(named["EINTERS.vdaset"], 0);
  EXPECT_GT(named["EOLAPS.vdaset"], 0);
  EXPECT_EQ(curves_in(at("err.vda")), [&] {
    int n = 0;
    for (const auto& set : sets) n += set.second;
    return n;
  }());
  // A closed outline: four points, the last on the first.
  EXPECT_NE(text_of(at("err.vda")).find("CURVE / 3,"), std::string::npos);
  // The clean solid gives the gap set alone; a tessra file is refused.
  r = run("openscad/LetterBlock.stl", "1000", {"-u0", "-c", at("err.vda").string()});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(sets_of(at("err.vda")), (std::vector<std::pair<std::string, int>>{{"GAPS", 0}}));
  r = run("openscad/LetterBlock.stl", "1000", {"-u0", "-c", at("err.tsr").string(), "-Cc"});
  EXPECT_EQ(r.code, 1);
  EXPECT_FALSE(fs::exists(at("err.tsr")));
}

TEST_F(MeshmendFiles, ARepairRunPutsTheErroneousTrianglesApart) {
  // Without filling the triangles at the slit stay open: they go to -e4 and
  // the two files hold the model, in ASCII with -P a.
  const std::vector<std::string> repair{"-f", (data_dir() / "defects/example010-slit.stl").string(),
                                        "-o", at("out.stl").string(), "-m", "0.001", "-u0"};
  auto r = tooltest::run_tool(RV_MESHMEND, repair, scratch.dir);
  ASSERT_EQ(r.code, 0) << r.err;
  const long whole = facets_of(at("out.stl"));
  std::vector<std::string> apart = repair;
  apart.insert(apart.end(), {"-p", at("err.stl").string(), "-Pa"});
  r = tooltest::run_tool(RV_MESHMEND, apart, scratch.dir);
  ASSERT_EQ(r.code, 0) << r.err;
  auto text_facets = [&](const char* name) {
    const std::string text = text_of(at(name));
    EXPECT_EQ(text.rfind("solid meshmend", 0), 0u) << name;
    long n = 0;
    for (std::size_t p = text.find("endfacet"); p != std::string::npos; p = text.find("endfacet", p + 1))
      ++n;
    return n;
  };
  const long at_gaps = text_facets("err-e4.stl");
  EXPECT_GT(at_gaps, 0);
  // Their sound neighbours are put apart as well, in the neighbour file.
  const long next_to_gaps = text_facets("errEN-e4.stl");
  EXPECT_GT(next_to_gaps, 0);
  EXPECT_EQ(facets_of(at("out.stl")) + at_gaps + next_to_gaps, whole);
}

TEST_F(MeshmendFiles, UnwritableOrUnknownFilesFailTheRun) {
  auto r = run("defects/example010-holes.stl", "1000",
               {"-u1", "-p", (scratch.dir / "no" / "err.stl").string(), "-P1"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("unable to access (mode:wb)"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(at("out.stl")));
  // A tessra report is not written: the run stops before it starts.
  r = run("defects/example010-holes.stl", "1000", {"-u1", "-h", at("rep.tsr").string(), "-Hc"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("meshmend: only VDA-FS error reports are written (-H v)."), std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(at("out.stl")));
  EXPECT_FALSE(fs::exists(at("rep.tsr")));
}

// Auto Repair with the real program in the program folder.
class AutoRepairReadBack : public ToolModelTest {
 protected:
  void SetUp() override {
    if (data_dir().empty() || !fs::exists(data_dir())) GTEST_SKIP() << "no RV_TEST_DATA";
    ModelTreeTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(enter_sandbox("rv_meshmend_read_back", {}));
    install_collecting_boxes(true);
    fs::create_symlink(RV_MESHMEND, base_ / "program" / "meshmend");
  }
  void TearDown() override {
    if (base_.empty()) return;
    free_contexts(model_buffer);
    leave_sandbox();
    ModelTreeTest::TearDown();
  }
  // The STL file as a triangle model at the end of the model; its offset.
  static Off load(const fs::path& stl, const char* name) {
    int32_t words = 0;
    EXPECT_EQ(stl_read_result(stl, &words), 1);
    std::vector<int32_t> group;
    set_record_word20(work_buffer + rec_headlen(work_buffer), 1);  // a triangle model's face
    EXPECT_EQ(convert_to_icktxt(work_buffer, &group, ICKTXT_DEFAULT_COLOUR), 1);
    set_record_name(group.data(), name);
    model_buffer_make_room(group.size(), nullptr);
    const Off g = off(lastinsert(model_buffer, model_buffer, group.data()));
    EXPECT_GT(icktxt_triangle_count(at(g)), 0);
    return g;
  }
  // Kinds of the result's objects with their face counts.
  static std::vector<std::pair<int32_t, long>> objects(const int32_t* group) {
    std::vector<std::pair<int32_t, long>> out;
    for (const int32_t* o : children(group)) out.emplace_back(get_record_word20(o), children(o).size());
    return out;
  }
};

TEST_F(AutoRepairReadBack, GapsLeftOpenSetTheFlagAndTheStatus) {
  const Off m = load(data_dir() / "defects/example010-slit.stl", "Slit");
  int flags[kRepairResultFlags] = {};
  int32_t* r = repair_via_tool(at(m), 1, MESHMEND_AUTO_REPAIR, "Repaired", flags, nullptr, 0);
  ASSERT_NE(r, nullptr) << (collected_boxes().empty() ? "" : collected_boxes()[0]);
  EXPECT_STREQ(get_record_name(r), "Slit (Repaired)");
  EXPECT_EQ(flags[REPAIR_FLAG_GAP_CURVES], 1);
  EXPECT_EQ(get_group_word20(r), 0);
  // The repaired object, then the fill and stitch triangles; no gap curves.
  const auto obj = objects(r);
  // The edges the stitching left running the same way follow as an error
  // object (kind 21).
  ASSERT_EQ(obj.size(), 4u);
  EXPECT_EQ(obj[0].first, 4);
  EXPECT_EQ(obj[1].first, 43);
  EXPECT_EQ(obj[2].first, 44);
  EXPECT_EQ(obj[3].first, 21);
  EXPECT_GT(obj[1].second, 0);
  EXPECT_GT(obj[2].second, 0);
  EXPECT_EQ(children(model_buffer).size(), 1u);
  // The report's gap curves were read: the three gaps left, closed.
  EXPECT_STREQ(get_record_name(work_buffer), "Slit.gaps");
  int closed = 0;
  for (const int32_t* set : children(work_buffer))
    for (const int32_t* c : children(set)) closed += rec_listtype(c) == POLYG3;
  EXPECT_EQ(closed, 3);
  EXPECT_TRUE(temp_files().empty());
}

TEST_F(AutoRepairReadBack, InconsistentEdgesBecomeAnErrorObject) {
  write_moebius(base_ / "moebius.stl");
  const Off m = load(base_ / "moebius.stl", "Strip");
  int flags[kRepairResultFlags] = {};
  int32_t* r = repair_via_tool(at(m), 1, MESHMEND_AUTO_REPAIR, "Repaired", flags, nullptr, 0);
  ASSERT_NE(r, nullptr) << (collected_boxes().empty() ? "" : collected_boxes()[0]);
  // The strip's border is filled; the repaired object, the fill triangles,
  // then the inconsistent edges as an error-curve object of kind 21; no set
  // group is left in the model.
  const std::vector<const int32_t*> kids = children(r);
  ASSERT_FALSE(kids.empty());
  const int32_t* last = kids.back();
  EXPECT_EQ(get_record_word20(last), 21);
  EXPECT_STREQ(get_record_name(last), "EINCONS");
  EXPECT_EQ(children(model_buffer).size(), 1u);
  EXPECT_TRUE(temp_files().empty());
}

TEST_F(AutoRepairReadBack, ClosedResultHasStatusOne) {
  const Off m = load(data_dir() / "defects/example010-holes.stl", "Holes");
  int flags[kRepairResultFlags] = {};
  int32_t* r = repair_via_tool(at(m), 1, MESHMEND_AUTO_REPAIR, "Repaired", flags, nullptr, 0);
  ASSERT_NE(r, nullptr);
  for (int f : flags) EXPECT_EQ(f, 0);
  EXPECT_EQ(get_group_word20(r), 1);
  const auto obj = objects(r);
  ASSERT_EQ(obj.size(), 2u);
  EXPECT_EQ(obj[0].first, 4);
  EXPECT_EQ(obj[1].first, 43);
  // The fill triangles are shown apart and are part of the closed model too.
  MeshContext* ctx = context_of(r);
  ASSERT_NE(ctx, nullptr);
  long open = 0;
  tree_for_each_triangle(ctx->tree, ctx, [&](TopoTriangle* t) {
    open += !(t->nb[0] && t->nb[1] && t->nb[2]);
    return true;
  });
  EXPECT_EQ(open, 0);
  EXPECT_TRUE(temp_files().empty());
}

TEST_F(AutoRepairReadBack, SurfaceRepairTakesTheTrianglesAtGapsBackWithTheGapCurves) {
  const Off m = load(data_dir() / "defects/example010-slit.stl", "Slit");
  int flags[kRepairResultFlags] = {};
  int32_t* r = repair_via_tool(at(m), 1, MESHMEND_SURFACE_REPAIR, "Repaired", flags, nullptr, 0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(flags[REPAIR_FLAG_AT_GAPS], 1);
  EXPECT_EQ(flags[REPAIR_FLAG_GAP_CURVES], 1);
  // The triangles at the gaps are merged into the repaired object; the gap
  // curves follow it.
  const auto obj = objects(r);
  ASSERT_GE(obj.size(), 2u);
  EXPECT_EQ(obj[0].first, 4);
  for (std::size_t i = 1; i < obj.size(); ++i) EXPECT_EQ(obj[i].first, 16) << i;
  EXPECT_TRUE(temp_files().empty());
}

}  // namespace

}  // namespace tools_meshmend_report_test
