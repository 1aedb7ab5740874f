// meshpart: the separation tool as a program.
//
//   meshpart -f INPUT.stl -o OUTPUT [-t 0..3] [-b 0|1] [-m tolerance] [options of the tool]
//
// A thin main over the in-process run: the options are parsed as the run
// parses them (files opened, STL input stream), the triangles of -f are read
// and the steps of the drawing's entry run: topology, face grouping, merging
// and crease unlinking. With -t 3 every labelled face is written as a binary
// STL file of its own, "<output without extension>-<kind><n>.stl" with the
// kinds up, up_ve, vert, down and down_ve and n counting from 0 per kind,
// each through a new file beside its target renamed over it when complete,
// in order; a failing file ends the run and no later file is replaced.
// Exit status 0 on success, 1 on failure (the reason is on the error stream).
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "core/file_io.h"
#include "mesh/repair/face_groups.h"
#include "mesh/repair/meshpart_entry.h"
#include "mesh/trilist_io.h"
#include "model/ops/model_init.h"
#include "model/ops/repair_report.h"

namespace {

void error(const std::string& text) { meshpart_message(11, text); }

// The file name part of each labelled kind.
const char* kind_name(int32_t kind) {
  switch (kind) {
    case FACE_KIND_UP: return "up";
    case FACE_KIND_SIDE_UP: return "up_ve";
    case FACE_KIND_SIDE: return "vert";
    case FACE_KIND_DOWN: return "down";
    case FACE_KIND_SIDE_DOWN: return "down_ve";
    default: return nullptr;
  }
}

// Threads writing the pieces' files at most; the disk serves their flushes
// together, so more of them wait less in all.
constexpr std::size_t kWriterThreads = 32;

// One file per labelled face. The new files are written side by side, then
// renamed over their targets one at a time in set order: the run stops at
// the first failing file, naming it, and no file after it is replaced.
bool write_pieces(const std::string& base) {
  const MeshFaceSet& set = meshpart_faces();
  struct Piece {
    std::string path;
    std::string tmp;  // the written new file; empty when not written
    std::vector<TopoTriangle*> tris;
    int error = 0;
  };
  std::vector<Piece> pieces;
  std::map<int32_t, int> next;  // per kind
  for (int32_t i = 0; i < set.count; ++i) {
    const MeshFace& f = set.faces[i];
    const char* name = kind_name(f.kind);
    if (!name) continue;
    Piece& p = pieces.emplace_back();
    p.path = base + "-" + name + std::to_string(next[f.kind]++) + ".stl";
    p.tris.reserve(static_cast<std::size_t>(std::max(f.tri_count, 0)));
    for (const TriCell* c = f.tris; c; c = c->next)
      if (c->tri && c->tri->topo) p.tris.push_back(c->tri->topo);
  }
  // Files after a failing one are not started. Each file is written and
  // flushed to the disk; most of that time is spent waiting for the disk, so
  // more threads than cores take the files in set order.
  std::atomic<std::size_t> failed{pieces.size()};
  std::atomic<std::size_t> next_piece{0};
  auto work = [&]() {
    for (std::size_t k = next_piece++; k < pieces.size(); k = next_piece++) {
      if (k > failed.load(std::memory_order_relaxed)) return;
      Piece& p = pieces[k];
      if (write_binary_stl_temporary(p.path, p.tris.data(), p.tris.size(), kMeshpartVersion, &p.tmp,
                                     &p.error))
        continue;
      std::size_t seen = failed.load();
      while (k < seen && !failed.compare_exchange_weak(seen, k)) {
      }
    }
  };
  std::vector<std::thread> writers;
  const std::size_t extra = std::min<std::size_t>(pieces.size(), kWriterThreads) - (pieces.empty() ? 0 : 1);
  for (std::size_t w = 0; w < extra; ++w) {
    try {
      writers.emplace_back(work);
    } catch (const std::exception&) {
      break;  // fewer writers
    }
  }
  work();
  for (std::thread& t : writers) t.join();
  std::size_t k = 0;
  for (; k < pieces.size(); ++k) {
    Piece& p = pieces[k];
    if (p.tmp.empty() || !commit_stl_temporary(p.tmp, p.path, &p.error)) break;
  }
  if (k == pieces.size()) return true;
  for (std::size_t j = k + 1; j < pieces.size(); ++j)
    if (!pieces[j].tmp.empty()) ::unlink(pieces[j].tmp.c_str());
  const Piece& p = pieces[k];
  error("unable to access (mode:wb) \"" + p.path + "\" (" + file_error_text(p.error) + ")");
  return false;
}

int run(int argc, char** argv) {
  if (!mesh_context_alloc(1, &meshpart_context)) return 1;
  MeshpartState& st = meshpart_state();
  st.name = argc > 0 && argv[0] ? argv[0] : "meshpart";
  if (!meshpart_parse_options(argc, argv, &st, 1)) return 1;
  if (st.verbosity == 0) return 0;  // the option summary only
  if (!st.opt_f) {
    error("no input file name (-f) given.");
    return 1;
  }
  const bool pieces = st.separation_type == 3;
  if (pieces && !st.opt_o) {
    error("no output file name (-o) given.");
    return 1;
  }
  // The results are the pieces' files, not one output stream.
  st.out_format = MeshpartOutFormat::none;
  st.problem_format = MeshpartOutFormat::none;
  if (!meshpart_defaults(1)) return 1;
  if (!meshpart_attach(nullptr, meshpart_context)) return 1;
  TriCell* list = nullptr;
  float box[6];
  int count = 0, err = 0;
  const int read = trilist_read_stl_shared(&list, box, &count, st.in_stream, &err, meshpart_context);
  if (!read || err) {
    trilist_free(&list, meshpart_context);
    meshpart_failed("read the STL input \"" + st.in_name + "\"");
    return 1;
  }
  MeshContext* ctx = meshpart_run_list(list, count, box, true);
  trilist_free(&list, meshpart_context);
  if (!ctx) return 1;
  if (pieces && !write_pieces(st.out_name)) return 1;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  model_init();
  const int status = run(argc, argv);
  meshpart_close_files(1);
  meshpart_release();
  return status;
}
