#include "texture/texture_apply.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>
#include <future>
#include <map>
#include <span>
#include <stdexcept>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "core/alloc.h"
#include "core/entity.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/transform.h"
#include "core/zero_words.h"
#include "core/tree_edit.h"
#include "mesh/kept_walks.h"
#include "mesh/mesh_context.h"
#include "mesh/mesh_ops.h"
#include "mesh/triangles.h"
#include "mesh/tricolour.h"
#include "mesh/vecbox.h"
#include "model/entity_kinds.h"
#include "model/io/object_triangles.h"
#include "model/operation_values.h"
#include "model/ops/repair_drivers.h"
#include "model/ops/repair_status.h"
#include "texture/mesh_projection.h"
#include "texture/projection_areas.h"
#include "texture/texture_cache.h"
#include "texture/texture_images.h"
#include "texture/texture_projection.h"
#include "texture/texture_record_ops.h"
#include "texture/texture_records.h"
#include "texture/texture_space.h"
#include "util/unfilled_vector.h"

namespace {

TextureApplyState g_apply;
TextureApplyHooks g_apply_hooks;

// Gives the pages of words read no more back (zero_words) on a thread of
// their own; the next give, finish or the destructor waits for the one
// before, so the words' buffer may go once it has finished.
class PagesGivenBack {
 public:
  void give(int32_t* words, std::size_t n) {
    finish();
    try {
      pending_ = std::async(std::launch::async, [words, n] { zero_words(words, n); });
    } catch (const std::system_error&) {
      zero_words(words, n);
    }
  }
  void finish() {
    if (pending_.valid()) pending_.get();
  }

