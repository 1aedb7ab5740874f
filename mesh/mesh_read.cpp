#include "mesh/mesh_read.h"

#include <atomic>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <sys/mman.h>
#include <vector>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_reduce.h>

#include "core/file_io.h"
#include "mesh/pool.h"
#include "mesh/shells.h"
#include "mesh/stl_stream.h"
#include "mesh/tolerance.h"
#include "mesh/tool_messages.h"
#include "mesh/topology.h"
#include "mesh/tricolour.h"
#include "mesh/trilist_io.h"
#include "mesh/vecbox.h"
#include "mesh/weld.h"

namespace {

MeshpartState g_meshpart;

constexpr const char* kKernelErrors[] = {
    "error number 0",
    "memory end\n",
    "input error\n",
    "output error\n",
    "STL-file output error\n",
    "STL-file input error\n",
    "MOVIE-file output error\n",
    "MOVIE-file input error\n",
    "Wavefront-file output error\n",
    "Wavefront-file input error\n",
    "TSR-file output error\n",
    "TSR-file input error\n",
    "Leaf-file output error\n",
    "Leaf-file input error\n",
    "illegal bounding box\n",
    "unknown error(0)\n",
    "unknown error(1)\n",
    "unknown error(2)\n",
    "unknown error(3)\n",
    "unknown error(5)\n",
    "unknown error(6)\n",
};

bool g_read_stopped = false;  // the user stopped the running read

int read_progress(UtilStream* /*io*/, void* user) {
  int percent = stl_progress_percent(static_cast<StlStream*>(user));
  if (percent == 0) percent = 1;
  if (tool_progress(percent)) return 1;
  g_read_stopped = true;
  return 0;
}

// Closes the input file and stream of the separation tool's state.
void close_input(StlStream*& stream, std::FILE*& file) {
  if (stream) stl_stream_close(stream);
  stream = nullptr;
  if (file && file != stdin) std::fclose(file);
  file = stdin;
}

}  // namespace

MeshContext* meshpart_context = nullptr;
SeparationParams* meshpart_params = nullptr;

MeshpartState& meshpart_state() { return g_meshpart; }
void meshpart_state_reset() { g_meshpart = MeshpartState{}; }

int meshpart_read_progress(UtilStream* io, void* stream) { return read_progress(io, stream); }

int mesh_tree_fill(TriCell* list, uint32_t count, const float* box, int* err, MeshContext* ctx) {
  return mesh_tree_build_list(count, box, err, ctx, list);
}

int mesh_context_alloc(int reset_state, MeshContext** ctx) {
  MeshContext* c = nullptr;
  if (reset_state) {
    c = mesh_context_new();
  } else {
    MeshpartState keep = g_meshpart;
    c = mesh_context_new();
    g_meshpart = std::move(keep);
  }
  if (ctx) *ctx = c;
  return c ? 1 : 0;
}

std::string kernel_error_text(int code) {
  if (code < 0 || code >= static_cast<int>(std::size(kKernelErrors)))
    return "error number " + std::to_string(code);
  return kKernelErrors[code];
}

