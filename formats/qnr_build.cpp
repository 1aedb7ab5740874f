#include "formats/qnr_build.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <vector>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_reduce.h>

#include "core/alloc.h"
#include "core/entity.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/transform.h"
#include "formats/qnr_arrays.h"
#include "mesh/repair/chains.h"
#include "mesh/errors.h"
#include "mesh/exchange.h"
#include "mesh/mesh_context.h"
#include "mesh/polygon.h"
#include "mesh/pool.h"
#include "mesh/predicates.h"
#include "mesh/shells.h"
#include "mesh/repair/smooth_fill.h"
#include "mesh/tolerance.h"
#include "mesh/tricolour.h"
#include "mesh/triquery.h"
#include "mesh/vecbox.h"
#include "util/byteorder.h"

float IntersectionColour[3] = {1, 0, 0};

namespace {

constexpr int kSurfaceObjectWords = 1099;

// A vertex of the table at its converted point.
std::array<float, 3> converted(const QnrVertex& q) {
  const QnrArrays& a = qnr_arrays();
  float p[3] = {q.x, q.y, q.z};
  transform_point3d(p, a.conversion[0]);
  transform_point3d(p, a.conversion[1]);
  return {p[0], p[1], p[2]};
}

// The bytes of one mesh section, made in memory.
class VectorSink final : public ByteSink {
 public:
  bool write(const void* data, std::size_t n) override {
    const auto* p = static_cast<const unsigned char*>(data);
    bytes.insert(bytes.end(), p, p + n);
    return true;
  }
  std::vector<unsigned char> bytes;
};

// Contexts made by a build, freed (and their handles cleared) unless kept.
class MadeContexts {
 public:
  ~MadeContexts() {
    if (kept_) return;
    for (auto& [group, ctx] : made_) {
      mesh_context_free(ctx);
      if (group) set_record_word26_ptr(group, 0);
    }
  }
  void add(int32_t* group, MeshContext* ctx) { made_.emplace_back(group, ctx); }
  void keep() { kept_ = true; }

 private:
  std::vector<std::pair<int32_t*, MeshContext*>> made_;
  bool kept_ = false;
};

bool index_ok(int32_t i, std::size_t n) { return i >= 0 && static_cast<std::size_t>(i) < n; }

// Checks every number of the tables against the table it names (-1: none).
bool tables_are_sound() {
  const QnrArrays& a = qnr_arrays();
  const std::size_t nv = a.vertices.size(), ntf = a.tex_faces.size(), ntv = a.tex_vertices.size();
  // Faces and vertices on all cores.
  auto all_of = [](std::size_t n, auto ok) {
    return tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, n, 1 << 14), true,
        [&](const tbb::blocked_range<std::size_t>& r, bool sound) {
          for (std::size_t k = r.begin(); sound && k != r.end(); ++k) sound = ok(k);
          return sound;
        },
        [](bool x, bool y) { return x && y; });
  };
  if (!all_of(a.faces.size(), [&](std::size_t k) {
        const QnrFace& f = a.faces[k];
        return index_ok(f.v[0], nv) && index_ok(f.v[1], nv) && index_ok(f.v[2], nv) &&
               (f.texfindex == -1 || index_ok(f.texfindex, ntf));
      }))
    return false;
  if (!all_of(a.vertices.size(), [&](std::size_t k) {
        const int32_t t = a.vertices[k].texvindex;
        return t == -1 || index_ok(t, ntv);
      }))
    return false;
  const std::size_t nt = a.textures.size();
  for (const QnrTexFace& t : a.tex_faces)
    if (t.texture != -1 && !index_ok(t.texture, nt)) return false;
  for (const QnrTexVertex& t : a.tex_vertices)
    if (t.texture != -1 && !index_ok(t.texture, nt)) return false;
  return true;
}