 private:
  std::future<void> pending_;
};

void step_help(int id, int flag) {
  if (g_apply_hooks.show_step_help) g_apply_hooks.show_step_help(id, flag);
}

std::span<const TexturePickItem> live_picks() {
  return std::span<const TexturePickItem>(g_apply.picks).first(std::min(g_apply.pick_count, g_apply.picks.size()));
}

void restore_view(const std::vector<unsigned char>& view) {
  if (g_apply_hooks.restore_view_and_refresh) g_apply_hooks.restore_view_and_refresh(view);
}

// An item taken back (way 1) or dropped (-1): its counts, a surface pick's
// level, a saved view shown again.
void step_item(const TexturePickItem& item, int way) {
  switch (item.type) {
    case TexturePickType::kSurface:
      g_apply.pick_level = way > 0 ? item.level : item.level_before;
      g_apply.picked_surface_count += way;
      step_help(kTextureHelpPick, 1);
      break;
    case TexturePickType::kView:
      restore_view(item.view);
      break;
    default:
      g_apply.transform_count += way;
  }
}

template <typename T>
T swap_option(T& field, T value) {
  const T old = field;
  field = value;
  return old;
}

int32_t* model_at(std::ptrdiff_t off) { return off >= 0 && model_buffer ? model_buffer + off : nullptr; }
std::ptrdiff_t model_offset(const int32_t* r) { return r && model_buffer ? r - model_buffer : -1; }

// Room in the model buffer for `words` more.
void model_room(std::size_t words) {
  const std::size_t need = static_cast<std::size_t>(rec_totlen(model_buffer)) + words + 16;
  if (need > model_buffer_capacity) grow_model_buffer_or_exit(nullptr, &model_buffer, need);
}

const char* const kQuestion =
    "The surface(s) already contain textures, adding the new texture would overwrite some areas.\r\n\r\n"
    "Continue adding the texture to the surface(s)?";

bool is_group_record(const int32_t* r) { return r && get_record_listdepth(r) == LEVEL_GROUP; }

// Every ICSURF child of a group.
void group_surfaces(int32_t* group, std::vector<int32_t*>& out) {
  rec_for_each_child(group, [&](int32_t* c) {
    if (rec_subtype(c) == ICSURF) out.push_back(c);
    return true;
  });
}

// The surfaces one pick designates, by its level.
std::vector<int32_t*> picked_surfaces_of(const TexturePickItem& item) {
  std::vector<int32_t*> out;
  int32_t* r = model_at(item.record);
  if (!r) return out;
  if (item.level == kPickPart) {
    rec_for_each_child(model_buffer, [&](int32_t* g) {
      if (is_group_record(g)) group_surfaces(g, out);
      return true;
    });
  } else if (item.level == kPickShell) {
    group_surfaces(r, out);
  } else if (rec_subtype(r) == ICSURF) {
    out.push_back(r);
  }
  return out;
}

void map_point(const float m[12], const float in[3], float out[3]) {
  float p[3] = {in[0], in[1], in[2]};
  transform_point3d(p, m);
  std::copy(p, p + 3, out);
}

void put_float(std::vector<int32_t>& w, std::size_t at, float v) { w[at] = float_word(v); }

// The projection block after the area's nine points.
std::vector<int32_t> projection_block(const float view[4][3], const float world[4][3], const float box[6]) {
  const TextureApplyState& s = g_apply;
  const TextureViewHooks& vh = texture_view_hooks();
  if (s.projection_type == kProjectCylinder) {
    std::vector<int32_t> b(37, 0);
    float to_view[12];
    vh.world_to_view(to_view);
    const float centre[3] = {(box[0] + box[3]) / 2, (box[1] + box[4]) / 2, (box[2] + box[5]) / 2};
    float cv[3];
    map_point(to_view, centre, cv);
    float mean[3] = {0, 0, 0};
    for (int i = 0; i < 4; ++i)
      for (int k = 0; k < 3; ++k) mean[k] += view[i][k] / 4;
    // Read by position: type 1, axis point 5-7, wrap 16, keep 20, radius 22,
    // height 24, frame 25-36; the offset of the frame from the axis and the
    // axis direction fill the words between.
    b[0] = 3456, b[1] = kProjectCylinder, b[2] = 3457;
    put_float(b, 3, mean[0] - cv[0]), put_float(b, 4, mean[1] - cv[1]);
    for (int k = 0; k < 3; ++k) put_float(b, 5 + static_cast<std::size_t>(k), centre[k]);
    b[8] = 3458;
    put_float(b, 9, 0), put_float(b, 10, 1), put_float(b, 11, 0);
    b[12] = 3459;
    put_float(b, 13, mean[2] - cv[2]);
    b[15] = 3460, b[16] = s.cylinder_wrap, b[17] = 3461;
    put_float(b, 18, s.cylinder_wrap_angle);
    b[19] = 3462, b[20] = s.cylinder_keep, b[21] = 3463, b[23] = 3464;
    // The pairs of box corners farthest apart in view x and in view y.
    float c[8][3], v[8][3];
    for (int i = 0; i < 8; ++i) {
      c[i][0] = box[(i & 1) ? 3 : 0], c[i][1] = box[(i & 2) ? 4 : 1], c[i][2] = box[(i & 4) ? 5 : 2];
      map_point(to_view, c[i], v[i]);
    }
    auto world_gap = [&](int axis) {
      float best = -1, gap = 0;
      for (int i = 0; i < 8; ++i)
        for (int j = i + 1; j < 8; ++j) {
          const float d = std::fabs(v[i][axis] - v[j][axis]);
          if (d > best) {
            best = d;
            const float dx = c[i][0] - c[j][0], dy = c[i][1] - c[j][1], dz = c[i][2] - c[j][2];
            gap = std::sqrt(dx * dx + dy * dy + dz * dz);
          }
        }
      return gap;
    };
    put_float(b, 22, world_gap(0) / 2);
    put_float(b, 24, world_gap(1));
    for (int i = 0; i < 4; ++i)
      for (int k = 0; k < 3; ++k) put_float(b, 25 + static_cast<std::size_t>(3 * i + k), view[i][k]);
    return b;
  }
  std::vector<int32_t> b(38, 0);
  // The image plane, facing the camera.
  float e1[3], e3[3];
  for (int k = 0; k < 3; ++k) e1[k] = world[1][k] - world[0][k], e3[k] = world[3][k] - world[0][k];
  auto unit = [](float* a) {
    const float l = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    if (l > 0)
      for (int k = 0; k < 3; ++k) a[k] /= l;
  };
  unit(e1), unit(e3);
  float n[3] = {e1[1] * e3[2] - e1[2] * e3[1], e1[2] * e3[0] - e1[0] * e3[2], e1[0] * e3[1] - e1[1] * e3[0]};
  unit(n);
  double eye[3], target[3];
  vh.camera_eye(eye);
  vh.camera_target(target);
  const double w[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
  if (n[0] * w[0] + n[1] * w[1] + n[2] * w[2] > 0)
    for (float& x : n) x = -x;
  const float d = -(world[0][0] * n[0] + world[0][1] * n[1] + world[0][2] * n[2]);
  b[0] = 3456, b[1] = kProjectStraight, b[2] = 3457;
  for (int k = 0; k < 3; ++k) put_float(b, 3 + static_cast<std::size_t>(k), n[k]);
  put_float(b, 6, d);
  b[7] = 3458, b[8] = 0, b[9] = 3459;
  put_float(b, 10, -1), put_float(b, 11, 1);
  b[12] = 3460;
  for (int k = 0; k < 3; ++k)
    put_float(b, 13 + static_cast<std::size_t>(k),
              (world[0][k] + world[1][k] + world[2][k] + world[3][k]) / 4);
  b[16] = 3461, b[17] = 0, b[18] = 3462, b[19] = s.cutoff_on, b[20] = 3463;
  put_float(b, 21, static_cast<float>(s.cutoff_angle));
  b[22] = 3464, b[23] = s.visible_only, b[24] = 3465, b[25] = s.tile;
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 3; ++k) put_float(b, 26 + static_cast<std::size_t>(3 * i + k), world[i][k]);
  return b;
}

// The surface's box, measured and cached when it has none.
bool surface_box(int32_t* surface, float box[6]) {
  if (get_record_cached_bbox(surface, box)) return true;
  if (!mesh_subobject_bounds(surface, box, box + 3) || box[0] > box[3]) return false;
  set_record_cached_bbox(surface, box);
  return true;
}

TexturedVertex vertex_of(const double* p, const double* n, const double* rgb, int corner) {
  TexturedVertex v{};
  for (int k = 0; k < 3; ++k) {
    v.position[k] = p[k];
    v.normal[k] = static_cast<float>(n[k]);
    v.colour[k] = rgb[k];
  }
  v.flags = kTexturedCorner | (1 << corner);
  return v;
}

// One surface through the projection: the result, or false when none.
bool compute_surface(int32_t* local_root, int32_t* local_object, int32_t* surface, TextureApplyResult& out) {
  // The surface's triangles by reference; each is read when the split takes it.
  ObjectTriangleRefs tris;
  float own_box[6];
  surface_box(surface, own_box);
  object_triangle_refs(surface, tris);
  TextureImage* image = new_texture_image();
  if (!image) return false;
  image->kind = kImageWithoutFile;
  set_current_texture_image(image);
  int32_t* area = nullptr;
  int32_t* method = nullptr;
  int32_t* texture = find_surface_texture(local_root, nullptr, local_object, &area, &method, 1, nullptr);
  bool ok = false;
  if (texture) {
    set_texture_projection(local_object, texture, area, method);
    set_texture_split_option(0);
    if (TextureProjection* p = texture_projection_at(get_current_projection())) {
      p->box[2] = p->box[3] = 1;
      p->box_copy[2] = p->box_copy[3] = 1;
      p->domain_size[0] = p->domain_size[1] = 1;
    }
    const double unit_box[4] = {0, 0, 1, 1};
    if (g_apply.projection_type != kProjectCylinder) build_texture_split_lines(unit_box, 0);
    ok = alloc_textured_triangle_buffers() != 0;
  }
  if (ok) {
    set_cylinder_setup_flag();
    prepare_texture_projections();
    // Unclaimed pieces per chunk, appended in chunk order: the same for any
    // thread count.
    std::vector<std::vector<TexturedVertex>> own((tris.size() + kTextureSplitChunk - 1) / kTextureSplitChunk);
    std::vector<std::vector<uint32_t>> own_from(own.size());
    ParallelTriangles job;
    job.count = tris.size();
    job.source = [&](std::size_t i, double pos[9], double nrm[9], double*, const void** tag) {
      ObjectTriangle t;
      object_triangle_fill(tris[i], t);
      for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 3; ++k) pos[3 * c + k] = t.corner[c][k], nrm[3 * c + k] = t.normal[c][k];
      *tag = &tris[i];
    };
    // With each chunk's pieces counted first, they go straight to their
    // places in the result: a chunk's next place, and its end.
    std::vector<std::size_t> place, place_end;
    if (texture_compute_places_pieces)
      job.unclaimed_room = [&](const std::vector<std::size_t>& counts) {
        place.resize(counts.size());
        place_end.resize(counts.size());
        std::size_t end = 0;
        for (std::size_t c = 0; c < counts.size(); ++c) place[c] = end, place_end[c] = end += counts[c];
        out.untextured.resize(3 * end);
        out.untextured_from.resize(end);
      };
    job.unclaimed = [&](std::size_t i, const TriangleArrays& pieces) {
      double rgb[3][3];
      for (int c = 0; c < 3; ++c) object_triangle_rgb(tris[i], c, rgb[c]);
      if (!place.empty()) {
        std::size_t& at = place[i / kTextureSplitChunk];
        if (at + pieces.count() > place_end[i / kTextureSplitChunk])
          throw std::logic_error("texture split: more pieces than counted");
        for (std::size_t c = 0; c < 3 * pieces.count(); ++c)
          out.untextured[3 * at + c] = vertex_of(&pieces.positions[3 * c], &pieces.normals[3 * c], rgb[c % 3],
                                                 static_cast<int>(c % 3));
        std::fill_n(out.untextured_from.begin() + static_cast<std::ptrdiff_t>(at), pieces.count(),
                    static_cast<uint32_t>(i));
        at += pieces.count();
        return;
      }
      std::vector<TexturedVertex>& v = own[i / kTextureSplitChunk];
      for (std::size_t c = 0; c < 3 * pieces.count(); ++c)
        v.push_back(vertex_of(&pieces.positions[3 * c], &pieces.normals[3 * c], rgb[c % 3],
                              static_cast<int>(c % 3)));
      own_from[i / kTextureSplitChunk].insert(own_from[i / kTextureSplitChunk].end(), pieces.count(),
                                              static_cast<uint32_t>(i));
    };
    split_triangles_in_parallel(job);
    out.triangle_count = tris.size();
    // Else the chunks' pieces in chunk order, copied on all cores.
    if (place.empty()) {
      std::vector<std::size_t> at(own.size() + 1, 0);
      for (std::size_t c = 0; c < own.size(); ++c) at[c + 1] = at[c] + own[c].size();
      out.untextured.resize(at.back());
      out.untextured_from.resize(at.back() / 3);
      tbb::parallel_for(std::size_t{0}, own.size(), [&](std::size_t c) {
        std::copy(own[c].begin(), own[c].end(), out.untextured.begin() + static_cast<std::ptrdiff_t>(at[c]));
        std::copy(own_from[c].begin(), own_from[c].end(),
                  out.untextured_from.begin() + static_cast<std::ptrdiff_t>(at[c] / 3));
        std::vector<uint32_t>().swap(own_from[c]);
        // Its pages go back before the chunk is freed: the copy takes their room.
        zero_words(reinterpret_cast<int32_t*>(own[c].data()),
                   own[c].capacity() * sizeof(TexturedVertex) / sizeof(int32_t));
        std::vector<TexturedVertex>().swap(own[c]);
      });
    }
    const TextureProjection* p = get_texture_projection();
    double a = 0, b = 1;
    if (g_apply.projection_type == kProjectCylinder && p) a = p->box[0], b = p->box[2];
    // Each buffer's vertices taken on all cores, in their places.
    const bool rescale = g_apply.projection_type == kProjectCylinder && b != a;
    draw_textured_triangles(0, local_object,
                            [&](const int32_t*, TextureImage*, const TexturedVertex* v, std::size_t count) {
                              const std::size_t at = out.textured.size();
                              out.textured.resize(at + count);
                              out.textured_from.resize((at + count) / 3, kNoSourceTriangle);
                              TexturedVertex* to = out.textured.data() + at;
                              // A batch at a time; with the release, the pages of a
                              // batch read go back before the next one is copied (the
                              // buffers are freed after the call).
                              const std::size_t batch =
                                  texture_compute_releases_read ? std::max<std::size_t>(texture_copy_batch(), 1) : count;
                              PagesGivenBack given_back;
                              for (std::size_t first = 0; first < count; first += batch) {
                                const std::size_t last = std::min(count, first + batch);
                                tbb::parallel_for(tbb::blocked_range<std::size_t>(first, last, 4096),
                                                  [&](const tbb::blocked_range<std::size_t>& range) {
                                  for (std::size_t i = range.begin(); i != range.end(); ++i) {
                                    TexturedVertex x = v[i];
                                    if (const auto* src = static_cast<const ObjectTriangleRef*>(x.source_tag)) {
                                      object_triangle_rgb(*src, static_cast<int>(i % 3), x.colour);
                                      if ((at + i) % 3 == 0 && src >= tris.data() && src < tris.data() + tris.size())
                                        out.textured_from[(at + i) / 3] = static_cast<uint32_t>(src - tris.data());
                                    }
                                    if (rescale) x.uv[0] = (x.uv[0] - a) / (b - a);
                                    to[i] = x;
                                  }
                                });
                                if (texture_compute_releases_read)
                                  given_back.give(reinterpret_cast<int32_t*>(const_cast<TexturedVertex*>(v + first)),
                                                  (last - first) * sizeof(TexturedVertex) / sizeof(int32_t));
                              }
                              given_back.finish();
                            });
  } else {
    free_textured_triangle_buffers();
  }
  set_current_texture_image(nullptr);
  free_texture_image(image);
  texture_projection_reset();
  // A surface that came back whole and untextured is no result.
  return ok && out.untextured.size() != 3 * tris.size() && !(out.textured.empty() && out.untextured.empty());
}

