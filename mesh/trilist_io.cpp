#include "mesh/trilist_io.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_reduce.h>
#include <oneapi/tbb/task_group.h>

#include "core/file_io.h"
#include "mesh/mesh_context.h"
#include "mesh/pool.h"
#include "mesh/tolerance.h"
#include "mesh/triquery.h"
#include "mesh/vecbox.h"

namespace {

void set_err(int* err, int code) {
  if (err) *err = code;
}

double widening() { return 1.415 * static_cast<double>(point_tolerance); }

float snap(float c) { return (c > -1e-10f && c < 1e-10f) ? 0.0f : c; }

// A new listed triangle at the corners (nine floats), snapped; the box grows
// by them. Null when memory runs out.
TopoTriangle* push_new_triangle(const float* corners, TriCell** list, float* box,
                                MeshContext* ctx) {
  TopoTriangle* t = nullptr;
  if (!toptri_new(&t, nullptr)) return nullptr;
  TriCell* c = trilist_push(list, 1, ctx);
  if (!c) {
    toptri_addref(t);
    toptri_release(t);
    return nullptr;
  }
  c->tri->topo = toptri_addref(t);
  t->rec = c->tri;
  toptri_set_bit(t, TRI_BIT_LOADED);
  for (int k = 0; k < 3; ++k) {
    t->v[k]->x = snap(corners[3 * k]);
    t->v[k]->y = snap(corners[3 * k + 1]);
    t->v[k]->z = snap(corners[3 * k + 2]);
    box_add_point(box, vertex_point(t->v[k]));
  }
  toptri_box(t, c->tri->box);
  box_widen(c->tri->box, widening());
  return t;
}

bool beyond_limit(const float* corners) {
  for (int i = 0; i < 9; ++i)
    if (!(std::fabs(static_cast<double>(corners[i])) <= coordinate_limit)) return true;
  return false;
}

// Facets read and not yet made into triangles: snapped corners and attributes.
struct FacetBatch {
  static constexpr std::size_t kSize = std::size_t{1} << 16;
  std::vector<float> corners;  // 9 per facet
  std::vector<uint16_t> attrs;
  std::size_t size() const { return attrs.size(); }
  void clear() {
    corners.clear();
    attrs.clear();
  }
};

template <class T>
void free_block(MeshPoolKind kind, T* block, std::size_t n) {
  if (!block) return;
  for (std::size_t i = 0; i < n; ++i) mesh_pool_free(kind, block + i);
}

// Makes the batch's facets into triangles with records and list cells, on all
// cores; the cells go on *list as pushing them one by one would (last facet
// first). The triangles' objects sit side by side and each thread touches the
// fresh pages it fills. False when memory runs out (nothing pushed).
template <class Colour>
bool push_batch(const FacetBatch& b, Colour& colour, TriCell** list, float* box) {
  const std::size_t n = b.size();
  if (n == 0) return true;
  auto* tris = static_cast<TopoTriangle*>(mesh_pool_alloc_block(POOL_TRIANGLE, n));
  auto* verts = tris ? static_cast<MeshVertex*>(mesh_pool_alloc_block(POOL_VERTEX, 3 * n)) : nullptr;
  auto* recs = verts ? static_cast<TriRecord*>(mesh_pool_alloc_block(POOL_RECORD, n)) : nullptr;
  auto* cells = recs ? static_cast<TriCell*>(mesh_pool_alloc_block(POOL_CELL, n)) : nullptr;
  if (!cells) {
    free_block(POOL_TRIANGLE, tris, n);
    free_block(POOL_VERTEX, verts, verts ? 3 * n : 0);
    free_block(POOL_RECORD, recs, recs ? n : 0);
    return false;
  }
  TriCell* const head = *list;
  const double w = widening();
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 4096), [&](const tbb::blocked_range<std::size_t>& r) {
    toptri_clear_side_fields_range(tris + r.begin(), r.size());
    for (std::size_t i = r.begin(); i != r.end(); ++i) {
      TopoTriangle* t = tris + i;
      const float* p = &b.corners[9 * i];
      for (int k = 0; k < 3; ++k) {
        MeshVertex* v = verts + 3 * i + static_cast<std::size_t>(k);
        v->x = p[3 * k];
        v->y = p[3 * k + 1];
        v->z = p[3 * k + 2];
        v->refs = 1;
        t->v[k] = v;
      }
      recs[i].stamp = 0;
      trilist_fill_read_cleared(t, recs + i, cells + i, i == 0 ? head : cells + (i - 1), w);
      colour(t, b.attrs[i]);
    }
  });
  // The batch's box on all cores; halves are joined in order and each keeps
  // its first extreme, so any split gives the box of the corners one by one.
  struct Extremes {
    float box[6];
  };
  Extremes start;
  box_init_empty(start.box);
  const Extremes batch = tbb::parallel_reduce(
      tbb::blocked_range<std::size_t>(0, 3 * n, 1 << 14), start,
      [&](const tbb::blocked_range<std::size_t>& r, Extremes e) {
        for (std::size_t i = r.begin(); i != r.end(); ++i) box_add_point(e.box, &b.corners[3 * i]);
        return e;
      },
      [](Extremes lo, const Extremes& hi) {
        for (int a = 0; a < 3; ++a) {
          if (hi.box[a] < lo.box[a]) lo.box[a] = hi.box[a];
          if (hi.box[a + 3] > lo.box[a + 3]) lo.box[a + 3] = hi.box[a + 3];
        }
        return lo;
      });
  for (int a = 0; a < 3; ++a) {
    if (batch.box[a] < box[a]) box[a] = batch.box[a];
    if (batch.box[a + 3] > box[a + 3]) box[a + 3] = batch.box[a + 3];
  }
  *list = cells + (n - 1);
  return true;
}