// Corner colours by the file's colour mode, as colour words.
void corner_colours(const QnrFace& f, uint32_t out[3]) {
  const QnrArrays& a = qnr_arrays();
  for (int i = 0; i < 3; ++i) {
    int r = 127, g = 127, b = 127;  // mode 0: grey 0.5
    switch (a.colour_mode) {
      case 1: r = f.rgb[0], g = f.rgb[1], b = f.rgb[2]; break;
      case 2: {
        const QnrVertex& v = a.vertices[static_cast<std::size_t>(f.v[i])];
        r = v.rgb[0], g = v.rgb[1], b = v.rgb[2];
        break;
      }
      case 3: r = f.rgb[3 * i], g = f.rgb[3 * i + 1], b = f.rgb[3 * i + 2]; break;
      default: break;
    }
    out[i] = 0;
    rgb_pack(&out[i], r, g, b);
  }
}

// Texture coordinates of the face's corners; false when it has none.
bool face_uvs(const QnrFace& f, float uv[6]) {
  const QnrArrays& a = qnr_arrays();
  if (a.texture_mode == 2 && f.texfindex != -1) {
    const QnrTexFace& t = a.tex_faces[static_cast<std::size_t>(f.texfindex)];
    for (int i = 0; i < 3; ++i) uv[2 * i] = t.s[i], uv[2 * i + 1] = t.t[i];
    return true;
  }
  if (a.texture_mode == 1 && a.vertices[static_cast<std::size_t>(f.v[0])].texvindex != -1) {
    for (int i = 0; i < 3; ++i) {
      const int32_t tv = a.vertices[static_cast<std::size_t>(f.v[i])].texvindex;
      const QnrTexVertex* t = tv >= 0 ? &a.tex_vertices[static_cast<std::size_t>(tv)] : nullptr;
      uv[2 * i] = t ? t->u : 0;
      uv[2 * i + 1] = t ? t->v : 0;
    }
    return true;
  }
  return false;
}

// The bytes of one mesh section of the model files' layout, made as they are
// read: the vertex and triangle records by the encoders given, a chunk at a
// time on all cores, so that no section is held whole in memory.
class SectionSource final : public ByteSource {
 public:
  using Encode = std::function<void(std::size_t, unsigned char*)>;
  Encode vertex, triangle;

  SectionSource(int32_t number, std::size_t vertices, std::size_t triangles)
      : nv_(vertices), nt_(triangles) {
    ok_ = vertices <= UINT32_MAX && triangles <= UINT32_MAX &&
          write_mesh_section_header(head_, static_cast<uint32_t>(vertices),
                                    static_cast<uint32_t>(triangles), number) &&
          write_vertex_block_header(head_, static_cast<uint32_t>(vertices)) &&
          write_triangle_block_header(tri_head_, static_cast<uint32_t>(triangles));
    size_ = head_.bytes.size() + nv_ * EXCHANGE_VERTEX_BYTES + tri_head_.bytes.size() +
            nt_ * EXCHANGE_TRIANGLE_BYTES;
  }
  bool ok() const { return ok_; }

  bool read(void* data, std::size_t n) override {
    if (n > remaining()) return false;
    produce(static_cast<unsigned char*>(data), n);
    return true;
  }
  const unsigned char* view(std::size_t n) override {
    if (n > remaining()) return nullptr;
    buf_.resize(n);
    produce(buf_.data(), n);
    return buf_.data();
  }
  bool skip(std::uint64_t n) override {
    if (n > remaining()) return false;
    at_ += static_cast<std::size_t>(n);
    return true;
  }
  std::uint64_t consumed() const override { return at_; }
  std::uint64_t remaining() const override { return size_ - at_; }