// ---- Acceptance ---------------------------------------------------------------

bool repair_one_group(int32_t* group) {
  ++g_apply.repairs;
  if (g_apply_hooks.repair_group) return g_apply_hooks.repair_group(group);
  RepairValues& rv = operation_values().repair;
  const RepairGapSettingsKept kept;
  if (count_closed_polygons(group) > 0) {
    rv.fix_gap_fill = 0;
  } else {
    rv.fix_gap_fill = 1;
    rv.gap_fill_tolerance = -3.0f;
  }
  RepairRunRequest q;
  q.entity = group;
  q.delete_sources = 1;
  q.mode = 1;
  q.forced_type = 3;
  q.refresh_tree = 1;
  const KeepTreeWalks walks;
  if (texture_accept_walks_ahead)
    if (MeshContext* ctx = mesh_context_from_handle(get_record_word26_ptr(group))) tree_walk_keep_now(ctx);
  int32_t* r = verify_repair_shells(q);
  return r && r != model_buffer;
}

// The object template: a POLYHD of triangle kind in the surface's colour.
std::vector<int32_t> object_template(const int32_t* surface) {
  std::vector<int32_t> t(static_cast<std::size_t>(get_header_length_for_subtype(POLYHD)), 0);
  init_record(t.data(), NODE, POLYHD);
  set_record_word20(t.data(), 2);
  entity_set_color_index(2, t.data());
  float rgb[3];
  entity_get_color(surface, rgb);
  entity_set_color(t.data(), rgb);
  return t;
}

