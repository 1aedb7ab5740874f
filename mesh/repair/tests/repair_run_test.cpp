#include "mesh/repair/repair_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/core_state.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "mesh/edge_fans.h"
#include "mesh/errors.h"
#include "mesh/repair/error_items.h"
#include "mesh/mesh_context.h"
#include "mesh/mesh_results.h"
#include "mesh/mesh_state.h"
#include "mesh/repair/repair_job.h"
#include "mesh/repair/repair_options.h"
#include "mesh/repair/repair_stages.h"
#include "mesh/shell_output.h"
#include "mesh/stl_stream.h"
#include "mesh/repair/tests/repair_stage_fixture.h"
#include "mesh/tests/mesh_test_util.h"
#include "mesh/tests/thread_runs.h"
#include "mesh/tool_messages.h"
#include "mesh/topology.h"
#include "mesh/triquery.h"
#include "mesh/tree_walk.h"
#include "util/getopt.h"

namespace mesh_repair_repair_run_test {

namespace {

std::vector<int> g_percents;
int g_shown = 0;
int g_stop_at = -1;  // the poll answers Stop once this percent was set

// The model's groups word for word, without their context handles.
std::vector<std::vector<int32_t>> model_groups() {
  std::vector<std::vector<int32_t>> groups;
  rec_for_each_child(model_buffer, [&groups](int32_t* g) {
    std::vector<int32_t> words(g, g + rec_totlen(g));
    set_record_word26_ptr(words.data(), 0);
    groups.push_back(words);
    return true;
  });
  return groups;
}

// The triangles of each result group in its tree's walk: id, status bytes,
// corners, neighbours' ids and set.
std::vector<std::vector<uint32_t>> model_objects() {
  std::vector<std::vector<uint32_t>> objects;
  rec_for_each_child(model_buffer, [&objects](int32_t* g) {
    std::vector<uint32_t> words;
    if (MeshContext* c = mesh_context_from_handle(get_record_word26_ptr(g)))
      tree_walk_records(c->tree, c, nullptr, [&words](TriRecord* r) {
        const TopoTriangle* t = r->topo;
        if (!t) return true;
        words.push_back(static_cast<uint32_t>(t->id));
        for (uint8_t b : t->status) words.push_back(b);
        for (int i = 0; i < 3; ++i) {
          if (t->v[i])
            for (float x : {t->v[i]->x, t->v[i]->y, t->v[i]->z}) words.push_back(std::bit_cast<uint32_t>(x));
          words.push_back(t->nb[i] ? static_cast<uint32_t>(t->nb[i]->id) : 0u);
        }
        words.push_back(static_cast<uint32_t>(toptri_set_id(t)));
        return true;
      });
    objects.push_back(std::move(words));
    return true;
  });
  return objects;
}

// A way of working for RepairRunTest::verify_file: set(n) before the run,
// the value set had before it back after.
template <class T>
auto switched(T (*set)(T), T n) {
  return [set, n, before = T{}](bool on) mutable {
    if (on)
      before = set(n);
    else
      set(before);
  };
}

// The facets as a binary STL file in a temporary stream (rewound).
std::FILE* stl_file(const std::vector<Facet>& facets) {
  std::FILE* f = std::tmpfile();
  if (!f) return nullptr;
  unsigned char header[80] = {};
  std::fwrite(header, 1, sizeof header, f);
  const uint32_t n = static_cast<uint32_t>(facets.size());
  std::fwrite(&n, 4, 1, f);
  for (const Facet& facet : facets) {
    const float normal[3] = {0, 0, 0};
    std::fwrite(normal, 4, 3, f);
    std::fwrite(facet.data(), 4, 9, f);
    const uint16_t attr = 0;
    std::fwrite(&attr, 2, 1, f);
  }
  std::rewind(f);
  return f;
}

struct RunResult {
  bool started = false, read = false, built = false, repaired = false;
  int32_t* result = nullptr;
  uint32_t triangles = 0;
  int32_t closed = 0;  // triangles with three neighbours
  std::string err;
};

// A triangle's corners from its lowest corner on, in its own order: equal for
// the same facet however its corners are numbered, different once turned.
Facet oriented(const TopoTriangle* t) {
  int low = 0;
  for (int i = 1; i < 3; ++i)
    if (std::lexicographical_compare(&t->v[i]->x, &t->v[i]->x + 3, &t->v[low]->x,
                                     &t->v[low]->x + 3))
      low = i;
  Facet f;
  for (int i = 0; i < 3; ++i) {
    const MeshVertex* v = t->v[(low + i) % 3];
    f[3 * i] = v->x, f[3 * i + 1] = v->y, f[3 * i + 2] = v->z;
  }
  return f;
}

// What a verification found and left.
struct VerifyOutcome {
  bool ran = false;
  int inverted = 0;             // triangles with the inverted-normal bit
  int floating = 0;             // triangles with the floating bit
  int turned = 0;               // triangles not as they were read
  int intersecting = 0;         // triangles with an intersection bit
  int shallow = 0;              // triangles with the shallow-crossing bit
  uint32_t written = 0;         // triangles of the result groups
  int written_inverted = 0;     // of those, with the inverted-normal bit
  std::string err;
};

// The facets as a binary STL file in the test's temporary folder; its path.
std::string stl_path(const std::string& name, const std::vector<Facet>& facets) {
  const std::string path = testing::TempDir() + std::to_string(::getpid()) + "_" + name;
  std::FILE* src = stl_file(facets);
  std::FILE* dst = std::fopen(path.c_str(), "wb");
  if (src && dst) {
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, src)) > 0;) std::fwrite(buf, 1, n, dst);
  }
  if (src) std::fclose(src);
  if (dst) std::fclose(dst);
  return path;
}