 private:
  // Bytes [at_, at_ + n) to out; at_ moves on.
  void produce(unsigned char* out, std::size_t n) {
    const std::size_t vstart = head_.bytes.size();
    const std::size_t tstart = vstart + nv_ * EXCHANGE_VERTEX_BYTES + tri_head_.bytes.size();
    copy_part(out, n, 0, head_.bytes);
    records(out, n, vstart, nv_, EXCHANGE_VERTEX_BYTES, vertex);
    copy_part(out, n, vstart + nv_ * EXCHANGE_VERTEX_BYTES, tri_head_.bytes);
    records(out, n, tstart, nt_, EXCHANGE_TRIANGLE_BYTES, triangle);
    at_ += n;
  }
  void copy_part(unsigned char* out, std::size_t n, std::size_t start,
                 const std::vector<unsigned char>& bytes) {
    const std::size_t lo = std::max(at_, start), hi = std::min(at_ + n, start + bytes.size());
    if (lo < hi) std::memcpy(out + (lo - at_), bytes.data() + (lo - start), hi - lo);
  }
  void records(unsigned char* out, std::size_t n, std::size_t start, std::size_t count,
               std::size_t size, const Encode& encode) {
    const std::size_t lo = std::max(at_, start), hi = std::min(at_ + n, start + count * size);
    if (lo >= hi) return;
    const std::size_t first = (lo - start) / size, last = (hi - start + size - 1) / size;
    unsigned char* dst = out + (lo - at_);
    const bool whole = (lo - start) % size == 0 && (hi - start) % size == 0;
    if (!whole) {
      part_.resize((last - first) * size);
      dst = part_.data();
    }
    tbb::parallel_for(tbb::blocked_range<std::size_t>(first, last, 1024), [&](const auto& r) {
      for (std::size_t k = r.begin(); k < r.end(); ++k) encode(k, dst + (k - first) * size);
    });
    if (!whole) std::memcpy(out + (lo - at_), part_.data() + (lo - start - first * size), hi - lo);
  }

  VectorSink head_, tri_head_;
  std::size_t nv_, nt_, size_ = 0, at_ = 0;
  std::vector<unsigned char> buf_, part_;
  bool ok_ = false;
};

// The triangles of a section as a new context; null when memory runs out (the
// section's triangles are released then).
MeshContext* context_of(SectionTriangles& s, int32_t number) {
  link_record_neighbours(s);
  MeshContext* ctx = mesh_context_new();
  if (!ctx) return nullptr;
  ctx->mesh_number = number;
  TriCell* list = nullptr;
  int count = 0;
  float box[6];
  if (!append_read_triangles(s, &list, &count, ctx, box)) {
    trilist_free(&list, ctx);
    mesh_context_free(ctx);
    return nullptr;
  }
  int err = 0;
  // The list's cells become the tree's leaf cells.
  const int built = mesh_tree_build_consume(&list, static_cast<uint32_t>(count), box, &err, ctx);
  if (!built) {
    mesh_context_free(ctx);
    return nullptr;
  }
  return ctx;
}

// A new triangle from the record, with its normal; null when memory runs out.
TopoTriangle* new_triangle(const ExchangeTriangleRecord& r, MeshVertex* const* verts,
                           std::size_t n) {
  TopoTriangle* t = nullptr;
  int err = 0;
  if (!toptri_alloc(&t, &err)) return nullptr;
  if (!fill_triangle_from_record(r, t, verts, n)) {
    toptri_addref(t);
    toptri_release(t);
    return nullptr;
  }
  toptri_compute_normal(t);
  return t;
}

// The kernel's tracing of a mesh's intersection polygons, on a new visit
// stamp.
int trace_mesh_polygons(MeshContext* ctx, PolygonNode** list, int* count, int* err) {
  ++ctx->visit_stamp;
  return tree_visit_intersections(ctx->tree, nullptr, list, count, err, nullptr, ctx);
}

// Records nest at most this deep below a top-level record of the image.
constexpr int kMaxDepth = 16;

bool is_closed_polyline(const int32_t* r) {
  return rec_listtype(r) == POLYG3 && rec_subtype(r) != FACE;
}

// Closed polylines of the INTERSET3 objects at or below rec.
int closed_intersection_polylines(const int32_t* rec, int depth = 0) {
  int n = 0;
  if (rec_subtype(rec) == INTERSET3) {
    rec_for_each_child(rec, [&](const int32_t* c) {
      if (is_closed_polyline(c)) ++n;
      return true;
    });
    return n;
  }
  if (depth < kMaxDepth)
    rec_for_each_child(rec, [&](const int32_t* c) {
      n += closed_intersection_polylines(c, depth + 1);
      return true;
    });
  return n;
}

// rec is, or holds, a closed 3D polyline.
bool holds_closed_polyline(const int32_t* rec, int depth = 0) {
  if (is_closed_polyline(rec)) return true;
  bool found = false;
  if (depth < kMaxDepth)
    rec_for_each_child(rec, [&](const int32_t* c) {
      found = holds_closed_polyline(c, depth + 1);
      return !found;
    });
  return found;
}

