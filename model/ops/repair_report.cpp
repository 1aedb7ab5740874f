#include "model/ops/repair_report.h"

#include <fcntl.h>
#include <unistd.h>

#include <oneapi/tbb/parallel_pipeline.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <unordered_set>
#include <vector>

#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "formats/vdafs_write.h"
#include "mesh/output_beside.h"
#include "mesh/polygon.h"
#include "mesh/repair/repair_run.h"
#include "mesh/repair/repair_stages.h"
#include "mesh/stl_stream.h"
#include "mesh/tree_walk.h"
#include "mesh/tricolour.h"
#include "mesh/trilist_io.h"
#include "mesh/triquery.h"
#include "mesh/vecbox.h"
#include "util/unfilled_vector.h"
#include "model/ops/error_sets.h"

namespace fs = std::filesystem;

namespace {

bool any_bit(const TopoTriangle* t, int a, int b) { return toptri_bit(t, a) || toptri_bit(t, b); }

// The error kinds in the order of their files.
constexpr int32_t kFileKinds[] = {43, 44, 10, 5, 7, 42, 41, 11, 6, 8, 12};

// A record of the kind with the data words after its header.
std::vector<int32_t> make_record(int32_t listtype, int32_t subtype,
                                 const std::vector<int32_t>& data) {
  std::vector<int32_t> r(static_cast<std::size_t>(get_header_length_for_subtype(subtype)));
  init_record(r.data(), listtype, subtype);
  r.insert(r.end(), data.begin(), data.end());
  set_record_datalen(r.data(), static_cast<int32_t>(data.size()));
  return r;
}

// A gap border as a 3D polyline record that ends on its first point (the
// reader takes such a polyline as a closed polygon).
std::vector<int32_t> gap_curve(const IntersectionPolygon* p) {
  std::vector<int32_t> data;
  data.reserve(3 * static_cast<std::size_t>(p->count + 1));
  for (int32_t i = 0; i < p->count; ++i)
    for (int k = 0; k < 3; ++k) data.push_back(float_word(p->points[i].pos[k]));
  const float* first = p->points[0].pos;
  const float* last = p->points[p->count - 1].pos;
  if (first[0] != last[0] || first[1] != last[1] || first[2] != last[2])
    for (int k = 0; k < 3; ++k) data.push_back(float_word(first[k]));
  return make_record(POLYL3, PDATA, data);
}

constexpr std::size_t kStlHeader = 84;
constexpr std::size_t kStlFacet = 50;
constexpr std::size_t kChunkFacets = 16384;

void put_le32(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

bool nan3(const float* v) { return std::isnan(v[0]) || std::isnan(v[1]) || std::isnan(v[2]); }

// Appends the facet of t to out (normal, corners, a zero attribute); skips
// triangles without three distinct corners or with a NaN corner. The normal
// is recomputed from the best corner when it is not marked valid.
void encode_facet(TopoTriangle* t, unsigned char*& out) {
  if (!t || toptri_is_degenerate(t)) return;
  for (const MeshVertex* v : t->v)
    if (nan3(vertex_point(v))) return;
  if (!toptri_bit(t, TRI_BIT_NORMAL_VALID) || toptri_bit(t, TRI_BIT_DEGENERATE) || nan3(t->normal))
    toptri_best_corner_normal(t);
  const float* src[4] = {t->normal, vertex_point(t->v[0]), vertex_point(t->v[1]),
                         vertex_point(t->v[2])};
  for (const float* p : src)
    for (int i = 0; i < 3; ++i, out += 4) put_le32(out, std::bit_cast<uint32_t>(p[i]));
  out[0] = out[1] = 0;
  out += 2;
}

bool write_all(int fd, const unsigned char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t k = ::write(fd, p, n);
    if (k < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += k;
    n -= static_cast<std::size_t>(k);
  }
  return true;
}

}  // namespace

int32_t error_triangle_kind(const TopoTriangle* t, int run_mode) {
  if (!t) return 0;
  if (toptri_bit(t, TRI_BIT_GAP_FILLED)) return 43;
  if (toptri_bit(t, TRI_BIT_GAP_STITCHED)) return 44;
  if (run_mode == kRunModeAutoRepair) return 0;
  const int links = (t->nb[0] != nullptr) + (t->nb[1] != nullptr) + (t->nb[2] != nullptr);
  if (links == 0) return 10;
  if (any_bit(t, TRI_BIT_INTERSECT, TRI_BIT_INTERSECT_IN_SHELL)) return 5;
  if (any_bit(t, TRI_BIT_DUPLICATE, TRI_BIT_DUPLICATE_IN_SHELL)) return 7;
  if (any_bit(t, TRI_BIT_OVERLAP, TRI_BIT_OVERLAP_IN_SHELL)) return 42;
  if (any_bit(t, TRI_BIT_MULTI_EDGE, TRI_BIT_MULTI_EDGE_IN_SHELL)) return 41;
  if (links < 3) return 11;
  return 0;
}

int32_t error_file_kind(const TopoTriangle* t, int run_mode) {
  const int32_t kind = error_triangle_kind(t, run_mode);
  if (kind != 0 || !t || run_mode == kRunModeAutoRepair) return kind;
  // A sound neighbour of an intersecting, duplicate or open triangle.
  for (const auto& [of, neighbour] : {std::pair{5, 6}, std::pair{7, 8}, std::pair{11, 12}})
    for (const TopoTriangle* n : t->nb)
      if (n && error_triangle_kind(n, run_mode) == of) return neighbour;
  return 0;
}

namespace {

// The binary STL file of write_binary_stl_temporary written, not flushed: 1
// with *fd_out open on it and *tmp_out its path; 0 with *error set and no
// file left.
int write_binary_stl_open(const fs::path& target, TopoTriangle* const* tris, std::size_t n,
                          const char* solid, std::string* tmp_out, int* fd_out, int* error) {
  std::string tmp;
  const int fd = open_beside(target, &tmp);
  if (fd < 0) {
    if (error) *error = errno;
    return 0;
  }
  unsigned char header[kStlHeader] = {};
  std::atomic<int> failed{0};
  std::size_t facets = 0;
  bool ok = write_all(fd, header, sizeof header);
  if (!ok) failed = errno ? errno : EIO;
  // The facets lo to hi encoded. Every byte is written: the buffer is not
  // cleared first.
  const auto encode = [tris](std::size_t lo, std::size_t hi) {
    UnfilledVector<unsigned char> buf((hi - lo) * kStlFacet);
    unsigned char* out = buf.data();
    for (std::size_t i = lo; i < hi; ++i) encode_facet(tris[i], out);
    buf.resize(static_cast<std::size_t>(out - buf.data()));
    return buf;
  };
  const std::size_t chunks = (n + kChunkFacets - 1) / kChunkFacets;
  std::size_t next = 0;
  if (ok && chunks == 1) {
    // One chunk: encoded and written here, without the pipeline.
    try {
      const UnfilledVector<unsigned char> buf = encode(0, n);
      if (!write_all(fd, buf.data(), buf.size())) failed = errno ? errno : EIO;
      facets = buf.size() / kStlFacet;
    } catch (const std::bad_alloc&) {
      failed = ENOMEM;
    }
    ok = failed.load() == 0;
  } else if (ok && chunks > 0) {
    try {
      const auto tokens = static_cast<std::size_t>(2 * tbb::this_task_arena::max_concurrency());
      tbb::parallel_pipeline(
          tokens,
          tbb::make_filter<void, std::size_t>(
              tbb::filter_mode::serial_in_order,
              [&](tbb::flow_control& fc) -> std::size_t {
                if (next >= chunks || failed.load()) {
                  fc.stop();
                  return 0;
                }
                return next++;
              }) &
              tbb::make_filter<std::size_t, UnfilledVector<unsigned char>>(
                  tbb::filter_mode::parallel,
                  [&](std::size_t c) {
                    const std::size_t lo = c * kChunkFacets;
                    return encode(lo, std::min(n, lo + kChunkFacets));
                  }) &
              tbb::make_filter<UnfilledVector<unsigned char>, void>(
                  tbb::filter_mode::serial_in_order, [&](const UnfilledVector<unsigned char>& buf) {
                    if (failed.load()) return;
                    if (!write_all(fd, buf.data(), buf.size())) failed = errno ? errno : EIO;
                    facets += buf.size() / kStlFacet;
                  }));
    } catch (const std::bad_alloc&) {
      failed = ENOMEM;
    }
    ok = failed.load() == 0;
  }
  if (ok && facets > std::numeric_limits<uint32_t>::max()) {
    failed = EFBIG;
    ok = false;
  }
  if (ok) {
    // A file without facets keeps the name zero-padded, as one with none to
    // write; else the name is padded with spaces.
    if (facets > 0) std::memset(header, ' ', 80);
    std::memcpy(header, solid, std::min<std::size_t>(std::strlen(solid), facets > 0 ? 80 : 79));
    put_le32(header + 80, static_cast<uint32_t>(facets));
    ok = ::pwrite(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header);
    if (!ok) failed = errno ? errno : EIO;
  }
  if (!ok) {
    ::close(fd);
    ::unlink(tmp.c_str());
    if (error) *error = failed.load() ? failed.load() : EIO;
    return 0;
  }
  *tmp_out = std::move(tmp);
  *fd_out = fd;
  return 1;
}

}  // namespace

int write_binary_stl_unflushed(const fs::path& target, TopoTriangle* const* tris, std::size_t n,
                               const char* solid, std::string* tmp, int* fd, int* error) {
  if (!write_binary_stl_open(target, tris, n, solid, tmp, fd, error)) return 0;
  // The disk starts on the file now; the flush then mostly waits.
  ::sync_file_range(*fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  return 1;
}

int flush_stl_temporary(int fd, const std::string& tmp, int* error) {
  int failed = ::fsync(fd) != 0 ? (errno ? errno : EIO) : 0;
  if (::close(fd) != 0 && !failed) failed = errno ? errno : EIO;
  if (!failed) return 1;
  ::unlink(tmp.c_str());
  if (error) *error = failed;
  return 0;
}

void discard_stl_temporary(int fd, const std::string& tmp) {
  ::close(fd);
  ::unlink(tmp.c_str());
}

int write_binary_stl_temporary(const fs::path& target, TopoTriangle* const* tris, std::size_t n,
                               const char* solid, std::string* tmp_out, int* error) {
  std::string tmp;
  int fd = -1;
  if (!write_binary_stl_open(target, tris, n, solid, &tmp, &fd, error) || !flush_stl_temporary(fd, tmp, error))
    return 0;
  *tmp_out = std::move(tmp);
  return 1;
}

int commit_stl_temporary(const std::string& tmp, const fs::path& target, int* error) {
  if (replace_with_temporary(tmp, target)) return 1;
  if (error) *error = errno ? errno : EIO;
  return 0;
}

int write_binary_stl_file(const fs::path& target, TopoTriangle* const* tris, std::size_t n,
                          const char* solid, int* error) {
  std::string tmp;
  return write_binary_stl_temporary(target, tris, n, solid, &tmp, error) &&
         commit_stl_temporary(tmp, target, error);
}

int write_stl_file(const fs::path& target, const TriCell* list, bool ascii, const char* solid,
                   int* error) {
  if (!ascii) {
    std::vector<TopoTriangle*> tris;
    try {
      for (const TriCell* c = list; c; c = c->next)
        if (c->tri && c->tri->topo) tris.push_back(c->tri->topo);
    } catch (const std::bad_alloc&) {
      if (error) *error = ENOMEM;
      return 0;
    }
    return write_binary_stl_file(target, tris.data(), tris.size(), solid, error);
  }
  std::string tmp;
  const int fd = open_beside(target, &tmp);
  if (fd < 0) {
    if (error) *error = errno;
    return 0;
  }
  std::FILE* f = ::fdopen(fd, "wb");
  if (!f) {
    if (error) *error = errno;
    ::close(fd);
    ::unlink(tmp.c_str());
    return 0;
  }
  std::setvbuf(f, nullptr, _IOFBF, 1 << 20);
  errno = 0;
  StlStream* s = stl_stream_new();
  bool ok = s != nullptr;
  if (ok) {
    const int format = STL_FORMAT_TEXT;
    const int writing = STL_WRITING;
    stl_stream_set(s, STL_OPT_FILE, f);
    stl_stream_set(s, STL_OPT_NAME, solid);
    stl_stream_set(s, STL_OPT_FORMAT, &format);
    stl_stream_set(s, STL_OPT_DIRECTION, &writing);
    int err = 0;
    ok = trilist_write_stl(const_cast<TriCell*>(list), nullptr, &err, s) != 0;
    // A file without facets is still a well-formed STL file.
    if (ok && !list) ok = std::fprintf(f, "solid %s\nendsolid %s\n", solid, solid) >= 0;
  }
  int e = 0;
  if (s) ok = stl_stream_close(s) != 0 && ok;
  if (!ok) e = errno ? errno : EIO;
  ok = std::fflush(f) == 0 && ok;
  ok = ::fsync(::fileno(f)) == 0 && ok;
  ok = std::fclose(f) == 0 && ok;
  if (ok && !replace_with_temporary(tmp, target)) ok = false;
  if (!ok) {
    if (e == 0) e = errno ? errno : EIO;
    ::unlink(tmp.c_str());
    if (error) *error = e;
    return 0;
  }
  return 1;
}

int write_error_triangle_files(const fs::path& base, bool ascii, int run_mode, MeshContext* ctx,
                               TriCell** kept, ErrorFilesSummary* summary, int* error) {
  ErrorFilesSummary sum;
  TriCell* all = nullptr;
  int count = 0;
  if (ctx && ctx->tree && !meshmend_collect_triangles(&all, &count, ctx)) {
    trilist_free(&all, ctx);
    if (error) *error = ENOMEM;
    return 0;
  }
  // Each cell moves, in order, to kept or, for an erroneous triangle, to its
  // kind's list; an added triangle stays and gets a cell on its kind's list.
  constexpr std::size_t kKinds = std::size(kFileKinds);
  TriCell* lists[kKinds] = {};
  TriCell** tails[kKinds];
  for (std::size_t i = 0; i < kKinds; ++i) tails[i] = &lists[i];
  TriCell* stay = nullptr;
  TriCell** stay_tail = &stay;
  bool ok = true;
  for (TriCell* c = all; c;) {
    TriCell* next = c->next;
    c->next = nullptr;
    const int32_t kind = c->tri ? error_file_kind(c->tri->topo, run_mode) : 0;
    std::size_t slot = kKinds;
    for (std::size_t i = 0; i < kKinds; ++i)
      if (kFileKinds[i] == kind) slot = i;
    if (slot < kKinds) {
      ++sum.triangles;
      ++sum.by_kind[kind];
    }
    TriCell* cell = c;
    if (slot < kKinds && (kind == 43 || kind == 44)) {
      cell = nullptr;
      if (!trilist_push(&cell, 0, ctx)) {
        ok = false;
        if (error) *error = ENOMEM;
        c->next = next;
        trilist_free(&c, ctx);
        break;
      }
      cell->tri = tri_addref(c->tri);
      *stay_tail = c;
      stay_tail = &c->next;
    }
    if (slot < kKinds) {
      *tails[slot] = cell;
      tails[slot] = &cell->next;
    } else {
      *stay_tail = c;
      stay_tail = &c->next;
    }
    c = next;
  }
  for (std::size_t i = 0; i < kKinds && ok; ++i) {
    if (!lists[i]) continue;
    std::string suffix;
    if (!error_file_suffix(kFileKinds[i], &suffix)) continue;
    ok = write_stl_file(error_file_path(base, suffix, "stl"), lists[i], ascii, "meshmend", error) != 0;
    if (ok) ++sum.files;
  }
  for (TriCell*& l : lists) trilist_free(&l, ctx);
  if (kept) *kept = stay;
  else trilist_free(&stay, ctx);
  if (summary) *summary = sum;
  return ok ? 1 : 0;
}

namespace {

// A 3D polyline record of two points.
std::vector<int32_t> edge_curve(const MeshVertex* a, const MeshVertex* b) {
  std::vector<int32_t> data;
  for (const MeshVertex* v : {a, b})
    for (float c : {v->x, v->y, v->z}) data.push_back(float_word(c));
  return make_record(POLYL3, PDATA, data);
}

// GROUP name > curve set name (up to its first ".") > the curves.
std::vector<int32_t> report_set(const char* name, const std::vector<int32_t>& curves) {
  const std::string cut = std::string(name).substr(0, std::string(name).find('.'));
  std::vector<int32_t> set = make_record(NODE, INTERSET3, curves);
  set_record_name(set.data(), cut.c_str());
  std::vector<int32_t> group = make_record(NODE, GROUP, set);
  set_record_name(group.data(), name);
  return group;
}

// The edges linked pairs run the same way, each pair once in tree order.
std::vector<int32_t> inconsistent_edge_curves(MeshContext* ctx, int* count) {
  std::vector<int32_t> curves;
  std::unordered_set<const TopoTriangle*> done;
  tree_walk_records(ctx->tree, ctx, nullptr, [&](TriRecord* r) {
    const TopoTriangle* t = r->topo;
    done.insert(t);
    for (int i = 0; i < 3; ++i) {
      const TopoTriangle* u = t->nb[i];
      if (!u || done.count(u) || !t->v[0] || !t->v[1] || !t->v[2]) continue;
      const MeshVertex* a = t->v[i];
      const MeshVertex* b = t->v[(i + 1) % 3];
      for (int j = 0; j < 3; ++j)
        if (u->v[j] == a && u->v[(j + 1) % 3] == b) {
          const std::vector<int32_t> c = edge_curve(a, b);
          curves.insert(curves.end(), c.begin(), c.end());
          ++*count;
          break;
        }
    }
    return true;
  });
  return curves;
}

// The edges held by more than two triangles, from the run's edge-error table
// (the ends taken from a triangle that holds the edge).
std::vector<int32_t> edge_error_curves(MeshContext* ctx, int* count) {
  std::vector<int32_t> curves;
  const RepairRunState* rs = ctx->run_state;
  if (!rs) return curves;
  for (int32_t i = 0; i < rs->edge_errors.count; ++i) {
    const EdgeErrorEntry& e = rs->edge_errors.entries[i];
    for (int32_t k = 0; k < e.count; ++k) {
      const TriRecord* r = e.uses[k].tri;
      const TopoTriangle* t = r ? r->topo : nullptr;
      const int32_t j = e.uses[k].edge;
      if (!t || j < 0 || j > 2 || !t->v[j] || !t->v[(j + 1) % 3]) continue;
      const std::vector<int32_t> c = edge_curve(t->v[j], t->v[(j + 1) % 3]);
      curves.insert(curves.end(), c.begin(), c.end());
      ++*count;
      break;
    }
  }
  return curves;
}

// Whether a triangle of the input (id 1 to input_ids) was turned an odd
// number of times.
bool input_turned(MeshContext* ctx, int32_t input_ids) {
  bool turned = false;
  tree_walk_records(ctx->tree, ctx, nullptr, [&](TriRecord* r) {
    const TopoTriangle* t = r->topo;
    if (t->id > 0 && t->id <= input_ids && toptri_bit(t, TRI_BIT_FLIP_PARITY)) turned = true;
    return !turned;
  });
  return turned;
}

}  // namespace

namespace {

// The closed outline of a triangle as a 3D polyline of four points.
std::vector<int32_t> triangle_curve(const TopoTriangle* t) {
  std::vector<int32_t> data;
  for (int k = 0; k < 4; ++k) {
    const MeshVertex* v = t->v[k % 3];
    for (float c : {v->x, v->y, v->z}) data.push_back(float_word(c));
  }
  return make_record(POLYL3, PDATA, data);
}

// The error-file sets of triangles, in the order they are written.
struct TriangleSet {
  const char* name;
  int32_t kind;  // of error_triangle_kind in a repair run
};
constexpr TriangleSet kTriangleSets[] = {
    {"EDUPL.vdaset", 7}, {"EETRS.vdaset", 41}, {"EFLOAT.vdaset", 10},
    {"EINTERS.vdaset", 5}, {"EOLAPS.vdaset", 42}};

// The report's sets (see the header) into *sets; with triangles also the
// outlines of the erroneous triangles by kind.
bool report_sets(MeshContext* ctx, int32_t input_ids, bool triangles, std::vector<int32_t>* sets,
                 GapReportSummary* sum) {
  PolygonNode* borders = nullptr;
  int count = 0;
  if (ctx && ctx->tree) {
    OpenTriangles open;
    int err = 0;
    const bool traced = open_triangles_collect(&open, nullptr, ctx, &err, 0) &&
                        open_triangles_trace(&open, &borders, &count, &err, ctx);
    open_triangles_free(&open, ctx);
    if (!traced) {
      plg_list_free(&borders);
      return false;
    }
  }
  try {
    std::vector<int32_t> curves;
    for (const PolygonNode* n = borders; n; n = n->next) {
      if (!n->polygon || n->polygon->count < 2) continue;
      const std::vector<int32_t> c = gap_curve(n->polygon);
      curves.insert(curves.end(), c.begin(), c.end());
      ++sum->gaps;
    }
    plg_list_free(&borders);
    // The gaps first (the reader takes the first set for them), then the
    // named sets: OHOLES when gaps are left open, NSWAP when input triangles
    // were turned, the inconsistent and the multiple edges as curves.
    auto add = [&](const char* name, const std::vector<int32_t>& c) {
      const std::vector<int32_t> set = report_set(name, c);
      sets->insert(sets->end(), set.begin(), set.end());
    };
    add("GAPS", curves);
    if (!ctx || !ctx->tree) return true;
    sum->open_holes = sum->gaps > 0;
    sum->swapped = input_ids > 0 && input_turned(ctx, input_ids);
    const std::vector<int32_t> incons = inconsistent_edge_curves(ctx, &sum->inconsistent);
    const std::vector<int32_t> multi = edge_error_curves(ctx, &sum->edge_errors);
    if (sum->open_holes) add("OHOLES", {});
    if (sum->swapped) add("NSWAP", {});
    if (sum->inconsistent > 0) add("EINCONS.vdaset", incons);
    if (sum->edge_errors > 0) add("EEDGE.vdaset", multi);
    if (!triangles) return true;
    std::vector<int32_t> outlines[std::size(kTriangleSets)];
    tree_walk_records(ctx->tree, ctx, nullptr, [&](TriRecord* r) {
      const TopoTriangle* t = r->topo;
      if (!t->v[0] || !t->v[1] || !t->v[2]) return true;
      const int32_t kind = error_triangle_kind(t, kRunModeRepair);
      for (std::size_t i = 0; i < std::size(kTriangleSets); ++i)
        if (kTriangleSets[i].kind == kind) {
          const std::vector<int32_t> c = triangle_curve(t);
          outlines[i].insert(outlines[i].end(), c.begin(), c.end());
          ++sum->error_triangles;
        }
      return true;
    });
    for (std::size_t i = 0; i < std::size(kTriangleSets); ++i)
      if (!outlines[i].empty()) add(kTriangleSets[i].name, outlines[i]);
  } catch (const std::bad_alloc&) {
    plg_list_free(&borders);
    return false;
  }
  return true;
}

int write_sets(const fs::path& path, const std::vector<int32_t>& sets) {
  std::vector<int32_t> top = make_record(NODE, ROOT, sets);
  vdafs_name_sets_by_groups(true);
  const int ok = write_vdafs_file(top.data(), "meshmend", path);
  vdafs_name_sets_by_groups(false);
  return ok;
}

}  // namespace

int write_gap_report(const fs::path& path, MeshContext* ctx, int* gaps, int32_t input_ids,
                     GapReportSummary* summary) {
  if (gaps) *gaps = 0;
  GapReportSummary sum;
  std::vector<int32_t> sets;
  if (!report_sets(ctx, input_ids, false, &sets, &sum)) return 0;
  if (gaps) *gaps = sum.gaps;
  if (summary) *summary = sum;
  return write_sets(path, sets);
}

int write_error_file(const fs::path& path, MeshContext* ctx, int32_t input_ids,
                     GapReportSummary* summary) {
  GapReportSummary sum;
  std::vector<int32_t> sets;
  if (!report_sets(ctx, input_ids, true, &sets, &sum)) return 0;
  if (summary) *summary = sum;
  return write_sets(path, sets);
}