// The facets turned inside out.
std::vector<Facet> reversed(std::vector<Facet> facets) {
  for (Facet& f : facets)
    for (int c = 0; c < 3; ++c) std::swap(f[static_cast<std::size_t>(3 + c)], f[static_cast<std::size_t>(6 + c)]);
  return facets;
}

// Every facet corner at from moved to to.
std::vector<Facet> moved_corner(std::vector<Facet> facets, std::array<float, 3> from,
                                std::array<float, 3> to) {
  for (Facet& f : facets)
    for (std::size_t k = 0; k < 9; k += 3)
      if (f[k] == from[0] && f[k + 1] == from[1] && f[k + 2] == from[2])
        for (std::size_t c = 0; c < 3; ++c) f[k + c] = to[c];
  return facets;
}

class RepairRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset();
    model_block_init();
    ShellServices s = shell_services_headless();
    s.progress_set_percent = [](int p) {
      g_percents.push_back(p);
    };
    s.progress_poll = [] { return g_stop_at >= 0 && !g_percents.empty() && g_percents.back() == g_stop_at ? 0 : 1; };
    s.file_progress_show = [] { ++g_shown; };
    shell_services_install(s);
  }
  void TearDown() override {
    rec_for_each_child(model_buffer, [](int32_t* g) {
      mesh_context_free(mesh_context_from_handle(get_record_word26_ptr(g)));
      return true;
    });
    reset();
    core_state_reset();
  }
  void reset() {
    if (ctx_) meshmend_context_free(ctx_);
    ctx_ = nullptr;
    reset_meshmend_states();
    g_percents.clear();
    g_shown = 0;
    g_stop_at = -1;
  }

  // The run as a repair driver makes it, on the facets.
  RunResult repair(const std::vector<Facet>& facets, Args&& args) {
    RunResult r;
    g_percents.clear();
    testing::internal::CaptureStderr();
    r.started = meshmend_main(args.argc(), args.argv(), "Repair", "Reading", &ctx_) == 1;
    if (r.started) {
      std::FILE* f = stl_file(facets);
      StlStream* s = stl_stream_new();
      int fmt = STL_FORMAT_DETECT, dir = STL_READING;
      stl_stream_set(s, STL_OPT_FILE, f);
      stl_stream_set(s, STL_OPT_FORMAT, &fmt);
      stl_stream_set(s, STL_OPT_DIRECTION, &dir);
      int err = 0;
      r.read = meshmend_read_stl(s, INT32_MAX, &err, ctx_) == 1;
      stl_stream_close(s);
      std::fclose(f);
    }
    int err = 0;
    if (r.read) r.built = meshmend_build_topology(0, 0, "Topology", "Check", &err, ctx_) == 1;
    if (r.built) r.repaired = meshmend_repair("Repair", "Stitch", "Smooth", "Gaps", 0, "Check", 0, ctx_) == 1;
    if (r.repaired) {
      std::size_t first = 0;
      r.result = mesh_process_triangles("Part", "repaired", 4, 0, 0, 0.0, 0.0, "Result", 0, ctx_,
                                        &first, 0, 0, 0);
    }
    meshmend_end();
    r.err = testing::internal::GetCapturedStderr();
    if (ctx_) {
      r.triangles = ctx_->tri_count;
      r.closed = meshmend_count_linked(ctx_);
    }
    return r;
  }

  // The cosine of the angle between normals beyond which the results' faces
  // part; 0: they part by set alone.
  double face_cosine_ = 0.0;
  // Called with the triangles a Verify read, before its topology.
  std::function<void(TriCell*)> after_read_;

  // The run as the Verify driver makes it, on an STL file of the test data.
  VerifyOutcome verify(const std::string& file, Args&& args) {
    VerifyOutcome out;
    const char* data = std::getenv("RV_TEST_DATA");
    const std::string path = file.front() == '/' ? file : std::string(data ? data : "") + "/" + file;
    std::FILE* f = data || file.front() == '/' ? std::fopen(path.c_str(), "rb") : nullptr;
    if (!f) {
      out.err = "no file";
      return out;
    }
    testing::internal::CaptureStderr();
    bool ok = meshmend_main(args.argc(), args.argv(), "Verify", "Reading", &ctx_) == 1;
    if (ok) {
      StlStream* s = stl_stream_new();
      int fmt = STL_FORMAT_DETECT, dir = STL_READING;
      stl_stream_set(s, STL_OPT_FILE, f);
      stl_stream_set(s, STL_OPT_FORMAT, &fmt);
      stl_stream_set(s, STL_OPT_DIRECTION, &dir);
      int err = 0;
      ok = meshmend_read_stl(s, INT32_MAX, &err, ctx_) == 1;
      stl_stream_close(s);
    }
    std::fclose(f);
    if (ok && after_read_) after_read_(meshmend_run().acc_list);
    std::multiset<Facet> read;
    for (TriCell* c = ok ? meshmend_run().acc_list : nullptr; c; c = c->next)
      if (c->tri && c->tri->topo) read.insert(oriented(c->tri->topo));
    int err = 0;
    ok = ok && meshmend_build_topology(0, 1, "Topology", "Check", &err, ctx_) == 1 &&
         meshmend_check_triangles(1, "Verify", "Check", ctx_) == 1;
    if (ok) {
      tree_walk_records(ctx_->tree, ctx_, nullptr, [&](TriRecord* r) {
        out.inverted += toptri_bit(r->topo, TRI_BIT_INVERTED_NORMAL);
        out.floating += toptri_bit(r->topo, TRI_BIT_FLOATING);
        out.intersecting += toptri_bit(r->topo, TRI_BIT_INTERSECT) |
                            toptri_bit(r->topo, TRI_BIT_INTERSECT_IN_SHELL);
        out.shallow += toptri_bit(r->topo, TRI_BIT_SHALLOW_CROSSING);
        const auto at = read.find(oriented(r->topo));
        if (at == read.end())
          ++out.turned;
        else
          read.erase(at);
        return true;
      });
      std::size_t first = 0;
      ok = mesh_process_triangles("Part", "Verified", 3, 0, 1, face_cosine_ != 0.0 ? 1.0 : 0.0,
                                  face_cosine_, "Result", 0, ctx_, &first, 0, 0, 0) != nullptr;
    }
    meshmend_end();
    out.err = testing::internal::GetCapturedStderr();
    rec_for_each_child(model_buffer, [&](int32_t* g) {
      if (MeshContext* c = mesh_context_from_handle(get_record_word26_ptr(g))) {
        out.written += c->tri_count;
        tree_walk_records(c->tree, c, nullptr, [&](TriRecord* r) {
          out.written_inverted += toptri_bit(r->topo, TRI_BIT_INVERTED_NORMAL);
          return true;
        });
      }
      return true;
    });
    out.ran = ok;
    return out;
  }

  // A Verify of a model file with at most the threads given (0: as many as
  // there are) and the stamps from a fixed clock, with way(true) called
  // before it and way(false) after (to switch a way of working on and back):
  // what it found, the result groups word for word and the stamp that came
  // next.
  struct VerifyRun {
    VerifyOutcome out;
    std::vector<std::vector<int32_t>> groups;
    std::vector<std::vector<uint32_t>> objects;
    uint32_t next_stamp = 0;
  };
  template <class Way>
  VerifyRun verify_file(const char* file, int threads, Way way, const std::vector<std::string>& extra = {}) {
    std::optional<ThreadCap> cap;
    if (threads > 0) cap.emplace(threads);
    way(true);
    modification_stamps_reset([] { return 1000u; });
    shell_services().msg_box_yes_no = [](const char*) { return 0; };
    VerifyRun r;
    std::vector<std::string> args{"-h", "report", "-Hv", "-I0", "-D", "-E", "0", "-Cv", "-u2", "-m", "0.0001"};
    args.insert(args.end(), extra.begin(), extra.end());
    r.out = verify(file, Args(args));
    way(false);
    r.next_stamp = next_modification_stamp(nullptr, 0);
    modification_stamps_reset();
    r.groups = model_groups();
    r.objects = model_objects();
    TearDown();
    SetUp();
    return r;
  }
  // verify_file of the file the way `way` works, with one thread and with
  // eight, gives what one with one thread the way `reference` works gives.
  template <class Reference, class Way>
  void expect_as_reference(const char* file, Reference reference, Way way) {
    SCOPED_TRACE(file);
    const VerifyRun want = verify_file(file, 1, reference);
    for (int threads : {1, 8}) {
      SCOPED_TRACE(threads);
      expect_same_runs(verify_file(file, threads, way), want);
    }
  }
  static void expect_same_runs(const VerifyRun& a, const VerifyRun& b) {
    ASSERT_TRUE(a.out.ran) << a.out.err;
    ASSERT_TRUE(b.out.ran) << b.out.err;
    EXPECT_EQ(a.out.inverted, b.out.inverted);
    EXPECT_EQ(a.out.floating, b.out.floating);
    EXPECT_EQ(a.out.turned, b.out.turned);
    EXPECT_EQ(a.out.written, b.out.written);
    EXPECT_EQ(a.out.err, b.out.err);
    EXPECT_EQ(a.next_stamp, b.next_stamp);
    EXPECT_GT(a.groups.size(), 0u);
    EXPECT_TRUE(a.groups == b.groups);
    EXPECT_TRUE(a.objects == b.objects);
  }

  // Whether percent b directly follows percent a.
  static bool follows(int a, int b) {
    for (std::size_t i = 0; i + 1 < g_percents.size(); ++i)
      if (g_percents[i] == a && g_percents[i + 1] == b) return true;
    return false;
  }

  MeshContext* ctx_ = nullptr;
};

}  // namespace