// Appends n words, the room growing to 1.25 times the length needed when full.
void append_words(std::vector<int32_t>& to, const int32_t* words, std::size_t n) {
  if (to.size() + n > to.capacity()) to.reserve((to.size() + n) * 5 / 4);
  to.insert(to.end(), words, words + n);
}

// The group without its children that are, or hold, closed 3D polylines.
std::vector<int32_t> without_closed_polylines(const int32_t* group) {
  std::vector<int32_t> out(group, group + rec_headlen(group));
  rec_for_each_child(group, [&](const int32_t* c) {
    if (!holds_closed_polyline(c)) append_words(out, c, static_cast<std::size_t>(rec_totlen(c)));
    return true;
  });
  out[W_DATALEN] = static_cast<int32_t>(out.size()) - out[W_HEADLEN];
  return out;
}

// The total area of the group's triangles; for a file of another program the
// cached box of each ICSURF child is recomputed from the triangles of its
// surface number, widened by the point tolerance.
double group_area_and_boxes(int32_t* group, MeshContext* ctx) {
  double area = 0;
  std::vector<std::pair<int32_t, std::array<float, 6>>> boxes;
  rec_for_each_child(group, [&](const int32_t* c) {
    if (rec_subtype(c) == ICSURF && rec_headlen(c) > 34) {
      std::array<float, 6> b;
      box_init_empty(b.data());
      boxes.emplace_back(get_record_word34(c), b);
    }
    return true;
  });
  std::sort(boxes.begin(), boxes.end(),
            [](const auto& x, const auto& y) { return x.first < y.first; });
  tree_for_each_triangle(ctx->tree, ctx, [&](TopoTriangle* t) {
    area += toptri_area(t);
    auto it = std::lower_bound(boxes.begin(), boxes.end(), t->shell,
                               [](const auto& x, int32_t s) { return x.first < s; });
    for (; it != boxes.end() && it->first == t->shell; ++it)
      for (const MeshVertex* v : t->v) {
        const float p[3] = {v->x, v->y, v->z};
        box_add_point(it->second.data(), p);
      }
    return true;
  });
  rec_for_each_child(group, [&](int32_t* c) {
    if (rec_subtype(c) != ICSURF || rec_headlen(c) <= 34) return true;
    const int32_t number = get_record_word34(c);
    auto it = std::lower_bound(boxes.begin(), boxes.end(), number,
                               [](const auto& x, int32_t s) { return x.first < s; });
    if (it == boxes.end() || it->first != number) return true;
    std::array<float, 6> b = it->second;
    box_widen(b.data(), point_tolerance);
    if (b[0] < b[3]) set_record_cached_bbox(c, b.data());
    return true;
  });
  return area;
}

}  // namespace

QnrTracePolygons qnr_trace_polygons = trace_mesh_polygons;