// Reads facets from `next` (answers false at the end) into new triangles.
template <class Next, class Colour>
int read_facets(Next next, Colour colour, int max_count, TriCell** list, float* box, int* count,
                const CoordTransform* tr, int* err, MeshContext*, long* ignored) {
  box_init_empty(box);
  int n = 0;
  float facet[12];
  uint16_t attr = 0;
  // Two batches: the reader fills one while the other is made into triangles.
  FacetBatch batches[2];
  int filling = 0;
  int done = 0;  // facets made into triangles
  tbb::task_group pushing;
  bool pending = false, pushed = true;
  auto settle = [&]() {  // waits for the batch being made; false when memory ran out
    if (pending) {
      pushing.wait();
      pending = false;
    }
    if (pushed) return true;
    set_err(err, TRILIST_ERR_MEMORY);
    if (count) *count = done;
    return false;
  };
  auto flush = [&]() {
    if (!settle()) return false;
    FacetBatch* full = &batches[filling];
    pending = true;
    pushing.run([&, full] {
      pushed = push_batch(*full, colour, list, box);
      if (pushed) done += static_cast<int>(full->size());
    });
    filling ^= 1;
    batches[filling].clear();
    return true;
  };
  try {
    for (FacetBatch& b : batches) {
      b.corners.reserve(9 * FacetBatch::kSize);
      b.attrs.reserve(FacetBatch::kSize);
    }
    while (next(facet, &attr) && n < max_count) {
      if (beyond_limit(facet + 3)) {
        ++*ignored;
        continue;
      }
      facet_transform(tr, facet);
      FacetBatch& batch = batches[filling];
      for (int i = 3; i < 12; ++i) batch.corners.push_back(snap(facet[i]));
      batch.attrs.push_back(attr);
      ++n;
      if (batch.size() == FacetBatch::kSize && !flush()) return 0;
    }
  } catch (const std::bad_alloc&) {
    settle();
    set_err(err, TRILIST_ERR_MEMORY);
    if (count) *count = done;
    return 0;
  }
  if (!flush() || !settle()) return 0;
  if (count) *count = n;
  box_widen(box, 2.0 * widening());
  return 1;
}

// ---- Text mesh ---------------------------------------------------------------------

class Tokens {
 public:
  explicit Tokens(const std::string& s) : p_(s.data()), end_(s.data() + s.size()) {}

  bool integer(int64_t* out) {
    if (!start()) return false;
    if (*p_ == '+') ++p_;
    auto [q, ec] = std::from_chars(p_, end_, *out);
    return finish(q, ec);
  }
  // Numbers outside the range of a double refuse the file.
  bool real(float* out) {
    if (!start()) return false;
    if (*p_ == '+') ++p_;
    double d = 0.0;
    auto [q, ec] = std::from_chars(p_, end_, d);
    if (!finish(q, ec)) return false;
    const double m = std::numeric_limits<float>::max();
    *out = d > m    ? std::numeric_limits<float>::infinity()
           : d < -m ? -std::numeric_limits<float>::infinity()
                    : static_cast<float>(d);
    return true;
  }

 private:
  static bool space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  }
  bool start() {
    while (p_ < end_ && space(*p_)) ++p_;
    return p_ < end_;
  }
  bool finish(const char* q, std::errc ec) {
    if (ec != std::errc() || q == p_ || (q < end_ && !space(*q))) return false;
    p_ = q;
    return true;
  }

  const char* p_;
  const char* end_;
};