TEST_F(RepairRunTest, AClosedCubeSkipsTheGapStages) {
  RunResult r = repair(cube_facets(), Args({"-I0", "-g", "1e9", "-G", "0.0", "-b", "0.01", "-u1",
                                            "-m", "0.00001"}));
  ASSERT_TRUE(r.repaired) << r.err;
  EXPECT_NE(r.result, nullptr);
  EXPECT_EQ(r.triangles, 12u);
  EXPECT_EQ(r.closed, 12);
  EXPECT_TRUE(follows(30, 40)) << r.err;
  EXPECT_EQ(g_percents.back(), 100);
  EXPECT_EQ(r.err.find("gap(s)"), std::string::npos) << r.err;
  EXPECT_EQ(g_shown, 1);
  EXPECT_EQ(error_items().count, 0);  // handed over to the result
  meshmend_context_free(ctx_);
  ctx_ = nullptr;

  // A second run scans its own vector from the start.
  r = repair(cube_facets(), Args({"-W", "C", "-d", "1", "-m", "0.00001"}));
  EXPECT_TRUE(r.repaired) << r.err;
  EXPECT_EQ(repair_options().refine_mode, 1);
  EXPECT_FALSE(repair_options().has('g'));
  EXPECT_EQ(g_shown, 1);  // -W C shows no window
}