// The FACE record of the triangle v[0], v[1], v[2] in face (every word written).
void face_of_vertices(const TexturedVertex* v, const float rgb[3], int32_t* face) {
  init_record(face, POLYG3, FACE);
  float c[9], uv[6], col[3][3];
  for (int k = 0; k < 3; ++k) {
    const TexturedVertex& x = v[k];
    for (int i = 0; i < 3; ++i) c[3 * k + i] = static_cast<float>(x.position[i]), col[k][i] = static_cast<float>(x.colour[i]);
    uv[2 * k] = static_cast<float>(x.uv[0]), uv[2 * k + 1] = static_cast<float>(x.uv[1]);
  }
  trirec_set_corners(face, c);
  entity_set_color(face, rgb);
  trirec_set_vertex_colors(face, col);
  trirec_set_uvs(face, uv);
}


// The vertices the new triangles' corners take in one group's mesh: a
// corner at the very point of a corner of the surface triangle it came from
// takes that corner's vertex; the corners at one other point take one new
// vertex of the group. The repair's weld then finds joined what it would
// join, each vertex at the point its corners had. A point that is not
// finite is joined to nothing.
struct CornerHandOver {
  ObjectTriangleRefs old;  // the surface's triangles, as computed
  const std::vector<uint32_t>* from = nullptr;
  struct Point {
    uint32_t bits[3];
    bool operator==(const Point& o) const {
      return bits[0] == o.bits[0] && bits[1] == o.bits[1] && bits[2] == o.bits[2];
    }
  };
  struct PointHash {
    std::size_t operator()(const Point& p) const {
      return (std::size_t{p.bits[0]} * 0x9E3779B97F4A7C15ull) ^ (std::size_t{p.bits[1]} * 0xC2B2AE3D27D4EB4Full) ^
             p.bits[2];
    }
  };
  // The group's new vertices, each with one reference of its own until
  // let_go.
  std::unordered_map<Point, MeshVertex*, PointHash> made;

  // Corner vertices (null: a new vertex of its own) of the n faces from
  // triangle first of the buffer on.
  void corners(const int32_t* faces, std::size_t stride, std::size_t first, std::size_t n,
               std::vector<MeshVertex*>& out) {
    out.assign(3 * n, nullptr);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 2048), [&](const tbb::blocked_range<std::size_t>& r) {
      for (std::size_t i = r.begin(); i != r.end(); ++i) {
        const uint32_t src = from && first + i < from->size() ? (*from)[first + i] : kNoSourceTriangle;
        const TopoTriangle* t = src < old.size() ? old[src].topo : nullptr;
        for (int c = 0; c < 3; ++c) {
          float p[3];
          face_corner_point(faces + i * stride, c, p);
          if (!(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]))) continue;
          const std::size_t k = 3 * i + static_cast<std::size_t>(c);
          for (int j = 0; t && j < 3 && !out[k]; ++j) {
            MeshVertex* v = t->v[j];
            if (v && v->mark == 0 && std::bit_cast<uint32_t>(v->x) == std::bit_cast<uint32_t>(p[0]) &&
                std::bit_cast<uint32_t>(v->y) == std::bit_cast<uint32_t>(p[1]) &&
                std::bit_cast<uint32_t>(v->z) == std::bit_cast<uint32_t>(p[2]))
              out[k] = v;
          }
        }
      }
    });
    // The corners left, but for points that are not finite.
    for (std::size_t k = 0; k < 3 * n; ++k) {
      if (out[k]) continue;
      float p[3];
      face_corner_point(faces + (k / 3) * stride, static_cast<int>(k % 3), p);
      if (!(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]))) continue;
      const Point key{{std::bit_cast<uint32_t>(p[0]), std::bit_cast<uint32_t>(p[1]), std::bit_cast<uint32_t>(p[2])}};
      auto it = made.find(key);
      if (it == made.end()) {
        MeshVertex* v = nullptr;
        if (!vertex_new_at(&v, p)) continue;
        v->refs = 1;
        it = made.emplace(key, v).first;
      }
      out[k] = it->second;
    }
  }
  // The group's new vertices let go: those no corner took go back.
  void let_go() {
    for (auto& [key, v] : made) vertex_release(v);
    made.clear();
  }
  ~CornerHandOver() { let_go(); }
};

