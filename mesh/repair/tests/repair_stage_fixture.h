// A meshmend run for the tests of the repair stages: the options parsed, the
// facets handed over and the topology built as the run does it, so that a
// test can call a stage on its own and read what it printed.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/core_state.h"
#include "core/shell.h"
#include "mesh/repair/error_items.h"
#include "mesh/mesh_context.h"
#include "mesh/mesh_state.h"
#include "mesh/repair/repair_job.h"
#include "mesh/repair/repair_options.h"
#include "mesh/repair/repair_run.h"
#include "mesh/stl_stream.h"
#include "mesh/tool_messages.h"
#include "mesh/topology.h"
#include "mesh/tree_walk.h"
#include "mesh/triquery.h"
#include "mesh/vecbox.h"
#include "util/getopt.h"

using Facet = std::array<float, 9>;

// The 12 outward triangles of the box [lo, hi].
inline std::vector<Facet> box_facets(std::array<float, 3> lo, std::array<float, 3> hi) {
  const float p[8][3] = {{lo[0], lo[1], lo[2]}, {hi[0], lo[1], lo[2]}, {hi[0], hi[1], lo[2]},
                         {lo[0], hi[1], lo[2]}, {lo[0], lo[1], hi[2]}, {hi[0], lo[1], hi[2]},
                         {hi[0], hi[1], hi[2]}, {lo[0], hi[1], hi[2]}};
  const int t[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                        {3, 7, 6}, {3, 6, 2}, {0, 4, 7}, {0, 7, 3}, {1, 2, 6}, {1, 6, 5}};
  std::vector<Facet> out;
  for (const auto& tri : t) {
    Facet f;
    for (int k = 0; k < 3; ++k)
      for (int c = 0; c < 3; ++c) f[static_cast<std::size_t>(3 * k + c)] = p[tri[k]][c];
    out.push_back(f);
  }
  return out;
}

// The cube [0, 10]^3.
inline std::vector<Facet> cube_facets() { return box_facets({0, 0, 0}, {10, 10, 10}); }

// The cube with its last facet taken away (a triangular gap on the side x+).
inline std::vector<Facet> cube_without_facet() {
  std::vector<Facet> f = cube_facets();
  f.pop_back();
  return f;
}

// The sides of the box [lo, hi], each cut into n x n squares of two
// triangles, facing outward; a side named in `without` ("x-", "x+", "y-",
// "y+", "z-", "z+") is left out.
inline std::vector<Facet> grid_box_facets(std::array<float, 3> lo, std::array<float, 3> hi, int n,
                                          const std::vector<std::string>& without = {}) {
  std::vector<Facet> out;
  for (int axis = 0; axis < 3; ++axis)
    for (int side = 0; side < 2; ++side) {
      const std::string name = std::string(1, static_cast<char>('x' + axis)) + (side ? "+" : "-");
      bool skip = false;
      for (const std::string& w : without) skip = skip || w == name;
      if (skip) continue;
      const int u = (axis + 1) % 3, v = (axis + 2) % 3;
      auto point = [&](int i, int j) {
        std::array<float, 3> p{};
        p[static_cast<std::size_t>(axis)] = side ? hi[static_cast<std::size_t>(axis)]
                                                 : lo[static_cast<std::size_t>(axis)];
        p[static_cast<std::size_t>(u)] =
            lo[static_cast<std::size_t>(u)] +
            (hi[static_cast<std::size_t>(u)] - lo[static_cast<std::size_t>(u)]) * i / n;
        p[static_cast<std::size_t>(v)] =
            lo[static_cast<std::size_t>(v)] +
            (hi[static_cast<std::size_t>(v)] - lo[static_cast<std::size_t>(v)]) * j / n;
        return p;
      };
      auto push = [&](std::array<float, 3> a, std::array<float, 3> b, std::array<float, 3> c) {
        if (!side) std::swap(b, c);  // (u, v, axis) is right-handed: the upper side faces +axis
        out.push_back({a[0], a[1], a[2], b[0], b[1], b[2], c[0], c[1], c[2]});
      };
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
          push(point(i, j), point(i + 1, j), point(i + 1, j + 1));
          push(point(i, j), point(i + 1, j + 1), point(i, j + 1));
        }
    }
  return out;
}

// Moves every facet corner by d.
inline void translate(std::vector<Facet>& facets, std::array<float, 3> d) {
  for (Facet& f : facets)
    for (int k = 0; k < 9; ++k) f[static_cast<std::size_t>(k)] += d[static_cast<std::size_t>(k % 3)];
}

// Every state a meshmend run keeps between calls back to its start.
inline void reset_meshmend_states() {
  mesh_state_reset();
  mesh_kernel_state_reset();
  tool_message_state_reset();
  topology_state_reset();
  repair_options_state_reset();
  repair_job_state_reset();
  meshmend_run_reset();
  util_getopt_reset();
  shell_services_reset();
}

// Whether text holds line anywhere.
// Every corner's coordinates of ctx's tree, appended in walk order.
inline void append_tree_corners(MeshContext* ctx, std::vector<float>& out) {
  tree_for_each_triangle(ctx->tree, ctx, [&out](TopoTriangle* t) {
    for (const MeshVertex* v : t->v) out.insert(out.end(), {v->x, v->y, v->z});
    return true;
  });
}

inline bool has(const std::string& text, const std::string& line) {
  return text.find(line) != std::string::npos;
}