bool read_file_text(const std::filesystem::path& path, std::string* out) {
  std::FILE* f = open_regular_stream(path, nullptr);
  if (!f) return false;
  char buf[65536];
  std::size_t got;
  bool ok = true;
  try {
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) out->append(buf, got);
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  if (std::ferror(f)) ok = false;
  std::fclose(f);
  return ok;
}

struct TextMesh {
  std::vector<float> points;     // 3 per point
  std::vector<int32_t> corners;  // 3 per triangle
};

// Parses and checks the whole file.
bool parse_text_mesh(const std::string& text, TextMesh* m) {
  Tokens in(text);
  int64_t n = 0, t = 0;
  if (!in.integer(&n) || !in.integer(&t) || n < 0 || t < 0) return false;
  float x;
  for (int i = 0; i < 16; ++i)
    if (!in.real(&x)) return false;
  for (int64_t i = 0; i < 3 * n; ++i) {
    if (!in.real(&x) || !std::isfinite(x)) return false;
    m->points.push_back(x);
  }
  for (int64_t i = 0; i < 3 * n; ++i)
    if (!in.real(&x)) return false;
  for (int64_t i = 0; i < 3 * t; ++i) {
    int64_t k = 0;
    if (!in.integer(&k) || k < 0 || k >= n) return false;
    m->corners.push_back(static_cast<int32_t>(k));
  }
  return true;
}

// ---- Output ------------------------------------------------------------------------

bool any_nan(const float* v, int n) {
  for (int i = 0; i < n; ++i)
    if (std::isnan(v[i])) return true;
  return false;
}

bool has_nan_corner(const TopoTriangle* t) {
  for (const MeshVertex* v : t->v)
    if (any_nan(vertex_point(v), 3)) return true;
  return false;
}

bool write_facet(const float f[12], int* err, StlStream* stream) {
  StlFacet facet;
  std::memcpy(facet.v, f, sizeof facet.v);
  if (stl_stream_write_facet(stream, &facet)) return true;
  set_err(err, TRILIST_ERR_WRITE);
  return false;
}

bool has_three_corners(const TopoTriangle* t) { return t->v[0] && t->v[1] && t->v[2]; }

}  // namespace

int trilist_read_stl(TriCell** list, float* box, int max_count, int* count, StlStream* stream,
                     const CoordTransform* tr, int* err, MeshContext* ctx,
                     const float* default_rgb) {
  StlFacet facet;
  // A plain text solid is parsed at once on all cores.
  std::vector<float> bulk;
  std::size_t bulk_at = 0;
  bool in_bulk = false;
  if (stream && !(stream->flags & STL_FLAG_SOLID_OPEN) && stl_read_header(stream)) {
    try {
      in_bulk = stl_stream_read_text_bulk(stream, &bulk) != 0;
    } catch (const std::bad_alloc&) {
      in_bulk = false;
    }
  }
  auto next = [&](float out[12], uint16_t* attr) {
    if (in_bulk) {
      if (bulk_at + 9 > bulk.size()) return false;
      out[0] = out[1] = out[2] = 0.0f;
      std::memcpy(out + 3, &bulk[bulk_at], 9 * sizeof(float));
      bulk_at += 9;
      *attr = 0;
      return true;
    }
    if (!stream || stl_stream_read_facet(stream, &facet) == 0) return false;
    std::memcpy(out, facet.v, sizeof facet.v);
    *attr = static_cast<uint16_t>(facet.attribute & 0xffff);
    return true;
  };
  const int attribute_switch = stream ? stream->attribute_switch : 0;
  const int bgr = stream ? stream->stored_int == 1 : 0;
  float fixed[3][3] = {};
  if (default_rgb)
    for (auto& corner : fixed) std::copy(default_rgb, default_rgb + 3, corner);
  auto colour = [attribute_switch, bgr, default_rgb, &fixed](TopoTriangle* t, uint16_t a) {
    if (!attribute_switch) {
      if (default_rgb) toptri_set_corner_colors(t, fixed);
      return;
    }
    if (bgr)
      toptri_set_color_15bit_bgr(a, t);
    else
      toptri_set_color_15bit(a, t);
  };
  long ignored = 0;
  const int r = read_facets(next, colour, max_count, list, box, count, tr, err, ctx, &ignored);
  if (r && stream && stream->error_code != STL_OK) set_err(err, TRILIST_ERR_READ);
  if (ignored > 0) {
    std::fprintf(stderr,
                 "\nstl-input: ignored %1ld triangles with absolute coordinate values larger "
                 "than %6.1f units.\n\n",
                 ignored, coordinate_limit);
  }
  return r;
}

