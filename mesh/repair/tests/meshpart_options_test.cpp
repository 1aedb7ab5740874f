// The separation tool's options, defaults, entries and release.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/header_fields.h"
#include "core/records.h"
#include "mesh/repair/face_groups.h"
#include "mesh/mesh_context.h"
#include "mesh/mesh_read.h"
#include "mesh/repair/meshpart_entry.h"
#include "mesh/tolerance.h"
#include "mesh/triangles.h"
#include "mesh/tests/mesh_test_util.h"
#include "mesh/tricolour.h"
#include "util/getopt.h"

namespace mesh_repair_meshpart_options_test {

namespace {

// An argument vector the parser may scan.
struct Args {
  std::vector<std::string> words;
  std::vector<char*> ptrs;
  explicit Args(std::vector<std::string> w) : words(std::move(w)) {
    words.insert(words.begin(), "caller");
    for (std::string& s : words) ptrs.push_back(s.data());
    ptrs.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(words.size()); }
  char** argv() { return ptrs.data(); }
};

using Words = std::vector<int32_t>;

class MeshpartOptionsTest : public ::testing::Test {
 protected:
  float saved_tolerance = 0.0f;
  void SetUp() override {
    mesh_state_reset();
    meshpart_run_reset();
    util_getopt_reset();
    saved_tolerance = point_tolerance;
  }
  void TearDown() override {
    meshpart_release();
    meshpart_run_reset();
    util_getopt_reset();
    point_tolerance = saved_tolerance;
    mesh_state_reset();
  }

  // A GROUP holding the twelve facets of a box as one triangle set.
  static Words box_group() {
    std::vector<Words> facets;
    for_each_box_triangle(Box{0, 0, 0, 1, 2, 3}, [&](Pt a, Pt b, Pt c) {
      facets.push_back(face_record_words({a[0], a[1], a[2], b[0], b[1], b[2], c[0], c[1], c[2]}));
    });
    return list_record_words(GROUP, {list_record_words(POLYHD, facets)});
  }

  // The drawing's entry (views) or the plain one on a record, its messages
  // dropped.
  static MeshContext* run_entry(bool views, const std::vector<std::string>& words, const Words& record) {
    Args a(words);
    util_getopt_reset();
    testing::internal::CaptureStderr();
    MeshContext* ctx = views ? meshpart_run_views(a.argc(), a.argv(), record.data())
                             : meshpart_run(a.argc(), a.argv(), record.data());
    testing::internal::GetCapturedStderr();
    return ctx;
  }