// An argument vector with the tool name in front.
class Args {
 public:
  explicit Args(const std::vector<std::string>& args) {
    words_.emplace_back("meshmend");
    for (const std::string& a : args) words_.push_back(a);
    for (std::string& w : words_) ptrs_.push_back(w.data());
    ptrs_.push_back(nullptr);
  }
  Args(const Args&) = delete;
  Args& operator=(const Args&) = delete;
  int argc() const { return static_cast<int>(words_.size()); }
  char** argv() { return ptrs_.data(); }

 private:
  std::vector<std::string> words_;
  std::vector<char*> ptrs_;
};

class RepairStageTest : public ::testing::Test {
 protected:
  MeshContext* ctx = nullptr;

  void SetUp() override {
    reset();
    shell_services_install(shell_services_headless());
  }
  void TearDown() override {
    if (capturing_) testing::internal::GetCapturedStderr();
    capturing_ = false;
    reset();
    core_state_reset();
  }
  void reset() {
    if (ctx) {
      error_items_free(&error_items(), ctx);
      meshmend_context_free(ctx);
    }
    ctx = nullptr;
    reset_meshmend_states();
  }

  // The run started with the options, the facets (or the STL file) handed
  // over and the topology built. What was printed so far is in `out`.
  bool start(const std::vector<std::string>& options, const std::vector<Facet>& facets) {
    std::FILE* f = std::tmpfile();
    if (!f) return false;
    unsigned char header[80] = {};
    std::fwrite(header, 1, sizeof header, f);
    const auto n = static_cast<uint32_t>(facets.size());
    std::fwrite(&n, 4, 1, f);
    for (const Facet& facet : facets) {
      const float normal[3] = {0, 0, 0};
      const uint16_t attr = 0;
      std::fwrite(normal, 4, 3, f);
      std::fwrite(facet.data(), 4, 9, f);
      std::fwrite(&attr, 2, 1, f);
    }
    std::rewind(f);
    const bool ok = start_stream(options, f);
    std::fclose(f);
    return ok;
  }
  bool start_file(const std::vector<std::string>& options, const std::filesystem::path& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    const bool ok = start_stream(options, f);
    std::fclose(f);
    return ok;
  }

  // What the stages printed since the last call.
  std::string printed() {
    std::string s = capturing_ ? testing::internal::GetCapturedStderr() : std::string();
    testing::internal::CaptureStderr();
    capturing_ = true;
    out += s;
    return s;
  }

  RepairTopologyState* topo() { return repair_topology(ctx); }
  GapFillParams* fill() { return repair_fill_params(ctx); }

  // Triangles of the tree, and those with three neighbours.
  int triangles() const { return ctx ? static_cast<int>(ctx->tri_count) : 0; }
  int closed() { return meshmend_count_linked(ctx); }
  // Linked pairs that run their shared edge the same way.
  int inconsistent_links() {
    int n = 0;
    tree_for_each_triangle(ctx->tree, ctx, [&](TopoTriangle* t) {
      for (int i = 0; i < 3; ++i) {
        const TopoTriangle* u = t->nb[i];
        if (!u) continue;
        for (int j = 0; j < 3; ++j)
          if (u->v[j] == t->v[i] && u->v[(j + 1) % 3] == t->v[(i + 1) % 3]) ++n;
      }
      return true;
    });
    return n;
  }

  // Signed volume enclosed by the triangles (positive when they face out).
  double signed_volume() {
    double v = 0.0;
    tree_for_each_triangle(ctx->tree, ctx, [&](TopoTriangle* t) {
      const MeshVertex *p = t->v[0], *q = t->v[1], *r = t->v[2];
      v += (static_cast<double>(p->x) * (static_cast<double>(q->y) * r->z - static_cast<double>(q->z) * r->y) -
            static_cast<double>(p->y) * (static_cast<double>(q->x) * r->z - static_cast<double>(q->z) * r->x) +
            static_cast<double>(p->z) * (static_cast<double>(q->x) * r->y - static_cast<double>(q->y) * r->x)) /
           6.0;
      return true;
    });
    return v;
  }

  std::string out;

 private:
  bool start_stream(const std::vector<std::string>& options, std::FILE* f) {
    Args args(options);
    if (!capturing_) {
      testing::internal::CaptureStderr();
      capturing_ = true;
    }
    if (meshmend_main(args.argc(), args.argv(), "Repair", "Reading", &ctx) != 1) return false;
    StlStream* s = stl_stream_new();
    const int fmt = STL_FORMAT_DETECT, dir = STL_READING;
    stl_stream_set(s, STL_OPT_FILE, f);
    stl_stream_set(s, STL_OPT_FORMAT, &fmt);
    stl_stream_set(s, STL_OPT_DIRECTION, &dir);
    int err = 0;
    const bool read = meshmend_read_stl(s, INT32_MAX, &err, ctx) == 1;
    stl_stream_close(s);
    if (!read) return false;
    err = 0;
    const bool built = meshmend_build_topology(0, 0, "Topology", "Check", &err, ctx) == 1;
    printed();
    return built;
  }

  bool capturing_ = false;
};

// The shared test models, or an empty path when RV_TEST_DATA is not set.
inline std::filesystem::path test_data() {
  const char* data = std::getenv("RV_TEST_DATA");
  return data ? std::filesystem::path(data) : std::filesystem::path();
}
