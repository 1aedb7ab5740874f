// meshslit: cuts an STL file into slabs between planes of constant x, y or z.
//
//   meshslit -f INPUT [-Ob] -o BASE [-J] [-S] {-x|-y|-z C}... [-m T]
//
// Every cut coordinate C (all along one axis) is a plane; the slabs between
// consecutive planes, from below the lowest to above the highest, are
// written as binary STL files named BASE without its extension followed by
// the slab's number (0 from the bottom) and ".stl". Slabs are left open at
// the planes: their borders there match point for point, so joining the
// slabs again closes the model. Each file is written beside its name and
// renamed over it once complete. -Ob (binary output), -J (one file per
// slab) and -S (slabs not capped) are what it does anyway; -m is read and
// not needed (cut points are exact). At most 505 cut planes (506 slabs).
// Exit status 0 once every slab file is complete, 1 on any failure.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_io.h"
#include "mesh/mesh_context.h"
#include "mesh/mesh_read.h"
#include "mesh/slab_cut.h"
#include "mesh/triangles.h"
#include "mesh/vecbox.h"
#include "model/ops/model_init.h"
#include "model/ops/reduce_ops.h"
#include "tools/tool_main.h"
#include "tools/tool_numbers.h"

namespace {

int usage(const std::string& why) {
  std::fprintf(stderr, "meshslit: %s\n", why.c_str());
  std::fprintf(stderr, "usage: meshslit -f INPUT [-Ob] -o BASE [-J] [-S] {-x|-y|-z C}... [-m T]\n");
  return 1;
}

bool parse_coordinate(std::string_view t, double* out) {
  const bool negative = !t.empty() && t[0] == '-';
  double v = 0;
  if (!parse_nonnegative(negative ? t.substr(1) : t, &v)) return false;
  *out = negative ? -v : v;
  return true;
}

// The triangles of the STL file as nine floats each, in the file's order of
// the kernel's tree.
bool read_triangles(const std::string& path, std::vector<float>* out) {
  MeshContext* ctx = mesh_context_new();
  if (!ctx) return false;
  static const float grey[3] = {0.5f, 0.5f, 0.5f};
  bool ok = mesh_read_stl_file(path, ctx, 0, 0, grey) != 0;
  TriCell* list = nullptr;
  int count = 0;
  if (ok && ctx->tree) {
    ++ctx->visit_stamp;
    ok = tree_collect_all(ctx->tree, &list, &count, ctx) != 0;
  }
  if (ok) {
    std::vector<const TopoTriangle*> tris;
    tris.reserve(static_cast<std::size_t>(count));
    for (TriCell* c = list; c; c = c->next)
      if (c->tri && c->tri->topo) tris.push_back(c->tri->topo);
    out->reserve(tris.size() * 9);
    for (auto it = tris.rbegin(); it != tris.rend(); ++it)
      for (const MeshVertex* v : (*it)->v) {
        const float* p = vertex_point(v);
        out->insert(out->end(), p, p + 3);
      }
  }
  trilist_free(&list, ctx);
  mesh_context_free(ctx);
  return ok;
}

}  // namespace

static int tool_body(int argc, char** argv) {
  model_init();
  std::string input, base;
  int axis = -1;
  std::vector<double> cuts;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "-f" && i + 1 < argc) {
      input = argv[++i];
    } else if (a == "-o" && i + 1 < argc) {
      base = argv[++i];
    } else if (a == "-Ob" || a == "-J" || a == "-S") {
    } else if (a == "-x" || a == "-y" || a == "-z") {
      const int ax = a[1] - 'x';
      if (axis >= 0 && axis != ax) return usage("all cuts must be along one axis");
      axis = ax;
      double c = 0;
      if (i + 1 >= argc || !parse_coordinate(argv[++i], &c)) return usage("bad cut coordinate");
      cuts.push_back(c);
    } else if (a == "-m" && i + 1 < argc) {
      double t = 0;
      if (!parse_nonnegative(argv[++i], &t)) return usage("-m needs a number");
    } else {
      return usage("unknown option " + std::string(a));
    }
  }
  if (input.empty() || base.empty()) return usage("no input (-f) or output (-o) given");
  if (cuts.size() > static_cast<std::size_t>(kMaxSlabs - 1))
    return usage(std::to_string(cuts.size()) + " cut planes (-x, -y, -z) are above the bound of " +
                 std::to_string(kMaxSlabs - 1));
  if (axis < 0) axis = 2;
  std::vector<float> tris;
  if (!read_triangles(input, &tris)) {
    std::fprintf(stderr, "meshslit: cannot read the STL file \"%s\"\n", input.c_str());
    return 1;
  }
  std::string stem = base;
  if (const std::size_t dot = stem.rfind('.');
      dot != std::string::npos && stem.find('/', dot) == std::string::npos)
    stem.resize(dot);
  const std::vector<SlabTriangles> slabs = slab_cut(tris.data(), tris.size() / 9, axis, cuts);
  std::vector<float>().swap(tris);
  for (std::size_t s = 0; s < slabs.size(); ++s) {
    const std::string path = stem + std::to_string(s) + ".stl";
    int error = 0;
    if (!write_slab_stl(path, slabs[s], "meshslit", &error)) {
      std::fprintf(stderr, "meshslit: cannot write \"%s\": %s\n", path.c_str(), file_error_text(error).c_str());
      return 1;
    }
  }
  return 0;
}

int main(int argc, char** argv) { return tool_main("meshslit", argc, argv, tool_body); }