// Builds one new surface after the record at `after` from the vertices (let
// go once their faces are made); its triangles go into the group's mesh
// under stamp j. The new surface's offset; *uv_box (umin, vmin, umax, vmax)
// when given.
std::ptrdiff_t build_surface(std::ptrdiff_t after, std::ptrdiff_t group, std::vector<int32_t> object,
                             TexturedVertexBuffer& v, int32_t j, int32_t word35,
                             const std::string& material, const float rgb[3], double* uv_box,
                             CornerHandOver* hand_over) {
  MeshContext* ctx = mesh_context_from_handle(get_record_word26_ptr(model_at(group)));
  const std::size_t face_words = static_cast<std::size_t>(get_header_length_for_subtype(FACE)) + 9;
  TriCell* list = nullptr;
  float box[6];
  box[0] = box[1] = box[2] = 3e38f;
  box[3] = box[4] = box[5] = -3e38f;
  int32_t ids = 0;
  if (uv_box) {
    uv_box[0] = uv_box[1] = 1e300, uv_box[2] = uv_box[3] = -1e300;
    for (std::size_t t = 0; t + 2 < v.size(); t += 3)
      for (std::size_t k = 0; k < 3; ++k) {
        const TexturedVertex& x = v[t + k];
        uv_box[0] = std::min(uv_box[0], x.uv[0]), uv_box[2] = std::max(uv_box[2], x.uv[0]);
        uv_box[1] = std::min(uv_box[1], x.uv[1]), uv_box[3] = std::max(uv_box[3], x.uv[1]);
      }
  }
  const std::size_t triangles = v.size() / 3;
  const std::size_t face_batch = std::max<std::size_t>(texture_face_batch(), 1);
  UnfilledVector<int32_t> faces(std::min(triangles, face_batch) * face_words);
  std::vector<MeshVertex*> shared;
  // The new cells in list order: each batch's, gathered while they are
  // fresh, go before those of the batches made before it.
  UnfilledVector<TriCell*> cells(ctx ? triangles : 0);
  std::size_t cells_from = cells.size();
  std::vector<TriCell*> batch_cells;
  // Ends (its destructor waits) before v, which the caller holds, goes.
  PagesGivenBack given_back;
  batch_cells.reserve(ctx ? std::min(triangles, face_batch) : 0);
  for (std::size_t first = 0; ctx && first < triangles; first += face_batch) {
    const std::size_t n = std::min(face_batch, triangles - first);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 512), [&](const tbb::blocked_range<std::size_t>& r) {
      for (std::size_t i = r.begin(); i != r.end(); ++i)
        face_of_vertices(&v[3 * (first + i)], rgb, &faces[i * face_words]);
    });
    // The batch's vertices are read no more: their pages go back, on a
    // thread of their own while the next batch is made, so the mesh grows
    // into the room they leave.
    given_back.give(reinterpret_cast<int32_t*>(&v[3 * first]), 3 * n * sizeof(TexturedVertex) / sizeof(int32_t));
    int err = 0;
    if (hand_over) hand_over->corners(faces.data(), face_words, first, n, shared);
    TriCell* const before = list;
    const bool added = mesh_add_triangles_on(faces.data(), face_words, n, uv_box ? word35 : -1,
                                             hand_over ? shared.data() : nullptr, &list, box, nullptr, &ids, j,
                                             &err, ctx, texture_accept_boxes_on_add);
    batch_cells.clear();
    // At most one cell a triangle.
    for (TriCell* c = list; c != before; c = c->next) batch_cells.push_back(c);
    cells_from -= batch_cells.size();
    std::copy(batch_cells.begin(), batch_cells.end(), cells.begin() + static_cast<std::ptrdiff_t>(cells_from));
    if (!added) break;
  }
  std::vector<TriCell*>().swap(batch_cells);
  given_back.finish();
  // Their room goes before the tree's.
  TexturedVertexBuffer().swap(v);
  set_record_subtype(object.data(), ICSURF);
  set_record_word34(object.data(), j);
  set_record_word35(object.data(), word35);
  if (box[0] <= box[3]) set_record_cached_bbox(object.data(), box);
  set_record_material_name(object.data(), material.c_str());
  model_room(object.size());
  int32_t* made = nextinsert(model_at(after), model_buffer, object.data());
  if (ctx) {
    // The records' boxes made as trilist_box makes them (when added, or
    // from the cells gathered once). Each list cell then moves into the
    // first leaf that takes its triangle; the cells no leaf took are freed
    // in list order.
    if (cells_from > 0) cells.erase(cells.begin(), cells.begin() + static_cast<std::ptrdiff_t>(cells_from));
    list = nullptr;
    if (!texture_accept_boxes_on_add) {
      std::vector<TriRecord*> recs(cells.size());
      tbb::parallel_for(tbb::blocked_range<std::size_t>(0, cells.size(), 8192),
                        [&](const tbb::blocked_range<std::size_t>& r) {
                          for (std::size_t i = r.begin(); i != r.end(); ++i) recs[i] = cells[i]->tri;
                        });
      float measured[6];
      records_box(recs.data(), recs.size(), measured);
    }
    tree_insert_cells(cells.data(), cells.size(), CellIds::kForce, ctx);
    TriCell* left = nullptr;
    TriCell** left_tail = &left;
    for (TriCell* c : cells)
      if (c) {
        c->next = nullptr;
        *left_tail = c;
        left_tail = &c->next;
      }
    trilist_free(&left, ctx);
  }
  if (made) stamp_record_modified(made, 0);
  return model_offset(made);
}

// Writes the box's corners into the list's first texture area.
void span_first_area(int32_t* list, const double uv_box[4]) {
  int32_t* area = nullptr;
  rec_for_each_child(list, [&](int32_t* c) {
    if (rec_subtype(c) == TEXTURE_BOX) area = c;
    return !area;
  });
  if (!area) return;
  const std::vector<int32_t> box = new_area_record(uv_box[0], uv_box[2], uv_box[1], uv_box[3]);
  std::copy(box.begin() + rec_headlen(box.data()), box.end(), rec_data(area));
  set_texture_area_arrow(area);
}

}  // namespace

