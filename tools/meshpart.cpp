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
// each through a new file beside its target renamed over it when complete
// and on the disk, in order; a failing file ends the run and no later file
// is replaced.
// Exit status 0 on success, 1 on failure (the reason is on the error stream).
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <oneapi/tbb/task_arena.h>

#include "core/file_io.h"
#include "mesh/repair/face_groups.h"
#include "mesh/repair/meshpart_entry.h"
#include "mesh/trilist_io.h"
#include "model/ops/model_init.h"
#include "model/ops/repair_report.h"
#include "tools/tool_main.h"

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

// Threads flushing the pieces' files at most: a flush mostly waits for the
// disk, which serves many together. The files are written on as many
// threads as there are cores.
constexpr std::size_t kFlushThreads = 32;

// Runs work on up to threads threads, this one among them.
template <class Work>
void on_threads(std::size_t threads, Work&& work) {
  std::vector<std::thread> helpers;
  for (std::size_t w = 1; w < threads; ++w) {
    try {
      helpers.emplace_back([&work] { work(); });
    } catch (const std::exception&) {
      break;  // fewer threads
    }
  }
  work();
  for (std::thread& t : helpers) t.join();
}

// New files that may stay open between their writing and their flush; the
// others are flushed as soon as they are written.
std::size_t open_file_room() {
  rlimit lim{};
  if (::getrlimit(RLIMIT_NOFILE, &lim) != 0) return 0;
  if (lim.rlim_cur == RLIM_INFINITY) return 4096;
  return lim.rlim_cur > 128 ? std::min<std::size_t>((lim.rlim_cur - 128) / 2, 4096) : 0;
}

// One file per labelled face. The new files are written side by side, the
// largest first, then flushed to the disk together and renamed over their
// targets one at a time in set order: the run stops at the first failing
// file, naming it, and no file after it is replaced; the folder is flushed
// once after the renames.
bool write_pieces(const std::string& base) {
  const MeshFaceSet& set = meshpart_faces();
  struct Piece {
    std::string path;
    std::string tmp;  // the written new file; empty when not written
    std::vector<TopoTriangle*> tris;
    int fd = -1;  // the new file while it waits for its flush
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
  const std::size_t n = pieces.size();
  // The first failing file in set order.
  std::atomic<std::size_t> failed{n};
  auto fail = [&](std::size_t k) {
    std::size_t seen = failed.load();
    while (k < seen && !failed.compare_exchange_weak(seen, k)) {
    }
  };
  const std::size_t cores = static_cast<std::size_t>(std::max(1, tbb::this_task_arena::max_concurrency()));
  // Written, the largest first so that it does not hold up the end; files
  // after a failing one are not started.
  std::vector<std::size_t> order(n);
  for (std::size_t k = 0; k < n; ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return pieces[a].tris.size() > pieces[b].tris.size(); });
  const std::size_t room = open_file_room();
  std::atomic<std::size_t> held{0};
  std::atomic<std::size_t> taken{0};
  on_threads(std::min(n, cores), [&] {
    for (std::size_t i = taken++; i < n; i = taken++) {
      const std::size_t k = order[i];
      if (k > failed.load(std::memory_order_relaxed)) continue;
      Piece& p = pieces[k];
      bool ok = false;
      if (held++ < room) {
        ok = write_binary_stl_unflushed(p.path, p.tris.data(), p.tris.size(), kMeshpartVersion, &p.tmp, &p.fd,
                                        &p.error) != 0;
        if (!ok) --held;
      } else {
        --held;
        ok = write_binary_stl_temporary(p.path, p.tris.data(), p.tris.size(), kMeshpartVersion, &p.tmp,
                                        &p.error) != 0;
      }
      if (!ok) {
        p.tmp.clear();
        fail(k);
      }
    }
  });
  // Flushed together; those after a failing file are dropped.
  taken = 0;
  on_threads(std::min(n, kFlushThreads), [&] {
    for (std::size_t k = taken++; k < n; k = taken++) {
      Piece& p = pieces[k];
      if (p.fd < 0) continue;
      const int fd = std::exchange(p.fd, -1);
      if (k > failed.load()) {
        discard_stl_temporary(fd, p.tmp);
        p.tmp.clear();
      } else if (!flush_stl_temporary(fd, p.tmp, &p.error)) {
        p.tmp.clear();
        fail(k);
      }
    }
  });
  std::size_t k = 0;
  for (; k < n; ++k) {
    Piece& p = pieces[k];
    if (p.tmp.empty() || !commit_stl_temporary(p.tmp, p.path, &p.error)) break;
  }
  for (std::size_t j = k + 1; j < n; ++j)
    if (!pieces[j].tmp.empty()) ::unlink(pieces[j].tmp.c_str());
  int folder_error = 0;
  if (k > 0) {
    // The renames reach the disk.
    const std::filesystem::path path(base);
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || ::fsync(dir) != 0) folder_error = errno ? errno : EIO;
    if (dir >= 0) ::close(dir);
    if (folder_error && k == n) {
      error("unable to access (mode:wb) \"" + folder.string() + "\" (" + file_error_text(folder_error) + ")");
      return false;
    }
  }
  if (k == n) return true;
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

static int tool_body(int argc, char** argv) {
  model_init();
  const int status = run(argc, argv);
  meshpart_close_files(1);
  meshpart_release();
  return status;
}

int main(int argc, char** argv) { return tool_main("meshpart", argc, argv, tool_body); }