int trilist_read_facets(const void* facets, std::size_t n, TriCell** list, float* box,
                        int* count, const CoordTransform* tr, int* err, MeshContext* ctx) {
  const auto* p = static_cast<const unsigned char*>(facets);
  std::size_t at = 0;
  auto next = [&](float out[12], uint16_t* attr) {
    if (!p || at >= n) return false;
    std::memcpy(out, p + at * TRILIST_FACET_RECORD_BYTES, 12 * sizeof(float));
    *attr = 0;
    ++at;
    return true;
  };
  auto colour = [](TopoTriangle*, uint16_t) {};
  long ignored = 0;
  return read_facets(next, colour, std::numeric_limits<int>::max(), list, box, count, tr, err,
                     ctx, &ignored);
}

int trilist_read_text_mesh(TriCell** list, float* box, int* count,
                           const std::filesystem::path& path, int* err, MeshContext* ctx) {
  std::string text;
  if (!read_file_text(path, &text)) {
    std::fprintf(stderr, "File not found: %s\n", path.c_str());
    return 0;
  }
  TextMesh m;
  try {
    if (!parse_text_mesh(text, &m)) {
      set_err(err, TRILIST_ERR_READ);
      return 0;
    }
  } catch (const std::bad_alloc&) {
    set_err(err, TRILIST_ERR_MEMORY);
    return 0;
  }
  box_init_empty(box);
  int n = 0;
  for (std::size_t k = 0; k + 2 < m.corners.size(); k += 3) {
    float c[9];
    for (int i = 0; i < 3; ++i)
      std::memcpy(c + 3 * i, &m.points[3 * static_cast<std::size_t>(m.corners[k + i])],
                  3 * sizeof(float));
    if (!push_new_triangle(c, list, box, ctx)) {
      set_err(err, TRILIST_ERR_MEMORY);
      if (count) *count = n;
      return 0;
    }
    ++n;
  }
  if (count) *count = n;
  box_widen(box, 2.0 * widening());
  return 1;
}

int toptri_write_stl(TopoTriangle* t, const CoordTransform* tr, int* err, StlStream* stream) {
  if (!t || !has_three_corners(t) || toptri_is_degenerate(t) || has_nan_corner(t)) return 1;
  if (!toptri_bit(t, TRI_BIT_NORMAL_VALID) || toptri_bit(t, TRI_BIT_DEGENERATE) ||
      any_nan(t->normal, 3))
    toptri_best_corner_normal(t);
  float f[12];
  toptri_to_facet_normal(f, t);
  toptri_to_facet_corners(f, t);
  facet_transform(tr, f);
  return write_facet(f, err, stream) ? 1 : 0;
}

int trilist_write_stl(TriCell* list, const CoordTransform* tr, int* err, StlStream* stream) {
  for (TriCell* c = list; c; c = c->next) {
    TopoTriangle* t = c->tri ? c->tri->topo : nullptr;
    if (t && !toptri_write_stl(t, tr, err, stream)) return 0;
  }
  return 1;
}

int trilist_write_normal_needles(TriCell* list, const float* box, int step, int* err,
                                 StlStream* stream) {
  if (step < 1) step = 1;
  const double l = box_max_side(box);
  long pos = 0;
  for (TriCell* c = list; c; c = c->next, ++pos) {
    TopoTriangle* t = c->tri ? c->tri->topo : nullptr;
    if (!t || pos % step != 0 || !has_three_corners(t)) continue;
    if (t->v[0] == t->v[1] || t->v[1] == t->v[2] || t->v[0] == t->v[2]) continue;
    if (!toptri_bit(t, TRI_BIT_NORMAL_VALID) || toptri_bit(t, TRI_BIT_DEGENERATE))
      toptri_best_corner_normal(t);
    float centre[3];
    toptri_centroid(t, centre);
    float f[12];
    for (int i = 0; i < 3; ++i) {
      f[i] = t->normal[i];
      f[3 + i] = centre[i];
      f[6 + i] = static_cast<float>(centre[i] + l / 50.0 * t->normal[i]);
      f[9 + i] = static_cast<float>(centre[i] + l / 2500.0);
    }
    if (!write_facet(f, err, stream)) return 0;
  }
  return 1;
}

void trilist_clear_corner_marks(TriCell* list, int also_triangles) {
  for (TriCell* c = list; c; c = c->next) {
    TopoTriangle* t = c->tri ? c->tri->topo : nullptr;
    if (!t) continue;
    for (MeshVertex* v : t->v)
      if (v && v->mark) v->mark = 0;
    if (also_triangles) t->mark = 0;
  }
}