bool texture_accept_walks_ahead = true;
bool texture_accept_shares_vertices = true;
bool texture_accept_boxes_on_add = true;
bool texture_compute_places_pieces = true;
bool texture_compute_releases_read = true;
std::size_t& texture_face_batch() {
  static std::size_t triangles = std::size_t{1} << 16;
  return triangles;
}
std::size_t& texture_copy_batch() {
  static std::size_t vertices = std::size_t{1} << 16;
  return vertices;
}

TextureApplyState& texture_apply_state() { return g_apply; }
TextureApplyHooks& texture_apply_hooks() { return g_apply_hooks; }

void texture_apply_reset() { g_apply = TextureApplyState{}; }

int get_active_texture_command() {
  if (!g_apply.results.empty()) return kTextureCmdAccept;
  if (g_apply.picked_surface_count > 0) return kTextureCmdApply;
  if (g_apply.image || !g_apply.image_file.empty()) return kTextureCmdAdd;
  return 0;
}

void append_texture_pick(TexturePickType type, float x, float y, std::ptrdiff_t record, int32_t parameter,
                         int level, const std::vector<unsigned char>* view) {
  // A new item replaces the undone ones.
  g_apply.picks.resize(std::min(g_apply.pick_count, g_apply.picks.size()));
  TexturePickItem item;
  item.type = type;
  switch (type) {
    case TexturePickType::kSurface:
      item.record = record;
      item.triangle = parameter;
      item.level_before = g_apply.pick_level;
      item.level = level;
      if (++g_apply.picked_surface_count == 1) step_help(kTextureHelpPick, 0);
      break;
    case TexturePickType::kView:
      if (view && !view->empty())
        item.view = *view;
      else if (g_apply_hooks.save_view)
        g_apply_hooks.save_view(&item.view);
      break;
    default:
      item.x = x, item.y = y;
      ++g_apply.transform_count;
  }
  g_apply.picks.push_back(std::move(item));
  g_apply.pick_count = g_apply.picks.size();
}

void add_texture_pick(std::ptrdiff_t record, int32_t parameter, int level) {
  append_texture_pick(TexturePickType::kSurface, 0, 0, record, parameter, level);
}

void clear_texture_picks(int flags) {
  const bool had = g_apply.picked_surface_count > 0;
  if (flags & 1) {
    std::vector<TexturePickItem> kept;
    std::size_t live = 0;
    for (std::size_t i = 0; i < g_apply.picks.size(); ++i) {
      if (g_apply.picks[i].type == TexturePickType::kSurface) continue;
      live += i < g_apply.pick_count ? 1 : 0;
      kept.push_back(std::move(g_apply.picks[i]));
    }
    g_apply.picks = std::move(kept);
    g_apply.pick_count = live;
    g_apply.picked_surface_count = 0;
  } else {
    if (!(flags & 2)) {
      auto first = std::find_if(g_apply.picks.begin(), g_apply.picks.end(),
                                [](const TexturePickItem& i) { return i.type == TexturePickType::kView; });
      if (first != g_apply.picks.end() && g_apply_hooks.restore_view_and_refresh)
        g_apply_hooks.restore_view_and_refresh(first->view);
    }
    g_apply.picks.clear();
    g_apply.pick_count = 0;
    g_apply.transform_count = g_apply.picked_surface_count = 0;
  }
  if (had) step_help(kTextureHelpPick, 0);
}

void frame_corners_from_picks(int n, const float in[][3], float out[][3]) {
  float c[2] = {0, 0};
  for (int i = 0; i < n; ++i) {
    c[0] += in[i][0] / static_cast<float>(n), c[1] += in[i][1] / static_cast<float>(n);
    std::copy(in[i], in[i] + 3, out[i]);
  }
  if (g_apply.pick_count == 0) return;
  float m[6];
  set_identity_2x3(m);
  for (const TexturePickItem& item : live_picks()) {
    float t[6];
    set_identity_2x3(t);
    switch (item.type) {
      case TexturePickType::kMove:
        translate_matrix_2x3(t, item.x, item.y);
        transform_point2d(c, t);
        break;
      case TexturePickType::kScale:
        translate_matrix_2x3(t, -c[0], -c[1]);
        scale_matrix_2x3(t, item.x, item.y);
        translate_matrix_2x3(t, c[0], c[1]);
        break;
      case TexturePickType::kRotate:
        translate_matrix_2x3(t, -c[0], -c[1]);
        rotate_matrix_2x3(t, item.x);
        translate_matrix_2x3(t, c[0], c[1]);
        break;
      default:
        continue;
    }
    multiply_matrix_2x3(m, t);
  }
  for (int i = 0; i < n; ++i) transform_point2d(out[i], m);
}

int pick_texture_surface(int x, int y, int level) {
  if (g_apply.pick_level != kPickNone && g_apply.picked_surface_count > 0 && level != g_apply.pick_level) return 0;
  int32_t* record = nullptr;
  int32_t triangle = 0;
  if (level >= kPickShell && level <= kPickTriangle) {
    if (!g_apply_hooks.pick_surface || !g_apply_hooks.pick_surface(x, y, &record, &triangle) || !record) return 0;
    if (rec_subtype(record) == ICSURF && triangle == 0) return 0;
    if (texture_list_after(record, model_buffer, nullptr) && MsgBoxYesNo(kQuestion) != 1) return 0;
    if (level == kPickShell) record = entity_owner(record);
    if (!record) return 0;
    if (level != kPickTriangle) triangle = 0;
  } else if (level == kPickPart) {
    record = model_buffer;
    bool textured = false;
    TexturableSurfaceWalk w;
    for (int32_t* s = first_texturable_surface(model_buffer, &w); s && !textured; s = next_texturable_surface(&w))
      textured = rec_subtype(s) == ICSURF && texture_list_after(s, model_buffer, nullptr);
    if (textured && MsgBoxYesNo(kQuestion) != 1) return 0;
  } else {
    return 0;
  }
  add_texture_pick(model_offset(record), triangle, level);
  g_apply.pick_level = level;
  return 1;
}

