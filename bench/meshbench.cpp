// meshbench: times the mesh kernel's stages on STL files (text or binary).
//
//   meshbench FILE...
//
// For each file it prints
//   file <path>
//   stage <name> <seconds>      one line per stage, in order
//   count <name> <value>        one line per count
//   peak_mb <megabytes>         peak resident size of the process so far
// Stages: read (the file into triangles of a mesh context), tree (the spatial
// tree). A new stage is one more entry in the stage table below.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "mesh/mesh_context.h"
#include "mesh/stl_stream.h"
#include "mesh/triangles.h"
#include "mesh/vecbox.h"
#include "model/tolerance.h"

namespace {

// What the stages of one file share.
struct BenchModel {
  std::string path;
  MeshContext* ctx = nullptr;
  TriCell* list = nullptr;
  std::uint32_t triangles = 0;
  float box[6] = {};
  std::vector<std::pair<std::string, std::int64_t>> counts;

  ~BenchModel() {
    if (ctx != nullptr) {
      trilist_free(&list, ctx);
      mesh_context_free(ctx);
    }
  }
};

// A stage answers false when it failed (its message is on stderr).
using StageFn = std::function<bool(BenchModel&)>;

bool fail(const BenchModel& m, const char* what) {
  std::fprintf(stderr, "meshbench: %s: %s\n", m.path.c_str(), what);
  return false;
}

// A new triangle for an STL facet: its own three vertices, near-zero
// coordinates snapped to 0, a record box widened by 1.415 x point tolerance.
bool add_facet_triangle(BenchModel& m, const StlFacet& f) {
  int err = 0;
  TopoTriangle* t = nullptr;
  if (!toptri_new(&t, &err)) return false;
  TriCell* cell = trilist_push(&m.list, 1, m.ctx);
  if (cell == nullptr) {
    toptri_addref(t);
    toptri_release(t);
    return false;
  }
  toptri_addref(t);
  toptri_set_bit(t, 1);
  cell->tri->topo = t;
  t->rec = cell->tri;
  for (int k = 0; k < 3; ++k) {
    float* p = vertex_point(t->v[k]);
    for (int a = 0; a < 3; ++a) {
      float c = f.v[3 + 3 * k + a];
      p[a] = (c > -1e-10f && c < 1e-10f) ? 0.0f : c;
    }
  }
  double q = 1.415 * static_cast<double>(point_tolerance);
  float* box = cell->tri->box;
  toptri_box(t, box);
  for (int a = 0; a < 3; ++a) {
    box[a] = static_cast<float>(box[a] - q);
    box[a + 3] = static_cast<float>(box[a + 3] + q);
    m.box[a] = std::min(m.box[a], box[a]);
    m.box[a + 3] = std::max(m.box[a + 3], box[a + 3]);
  }
  ++m.triangles;
  return true;
}

bool stage_read(BenchModel& m) {
  m.ctx = mesh_context_new();
  if (m.ctx == nullptr) return fail(m, "no more memory");
  box_init_empty(m.box);
  std::FILE* f = std::fopen(m.path.c_str(), "rb");
  if (f == nullptr) return fail(m, "cannot open the file");
  std::setvbuf(f, nullptr, _IOFBF, 1 << 20);
  StlStream* s = stl_stream_new();
  if (s == nullptr) {
    std::fclose(f);
    return fail(m, "no more memory");
  }
  int detect = STL_FORMAT_DETECT, reading = STL_READING;
  stl_stream_set(s, STL_OPT_FILE, f);
  stl_stream_set(s, STL_OPT_FORMAT, &detect);
  stl_stream_set(s, STL_OPT_DIRECTION, &reading);
  StlFacet facet;
  bool ok = true;
  while (stl_stream_read_facet(s, &facet) != 0) {
    if (!add_facet_triangle(m, facet)) {
      ok = fail(m, "no more memory");
      break;
    }
  }
  if (ok && s->error_code != STL_OK) ok = fail(m, stl_stream_error_text(s));
  stl_stream_close(s);
  std::fclose(f);
  m.counts.emplace_back("triangles", m.triangles);
  return ok;
}

bool stage_tree(BenchModel& m) {
  int err = 0;
  if (!mesh_tree_build(m.list, m.triangles, m.box, &err, m.ctx)) return fail(m, "no more memory");
  return true;
}

const std::vector<std::pair<const char*, StageFn>>& stages() {
  static const std::vector<std::pair<const char*, StageFn>> table = {
      {"read", stage_read},
      {"tree", stage_tree},
  };
  return table;
}

double peak_mb() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

bool run_file(const std::string& path) {
  BenchModel m;
  m.path = path;
  std::printf("file %s\n", path.c_str());
  bool ok = true;
  for (const auto& [name, fn] : stages()) {
    auto t0 = std::chrono::steady_clock::now();
    ok = fn(m);
    auto t1 = std::chrono::steady_clock::now();
    std::printf("stage %s %.6f\n", name, std::chrono::duration<double>(t1 - t0).count());
    if (!ok) break;
  }
  for (const auto& [name, value] : m.counts) std::printf("count %s %" PRId64 "\n", name.c_str(), value);
  std::printf("peak_mb %.1f\n", peak_mb());
  std::fflush(stdout);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: meshbench FILE...\n");
    return 2;
  }
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    if (!run_file(argv[i])) status = 1;
  }
  return status;
}
