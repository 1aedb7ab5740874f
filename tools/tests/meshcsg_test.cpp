// The boolean program meshcsg run as a process on STL and exchange files:
// results checked with the mesh kernel (open edges, intersecting triangle
// pairs) and by their volumes and areas.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "mesh/errors.h"
#include "mesh/exchange.h"
#include "mesh/mesh_context.h"
#include "mesh/mesh_state.h"
#include "mesh/orient.h"
#include "mesh/topology.h"
#include "mesh/tree_walk.h"
#include "mesh/triangles.h"
#include "mesh/vecbox.h"
#include "tools/tests/tool_process.h"

namespace {

using namespace tooltest;

double volume(const std::vector<Tri>& tris) {
  double v = 0.0;
  for (const Tri& t : tris) {
    const auto& a = t[0];
    const auto& b = t[1];
    const auto& c = t[2];
    v += (static_cast<double>(a[0]) * (static_cast<double>(b[1]) * c[2] - static_cast<double>(b[2]) * c[1]) -
          static_cast<double>(a[1]) * (static_cast<double>(b[0]) * c[2] - static_cast<double>(b[2]) * c[0]) +
          static_cast<double>(a[2]) * (static_cast<double>(b[0]) * c[1] - static_cast<double>(b[1]) * c[0])) /
         6.0;
  }
  return v;
}

double area(const std::vector<Tri>& tris) {
  double s = 0.0;
  for (const Tri& t : tris) {
    double u[3], w[3];
    for (int i = 0; i < 3; ++i) {
      u[i] = static_cast<double>(t[1][i]) - t[0][i];
      w[i] = static_cast<double>(t[2][i]) - t[0][i];
    }
    const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    s += 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  }
  return s;
}

std::vector<Tri> translated(std::vector<Tri> tris, float dx, float dy, float dz) {
  for (Tri& t : tris)
    for (auto& p : t) {
      p[0] += dx;
      p[1] += dy;
      p[2] += dz;
    }
  return tris;
}

std::vector<Tri> reversed(std::vector<Tri> tris) {
  for (Tri& t : tris) std::swap(t[1], t[2]);
  return tris;
}

// Open edges and intersecting triangles, as the kernel's verify finds them.
struct Check {
  long open_edges = -1;
  std::size_t intersecting = 0;
};

Check check(const std::vector<Tri>& tris) {
  Check out;
  mesh_state_reset();
  MeshContext* ctx = mesh_context_new();
  TriCell* list = nullptr;
  float box[6];
  box_init_empty(box);
  int err = 0, count = 0;
  for (const Tri& t : tris) {
    TopoTriangle* tri = nullptr;
    if (!toptri_alloc(&tri, &err)) break;
    for (int k = 0; k < 3; ++k) {
      MeshVertex* v = nullptr;
      vertex_new_at(&v, t[k].data());
      tri->v[k] = vertex_addref(v);
      box_add_point(box, t[k].data());
    }
    toptri_compute_normal(tri);
    trilist_push_topo(tri, &count, &list, &err, ctx);
  }
  for (int i = 0; i < 3; ++i) {
    box[i] -= 1.0f;
    box[i + 3] += 1.0f;
  }
  if (count > 0 && mesh_tree_build(list, static_cast<uint32_t>(count), box, &err, ctx)) {
    trilist_free(&list, ctx);
    const float exact = 0.0f;
    topo_build(ctx->tree, &exact, ctx->run_state, &err, ctx);
    out.open_edges = 0;
    tree_walk_records(ctx->tree, ctx, nullptr, [&](TriRecord* r) {
      for (TopoTriangle* n : r->topo->nb) out.open_edges += n ? 0 : 1;
      toptri_compute_plane(r->topo, 1, nullptr, nullptr, ctx);
      return true;
    });
    MeshPairErrorCounts c;
    if (mesh_count_pair_errors(ctx, &c, &err)) out.intersecting = c.intersecting + c.overlapping;
  }
  trilist_free(&list, ctx);
  mesh_context_free(ctx);
  return out;
}

// An exchange file of the triangles (shared corners, no links); the writer
// appends, so an old file goes first.
bool write_exchange_file(const fs::path& path, const std::vector<Tri>& tris) {
  std::error_code ec;
  fs::remove(path, ec);
  mesh_state_reset();
  MeshContext* ctx = mesh_context_new();
  TriCell* list = nullptr;
  int err = 0;
  std::vector<std::pair<std::array<float, 3>, MeshVertex*>> verts;
  auto vertex = [&](const std::array<float, 3>& p) {
    for (auto& [q, v] : verts)
      if (q == p) return v;
    MeshVertex* v = nullptr;
    vertex_new_at(&v, p.data());
    verts.emplace_back(p, v);
    return v;
  };
  for (auto it = tris.rbegin(); it != tris.rend(); ++it) {
    TopoTriangle* tri = nullptr;
    toptri_alloc(&tri, &err);
    for (int k = 0; k < 3; ++k) tri->v[k] = vertex_addref(vertex((*it)[k]));
    trilist_push_topo(tri, nullptr, &list, &err, ctx);
  }
  const bool ok = tri_exchange_write(list, path, 0, 1) != 0;
  trilist_free(&list, ctx);
  mesh_context_free(ctx);
  return ok;
}

std::vector<Tri> read_exchange_file(const fs::path& path) {
  std::vector<Tri> out;
  mesh_state_reset();
  MeshContext* ctx = mesh_context_new();
  TriCell* list = nullptr;
  int count = 0;
  float box[6];
  if (tri_exchange_read(path, &list, &count, box, ctx)) {
    for (TriCell* c = list; c; c = c->next) {
      Tri t;
      for (int k = 0; k < 3; ++k) {
        const float* p = vertex_point(c->tri->topo->v[k]);
        t[k] = {p[0], p[1], p[2]};
      }
      out.push_back(t);
    }
  }
  trilist_free(&list, ctx);
  mesh_context_free(ctx);
  return out;
}

class MeshCsgTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef RV_MESHCSG
    GTEST_SKIP() << "meshcsg is not built (no CGAL)";
#endif
  }
  Scratch scratch;
  fs::path at(const std::string& name) const { return scratch.dir / name; }
  ProcessResult csg(const std::vector<std::string>& args) {
#ifdef RV_MESHCSG
    return run_tool(RV_MESHCSG, args, scratch.dir);
#else
    (void)args;
    return {};
#endif
  }
};