std::vector<const TexturePickItem*> live_surface_picks() {
  std::vector<const TexturePickItem*> out;
  for (const TexturePickItem& item : live_picks())
    if (item.type == TexturePickType::kSurface) out.push_back(&item);
  return out;
}

std::vector<int32_t*> picked_surfaces(const TexturePickItem& item) { return picked_surfaces_of(item); }

void push_texture_step(int kind, float a, float b) {
  const TexturePickType type = kind == 1 ? TexturePickType::kScale
                               : kind == 2 ? TexturePickType::kRotate
                                           : TexturePickType::kMove;
  append_texture_pick(type, a, b, -1, 0, 0);
}

void undo_texture_step() {
  TextureApplyState& s = g_apply;
  if (!s.results.empty() || s.no_results == 0) {
    free_texture_results();
    step_help(kTextureHelpPick, 1);
    if (!s.pick_view.empty()) restore_view(s.pick_view);
    return;
  }
  if (s.pick_count == 0 || s.picks.empty()) {
    clear_texture_picks(0);
    return;
  }
  s.pick_count = std::min(s.pick_count, s.picks.size()) - 1;
  step_item(s.picks[s.pick_count], -1);
}

void redo_texture_step() {
  TextureApplyState& s = g_apply;
  if (s.pick_count >= s.picks.size()) return;
  step_item(s.picks[s.pick_count++], 1);
}

void step_texture_frame_alpha(int up) {
  // In whole steps of 0.02, so that the bounds are met exactly.
  int steps = static_cast<int>(std::lround(g_apply.frame_alpha / 0.02f));
  steps = std::clamp(steps + (up ? 1 : -1), 1, 49);
  g_apply.frame_alpha = 0.02f * static_cast<float>(steps);
}

int set_texmap_projection(int type) { return swap_option(g_apply.projection_type, type); }
int get_texmap_projection() { return g_apply.projection_type; }
int set_texmap_visible_only(int on) { return swap_option(g_apply.visible_only, on); }
int get_texmap_visible_only() { return g_apply.visible_only; }
int set_texmap_use_cutoff(int on) { return swap_option(g_apply.cutoff_on, on); }
int get_texmap_use_cutoff() { return g_apply.cutoff_on; }
double set_texmap_cutoff_angle(double degrees) { return swap_option(g_apply.cutoff_angle, degrees); }
double get_texmap_cutoff_angle() { return g_apply.cutoff_angle; }
int set_texmap_tile(int on) { return swap_option(g_apply.tile, on); }
int get_texmap_tile() { return g_apply.tile; }
int set_texmap_wrap(int wrap, double angle) {
  g_apply.cylinder_wrap_angle = static_cast<float>(angle);
  return swap_option(g_apply.cylinder_wrap, wrap);
}
int get_texmap_wrap(double* angle) {
  if (angle) *angle = g_apply.cylinder_wrap_angle;
  return g_apply.cylinder_wrap;
}
int set_texmap_keep(int keep) { return swap_option(g_apply.cylinder_keep, keep); }
int get_texmap_keep() { return g_apply.cylinder_keep; }

void free_texture_results() {
  g_apply.results.clear();
  g_apply.no_results = 1;
}

void apply_texture_on_surfaces() {
  TextureApplyState& s = g_apply;
  if (s.pick_level == kPickNone || !model_buffer) return;
  step_help(kTextureHelpComputing, 0);
  BeginBusyCursor();
  free_texture_results();
  s.no_results = 0;
  const TextureViewHooks& vh = texture_view_hooks();
  float view[4][3], world[4][3], to_world[12];
  frame_corners_from_picks(4, s.frame, view);
  vh.view_to_world(to_world);
  for (int i = 0; i < 4; ++i) map_point(to_world, view[i], world[i]);
  if (g_apply_hooks.save_view) g_apply_hooks.save_view(&s.pick_view);

  // The surfaces, their box, one entry per surface (a triangle pick does not
  // limit the computation): in descending buffer position.
  std::vector<std::ptrdiff_t> entries;
  float box[6] = {3e38f, 3e38f, 3e38f, -3e38f, -3e38f, -3e38f};
  for (const TexturePickItem& item : live_picks()) {
    if (item.type != TexturePickType::kSurface) continue;
    for (int32_t* r : picked_surfaces_of(item)) {
      entries.push_back(model_offset(r));
      float b[6];
      if (surface_box(r, b))
        for (int k = 0; k < 3; ++k) box[k] = std::min(box[k], b[k]), box[3 + k] = std::max(box[3 + k], b[3 + k]);
    }
  }
  std::sort(entries.begin(), entries.end(), std::greater<>());
  entries.erase(std::unique(entries.begin(), entries.end()), entries.end());

  // The local group: an empty POLYHD and its list holding the projection area.
  const auto head = [](int32_t sub) { return static_cast<std::size_t>(get_header_length_for_subtype(sub)); };
  std::vector<int32_t> poly(head(POLYHD), 0);
  init_record(poly.data(), NODE, POLYHD);
  std::vector<int32_t> list;
  texture_list_after(poly.data(), nullptr, &list);
  s.template_list = list;
  std::vector<int32_t> area = new_area_over_frame(list.data());
  set_record_material_name(area.data(), "default");
  set_texture_word17(area.data(), 7);
  set_record_word14(area.data(), -1);
  std::string cached = s.image_file.empty() ? std::string() : copy_file_into_cache(s.image_file);
  if (cached.empty()) cached = std::filesystem::path(s.image_file).filename().string();
  if (cached.empty()) cached = "image";
  set_record_name(area.data(), cut_texture_name(cached).c_str());
  set_texture_long_name(area.data(), cached.c_str());
  // The template's area: a colour image over the same frame.
  {
    std::vector<int32_t> image_area = area;
    set_texture_word17(image_area.data(), 0);
    set_record_word14(image_area.data(), texture_code_from_kind(0));
    s.template_list.insert(s.template_list.end(), image_area.begin(), image_area.end());
    s.template_list[W_DATALEN] += rec_totlen(image_area.data());
  }
  const std::vector<int32_t> block = projection_block(view, world, box);
  area.insert(area.end(), block.begin(), block.end());
  area[W_DATALEN] += static_cast<int32_t>(block.size());
  list.insert(list.end(), area.begin(), area.end());
  list[W_DATALEN] += rec_totlen(area.data());
  std::vector<int32_t> local(head(GROUP), 0);
  init_record(local.data(), NODE, GROUP);
  local.insert(local.end(), poly.begin(), poly.end());
  local.insert(local.end(), list.begin(), list.end());
  local[W_DATALEN] = static_cast<int32_t>(poly.size() + list.size());
  int32_t* local_object = local.data() + head(GROUP);

  bool any_textured = false;
  for (std::ptrdiff_t off : entries) {
    TextureApplyResult r;
    r.surface = off;
    if (!compute_surface(local.data(), local_object, model_at(off), r)) continue;
    any_textured = any_textured || !r.textured.empty();
    s.results.push_back(std::move(r));
  }
  EndBusyCursor();
  if (!any_textured) {
    MsgBoxOk("Warning: the operation produced no textured triangles.");
    free_texture_results();
  }
  step_help(kTextureHelpPick, 1);
  if (any_textured) step_help(kTextureHelpAccept, 1);
}