int qnr_rebuild_intersections(std::vector<int32_t>& group, double total_area) {
  if (group.size() < 4 || static_cast<std::size_t>(rec_totlen(group.data())) != group.size() ||
      rec_subtype(group.data()) != ICKTXT || rec_headlen(group.data()) <= 26)
    return 1;
  MeshContext* ctx = mesh_context_from_handle(get_record_word26_ptr(group.data()));
  if (!ctx || !ctx->tree) return 1;
  tree_for_each_triangle(ctx->tree, ctx, [](TopoTriangle* t) {
    t->mark = 0;
    return true;
  });
  PolygonNode* list = nullptr;
  struct Release {
    PolygonNode** list;
    ~Release() { plg_list_free(list); }
  } release{&list};
  int count = 0, err = 0;
  if (!qnr_trace_polygons(ctx, &list, &count, &err)) return 0;
  if (!list) return 1;

  std::vector<int32_t> set(static_cast<std::size_t>(get_header_length_for_subtype(INTERSET3)), 0);
  init_record(set.data(), NODE, INTERSET3);
  entity_set_kind(set.data(), 16);
  entity_set_color(set.data(), IntersectionColour);
  entity_set_kind(group.data(), 2);
  const bool filter =
      STG_ED_ERROR_FILTER == 4 && (get_op_status_byte(group.data(), 0) & (0x04 | 0x10)) != 0;
  const double min_area = STG_ED_ERROR_FILTER_COEFF * total_area / 1000000.0;
  const auto head = static_cast<std::size_t>(get_header_length_for_subtype(PDATA));
  std::vector<int32_t> rec;
  for (const PolygonNode* n = list; n; n = n->next) {
    const IntersectionPolygon* p = n->polygon;
    if (!p || p->count <= 3 || plg_is_open(p)) continue;
    if (filter) {
      float box[6];
      plg_points_box(p->points, p->count, box);
      if (plg_projected_area(p, projection_axis(box, nullptr)) < min_area) continue;
    }
    rec.assign(head + 3 * static_cast<std::size_t>(p->count), 0);
    init_record(rec.data(), POLYG3, PDATA);
    plg_store_points(p, rec.data());
    entity_set_color(rec.data(), IntersectionColour);
    append_words(set, rec.data(), rec.size());
  }
  set[W_DATALEN] = static_cast<int32_t>(set.size()) - set[W_HEADLEN];
  append_words(group, set.data(), set.size());
  group[W_DATALEN] = static_cast<int32_t>(group.size()) - group[W_HEADLEN];
  return 1;
}

int qnr_face_texture(int face) {
  const QnrArrays& a = qnr_arrays();
  if (face < 0 || static_cast<std::size_t>(face) >= a.faces.size()) return -1;
  const QnrFace& f = a.faces[static_cast<std::size_t>(face)];
  int32_t t = -1;
  if (a.texture_mode == 2 && f.texfindex != -1)
    t = a.tex_faces[static_cast<std::size_t>(f.texfindex)].texture;
  else if (a.texture_mode == 1) {
    const int32_t tv = a.vertices[static_cast<std::size_t>(f.v[0])].texvindex;
    if (tv != -1) t = a.tex_vertices[static_cast<std::size_t>(tv)].texture;
  }
  return index_ok(t, a.textures.size()) ? t : -1;
}