void meshpart_message(int level, const std::string& text) {
  const std::string line = tool_message_line(g_meshpart.name, g_meshpart.verbosity, level, text);
  if (line.empty()) return;
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

int meshpart_failed(const std::string& what) {
  meshpart_message(11, "failed to " + what + ".");
  return 0;
}

int meshpart_error(int code) {
  std::string text = kernel_error_text(code);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  meshpart_message(11, text);
  return 0;
}

bool name_has_extension(const std::string& name, const char* extension) {
  return path_has_extension(name, extension);
}

void name_strip_extension(std::string& name, const char* extension) {
  if (!extension || !name_has_extension(name, extension)) return;
  name.resize(name.size() - std::strlen(extension));
}

std::string name_append_extension(const std::string& path, const char* extension) {
  return path_add_extension(path, extension);
}

int tool_open_file(const std::string& name, std::FILE** file, const char* mode,
                   const char* extension, std::string* path_used) {
  return open_with_extension(name, file, mode, extension, path_used, meshpart_message);
}

namespace {
int read_stl_shared(TriCell** list, float* box, int* count, StlStream* stream, int* err,
                    const float* default_rgb, bool* first_kept, std::uint64_t* dropped);

// Frees the list read_stl_shared made (n cells in one block, each linked to
// the one before it, the last heading the list) as trilist_free does: the
// first run one by one, the rest at once, with their pointers listed on all
// cores instead of by following the links. Another list goes to trilist_free.
bool g_free_by_links = false;

void free_read_cells(TriCell* list, std::size_t n, MeshContext* ctx) {
  constexpr std::size_t kFirst = 16384;  // trilist_free's run one by one
  using Range = tbb::blocked_range<std::size_t>;
  TriCell* const cells = n > 0 && list ? list - (n - 1) : nullptr;
  const bool block = !g_free_by_links && cells && n > 2 * kFirst && cells[0].next == nullptr &&
                     tbb::parallel_reduce(
                         Range(1, n, 1 << 14), true,
                         [&](const Range& r, bool same) {
                           for (std::size_t i = r.begin(); same && i != r.end(); ++i)
                             same = cells[i].next == cells + (i - 1);
                           return same;
                         },
                         [](bool a, bool b) { return a && b; });
  if (!block) {
    trilist_free(&list, ctx);
    return;
  }
  const std::size_t rest = n - kFirst;
  // Left unfilled: the threads that fill it fault its pages in.
  const std::unique_ptr<TriCell*[]> run(new (std::nothrow) TriCell*[rest]);
  if (!run) {
    trilist_free(&list, ctx);
    return;
  }
  tbb::parallel_for(Range(0, rest, 1 << 14), [&](const Range& r) {
    for (std::size_t k = r.begin(); k != r.end(); ++k) run[k] = cells + (rest - 1 - k);
  });
  // The first run alone, then the rest.
  cells[rest].next = nullptr;
  trilist_free(&list, ctx);
  tricells_free_run(run.get(), rest, ctx);
}
}  // namespace

void mesh_read_free_by_links(bool on) { g_free_by_links = on; }

int mesh_read_stl_file(const std::string& path, MeshContext* ctx, int keep_colour,
                       int colour_convention, const float default_colour[3], StlReadFault* fault) {
  StlReadFault unused;
  StlReadFault& why = fault ? *fault : unused;
  why = StlReadFault{};
  if (!ctx) return 0;
  MeshpartState& st = g_meshpart;
  st.in_name = path;
  std::string opened = path;
  int open_err = 0;
  std::FILE* file = open_regular_stream(opened, nullptr, &open_err);
  if (!file && open_err == ENOENT && !name_has_extension(path, ".stl")) {
    const std::string with = name_append_extension(path, ".stl");
    int ignored = 0;
    file = open_regular_stream(with, nullptr, &ignored);
    if (file) opened = with;
  }
  if (!file) {
    meshpart_message(11, "unable to access (mode:rb) \"" + path + "\" (" + file_error_text(open_err) + ")");
    why.fault = STL_FAULT_SYSTEM;
    why.err = open_err;
    return 0;
  }
  close_input(st.in_stream, st.in_file);
  st.in_file = file;

  // Text when "solid" and "facet" stand in the first 255 bytes.
  const bool text = stl_text_probe(file) == 1;

  st.in_stream = stl_stream_new();
  if (!st.in_stream) {
    close_input(st.in_stream, st.in_file);
    why.fault = STL_FAULT_SYSTEM;
    why.err = ENOMEM;
    return meshpart_failed("initialize the STL input");
  }
  const int format = text ? STL_FORMAT_TEXT : STL_FORMAT_BINARY;
  const int direction = STL_READING;
  stl_stream_set(st.in_stream, STL_OPT_FILE, file);
  stl_stream_set(st.in_stream, STL_OPT_FORMAT, &format);
  stl_stream_set(st.in_stream, STL_OPT_DIRECTION, &direction);
  stl_stream_set(st.in_stream, STL_OPT_PROGRESS, reinterpret_cast<const void*>(&read_progress));
  stl_stream_set(st.in_stream, STL_OPT_ATTRIBUTE, &keep_colour);
  stl_stream_set(st.in_stream, STL_OPT_STORED_INT, &colour_convention);
  // A NaN corner is dropped and counted as one beyond the limit is.
  const int nan_passes = 1;
  stl_stream_set(st.in_stream, STL_OPT_NAN_PASSES, &nan_passes);

  g_read_stopped = false;
  TriCell* list = nullptr;
  float box[6];
  int count = 0;
  int err = 0;
  bool first_kept = false;
  // Without the file's colours every corner takes the default colour as it is
  // made; corners at one point share their vertex from the start.
  std::uint64_t dropped = 0;
  const int read = read_stl_shared(&list, box, &count, st.in_stream, &err,
                                   keep_colour ? nullptr : default_colour, &first_kept, &dropped);
  int stream_error = 0;
  stl_stream_get(st.in_stream, STL_Q_ERROR, &stream_error);
  bool ok = read && err == 0 && stream_error == 0 && !g_read_stopped;
  if (!g_read_stopped) {
    if (err == TRILIST_ERR_MEMORY) {
      why.fault = STL_FAULT_SYSTEM;
      why.err = ENOMEM;
    } else {
      why = stl_read_fault(st.in_stream, static_cast<std::uint64_t>(count), first_kept);
    }
    why.dropped = dropped;
  }
  if (ok) {
    int tree_err = 0;
    if (!mesh_tree_build_list(static_cast<uint32_t>(count), box, &tree_err, ctx, list)) {
      meshpart_error(tree_err);
      why.fault = STL_FAULT_SYSTEM;
      why.err = ENOMEM;  // the tree build fails only when memory runs out
      ok = false;
    }
  }
  free_read_cells(list, static_cast<std::size_t>(count), ctx);
  close_input(st.in_stream, st.in_file);
  return ok ? 1 : 0;
}

int mesh_topology_pass(MeshContext* ctx, const float& tolerance) {
  if (!ctx) return 0;
  if (ctx->run_state) {
    ctx->run_state->correction_level = 0;
    ctx->run_state->vertices_merged = 0;
  }
  int err = 0;
  return topo_build(ctx->tree, &tolerance, ctx->run_state, &err, ctx);
}

int mesh_topology_update(int* err, MeshContext* ctx) {
  if (!ctx) return 0;
  int e = 0;
  if (ctx->run_state) ctx->run_state->vertices_merged = 0;
  const float tol = point_tolerance;
  int ok = topo_build(ctx->tree, &tol, ctx->run_state, &e, ctx);
  if (ok) {
    ShellArray shells{};
    ok = shells_build(0, &shells, &e, ctx);
    shells_free(&shells, ctx);
  }
  if (e && err) *err = 1;
  return ok;
}

// ---- STL read with shared vertices ------------------------------------------------

namespace {

using Range = tbb::blocked_range<std::size_t>;
constexpr std::size_t kReadGrain = std::size_t{1} << 12;
// Facets a binary block read takes at once; with a progress callback fewer.
constexpr std::size_t kBinaryBlock = std::size_t{1} << 18;
constexpr std::size_t kProgressBlock = std::size_t{1} << 16;

// Bytes of a binary facet's room: its corners, or later its record.
constexpr std::size_t kFacetRoom = std::max(9 * sizeof(float), sizeof(TriRecord));
constexpr std::size_t kPage = 4096;
// Coordinates of smaller magnitude are read as 0.
constexpr float kSnap = 1e-10f;
// Mappings below this go back rather than to the record pool.
constexpr std::size_t kAdoptBytes = std::size_t{2} << 20;

// The facets of the stream: corners (9 floats each) and attribute words. A
// text solid read at once keeps its corners in text; binary facets go into
// block, an anonymous mapping filled in place by the threads that decode
// them. Once the corners are no longer needed the mapping can become the
// facets' records, in pages the decoding already faulted in.
struct ReadFacets {
  std::vector<float> text;
  float* block = nullptr;
  std::size_t block_bytes = 0;
  std::size_t count = 0;  // facets in block
  std::size_t room = 0;   // facets block holds
  std::vector<uint16_t> attrs;  // only with the attribute switch on
  bool with_attrs = false;
  // The block's facets as decoded: snapped, their box and those beyond the
  // limit counted (while checked holds).
  StlBlockCheck check;
  bool checked = false;

  ReadFacets() = default;
  ReadFacets(const ReadFacets&) = delete;
  ReadFacets& operator=(const ReadFacets&) = delete;
  ~ReadFacets() { release_corners(); }

  float* corners() { return block ? block : text.data(); }
  std::size_t size() const { return block ? count : text.size() / 9; }
  // Room for at least n facets, the ones held kept. Throws std::bad_alloc.
  void reserve(std::size_t n) {
    if (n <= room) return;
    n = std::max(n, 2 * room);
    if (n > (SIZE_MAX - kPage) / kFacetRoom) throw std::bad_alloc();
    const std::size_t bytes = (n * kFacetRoom + kPage - 1) & ~(kPage - 1);
    void* m = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) throw std::bad_alloc();
    madvise(m, bytes, MADV_HUGEPAGE);
    auto* grown = static_cast<float*>(m);
    if (count > 0) std::memcpy(grown, block, 9 * count * sizeof(float));
    release_corners();
    block = grown;
    block_bytes = bytes;
    room = n;
    if (with_attrs) attrs.resize(n);
  }
  void resize(std::size_t n) {
    if (block)
      count = n;
    else
      text.resize(9 * n);
    if (with_attrs) attrs.resize(n);
  }
  // The block as the room of n records the record pool now holds (the
  // caller fills each of them), or null when it cannot be (the corners stay).
  TriRecord* take_for_records(std::size_t n) {
    if (!block || n == 0 || n > room) return nullptr;
    const std::size_t keep = (n * sizeof(TriRecord) + kPage - 1) & ~(kPage - 1);
    if (keep < kAdoptBytes || !mesh_alloc_permitted()) return nullptr;
    if (keep < block_bytes) {
      munmap(reinterpret_cast<char*>(block) + keep, block_bytes - keep);
      block_bytes = keep;
    }
    if (!mesh_pool_adopt_block(POOL_RECORD, block, block_bytes, n)) return nullptr;
    auto* recs = reinterpret_cast<TriRecord*>(block);
    block = nullptr;
    block_bytes = count = room = 0;
    return recs;
  }
  void release_corners() {
    std::vector<float>().swap(text);
    if (block) munmap(block, block_bytes);
    block = nullptr;
    block_bytes = 0;
  }
};

// Every facet the stream delivers: a plain text solid and binary blocks at
// once, anything else facet by facet. Throws std::bad_alloc.
void gather_facets(StlStream* s, ReadFacets& f) {
  f.with_attrs = s->attribute_switch != 0;
  if (!(s->flags & STL_FLAG_SOLID_OPEN) && stl_read_header(s) && stl_stream_read_text_bulk(s, &f.text)) {
    if (f.with_attrs) f.attrs.assign(f.size(), 0);
    return;
  }
  // Blocks as large as the progress calls allow: one call after each.
  const std::size_t block = s->io.progress != nullptr && s->io.progress_interval != 0 ? kProgressBlock : kBinaryBlock;
  std::size_t expect = block;
  if (s->format == STL_FORMAT_BINARY && s->header_count != 0) {
    // The announced count, when the file can hold it, is taken as it stands.
    // A stream of unknown size grows from one block.
    expect = s->io.total_size != 0 ? std::min<std::size_t>(s->header_count, s->io.total_size / 50 + 1)
                                   : std::min<std::size_t>(s->header_count, block);
  }
  f.reserve(std::max<std::size_t>(expect, 1));
  f.check.snap = kSnap;
  f.check.limit = coordinate_limit;
  box_init_empty(f.check.box);
  f.checked = true;
  StlFacet facet;
  for (;;) {
    std::size_t got = 0;
    if (f.room > f.count)
      got = stl_stream_read_binary_block_checked(s, f.block + 9 * f.count,
                                                 f.with_attrs ? f.attrs.data() + f.count : nullptr,
                                                 std::min(block, f.room - f.count), &f.check);
    f.count += got;
    if (got > 0) continue;
    if (s->error_code != STL_OK || stl_stream_read_facet(s, &facet) == 0) break;
    f.checked = false;  // a facet read on its own
    f.reserve(f.count + 1);
    std::copy(facet.v + 3, facet.v + 12, f.block + 9 * f.count);
    if (f.with_attrs) f.attrs[f.count] = static_cast<uint16_t>(facet.attribute & 0xffff);
    ++f.count;
  }
  if (f.with_attrs) f.attrs.resize(f.count);
}

bool beyond_limit(const float* corners) {
  for (int i = 0; i < 9; ++i)
    if (!(std::fabs(static_cast<double>(corners[i])) <= coordinate_limit)) return true;
  return false;
}

float snap(float c) { return (c > -kSnap && c < kSnap) ? 0.0f : c; }

struct Extremes {
  float box[6];  // min x, y, z, max x, y, z
  std::size_t beyond = 0;
};

// In one pass on all cores: snaps the corners, takes the box of the facets
// within the coordinate limit and drops the others (keeping the order);
// answers the number dropped.
std::size_t drop_and_snap(ReadFacets& f, float* box, bool* first_kept) {
  const std::size_t n = f.size();
  float* c = f.corners();
  if (first_kept) *first_kept = n > 0 && !beyond_limit(c);
  Extremes start;
  box_init_empty(start.box);
  Extremes e;
  if (f.checked && f.block) {
    // Decoded with the check: snapped and boxed already.
    std::memcpy(e.box, f.check.box, sizeof e.box);
    e.beyond = f.check.beyond;
  } else {
    e = tbb::parallel_reduce(
      Range(0, n, kReadGrain), start,
      [&](const Range& r, Extremes x) {
        for (std::size_t i = r.begin(); i != r.end(); ++i) {
          float* p = c + 9 * i;
          if (beyond_limit(p)) {
            ++x.beyond;
            continue;
          }
          for (int k = 0; k < 9; ++k) {
            const float v = snap(p[k]);
            // Written only when snapped: untouched lines need no write-back.
            if (std::bit_cast<uint32_t>(v) != std::bit_cast<uint32_t>(p[k])) p[k] = v;
            x.box[k % 3] = std::min(x.box[k % 3], v);
            x.box[k % 3 + 3] = std::max(x.box[k % 3 + 3], v);
          }
        }
        return x;
      },
      [](Extremes lo, const Extremes& hi) {
        for (int a = 0; a < 3; ++a) {
          lo.box[a] = std::min(lo.box[a], hi.box[a]);
          lo.box[a + 3] = std::max(lo.box[a + 3], hi.box[a + 3]);
        }
        lo.beyond += hi.beyond;
        return lo;
      });
  }
  std::memcpy(box, e.box, sizeof e.box);
  if (e.beyond > 0) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (beyond_limit(c + 9 * i)) continue;
      std::memmove(c + 9 * kept, c + 9 * i, 9 * sizeof(float));
      if (!f.attrs.empty()) f.attrs[kept] = f.attrs[i];
      ++kept;
    }
    f.resize(kept);
  }
  return e.beyond;
}