int accept_applied_texture() {
  TextureApplyState& s = g_apply;
  if (s.results.empty() || !model_buffer) return 0;
  step_help(kTextureHelpAccept, 0);
  BeginBusyCursor();
  s.repairs = 0;
  const int saved_headers = std::exchange(extended_face_headers, 1);
  if (g_apply_hooks.scene_draw_hold) g_apply_hooks.scene_draw_hold(1);
  std::ptrdiff_t previous_group = -1;
  bool failed = false, rebuilt = false;
  CornerHandOver hand_over;
  for (TextureApplyResult& r : s.results) {
    int32_t* surface = model_at(r.surface);
    int32_t* group = surface ? entity_owner(surface) : nullptr;
    if (!group) continue;
    const std::ptrdiff_t group_off = model_offset(group);
    if (previous_group >= 0 && group_off != previous_group) {
      // Results go by descending position: the group behind is repaired
      // first and its rebuilt form lands behind this one.
      hand_over.let_go();
      if (!repair_one_group(model_at(previous_group))) {
        failed = true;
        break;
      }
    }
    previous_group = group_off;
    surface = model_at(r.surface);
    // The surface's triangles as the computation took them.
    CornerHandOver* corners = nullptr;
    if (texture_accept_shares_vertices) {
      hand_over.old.clear();
      if (object_triangle_refs(surface, hand_over.old) && hand_over.old.size() == r.triangle_count)
        corners = &hand_over;
    }
    int32_t* old_list = texture_list_after(surface, model_buffer, nullptr);
    const std::ptrdiff_t insert_at = model_offset(old_list ? old_list : surface);
    const std::vector<int32_t> object = object_template(surface);
    const std::string material = get_record_material_name(surface) ? get_record_material_name(surface) : "";
    float rgb[3];
    entity_get_color(surface, rgb);
    // The remainder first, right after the old list: the textured surface
    // then goes before it, right after the old list too.
    if (!r.untextured.empty()) {
      const int32_t j = static_cast<int32_t>(next_modification_stamp(model_buffer, 1));
      if (old_list) set_record_word35(model_at(insert_at), j);
      if (corners) corners->from = &r.untextured_from;
      const std::ptrdiff_t made = build_surface(insert_at, group_off, object, r.untextured, j, old_list ? j : -1,
                                                material, rgb, nullptr, corners);
      if (made >= 0 && old_list) {
        const std::vector<int32_t> copy(model_at(insert_at), rec_end(model_at(insert_at)));
        model_room(copy.size());
        nextinsert(model_at(made), model_buffer, copy.data());
      }
    }
    if (!r.textured.empty()) {
      const int32_t j = static_cast<int32_t>(next_modification_stamp(model_buffer, 1));
      std::vector<int32_t> list = s.template_list;
      set_record_word35(list.data(), j);
      double uv_box[4];
      if (corners) corners->from = &r.textured_from;
      const std::ptrdiff_t made =
          build_surface(insert_at, group_off, object, r.textured, j, j, material, rgb, uv_box, corners);
      if (made >= 0) {
        span_first_area(list.data(), uv_box);
        model_room(list.size());
        nextinsert(model_at(made), model_buffer, list.data());
      }
    }
    rebuilt = true;
    hand_over.old.clear();
    surface = model_at(r.surface);
    if (int32_t* l = texture_list_after(surface, model_buffer, nullptr)) delete_record(l, model_buffer);
    // The deletion takes the surface's triangles out of the group's mesh.
    delete_record(model_at(r.surface), model_buffer);
  }
  extended_face_headers = saved_headers;
  hand_over.let_go();
  if (!failed && previous_group >= 0 && !repair_one_group(model_at(previous_group))) failed = true;
  if (!failed) model_room(static_cast<std::size_t>(rec_totlen(model_buffer)));
  if (g_apply_hooks.scene_draw_hold) g_apply_hooks.scene_draw_hold(0);
  if (rebuilt && g_apply_hooks.rebuild_model_tree) g_apply_hooks.rebuild_model_tree();
  if (!failed && rebuilt && g_apply_hooks.select_first_node) g_apply_hooks.select_first_node();
  clear_texture_picks(1);
  free_texture_results();
  EndBusyCursor();
  return failed ? 0 : 1;
}

void apply_texture_accept_request() { g_apply.finished = 1; }