QnrBuildResult qnr_build_from_blocks() {
  QnrArrays& a = qnr_arrays();
  if (!tables_are_sound()) return kQnrBuildBadFile;
  const std::size_t n = a.textures.size();
  try {
    for (QnrTexture& t : a.textures) {
      t.umin = t.vmin = FLT_MAX;
      t.umax = t.vmax = -FLT_MAX;
    }
    std::vector<int> faces_of(n + 1, 0);
    std::vector<int32_t> face_tex(a.faces.size());
    for (std::size_t k = 0; k < a.faces.size(); ++k) {
      const int t = qnr_face_texture(static_cast<int>(k));
      face_tex[k] = t;
      ++faces_of[t < 0 ? n : static_cast<std::size_t>(t)];
      float uv[6];
      if (t >= 0 && face_uvs(a.faces[k], uv)) {
        QnrTexture& x = a.textures[static_cast<std::size_t>(t)];
        for (int i = 0; i < 3; ++i) {
          x.umin = std::min(x.umin, uv[2 * i]), x.umax = std::max(x.umax, uv[2 * i]);
          x.vmin = std::min(x.vmin, uv[2 * i + 1]), x.vmax = std::max(x.vmax, uv[2 * i + 1]);
        }
      }
    }
    for (QnrTexture& t : a.textures) {
      t.uspan = t.umin >= 0 ? t.umax : std::fabs(t.umin) + t.umax;
      t.vspan = t.vmin >= 0 ? t.vmax : std::fabs(t.vmin) + t.vmax;
    }

    // Every triangle has vertices of its own, as faces read one by one do.
    SectionTriangles s;
    s.tris.reserve(a.faces.size());
    std::vector<uint8_t> last_rgb(3 * (n + 1), 127);
    auto drop = [&] { section_triangles_release(s); };
    for (std::size_t k = 0; k < a.faces.size(); ++k) {
      const QnrFace& f = a.faces[k];
      ExchangeTriangleRecord r;
      r.id = static_cast<int32_t>(k) + 1;
      const int32_t t = face_tex[k];
      const std::size_t obj = t < 0 ? n : static_cast<std::size_t>(t);
      r.shell = static_cast<int32_t>(obj);
      float uv[6] = {};
      if (t >= 0) {
        face_uvs(f, uv);
        r.texture = t;
        std::copy(uv, uv + 6, r.uv);
      }
      corner_colours(f, r.rgb);
      int sum[3] = {0, 0, 0};
      for (uint32_t w : r.rgb) {
        int cr, cg, cb;
        rgb_unpack(w, &cr, &cg, &cb);
        sum[0] += cr, sum[1] += cg, sum[2] += cb;
      }
      for (int c = 0; c < 3; ++c) last_rgb[3 * obj + c] = static_cast<uint8_t>(sum[c] / 3);
      MeshVertex* verts[3] = {};
      for (int i = 0; i < 3; ++i) {
        r.corner[i] = i;
        const auto p = converted(a.vertices[static_cast<std::size_t>(f.v[i])]);
        if (!vertex_new_at(&verts[i], p.data())) {
          for (MeshVertex* v : verts)
            if (v) mesh_pool_free(POOL_VERTEX, v);
          drop();
          return kQnrBuildNoMemory;
        }
      }
      TopoTriangle* tri = new_triangle(r, verts, 3);
      if (!tri) {
        for (MeshVertex* v : verts) mesh_pool_free(POOL_VERTEX, v);
        drop();
        return kQnrBuildNoMemory;
      }
      s.tris.push_back(tri);
      s.neighbours.insert(s.neighbours.end(), {-1, -1, -1});
    }
    MeshContext* ctx = context_of(s, 1);
    section_triangles_release(s);
    if (!ctx) return kQnrBuildNoMemory;
    MadeContexts made;
    made.add(nullptr, ctx);

    // The group and its objects: one for each texture with faces, and always
    // the one for faces without texture.
    std::vector<int32_t> group(static_cast<std::size_t>(get_header_length_for_subtype(ICKTXT)), 0);
    init_record(group.data(), NODE, ICKTXT);
    set_record_name(group.data(), "res name");
    set_record_word71(group.data(), a.unit_code);
    set_record_word72(group.data(), a.unit_code);
    for (std::size_t i = 0; i <= n; ++i) {
      if (i < n && faces_of[i] == 0) continue;
      std::vector<int32_t> obj(static_cast<std::size_t>(get_header_length_for_subtype(ICSURF)), 0);
      init_record(obj.data(), NODE, ICSURF);
      set_record_word20(obj.data(), 2);
      set_record_word34(obj.data(), static_cast<int32_t>(i));
      set_record_rgb_bytes(obj.data(), &last_rgb[3 * i]);
      group.insert(group.end(), obj.begin(), obj.end());
    }
    group[W_DATALEN] = static_cast<int32_t>(group.size()) - group[W_HEADLEN];
    const std::size_t need = group.size() + (n + 1) * 200 + 1000;
    if (!work_buffer || work_buffer_capacity < need) {
      if (!grow_work_buffer(&work_buffer, &work_buffer_capacity,
                            std::max<std::size_t>(need, kSurfaceObjectWords)) ||
          work_buffer_capacity < group.size())
        return kQnrBuildNoMemory;
    }
    std::copy(group.begin(), group.end(), work_buffer);
    set_record_word26_ptr(work_buffer, mesh_context_handle(ctx));
    made.keep();
    return kQnrBuildOk;
  } catch (const std::bad_alloc&) {
    return kQnrBuildNoMemory;
  }
}

namespace {

// The conversion tables a rebuild reads, released.
void release_tables() {
  QnrArrays& a = qnr_arrays();
  QnrVertexTable().swap(a.vertices);
  QnrFaceTable().swap(a.faces);
  QnrExtensionTable().swap(a.extensions);
  std::vector<QnrTexFace>().swap(a.tex_faces);
  std::vector<QnrTexVertex>().swap(a.tex_vertices);
}

}  // namespace