// LetterBlock and a copy whose box starts at (0, 0, 5), as the Boolean
// dialog's union and difference hand them over.
TEST_F(MeshCsgTest, UnionAndDifferenceOfLetterBlockAreClosedAndAddUp) {
  const fs::path src = data_dir() / "openscad" / "LetterBlock.stl";
  if (!fs::exists(src)) GTEST_SKIP() << "no shared test models";
  const std::vector<Tri> a = read_text_stl(src);
  ASSERT_EQ(a.size(), 64u);
  const std::vector<Tri> b = translated(a, 15, 15, 5);  // box -15,-15,0 .. 15,15,15 moved
  ASSERT_TRUE(write_binary_stl(at("a.stl"), a));
  ASSERT_TRUE(write_binary_stl(at("a-rev.stl"), reversed(a)));
  ASSERT_TRUE(write_binary_stl(at("b.stl"), b));
  const std::vector<std::string> common = {"-Fb", "-Eb", "-V7", "-Ob", "-I", "-J", "-m", "0.000100"};
  auto run = [&](const std::string& a_file, const std::string& flags_a, const std::string& out) {
    std::vector<std::string> args = {"-f", at(a_file).string(), "-e", at("b.stl").string(), "-o",
                                     at(out).string(), flags_a, "-b0"};
    args.insert(args.end(), common.begin(), common.end());
    return csg(args);
  };
  ProcessResult r = run("a.stl", "-a0", "union.stl");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(r.err.empty()) << r.err;
  r = run("a-rev.stl", "-a1", "difference.stl");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<Tri> u = read_binary_stl(at("union.stl"));
  const std::vector<Tri> d = read_binary_stl(at("difference.stl"));
  ASSERT_FALSE(u.empty());
  ASSERT_FALSE(d.empty());
  for (const auto* result : {&u, &d}) {
    const Check c = check(*result);
    EXPECT_EQ(c.open_edges, 0);
    EXPECT_EQ(c.intersecting, 0u);
  }
  const double va = volume(a), vu = volume(u), vd = volume(d);
  EXPECT_GT(va, 0.0);
  EXPECT_GT(vu, va);
  EXPECT_LT(vu, 2 * va);
  EXPECT_NEAR(vd, vu - va, 1e-4 * vu);
}

// Two cubes of side 2 overlapping in a unit cube, as exchange files.
class CubePairTest : public MeshCsgTest {
 protected:
  void SetUp() override {
    MeshCsgTest::SetUp();
    if (IsSkipped()) return;
    add_box(a, {0, 0, 0}, {2, 2, 2});
    add_box(b, {1, 1, 1}, {3, 3, 3});
    ASSERT_TRUE(write_exchange_file(at("a.cvl"), a));
    ASSERT_TRUE(write_exchange_file(at("b.cvl"), b));
  }
  ProcessResult run(std::vector<std::string> extra, const std::string& a_file = "a.cvl") {
    std::vector<std::string> args = {"-f", at(a_file).string(), "-e", at("b.cvl").string(),
                                     "-Fm", "-Em", "-V7", "-o", at("out.cvl").string(), "-Om"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), {"-I", "-J", "-m", "0.000100"});
    return csg(args);
  }
  std::vector<Tri> a, b;
};