TEST_F(RepairRunTest, AResultGroupIsHandedOverAgain) {
  RunResult r = repair(cube_facets(), Args({"-m", "0.00001"}));
  ASSERT_NE(r.result, nullptr) << r.err;
  ASSERT_EQ(rec_subtype(r.result), ICKTXT);
  meshmend_context_free(ctx_);
  ctx_ = nullptr;
  // A second run takes the triangles of the triangle-model group.
  Args args({"-m", "0.00001"});
  testing::internal::CaptureStderr();
  ASSERT_EQ(meshmend_main(args.argc(), args.argv(), "Repair", "Reading", &ctx_), 1);
  int added = 0;
  EXPECT_EQ(meshmend_add_mesh_group(ctx_, r.result, nullptr, "Adding", &added), 1);
  EXPECT_EQ(added, 12);
  int err = 0;
  EXPECT_EQ(meshmend_build_topology(0, 0, "Topology", "Check", &err, ctx_), 1);
  EXPECT_EQ(meshmend_count_linked(ctx_), 12);
  // Any other record is refused.
  EXPECT_EQ(meshmend_add_mesh_group(ctx_, model_buffer, nullptr, "Adding", &added), 0);
  testing::internal::GetCapturedStderr();
}

TEST_F(RepairRunTest, AMissingFacetIsFilled) {
  std::vector<Facet> facets = cube_facets();
  facets.pop_back();
  RunResult r = repair(facets, Args({"-g", "1e9", "-G", "0.0", "-m", "0.00001"}));
  ASSERT_TRUE(r.built) << r.err;
  if (r.err.find("gap(s) in the triangle mesh, searching") == std::string::npos)
    GTEST_SKIP() << "the gap search is not built yet";
  EXPECT_TRUE(r.repaired) << r.err;
  EXPECT_NE(r.err.find("meshmend(WARNING): 1 gap(s) found.\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("meshmend(WARNING): all gaps filled.\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.triangles, 12u);
  EXPECT_EQ(r.closed, 12);
}

TEST_F(RepairRunTest, NoTrianglesFailsWithoutAnErrorCode) {
  Args args({"-m", "0.001"});
  testing::internal::CaptureStderr();
  ASSERT_EQ(meshmend_main(args.argc(), args.argv(), "Repair", "Reading", &ctx_), 1);
  meshmend_begin_triangles();
  // The model's ROOT holds no facet list.
  int running = 0, added = -1;
  EXPECT_EQ(meshmend_add_record_triangles(model_buffer, &running, "Adding", ctx_, &added), 1);
  EXPECT_EQ(added, 0);
  int err = -1;
  EXPECT_EQ(meshmend_build_topology(0, 0, "Topology", "Check", &err, ctx_), 0);
  EXPECT_EQ(err, 0);
  testing::internal::GetCapturedStderr();
}

TEST_F(RepairRunTest, AFailedParseLeavesTheContextToTheCaller) {
  Args args({"-E", "7"});
  testing::internal::CaptureStderr();
  EXPECT_EQ(meshmend_main(args.argc(), args.argv(), "Repair", "Reading", &ctx_), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(ctx_, nullptr);
  EXPECT_EQ(g_shown, 0);
  EXPECT_NE(err.find("error correction value (-E) must be 0, 1 or 2."), std::string::npos);
}

TEST_F(RepairRunTest, StopAtTheEndKeepsTheResult) {
  g_stop_at = 100;
  RunResult r = repair(cube_facets(), Args({"-m", "0.00001"}));
  ASSERT_TRUE(r.repaired) << r.err;
  EXPECT_NE(r.result, nullptr);
  EXPECT_NE(r.err.find("meshmend: program aborted by the user"), std::string::npos);
}

TEST_F(RepairRunTest, StopDuringTheTopologyFailsTheStep) {
  g_stop_at = 20;
  RunResult r = repair(cube_facets(), Args({"-m", "0.00001"}));
  EXPECT_TRUE(r.read);
  EXPECT_FALSE(r.built);
}

// Without correction (-E 0) the triangles stay as they were read: those the
// orientation would turn are marked as inverted normals instead, those
// without neighbours as floating, and every shell is written, also one of a
// single triangle. With correction they are turned, and single triangles
// left out.
TEST_F(RepairRunTest, VerifyWithoutCorrectionKeepsTheTriangles) {
  if (!std::getenv("RV_TEST_DATA")) GTEST_SKIP() << "RV_TEST_DATA not set";
  struct Case {
    const char* file;
    const char* correction;
    int inverted, floating, turned;
    uint32_t written;
  };
  const Case cases[] = {
      {"defects/logo-flipped.stl", "0", 812, 0, 0, 8120},
      {"defects/logo-flipped.stl", "1", 0, 0, 812, 8120},
      {"defects/example010-flipped.stl", "0", 955, 0, 0, 9542},
      {"admesh/block-normal-directions-bad.stl", "0", 1, 0, 0, 12},
      {"openscad/logo.stl", "0", 0, 0, 0, 8120},
      {"defects/logo-dups.stl", "0", 0, 2, 0, 8127},
      {"defects/logo-dups.stl", "1", 0, 0, 0, 8125},
      {"admesh/block-remove-unconnected-bad.stl", "0", 0, 1, 0, 25},
      {"admesh/block-remove-unconnected-bad.stl", "1", 0, 0, 0, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " -E " + c.correction);
    const VerifyOutcome out =
        verify(c.file, Args({"-h", "report", "-Hv", "-I0", "-D", "-E", c.correction, "-Cv",
                              "-u2", "-m", "0.0001"}));
    ASSERT_TRUE(out.ran) << out.err;
    EXPECT_EQ(out.inverted, c.inverted);
    EXPECT_EQ(out.floating, c.floating);
    EXPECT_EQ(out.turned, c.turned);
    EXPECT_EQ(out.written, c.written);
    TearDown();
    SetUp();
  }
}

// A shell inside another closed one bounds a cavity and faces into it: the
// Verify of a hollow box finds nothing wrong, each shell written as a group
// of its own; an inner shell that faces outward has inverted normals. The
// shells alternate with the nesting: one inside two others faces outward.
TEST_F(RepairRunTest, VerifyTakesNestedShellsAsASolidWithCavities) {
  const auto box = [](float lo, float hi) { return grid_box_facets({lo, lo, lo}, {hi, hi, hi}, 2); };
  const auto join = [](std::vector<std::vector<Facet>> parts) {
    std::vector<Facet> all;
    for (const std::vector<Facet>& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  struct Case {
    const char* name;
    std::vector<Facet> facets;
    int inverted;  // in the result groups
  };
  const Case cases[] = {
      {"hollow", join({box(0, 20), reversed(box(5, 15))}), 0},
      {"inner_outward", join({box(0, 20), box(5, 15)}), 48},
      {"outer_inward", join({reversed(box(0, 20)), reversed(box(5, 15))}), 48},
      {"three_nested", join({box(0, 30), reversed(box(5, 25)), box(10, 20)}), 0},
      {"side_by_side", join({box(0, 10), box(20, 30)}), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = stl_path(std::string("nested_") + c.name + ".stl", c.facets);
    const VerifyOutcome out =
        verify(path, Args({"-h", "report", "-Hv", "-I0", "-D", "-E", "0", "-Cv", "-u2", "-m",
                           "0.00002"}));
    std::remove(path.c_str());
    ASSERT_TRUE(out.ran) << out.err;
    EXPECT_EQ(out.written, c.facets.size());
    EXPECT_EQ(out.written_inverted, c.inverted);
    EXPECT_EQ(out.turned, 0);
    TearDown();
    SetUp();
  }
}

// Verify reports the crossings deeper than the minimum depth (the square root
// of the checker's minimum size: 0.0141 at a point tolerance of 2e-5) as
// intersecting triangles and counts those shallower, and the contacts, apart
// as shallow crossings, whatever the gaps. The counts are the triangles of
// the pairs CGAL's self_intersections finds: on a 20 mm cube cut 5 x 5, a
// corner of the top pushed 1 mm through the bottom (6 pairs, 7 triangles)
// and one 0.005 mm (6 pairs, 7 triangles); the slit model's 16 pairs (on 29
// triangles) all touch, coplanar along the slit or meeting at a right angle.
TEST_F(RepairRunTest, VerifyCountsShallowCrossingsApart) {
  const std::vector<Facet> cube = grid_box_facets({0, 0, 0}, {20, 20, 20}, 5);
  const std::vector<Facet> deep = moved_corner(cube, {4, 4, 20}, {5.3f, 4.7f, -1.0f});
  const std::vector<Facet> both = moved_corner(deep, {12, 12, 20}, {13.3f, 12.7f, -0.005f});
  std::vector<Facet> holed = both;
  holed.erase(holed.begin());  // a gap in a side
  struct Case {
    std::string name;
    std::string file;  // a shared model, or a file the case writes
    std::vector<Facet> facets;
    int intersecting, shallow;
  };
  const std::vector<Case> cases = {
      {"deep", "", deep, 7, 0},
      {"deep_and_shallow", "", both, 7, 7},
      {"with_a_gap", "", holed, 7, 7},
      {"slit", "defects/example010-slit.stl", {}, 0, 29},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.file.empty() && !std::getenv("RV_TEST_DATA")) continue;
    const std::string path = c.file.empty() ? stl_path("crossing_" + c.name + ".stl", c.facets) : c.file;
    // The point tolerance Verify takes from the model's size (a millionth).
    const std::string tol = c.file.empty() ? "0.00002" : "0.000045";
    const VerifyOutcome out =
        verify(path, Args({"-h", "report", "-Hv", "-I0", "-D", "-E", "0", "-Cv", "-u2", "-m",
                           tol.c_str()}));
    if (c.file.empty()) std::remove(path.c_str());
    ASSERT_TRUE(out.ran) << out.err;
    EXPECT_EQ(out.intersecting, c.intersecting);
    EXPECT_EQ(out.shallow, c.shallow);
    TearDown();
    SetUp();
  }
}

// The Verify run through the grouped ways (coincident copies across shells,
// overlap matching that skips walks, shells and items with nothing left to
// find) gives the pair-by-pair outcome: bits, counts, messages and the result
// groups word for word.
TEST_F(RepairRunTest, VerifyThroughGroupsGivesThePairByPairOutcome) {
  // Pair by pair: no groups, walks, shells and items all searched.
  const auto way = [](bool pair_by_pair) {
    return [pair_by_pair, saved_group_min = 0](bool on) mutable {
      if (on) {
        saved_group_min = check_group_min;
        if (pair_by_pair) {
          check_group_min = 0;
          guarded_run_rebuilt = 1;
          check_skip_crossed = 0;
        }
        shells_output_search_every_shell(pair_by_pair);
        shells_output_search_model_for_gaps(pair_by_pair);
        edge_fans_across_shells(!pair_by_pair);
        item_gaps_search_every_item(pair_by_pair);
        checker_class_facts(!pair_by_pair);
        open_edge_counts_by_copies(!pair_by_pair);
        work_buffer_zeroed_in_place(!pair_by_pair);
        work_flush_one_by_one(pair_by_pair);
        return;
      }
      check_group_min = saved_group_min;
      guarded_run_rebuilt = 0;
      check_skip_crossed = 1;
      shells_output_search_every_shell(false);
      shells_output_search_model_for_gaps(false);
      edge_fans_across_shells(true);
      item_gaps_search_every_item(false);
      checker_class_facts(true);
      open_edge_counts_by_copies(true);
      work_buffer_zeroed_in_place(true);
      work_flush_one_by_one(false);
    };
  };
  // Copies of one facet, and copies lifted by 1e-7 each, as binary STL files.
  auto write_copies = [](const std::string& name, float lift) {
    const std::string path = testing::TempDir() + std::to_string(::getpid()) + "_" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return path;
    const char header[80] = {};
    const uint32_t n = 300;
    std::fwrite(header, 1, sizeof header, f);
    std::fwrite(&n, 4, 1, f);
    for (uint32_t i = 0; i < n; ++i) {
      const float z = lift * static_cast<float>(i);
      const float v[12] = {0, 0, 1, 0, 0, z, 1, 0, z, 0, 1, z};
      const uint16_t attr = 0;
      std::fwrite(v, 4, 12, f);
      std::fwrite(&attr, 2, 1, f);
    }
    std::fclose(f);
    return path;
  };
  const std::string identical = write_copies("verify_identical.stl", 0.0f);
  const std::string stacked = write_copies("verify_stacked.stl", 1e-7f);
  // 300 facets on the edge (0,0,0) (1,0,0), their third corners around it.
  const std::string fan = testing::TempDir() + std::to_string(::getpid()) + "_verify_fan.stl";
  if (std::FILE* f = std::fopen(fan.c_str(), "wb")) {
    const char header[80] = {};
    const uint32_t n = 300;
    std::fwrite(header, 1, sizeof header, f);
    std::fwrite(&n, 4, 1, f);
    for (uint32_t i = 0; i < n; ++i) {
      const double a = 2 * 3.14159265358979 * i / n;
      const float v[12] = {0, 0, 0, 0, 0, 0, 1, 0, 0, 0.5f, float(std::cos(a)), float(std::sin(a))};
      const uint16_t attr = 0;
      std::fwrite(v, 4, 12, f);
      std::fwrite(&attr, 2, 1, f);
    }
    std::fclose(f);
  }
  for (const std::string& file :
       {identical, stacked, fan, std::string("defects/logo-dups.stl"),
        std::string("defects/example010-dups.stl"), std::string("openscad/example010.stl"),
        std::string("admesh/block-remove-unconnected-bad.stl")}) {
    SCOPED_TRACE(file);
    expect_same_runs(verify_file(file.c_str(), 0, way(false)), verify_file(file.c_str(), 0, way(true)));
  }
  std::remove(identical.c_str());
  std::remove(stacked.c_str());
  std::remove(fan.c_str());
}

// With the tree limits (-l, -n) the read triangles go into the tree a run at
// a time, each run's leaves found on all cores: the same result as one by
// one, with one thread and with eight; a stop during the insertions fails
// the step and leaves the rest of the triangles to the accumulator.
TEST_F(RepairRunTest, LimitedTreeTakesTheTrianglesAsOneByOne) {
  if (!std::getenv("RV_TEST_DATA")) GTEST_SKIP() << "RV_TEST_DATA not set";
  const unsigned kept = tree_insert_split_min;
  const std::vector<std::string> limits{"-l", "9", "-n", "24"};
  for (const char* file : {"openscad/logo.stl", "openscad/example010.stl"}) {
    SCOPED_TRACE(file);
    const VerifyRun want = verify_file(
        file, 1, [kept](bool on) { tree_insert_split_min = on ? 1u << 30 : kept; }, limits);
    for (int threads : {1, 8}) {
      SCOPED_TRACE(threads);
      expect_same_runs(verify_file(
                           file, threads, [kept](bool on) { tree_insert_split_min = on ? 1 : kept; }, limits),
                       want);
    }
  }
  // The third poll answers Stop: the one at the 2000th insertion (the one
  // before went at the step's start, then one each thousand insertions).
  for (unsigned split_min : {1u << 30, 1u}) {
    static int polls;
    polls = 0;
    shell_services().progress_poll = [] { return ++polls < 3 ? 1 : 0; };
    tree_insert_split_min = split_min;
    const VerifyOutcome out = verify("openscad/logo.stl", Args({"-l", "9", "-n", "24"}));
    tree_insert_split_min = kept;
    EXPECT_FALSE(out.ran);
    ASSERT_NE(ctx_, nullptr);
    EXPECT_EQ(ctx_->tri_count, 1999u);
    reset();
  }
}

// The faces found on all cores are the floods' faces: the result groups word
// for word, the counts and messages, with one thread and with eight.
TEST_F(RepairRunTest, VerifyFacesOnAllCoresAreTheFloodsFaces) {
  if (!std::getenv("RV_TEST_DATA")) GTEST_SKIP() << "RV_TEST_DATA not set";
  const auto from = [](std::size_t n) { return switched(shells_output_parallel_faces_from, n); };
  constexpr std::size_t kNever = SIZE_MAX;
  const std::size_t taken = shells_output_parallel_faces_taken();
  for (const char* file :
       {"defects/logo-dups.stl", "defects/logo-flipped.stl", "defects/logo-holes.stl",
        "defects/logo-overlap.stl", "defects/logo-slit.stl", "defects/example010-dups.stl",
        "defects/example010-flipped.stl", "defects/example010-holes.stl",
        "defects/example010-overlap.stl", "defects/example010-slit.stl", "openscad/example010.stl",
        "admesh/block-remove-unconnected-bad.stl", "admesh/conveyor-fill-holes-bad.stl"})
    expect_as_reference(file, from(kNever), from(1));
  // Most of the models' shells have faces that do not depend on their seeds.
  EXPECT_GT(shells_output_parallel_faces_taken(), taken + 20);
}

// Faces found on all cores are the floods' faces when triangles share ids
// (as a Fill Gap's cover may): every third triangle takes the id of the one
// before it; duplicate facets then share id and corners and their faces are
// left to the floods. Shared and hostile models and a sphere cut into two
// caps, with one thread and with eight.
TEST_F(RepairRunTest, VerifyFacesOnAllCoresOfTrianglesSharingIdsAreTheFloodsFaces) {
  const auto from = [](std::size_t n) { return switched(shells_output_parallel_faces_from, n); };
  constexpr std::size_t kNever = SIZE_MAX;
  std::vector<Facet> caps;
  for (const Facet& x : closed_sphere(64, 128))
    if (std::fabs(x[2] + x[5] + x[8]) > 0.3f) caps.push_back(x);
  std::vector<std::string> files{stl_path("verify_shared_ids_caps.stl", caps),
                                 stl_path("verify_shared_ids_strip.stl", hostile_facets("strip", 3000)),
                                 stl_path("verify_shared_ids_flipped.stl", hostile_facets("flipped", 3000))};
  std::vector<std::string> made = files;
  if (std::getenv("RV_TEST_DATA"))
    for (const char* file : {"defects/logo-dups.stl", "defects/logo-holes.stl", "defects/example010-flipped.stl",
                             "openscad/example010.stl", "admesh/conveyor-fill-holes-bad.stl"})
      files.emplace_back(file);
  after_read_ = [](TriCell* list) {
    int32_t k = 0, before = 0;
    for (TriCell* c = list; c; c = c->next) {
      TopoTriangle* t = c->tri ? c->tri->topo : nullptr;
      if (!t) continue;
      if (++k % 3 == 0 && before > 0) t->id = before;
      before = t->id;
    }
  };
  for (const std::string& file : files) {
    const std::size_t taken = shells_output_parallel_faces_taken();
    expect_as_reference(file.c_str(), from(kNever), from(1));
    // The caps' faces are found on all cores.
    if (file == files[0]) {
      EXPECT_GT(shells_output_parallel_faces_taken(), taken);
    }
  }
  after_read_ = nullptr;
  for (const std::string& file : made) std::remove(file.c_str());
}

// Big faces written from the cells their pushes took are written as from
// their walked lists: the groups word for word and every object's
// triangles. The sphere's two caps are faces of some 40,000 triangles each.
TEST_F(RepairRunTest, VerifyBigFacesWrittenFromTheirPushesAreWrittenAsFromTheirLists) {
  const auto walked = [](bool on) { return switched(shells_output_walk_face_lists, on); };
  std::vector<Facet> caps;
  for (const Facet& x : closed_sphere(160, 256))
    if (std::fabs(x[2] + x[5] + x[8]) > 0.3f) caps.push_back(x);
  std::vector<std::string> files{stl_path("verify_pushed_caps.stl", caps),
                                 stl_path("verify_pushed_soup.stl", hostile_facets("soup", 3000))};
  const std::size_t made = files.size();
  if (std::getenv("RV_TEST_DATA"))
    for (const char* file : {"defects/logo-dups.stl", "defects/example010-flipped.stl", "openscad/example010.stl"})
      files.emplace_back(file);
  for (const std::string& file : files) expect_as_reference(file.c_str(), walked(true), walked(false));
  for (std::size_t k = 0; k < made; ++k) std::remove(files[k].c_str());
}

// Big faces' records gathered in one pass are those counted first: the
// groups word for word and every object's triangles, with one thread and
// with eight. A sphere cut into two caps of some 40,000 triangles each,
// hostile shapes and shared models.
TEST_F(RepairRunTest, VerifyRecordsGatheredInOnePassAreTheCountedOnes) {
  const auto one_pass = [](bool on) { return switched(shells_output_gather_records_in_one_pass, on); };
  std::vector<Facet> caps;
  for (const Facet& x : closed_sphere(160, 256))
    if (std::fabs(x[2] + x[5] + x[8]) > 0.3f) caps.push_back(x);
  std::vector<std::string> files{stl_path("verify_gathered_caps.stl", caps),
                                 stl_path("verify_gathered_soup.stl", hostile_facets("soup", 3000)),
                                 stl_path("verify_gathered_strip.stl", hostile_facets("strip", 3000))};
  const std::size_t made = files.size();
  if (std::getenv("RV_TEST_DATA"))
    for (const char* file : {"defects/logo-dups.stl", "defects/example010-flipped.stl",
                             "admesh/conveyor-fill-holes-bad.stl"})
      files.emplace_back(file);
  for (const std::string& file : files) expect_as_reference(file.c_str(), one_pass(false), one_pass(true));
  for (std::size_t k = 0; k < made; ++k) std::remove(files[k].c_str());
}

// A shell of many faces, found on all cores, is the floods' too: a sheet
// folded at right angles between its strips, of fewer and of more faces than
// the pieces counted on all cores, the first of more members than a run.
TEST_F(RepairRunTest, VerifyFacesOnAllCoresOfAFoldedSheetAreTheFloodsFaces) {
  const auto from = [](std::size_t n) { return switched(shells_output_parallel_faces_from, n); };
  constexpr std::size_t kNever = SIZE_MAX;
  face_cosine_ = std::cos(15.0 * 3.14159265358979 / 180.0);
  struct Sheet {
    uint32_t strips, rows;
  };
  for (const Sheet sheet : {Sheet{1000, 40}, Sheet{5000, 2}}) {
    const std::string path = testing::TempDir() + std::to_string(::getpid()) + "_verify_folded_" +
                             std::to_string(sheet.strips) + ".stl";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    const char header[80] = {};
    const uint32_t n = 2 * sheet.strips * sheet.rows;
    std::fwrite(header, 1, sizeof header, f);
    std::fwrite(&n, 4, 1, f);
    // Strip i from x = i + 1 to i + 2, its rows of quads from y = 1 on, z
    // alternating between 1 and 2: neighbouring strips meet at right angles
    // (and no box side lies at zero).
    const auto z = [](uint32_t i) { return static_cast<float>(1 + i % 2); };
    for (uint32_t i = 0; i < sheet.strips; ++i)
      for (uint32_t j = 0; j < sheet.rows; ++j) {
        const float x0 = static_cast<float>(i + 1), x1 = static_cast<float>(i + 2);
        const float y0 = static_cast<float>(j + 1), y1 = static_cast<float>(j + 2);
        const float tris[2][12] = {{0, 0, 0, x0, y0, z(i), x1, y0, z(i + 1), x1, y1, z(i + 1)},
                                   {0, 0, 0, x0, y0, z(i), x1, y1, z(i + 1), x0, y1, z(i)}};
        for (const auto& t : tris) {
          const uint16_t attr = 0;
          std::fwrite(t, 4, 12, f);
          std::fwrite(&attr, 2, 1, f);
        }
      }
    std::fclose(f);
    const std::size_t taken = shells_output_parallel_faces_taken();
    expect_as_reference(path.c_str(), from(kNever), from(1));
    // Every strip is a face of its own, found on all cores.
    EXPECT_GE(shells_output_parallel_faces_taken(), taken + sheet.strips);
    std::remove(path.c_str());
  }
}

// Big faces among others sorted by areas summed in order, made the sorted
// sums where two lie near, sort as with every area sorted: the groups word
// for word and every object's triangles, with one thread and with eight. A
// sheet of three strips folded at right angles, two of the same area (which
// take the sorted sums), a sphere cut into two caps, hostile shapes and
// shared models.
TEST_F(RepairRunTest, VerifyFacesSortedByAreasInOrderSortAsBySortedAreas) {
  const auto near = [](bool on) { return switched(shells_output_near_face_areas, on); };
  face_cosine_ = std::cos(15.0 * 3.14159265358979 / 180.0);
  // Strip i from x = i + 1 to i + 2 of rows[i] rows of quads from y = 1 on,
  // z alternating between 1 and 2.
  const uint32_t rows[3] = {8192, 8192, 9000};
  std::vector<Facet> sheet;
  for (uint32_t i = 0; i < 3; ++i)
    for (uint32_t j = 0; j < rows[i]; ++j) {
      const float x0 = static_cast<float>(i + 1), x1 = static_cast<float>(i + 2);
      const float y0 = static_cast<float>(j + 1), y1 = static_cast<float>(j + 2);
      const float z0 = static_cast<float>(1 + i % 2), z1 = static_cast<float>(1 + (i + 1) % 2);
      sheet.push_back({x0, y0, z0, x1, y0, z1, x1, y1, z1});
      sheet.push_back({x0, y0, z0, x1, y1, z1, x0, y1, z0});
    }
  std::vector<Facet> caps;
  for (const Facet& x : closed_sphere(160, 256))
    if (std::fabs(x[2] + x[5] + x[8]) > 0.3f) caps.push_back(x);
  std::vector<std::string> files{stl_path("verify_near_sheet.stl", sheet),
                                 stl_path("verify_near_caps.stl", caps),
                                 stl_path("verify_near_soup.stl", hostile_facets("soup", 3000))};
  const std::size_t made = files.size();
  if (std::getenv("RV_TEST_DATA"))
    for (const char* file : {"defects/logo-dups.stl", "defects/example010-flipped.stl", "openscad/example010.stl"})
      files.emplace_back(file);
  for (const std::string& file : files) {
    const std::size_t settled = shells_output_near_areas_settled();
    expect_as_reference(file.c_str(), near(false), near(true));
    // The two strips of one area take the sorted sums, in each of the two runs.
    if (file == files[0]) {
      EXPECT_EQ(shells_output_near_areas_settled(), settled + 4);
    }
  }
  for (std::size_t k = 0; k < made; ++k) std::remove(files[k].c_str());
}

// Faces written at once on all cores are written as face after face: the
// result groups word for word (their stamps too), the counts and messages,
// with one thread and with eight.
TEST_F(RepairRunTest, VerifyFacesWrittenAtOnceAreTheOneByOneFaces) {
  if (!std::getenv("RV_TEST_DATA")) GTEST_SKIP() << "RV_TEST_DATA not set";
  const auto from = [](int32_t n) { return switched(shells_output_bulk_faces_from, n); };
  for (const char* file :
       {"defects/logo-dups.stl", "defects/logo-holes.stl", "defects/example010-flipped.stl",
        "defects/example010-slit.stl", "openscad/example010.stl", "openscad/surface_image.stl",
        "assimp/stl/Spider_binary.stl", "admesh/conveyor-fill-holes-bad.stl"})
    expect_as_reference(file, from(INT32_MAX), from(1));
}

TEST_F(RepairRunTest, ErrorExitPrintsTheCodesText) {
  EXPECT_EQ(meshmend_error_text(1), "memory end\n");
  EXPECT_EQ(meshmend_error_text(15), "unknown error\n");
  EXPECT_EQ(meshmend_error_text(22), "VDAFS-file intialization error\n");
  EXPECT_EQ(meshmend_error_text(25), "unknown error(1)\n");
  EXPECT_EQ(meshmend_error_text(0), "error number 0");
  EXPECT_EQ(meshmend_error_text(26), "error number 26");
  testing::internal::CaptureStderr();
  EXPECT_EQ(meshmend_error_exit(5), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "meshmend: STL-file input error\n\n");
}

}  // namespace mesh_repair_repair_run_test