template <class T>
void free_objects(MeshPoolKind kind, T* block, std::size_t n) {
  if (block)
    for (std::size_t i = 0; i < n; ++i) mesh_pool_free(kind, block + i);
}

}  // namespace

int trilist_read_stl_shared(TriCell** list, float* box, int* count, StlStream* stream, int* err,
                            MeshContext* /*ctx*/, const float* default_rgb) {
  return read_stl_shared(list, box, count, stream, err, default_rgb, nullptr, nullptr);
}

namespace {

// trilist_read_stl_shared; *first_kept (when given) tells whether the first
// facet delivered was kept. With dropped given, the number of facets left out
// for their coordinates goes there instead of to standard error.
int read_stl_shared(TriCell** list, float* box, int* count, StlStream* stream, int* err,
                    const float* default_rgb, bool* first_kept, std::uint64_t* dropped) {
  if (first_kept) *first_kept = false;
  if (count) *count = 0;
  box_init_empty(box);
  const double w = 1.415 * static_cast<double>(point_tolerance);
  auto memory_end = [&]() {
    if (err) *err = TRILIST_ERR_MEMORY;
    return 0;
  };
  ReadFacets f;
  std::size_t ignored = 0;
  try {
    if (stream) gather_facets(stream, f);
    ignored = drop_and_snap(f, box, first_kept);
  } catch (const std::bad_alloc&) {
    return memory_end();
  }
  if (dropped) *dropped = ignored;
  if (ignored > 0 && !dropped) {
    std::fprintf(stderr,
                 "\nstl-input: ignored %1ld triangles with absolute coordinate values larger "
                 "than %6.1f units.\n\n",
                 static_cast<long>(ignored), coordinate_limit);
  }
  const std::size_t n = f.size(), m = 3 * n;
  if (n > static_cast<std::size_t>(std::numeric_limits<int>::max())) return memory_end();
  if (n > 0) {
    // The triangles' and cells' room holds the point grouping's scratch
    // first: the grouping faults in pages the fill then uses.
    auto* tris = static_cast<TopoTriangle*>(mesh_pool_alloc_block(POOL_TRIANGLE, n));
    auto* cells = tris ? static_cast<TriCell*>(mesh_pool_alloc_block(POOL_CELL, n)) : nullptr;
    MeshVertex* verts = nullptr;
    std::size_t g = 0;
    auto fail = [&]() {
      free_objects(POOL_TRIANGLE, tris, n);
      free_objects(POOL_CELL, cells, cells ? n : 0);
      free_objects(POOL_VERTEX, verts, g);
      return memory_end();
    };
    if (!cells) return fail();
    // One vertex per point: the groups of equal points, numbered in order of
    // first appearance, are the vertices' numbers. group (12 bytes a facet)
    // and the flags (3) lie in the cells' room (16), the keys (at most 48)
    // in the triangles' (96).
    static_assert(3 * sizeof(uint32_t) + 3 <= sizeof(TriCell) && 48 <= sizeof(TopoTriangle));
    auto* group = reinterpret_cast<uint32_t*>(cells);
    auto* flags = reinterpret_cast<uint8_t*>(group + m);
    verts = point_vertices_in(f.corners(), m, group, &g, tris, flags, [](std::size_t count) {
      return static_cast<MeshVertex*>(mesh_pool_alloc_block(POOL_VERTEX, count));
    });
    if (!verts) return fail();
    // The corners are no longer needed: their room becomes the records or
    // goes before the records come.
    TriRecord* recs = f.take_for_records(n);
    f.release_corners();
    if (!recs) recs = static_cast<TriRecord*>(mesh_pool_alloc_block(POOL_RECORD, n));
    if (!recs) return fail();
    const int attribute_switch = stream ? stream->attribute_switch : 0;
    const bool bgr = stream && stream->stored_int == 1;
    float fixed[3][3] = {};
    if (default_rgb)
      for (auto& corner : fixed) std::copy(default_rgb, default_rgb + 3, corner);
    // Triangles below this held the grouping's keys.
    const std::size_t used_below = n / 2 + 1;
    tbb::parallel_for(Range(0, n, kReadGrain), [&](const Range& r) {
      toptri_clear_side_fields_range(tris + r.begin(), r.size());
      for (std::size_t i = r.begin(); i != r.end(); ++i) {
        TopoTriangle* t = tris + i;
        if (i < used_below) *t = TopoTriangle{};
        for (std::size_t k = 0; k < 3; ++k) t->v[k] = verts + group[3 * i + k];
        recs[i] = TriRecord{};
        trilist_fill_read_cleared(t, recs + i, nullptr, nullptr, w);
        if (attribute_switch) {
          if (bgr)
            toptri_set_color_15bit_bgr(f.attrs[i], t);
          else
            toptri_set_color_15bit(f.attrs[i], t);
        } else if (default_rgb) {
          toptri_set_corner_colors(t, fixed);
        }
      }
    });
    // The cells once group is read: as pushing one by one, the last facet
    // heads the list.
    TriCell* const head = *list;
    tbb::parallel_for(Range(0, n, 4 * kReadGrain), [&](const Range& r) {
      for (std::size_t i = r.begin(); i != r.end(); ++i) cells[i] = TriCell{recs + i, i == 0 ? head : cells + (i - 1)};
    });
    *list = cells + (n - 1);
  }
  if (count) *count = static_cast<int>(n);
  box_widen(box, 2.0 * w);
  if (stream && stream->error_code != STL_OK && err) *err = TRILIST_ERR_READ;
  return 1;
}

}  // namespace