QnrBuildResult qnr_rebuild_from_image() {
  QnrArrays& a = qnr_arrays();
  if (!tables_are_sound() || a.extensions.size() < a.faces.size() || !work_buffer ||
      rec_subtype(work_buffer) != ROOT)
    return kQnrBuildBadFile;
  const std::size_t nf = a.faces.size(), nv = a.vertices.size();
  try {
    MadeContexts made;
    // Each group's faces become one mesh section of the model files' layout
    // (its own vertices numbered from 0, neighbours within the group), read
    // by the section reader that model files and undo snapshots use.
    std::vector<int32_t> local(nv, -1);
    std::vector<int32_t> used;
    std::size_t next = 0;
    QnrBuildResult result = kQnrBuildOk;

    // A file of another program may carry intersection polylines that no
    // longer fit its triangles: the image is copied into a new buffer with
    // them traced again from the meshes.
    const bool foreign = !a.own_creator;
    bool renew = false;
    std::vector<int32_t> renewed;
    if (foreign) {
      int closed = 0;
      rec_for_each_child(work_buffer, [&](const int32_t* r) {
        closed += closed_intersection_polylines(r);
        return true;
      });
      if (closed > 0) {
        const auto head = static_cast<std::size_t>(rec_headlen(work_buffer));
        renewed.reserve(static_cast<std::size_t>(rec_totlen(work_buffer)) * 5 / 4);
        renewed.assign(work_buffer, work_buffer + head);
        renewed[W_DATALEN] = 0;
        renew = true;
      }
    }

    // The mesh of one ICKTXT group; false ends the building with result set.
    // *built: the group got triangles; *area: their total area (foreign files).
    auto build_group = [&](int32_t* g, bool* built, double* area) {
      const int32_t number = get_record_word28(g);
      const std::size_t first = next;
      // The end of the group's run of faces, looked for on all cores.
      next = tbb::parallel_reduce(
          tbb::blocked_range<std::size_t>(first, nf, 1 << 14), nf,
          [&](const tbb::blocked_range<std::size_t>& r, std::size_t end) {
            for (std::size_t k = r.begin(); k != r.end() && k < end; ++k)
              if (a.extensions[k].icktxt != number) return k;
            return end;
          },
          [](std::size_t x, std::size_t y) { return std::min(x, y); });
      set_record_word26_ptr(g, 0);
      if (next == first) {
        set_record_subtype(g, GROUP);
        return true;
      }
      const std::size_t n = next - first;
      // Local vertex numbers: a group of this system's files uses one range
      // of the table, taken as it is (vertices no triangle uses are dropped
      // by the section reader); else the vertices in the order they are met.
      using Bounds = std::pair<int32_t, int32_t>;
      const Bounds bounds = tbb::parallel_reduce(
          tbb::blocked_range<std::size_t>(first, next, 1 << 14),
          Bounds{std::numeric_limits<int32_t>::max(), -1},
          [&](const tbb::blocked_range<std::size_t>& r, Bounds b) {
            for (std::size_t k = r.begin(); k != r.end(); ++k)
              for (int32_t v : a.faces[k].v) b.first = std::min(b.first, v), b.second = std::max(b.second, v);
            return b;
          },
          [](Bounds x, Bounds y) {
            return Bounds{std::min(x.first, y.first), std::max(x.second, y.second)};
          });
      const int32_t lo = bounds.first, hi = bounds.second;
      const auto span = static_cast<std::size_t>(hi - lo) + 1;
      const bool range = span <= 3 * n;
      used.clear();
      if (range) {
        used.resize(span);
        for (std::size_t i = 0; i < span; ++i) used[i] = lo + static_cast<int32_t>(i);
      } else {
        for (std::size_t k = first; k < next; ++k)
          for (int32_t v : a.faces[k].v)
            if (local[static_cast<std::size_t>(v)] == -1) {
              local[static_cast<std::size_t>(v)] = static_cast<int32_t>(used.size());
              used.push_back(v);
            }
      }
      auto local_of = [&](int32_t v) {
        return range ? v - lo : local[static_cast<std::size_t>(v)];
      };
      SectionSource src(number, used.size(), n);
      if (!src.ok()) {
        result = kQnrBuildNoMemory;
        return false;
      }
      src.vertex = [&](std::size_t i, unsigned char* b) {
        const auto p = converted(a.vertices[static_cast<std::size_t>(used[i])]);
        for (int c = 0; c < 3; ++c) put_le_f32(b + 4 * c, p[static_cast<std::size_t>(c)]);
      };
      src.triangle = [&](std::size_t j, unsigned char* b) {
        const std::size_t k = first + j;
        const QnrFace& f = a.faces[k];
        const QnrFaceExtension& x = a.extensions[k];
        ExchangeTriangleRecord r;
        r.id = x.id;
        r.shell = x.surface;
        std::copy(x.status, x.status + 8, r.status);
        for (int i = 0; i < 3; ++i) {
          r.corner[i] = local_of(f.v[i]);
          const int32_t m = x.nind[i];
          r.neighbour[i] = index_ok(m, nf) && static_cast<std::size_t>(m) >= first &&
                                   static_cast<std::size_t>(m) < next
                               ? m - static_cast<int32_t>(first)
                               : -1;
        }
        if (f.texfindex != -1) {
          const QnrTexFace& t = a.tex_faces[static_cast<std::size_t>(f.texfindex)];
          r.texture = x.tex_index;
          for (int i = 0; i < 3; ++i) r.uv[2 * i] = t.s[i], r.uv[2 * i + 1] = t.t[i];
        }
        const bool corners = a.colour_mode == 2 || a.colour_mode == 3;
        for (int i = 0; i < 3; ++i) {
          const uint8_t* c = corners ? f.rgb + 3 * i : f.rgb;
          r.rgb[i] = 0;
          rgb_pack(&r.rgb[i], c[0], c[1], c[2]);
        }
        encode_exchange_triangle(r, b);
      };
      unsigned char head[SECTION_HEADER_BYTES];
      src.read(head, sizeof head);
      SectionTriangles s;
      const SectionReadResult read = exchange_read_section(src, decode_section_header(head), s, nullptr);
      if (!range)
        for (int32_t v : used) local[static_cast<std::size_t>(v)] = -1;
      switch (read) {
        case SECTION_READ_OK: break;
        case SECTION_READ_NO_MEMORY: result = kQnrBuildNoMemory; return false;
        default: result = kQnrBuildBadFile; return false;
      }
      // After the last group's faces the tables are not needed any more:
      // their memory goes before the tree is built.
      if (next == nf) release_tables();
      MeshContext* ctx = context_of(s, number);
      section_triangles_release(s);
      if (!ctx) {
        result = kQnrBuildNoMemory;
        return false;
      }
      set_record_word26_ptr(g, mesh_context_handle(ctx));
      made.add(g, ctx);
      *built = true;
      if (foreign) *area = group_area_and_boxes(g, ctx);
      return true;
    };

    rec_for_each_child(work_buffer, [&](int32_t* g) {
      bool built = false;
      double area = 0;
      if (rec_subtype(g) == ICKTXT && rec_headlen(g) > 28 && !build_group(g, &built, &area))
        return false;
      if (!renew) return true;
      if (built && closed_intersection_polylines(g) > 0) {
        std::vector<int32_t> copy = without_closed_polylines(g);
        if (!qnr_rebuild_intersections(copy, area)) {
          renew = false;
          std::vector<int32_t>().swap(renewed);
          return true;
        }
        append_words(renewed, copy.data(), copy.size());
      } else {
        append_words(renewed, g, static_cast<std::size_t>(rec_totlen(g)));
      }
      return true;
    });
    if (result != kQnrBuildOk) return result;
    if (renew) {
      if (renewed.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()))
        return kQnrBuildNoMemory;
      renewed[W_DATALEN] = static_cast<int32_t>(renewed.size()) - renewed[W_HEADLEN];
      if (work_buffer_capacity < renewed.size() &&
          (!grow_work_buffer(&work_buffer, &work_buffer_capacity, renewed.size()) ||
           work_buffer_capacity < renewed.size()))
        return kQnrBuildNoMemory;
      std::copy(renewed.begin(), renewed.end(), work_buffer);
    }
    made.keep();
    return kQnrBuildOk;
  } catch (const std::bad_alloc&) {
    return kQnrBuildNoMemory;
  }
}