  // Parses the words; the result and what went to the error stream.
  int parse(std::vector<std::string> words, std::string* err) {
    Args a(std::move(words));
    testing::internal::CaptureStderr();
    const int r = meshpart_parse_options(a.argc(), a.argv(), &meshpart_state(), 0);
    *err = testing::internal::GetCapturedStderr();
    return r;
  }
};

TEST_F(MeshpartOptionsTest, ValuesAndErrorsOfTheOptions) {
  struct Case {
    std::vector<std::string> words;
    int result;
    const char* printed;  // a line the error stream must hold ("" none)
  };
  const Case cases[] = {
      {{"-t 1"}, 1, ""},
      {{"-t", "3"}, 1, ""},
      {{"-t3"}, 1, ""},
      {{"-a", "5x"}, 0, "caller: error in argument \"5x\" in option -a.\n"},
      {{"-m", "0"}, 1, "meshpart(WARNING): tolerance 0.000000mm specified with -m is too low?\n"},
      {{"-m", "0"}, 1, "meshpart(WARNING): 0.0 point merge tolerance used.\n"},
      {{"-m", "-1"}, 0, "meshpart: tolerance (-m) must be positive.\n"},
      {{"-O", "w"}, 0, "error in argument \"w\" in option -O."},
      {{"-F", "x"}, 0, "error in argument \"x\" in option -F."},
      {{"-t", "1.5"}, 0, "error in argument \"1.5\" in option -t."},
      {{"-V", "7", "-m", "0.5"}, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[0] + (c.words.size() > 1 ? " " + c.words[1] : ""));
    meshpart_state_reset();
    meshpart_state().name = "caller";
    util_getopt_reset();
    std::string err;
    EXPECT_EQ(parse(c.words, &err), c.result);
    if (*c.printed) {
      EXPECT_NE(err.find(c.printed), std::string::npos) << err;
    }
  }
}

TEST_F(MeshpartOptionsTest, ParsedNumbersLandInTheState) {
  std::string err;
  ASSERT_EQ(parse({"-t 1", "-b1", "-d", "2.5", "-m", " 0.25", "-V", "7", "-6", "b"}, &err), 1);
  const MeshpartState& st = meshpart_state();
  EXPECT_EQ(st.separation_type, 1);
  EXPECT_EQ(st.split_side, 1);
  EXPECT_DOUBLE_EQ(st.draft, 2.5);
  EXPECT_DOUBLE_EQ(st.merge_tolerance, 0.25);
  EXPECT_EQ(st.verbosity, 7);
  EXPECT_EQ(st.starter, 3);
  EXPECT_EQ(st.name, "meshpart");
  // Verbosity 7 shows warnings only.
  EXPECT_EQ(err.find("(info)"), std::string::npos);
}

TEST_F(MeshpartOptionsTest, VerbosityZeroPrintsTheSummaryOnly) {
  std::string err;
  ASSERT_EQ(parse({"-V", "0", "-t", "2"}, &err), 1);
  EXPECT_EQ(meshpart_state().separation_type, 2);  // stored, nothing checked
  EXPECT_EQ(err, meshpart_option_summary());
  EXPECT_NE(err.find("    n      n>0        Lenght of the object list in one CELL node.\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("\n                      parting = 3.\n"), std::string::npos);
  meshpart_state_reset();
  util_getopt_reset();
  ASSERT_EQ(parse({"-V0"}, &err), 1);
  EXPECT_EQ(meshpart_state().separation_type, 0);
  EXPECT_EQ(meshpart_state().merge_tolerance, 0.0);
  EXPECT_FALSE(meshpart_state().opt_t);
}

TEST_F(MeshpartOptionsTest, DefaultAngleAndDraftFollowTheType) {
  struct Case {
    std::vector<std::string> words;
    double area_cos, draft_sin;
  };
  const Case cases[] = {
      {{"-t", "3"}, 0.9659, 0.017452},
      {{"-t", "0"}, 0.7071, 0.017452},
      {{"-t", "1"}, 0.7071, 0.017452},
      {{"-t", "2"}, 0.7071, 0.017452},
      {{}, 0.7071, 0.017452},
      {{"-t", "3", "-a", "60", "-d", "30"}, 0.5, 0.5},
  };
  for (const Case& c : cases) {
    meshpart_release();
    ASSERT_EQ(mesh_context_alloc(1, &meshpart_context), 1);
    util_getopt_reset();
    std::string err;
    ASSERT_EQ(parse(c.words, &err), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(meshpart_defaults(0), 1);
    testing::internal::GetCapturedStderr();
    const SeparationParams* p = meshpart_context->run_state->params;
    EXPECT_NEAR(p->area_cos, c.area_cos, 1e-6);
    EXPECT_NEAR(p->draft_sin, c.draft_sin, 1e-6);
  }
}

TEST_F(MeshpartOptionsTest, AnEmptyModelEndsTheRunWithNull) {
  Args a({"-V", "3", "-t", "1"});
  testing::internal::CaptureStderr();
  ASSERT_EQ(mesh_context_alloc(1, &meshpart_context), 1);
  ASSERT_EQ(meshpart_parse_options(a.argc(), a.argv(), &meshpart_state(), 0), 1);
  ASSERT_EQ(meshpart_defaults(0), 1);
  float box[6];
  box_init_empty(box);
  EXPECT_EQ(meshpart_run_list(nullptr, 0, box, true), nullptr);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("meshpart(info): 0 triangles read.\n"), std::string::npos) << err;
}

TEST_F(MeshpartOptionsTest, ReleasePutsBackTheToleranceAndKillValue) {
  point_tolerance = 0.002f;
  coordinate_limit = 1e10;
  Args a({"-V", "7", "-m", "0.5", "-K", "1000"});
  testing::internal::CaptureStderr();
  ASSERT_EQ(mesh_context_alloc(1, &meshpart_context), 1);
  ASSERT_EQ(meshpart_parse_options(a.argc(), a.argv(), &meshpart_state(), 0), 1);
  ASSERT_EQ(meshpart_defaults(0), 1);
  testing::internal::GetCapturedStderr();
  EXPECT_FLOAT_EQ(point_tolerance, 0.5f);
  EXPECT_EQ(coordinate_limit, 1000.0);
  meshpart_release();
  EXPECT_FLOAT_EQ(point_tolerance, 0.002f);
  EXPECT_EQ(coordinate_limit, 1e10);
  EXPECT_EQ(meshpart_context, nullptr);
  // The option parser starts at the first element again.
  EXPECT_EQ(util_optind, 1);
}

TEST_F(MeshpartOptionsTest, TheDrawingsEntryGroupsAGroupsFacetsIntoFaces) {
  const Words group = box_group();
  const Words empty = list_record_words(GROUP, {});
  // As the drawing passes them: "-t 1" as one element, files not opened.
  const std::vector<std::string> words = {"-Fb", "-f", "dummy", "-V7", "-Ob", "-o", "dummy2",
                                          "-t 1", "-h", "dummy3", "-m", "0.001000"};
  struct Case {
    bool views;
    const Words* record;
    bool result;
    int32_t faces;
  };
  const Case cases[] = {{true, &group, true, 6}, {false, &group, true, 0}, {true, &empty, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.views * 10 + c.faces);
    MeshContext* ctx = run_entry(c.views, words, *c.record);
    EXPECT_EQ(ctx != nullptr, c.result);
    if (ctx) {
      EXPECT_EQ(ctx, meshpart_context);
      EXPECT_EQ(ctx->tri_count, 12u);
    }
    EXPECT_EQ(meshpart_faces().count, c.faces);
    EXPECT_EQ(meshpart_state().separation_type, 1);
    meshpart_release();
    EXPECT_EQ(meshpart_faces().count, 0);
  }
}

TEST_F(MeshpartOptionsTest, TheDrawingsEntryCopiesTheTrianglesOfACollectionsOwnContext) {
  const Words group = box_group();
  // The collection's own context holds the box; an empty one holds nothing.
  MeshContext* own = nullptr;
  MeshContext* empty = nullptr;
  ASSERT_EQ(mesh_context_alloc(0, &own), 1);
  ASSERT_EQ(mesh_context_alloc(0, &empty), 1);
  TriCell* list = nullptr;
  float box[6];
  box_init_empty(box);
  int32_t ids = 0;
  int err = 0;
  ASSERT_EQ(mesh_add_record_triangles(&list, box, &ids, &err, own, group.data(), nullptr), 1);
  ASSERT_EQ(mesh_tree_fill(list, 12, box, &err, own), 1);
  trilist_free(&list, own);
  auto collection = [](MeshContext* ctx) {
    Words w = list_record_words(ICKTXT, {});
    set_record_word26_ptr(w.data(), mesh_context_handle(ctx));
    return w;
  };
  std::set<const TopoTriangle*> originals;
  {
    ++own->visit_stamp;
    TriCell* all = nullptr;
    int n = 0;
    ASSERT_EQ(tree_collect_all(own->tree, &all, &n, own), 1);
    for (const TriCell* t = all; t; t = t->next) originals.insert(t->tri->topo);
    trilist_free(&all, own);
  }
  ASSERT_EQ(originals.size(), 12u);
  const Words with_box = collection(own), with_nothing = collection(empty), without = collection(nullptr);
  const std::vector<std::string> words = {"-V7", "-t 1", "-m", "0.001000"};
  struct Case {
    const char* name;
    bool views;
    const Words* record;
    bool result;
  };
  const Case cases[] = {{"the drawing's entry", true, &with_box, true},
                        {"the plain entry", false, &with_box, false},
                        {"a context without triangles", true, &with_nothing, false},
                        {"no context", true, &without, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MeshContext* ctx = run_entry(c.views, words, *c.record);
    EXPECT_EQ(ctx != nullptr, c.result);
    if (ctx) {
      // The run works on copies: six faces of its own triangles.
      EXPECT_NE(ctx, own);
      EXPECT_EQ(ctx->tri_count, 12u);
      EXPECT_EQ(meshpart_faces().count, 6);
      for (int32_t i = 0; i < meshpart_faces().count; ++i)
        for (const TriCell* t = meshpart_faces().faces[i].tris; t; t = t->next)
          EXPECT_EQ(originals.count(t->tri->topo), 0u);
    }
    meshpart_release();
  }
  // The collection's triangles are left as they were.
  EXPECT_EQ(own->tri_count, 12u);
  ++own->visit_stamp;
  TriCell* left = nullptr;
  int n = 0;
  ASSERT_EQ(tree_collect_all(own->tree, &left, &n, own), 1);
  EXPECT_EQ(trilist_length(left), 12);
  for (const TriCell* t = left; t; t = t->next) {
    EXPECT_EQ(t->tri->topo->group, 0);
    for (const TopoTriangle* nb : t->tri->topo->nb) EXPECT_EQ(nb, nullptr);
  }
  trilist_free(&left, own);
  mesh_context_free(own);
  mesh_context_free(empty);
}

TEST_F(MeshpartOptionsTest, ExtensionOfANameStopsAtTheFolder) {
  MeshpartState st;
  const struct {
    const char* in;
    const char* ext;
  } cases[] = {{"a/b.stl", ".stl"}, {"a.b/c", ""}, {"model.astl", ".astl"}, {"x.toolong", ""}, {"plain", ""}};
  for (const auto& c : cases) {
    st.in_name = c.in;
    EXPECT_EQ(name_extension_of(&st, 0, 5), c.ext) << c.in;
  }
}

}  // namespace

}  // namespace mesh_repair_meshpart_options_test