TEST_F(CubePairTest, OperandFlagsChooseTheBoolean) {
  ASSERT_TRUE(write_exchange_file(at("a-rev.cvl"), reversed(a)));
  ASSERT_TRUE(write_exchange_file(at("b-rev.cvl"), reversed(b)));
  struct Case {
    const char* a_file;
    const char* b_file;
    const char* fa;
    const char* fb;
    double volume;
  };
  const Case cases[] = {
      {"a.cvl", "b.cvl", "-a0", "-b0", 15.0},     // union
      {"a-rev.cvl", "b.cvl", "-a1", "-b0", 7.0},  // A minus B
      {"a.cvl", "b-rev.cvl", "-a0", "-b1", 7.0},  // B minus A
      {"a-rev.cvl", "b-rev.cvl", "-a1", "-b1", 1.0},
  };
  for (const Case& c : cases) {
    const ProcessResult r = csg({"-f", at(c.a_file).string(), "-e", at(c.b_file).string(), "-Fm", "-Em",
                                 "-o", at("out.cvl").string(), "-Om", c.fa, c.fb, "-m", "0.0001"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<Tri> out = read_exchange_file(at("out.cvl"));
    EXPECT_NEAR(volume(out), c.volume, 1e-5) << c.fa << c.fb;
    EXPECT_EQ(check(out).open_edges, 0);
  }
}

TEST_F(CubePairTest, FourPartsAreTheCutSurfaces) {
  const ProcessResult r = run({"-a0", "-b0", "-4"});
  ASSERT_EQ(r.code, 0) << r.err;
  const double expected[4] = {21.0, 3.0, 3.0, 21.0};  // A out, B in, A in, B out
  for (int i = 0; i < 4; ++i) {
    const std::vector<Tri> part = read_exchange_file(at("out" + std::to_string(i) + ".cvl"));
    EXPECT_NEAR(area(part), expected[i], 1e-5) << i;
  }
  EXPECT_FALSE(fs::exists(at("out.cvl")));
}

TEST_F(CubePairTest, CutGivesTheClosedPiecesOfA) {
  const ProcessResult r = run({"-a0", "-b0", "-4", "-t8", "-u", "0.250000"});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<Tri> outside = read_exchange_file(at("out0.cvl"));
  const std::vector<Tri> inside = read_exchange_file(at("out2.cvl"));
  EXPECT_NEAR(volume(outside), 7.0, 1e-5);
  EXPECT_NEAR(volume(inside), 1.0, 1e-5);
  EXPECT_EQ(check(outside).open_edges, 0);
  EXPECT_EQ(check(inside).open_edges, 0);
  EXPECT_NEAR(area(read_exchange_file(at("out1.cvl"))), 3.0, 1e-5);
}

TEST_F(CubePairTest, EmptyPartsAreEmptyFiles) {
  std::vector<Tri> far;
  add_box(far, {10, 10, 10}, {11, 11, 11});
  ASSERT_TRUE(write_exchange_file(at("b.cvl"), far));
  const ProcessResult r = run({"-a0", "-b0", "-4"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_GT(fs::file_size(at("out0.cvl")), 0u);
  EXPECT_EQ(fs::file_size(at("out1.cvl")), 0u);
  EXPECT_EQ(fs::file_size(at("out2.cvl")), 0u);
  EXPECT_GT(fs::file_size(at("out3.cvl")), 0u);
  EXPECT_NEAR(area(read_exchange_file(at("out3.cvl"))), 6.0, 1e-5);
}

TEST_F(CubePairTest, FailuresExitOneWithOneLineAndKeepTheTarget) {
  std::vector<Tri> open = a;
  open.pop_back();
  ASSERT_TRUE(write_exchange_file(at("open.cvl"), open));
  {
    std::ofstream junk(at("junk.cvl"));
    junk << "junk";
    std::ofstream old(at("out.cvl"));
    old << "old";
  }
  const std::vector<std::vector<std::string>> bad = {
      {"-a0", "-b0"},  // the open operand below
      {"-a0", "-b0", "-x"},
      {"-a0", "-b0", "-u", "-1"},
  };
  EXPECT_EQ(run(bad[0], "open.cvl").code, 1);
  EXPECT_EQ(line_count(run(bad[0], "open.cvl").err), 1);
  EXPECT_EQ(run(bad[0], "missing.cvl").code, 1);
  EXPECT_EQ(run(bad[0], "junk.cvl").code, 1);
  EXPECT_EQ(line_count(run(bad[0], "junk.cvl").err), 1);
  EXPECT_EQ(run(bad[1]).code, 1);
  EXPECT_EQ(run(bad[2]).code, 1);
  EXPECT_EQ(csg({"-f", at("a.cvl").string(), "-e", at("b.cvl").string()}).code, 1);
  std::ifstream in(at("out.cvl"));
  std::string text;
  in >> text;
  EXPECT_EQ(text, "old");
}

}  // namespace
