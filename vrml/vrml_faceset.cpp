#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "core/alloc.h"
#include "core/entity.h"
#include "core/finders.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/transform.h"
#include "mesh/mesh_context.h"
#include "mesh/slice/poly_fill.h"
#include "mesh/tricolour.h"
#include "mesh/triangles.h"
#include "mesh/vecbox.h"
#include "vrml/vrml_convert.h"
#include "vrml/vrml_import.h"
#include "vrml/vrml_new_object.h"
#include "vrml/vrml_nodes.h"
#include "vrml/vrml_state.h"
#include "vrml/vrml_transform.h"

namespace {

constexpr float kDefaultGrey = 10.0f / 31.0f;
constexpr float kRangeStart = 3.4028235e38f;
constexpr size_t kTextureSpaceRoom = 2000;

float clamp01(float v) { return v < 0 ? 0.0f : (v > 1 ? 1.0f : v); }

template <class F>
std::span<const F> values_of(const std::vector<F>& v, size_t count, int per) {
  return {v.data(), std::min(v.size(), count * static_cast<size_t>(per))};
}

// The conversion of one face set.
class FaceSetConversion {
 public:
  explicit FaceSetConversion(const VrmlFaceSetInput& in) : in_(in) {}
  int run();

 private:
  enum class TexMode { kNone, kExplicit, kAuto };
  enum class ColourMode { kNone, kPerVertex, kPerFace };

  bool face_valid(size_t start, size_t end, size_t face) const;
  bool point_ok(int32_t i) const { return i >= 0 && static_cast<size_t>(i) < n_points_; }
  void vertex_colour(size_t pos, size_t face, float out[3]) const;
  // The (u, v) of the vertex at pos; false (and (0, 0)) once texturing stopped.
  bool vertex_uv(size_t pos, float out[2]);
  void add_triangle(const float p[9], const float tri_colour[3], const float vcol[9],
                    const float uv[6], bool textured);
  // Points, colours and (u, v) of the face's vertices, in order.
  void prepare_face(size_t start, size_t end, size_t face);
  void fan(size_t start, size_t end);
  void polygon(size_t start, size_t end);
  void append_records();
  // A new mesh context as ctx_, its handle kept in the import's list (so a
  // failed import frees it); memory running out on the way frees it here.
  int32_t new_import_context(VrmlContext& c);

  const VrmlFaceSetInput& in_;
  size_t n_points_ = 0;
  size_t n_colours_ = 0;
  size_t n_tex_points_ = 0;
  TexMode tex_mode_ = TexMode::kNone;
  ColourMode colour_mode_ = ColourMode::kNone;
  std::span<const int32_t> tex_index_;
  VrmlTextureAxes axes_;
  bool textured_ = false;       // still textured
  int32_t texture_id_ = -1;
  std::filesystem::path texture_path_;
  float u_range_[2] = {kRangeStart, -kRangeStart};
  float v_range_[2] = {kRangeStart, -kRangeStart};
  float material_colour_[3] = {kDefaultGrey, kDefaultGrey, kDefaultGrey};
  bool material_found_ = false;
  float set_box_[6] = {};
  MeshContext* ctx_ = nullptr;
  bool new_object_ = false;
  int32_t shape_number_ = 0;
  std::vector<int32_t> face_;
  int64_t skipped_ = 0;
  // The face being triangulated, by position from its start.
  std::vector<float> fp_, fcol_, fuv_;
  std::vector<char> ftex_;
  std::vector<int32_t> group_;  // the temporary ICKTXT group
};

int32_t FaceSetConversion::new_import_context(VrmlContext& c) {
  MeshContext* ctx = mesh_context_new();
  if (!ctx) throw VrmlMemoryEnd();
  int32_t handle = 0;
  try {
    c.contexts.reserve(c.contexts.size() + 1);
    handle = mesh_context_handle(ctx);
  } catch (const std::bad_alloc&) {
    mesh_context_free(ctx);
    throw VrmlMemoryEnd();
  }
  c.contexts.push_back(handle);
  ctx_ = ctx;
  return handle;
}

bool FaceSetConversion::face_valid(size_t start, size_t end, size_t face) const {
  for (size_t f = start; f < end; ++f) {
    if (!point_ok(in_.coord_index[f])) return false;
    if (tex_mode_ == TexMode::kExplicit && f < tex_index_.size()) {
      const int32_t t = tex_index_[f];
      if (t != -1 && (t < 0 || static_cast<size_t>(t) >= n_tex_points_)) return false;
    }
    if (colour_mode_ == ColourMode::kPerVertex) {
      const int32_t ci = in_.colour_index.size() == in_.coord_index.size() ? in_.colour_index[f]
                                                                          : in_.coord_index[f];
      if (ci < 0 || static_cast<size_t>(ci) >= n_colours_) return false;
    }
  }
  if (colour_mode_ == ColourMode::kPerFace && n_colours_ != 1) {
    size_t k = face;
    if (!in_.colour_index.empty()) {
      if (face >= in_.colour_index.size() || in_.colour_index[face] < 0) return false;
      k = static_cast<size_t>(in_.colour_index[face]);
    }
    if (k >= n_colours_) return false;
  }
  return true;
}

void FaceSetConversion::vertex_colour(size_t pos, size_t face, float out[3]) const {
  size_t k = 0;
  switch (colour_mode_) {
    case ColourMode::kNone:
      std::copy(material_colour_, material_colour_ + 3, out);
      return;
    case ColourMode::kPerVertex:
      k = static_cast<size_t>(in_.colour_index.size() == in_.coord_index.size() ? in_.colour_index[pos]
                                                                                : in_.coord_index[pos]);
      break;
    case ColourMode::kPerFace:
      k = n_colours_ == 1 ? 0
          : in_.colour_index.empty() ? face
                                     : static_cast<size_t>(in_.colour_index[face]);
      break;
  }
  for (int c = 0; c < 3; ++c) out[c] = clamp01(in_.colours[3 * k + static_cast<size_t>(c)]);
}

bool FaceSetConversion::vertex_uv(size_t pos, float out[2]) {
  out[0] = out[1] = 0;
  if (!textured_) return false;
  if (pos >= tex_index_.size() || tex_index_[pos] == -1) {
    textured_ = false;  // the lists do not line up: no texture from here on
    return false;
  }
  const auto t = static_cast<size_t>(tex_index_[pos]);
  if (tex_mode_ == TexMode::kExplicit) {
    out[0] = in_.tex_points[2 * t];
    out[1] = in_.tex_points[2 * t + 1];
  } else if (axes_.extent > 0) {
    out[0] = (in_.points[3 * t + static_cast<size_t>(axes_.s_axis)] - axes_.s_min) / axes_.extent;
    out[1] = (in_.points[3 * t + static_cast<size_t>(axes_.t_axis)] - axes_.t_min) / axes_.extent;
  }
  if (vrml_texture_transform_active()) transform_point2d(out, vrml_texture_transform());
  u_range_[0] = std::min(u_range_[0], out[0]);
  u_range_[1] = std::max(u_range_[1], out[0]);
  v_range_[0] = std::min(v_range_[0], out[1]);
  v_range_[1] = std::max(v_range_[1], out[1]);
  return true;
}

void FaceSetConversion::add_triangle(const float p[9], const float tri_colour[3], const float vcol[9],
                                     const float uv[6], bool textured) {
  int32_t* face = face_.data();
  init_record(face, POLYG3, FACE);
  float q[9];
  std::copy(p, p + 9, q);
  const float* m = vrml_import_transform();
  for (int k = 0; k < 3; ++k) transform_point3d(q + 3 * k, m);
  trirec_set_corners(face, q);
  entity_set_color(face, tri_colour);
  const float rgb[3][3] = {{vcol[0], vcol[1], vcol[2]}, {vcol[3], vcol[4], vcol[5]}, {vcol[6], vcol[7], vcol[8]}};
  trirec_set_vertex_colors(face, rgb);
  trirec_set_uvs(face, uv);
  VrmlContext& c = vrml_context();
  int err = 0;
  if (!mesh_add_triangle(face, textured ? texture_id_ : -1, &c.triangles, c.object_box, set_box_,
                         &c.triangle_count, shape_number_, &err, ctx_))
    throw VrmlMemoryEnd();
}

void FaceSetConversion::prepare_face(size_t start, size_t end, size_t face) {
  const size_t n = end - start;
  fp_.resize(3 * n);
  fcol_.resize(3 * n);
  fuv_.resize(2 * n);
  ftex_.resize(n);
  for (size_t k = 0; k < n; ++k) {
    const auto i = static_cast<size_t>(in_.coord_index[start + k]);
    std::copy(in_.points.data() + 3 * i, in_.points.data() + 3 * i + 3, fp_.data() + 3 * k);
    vertex_colour(start + k, face, fcol_.data() + 3 * k);
    ftex_[k] = vertex_uv(start + k, fuv_.data() + 2 * k) ? 1 : 0;
  }
}

void FaceSetConversion::fan(size_t start, size_t end) {
  const size_t n = end - start;
  for (size_t k = 1; k + 1 < n; ++k) {
    const size_t idx[3] = {0, k, k + 1};
    float p[9], vcol[9], uv[6], tri[3] = {0, 0, 0};
    for (int j = 0; j < 3; ++j) {
      std::copy(fp_.data() + 3 * idx[j], fp_.data() + 3 * idx[j] + 3, p + 3 * j);
      std::copy(fcol_.data() + 3 * idx[j], fcol_.data() + 3 * idx[j] + 3, vcol + 3 * j);
      std::copy(fuv_.data() + 2 * idx[j], fuv_.data() + 2 * idx[j] + 2, uv + 2 * j);
    }
    if (colour_mode_ == ColourMode::kPerVertex) {
      for (int c = 0; c < 3; ++c) tri[c] = (vcol[c] + vcol[3 + c] + vcol[6 + c]) / 3.0f;
    } else {
      std::copy(vcol, vcol + 3, tri);
    }
    // Texturing stops for good at the first vertex without coordinates.
    add_triangle(p, tri, vcol, uv, ftex_[k + 1] != 0);
  }
}

void FaceSetConversion::polygon(size_t start, size_t end) {
  const size_t n = end - start;
  PolygonNode* poly = nullptr;
  struct Free {
    PolygonNode** p;
    ~Free() { face_poly_free(p); }
  } guard{&poly};
  if (!face_poly_new(&poly)) throw VrmlMemoryEnd();
  for (size_t k = 0; k < n; ++k)
    if (!face_poly_add_point(poly, fp_.data() + 3 * k, fcol_.data() + 3 * k, fuv_.data() + 2 * k))
      throw VrmlMemoryEnd();
  if (n < 3) return;
  if (!face_poly_close(poly)) throw VrmlMemoryEnd();
  std::vector<float> corners;
  int count = 0;
  if (!face_poly_triangulate(poly, &corners, &count)) throw VrmlMemoryEnd();
  const bool tex = ftex_[n - 1] != 0;
  float tri[3];
  std::copy(material_colour_, material_colour_ + 3, tri);
  if (colour_mode_ == ColourMode::kPerFace) std::copy(fcol_.data(), fcol_.data() + 3, tri);
  for (int t = 0; t < count; ++t) {
    const float* c = corners.data() + 24 * static_cast<size_t>(t);
    float p[9], vcol[9], uv[6];
    for (int j = 0; j < 3; ++j) {
      std::copy(c + 8 * j, c + 8 * j + 3, p + 3 * j);
      std::copy(c + 8 * j + 3, c + 8 * j + 6, vcol + 3 * j);
      std::copy(c + 8 * j + 6, c + 8 * j + 8, uv + 2 * j);
    }
    add_triangle(p, tri, vcol, uv, tex);
  }
}

int FaceSetConversion::run() {
  VrmlContext& c = vrml_context();
  n_points_ = in_.points.size() / 3;
  n_colours_ = in_.colours.size() / 3;
  n_tex_points_ = in_.tex_points.size() / 2;
  const LongFaceHeaders long_headers;
  face_.assign(static_cast<size_t>(get_header_length_for_subtype(FACE)) + 9, 0);

  if (n_tex_points_ > 0) {
    tex_mode_ = TexMode::kExplicit;
    tex_index_ = in_.tex_index.size() == in_.coord_index.size() ? in_.tex_index : in_.coord_index;
  } else if (!in_.texture.empty()) {
    tex_mode_ = TexMode::kAuto;
    axes_ = vrml_auto_texture_axes(in_.points);
    tex_index_ = in_.coord_index;
  }
  const bool convex = in_.convex && !vrml_nonconvex_option;
  if (n_colours_ > 0) colour_mode_ = in_.colour_per_vertex ? ColourMode::kPerVertex : ColourMode::kPerFace;
  if (!in_.material.empty()) {
    if (const int32_t* m = find_material_by_name(model_buffer, in_.material.c_str())) {
      vrml_material_colour(m, &material_colour_[0], &material_colour_[1], &material_colour_[2]);
      material_found_ = true;
    }
  }

  // The temporary group: an ICKTXT holding the face set's POLYHD.
  const auto group_head = static_cast<size_t>(get_header_length_for_subtype(ICKTXT));
  const auto poly_head = static_cast<size_t>(get_header_length_for_subtype(POLYHD));
  std::vector<int32_t>& group = group_;
  group.assign(group_head + poly_head, 0);
  init_record(group.data(), NODE, ICKTXT);
  new_object_ = get_vrml_new_object() != 0;
  int32_t handle = 0;
  if (new_object_) {
    vrml_finish_mesh_object();
    handle = new_import_context(c);
    set_record_word26_ptr(group.data(), handle);
    box_init_empty(c.object_box);
  } else {
    int32_t* object = c.current();
    ctx_ = object ? mesh_context_from_handle(get_record_word26_ptr(object)) : nullptr;
    if (!ctx_) {
      handle = new_import_context(c);
      set_record_word26_ptr(group.data(), handle);
      if (object) set_record_word26_ptr(object, handle);
      box_init_empty(c.object_box);
    }
  }
  int32_t* poly = group.data() + group_head;
  init_record(poly, NODE, POLYHD);
  shape_number_ = ++vrml_shape_number;
  set_record_word34(poly, shape_number_);
  group[W_DATALEN] = rec_totlen(poly);
  box_init_empty(set_box_);

  if (!in_.texture.empty()) {
    texture_path_ = vrml_find_texture_file(in_.texture);
    if (texture_path_.empty() && vrml_ask_missing_images) {
      const std::string chosen = ask_missing_image(in_.texture.c_str(), &vrml_ask_missing_images);
      if (!chosen.empty()) {
        const auto readable = vrml_import_hooks().image_file_readable;
        if (!readable || readable(chosen)) texture_path_ = chosen;
      }
    }
    if (texture_path_.empty())
      c.missing_textures.push_back(in_.texture);
    else if (tex_mode_ != TexMode::kNone)
      textured_ = true;
  }
  const auto next_id = vrml_import_hooks().next_texture_id;
  if (textured_ && (!next_id || !vrml_import_hooks().attach_texture_space)) textured_ = false;
  if (textured_) {
    texture_id_ = next_id();
    // Room for the texture space inserted after the POLYHD.
    group.resize(group.size() + kTextureSpaceRoom, 0);
  }

  // Faces, in coordIndex order.
  const size_t n = in_.coord_index.size();
  size_t face = 0;
  for (size_t start = 0; start < n; ++face) {
    size_t end = start;
    while (end < n && in_.coord_index[end] != -1) ++end;
    if (end - start >= 3) {
      if (!face_valid(start, end, face)) {
        ++skipped_;
      } else {
        prepare_face(start, end, face);
        if (convex)
          fan(start, end);
        else
          polygon(start, end);
      }
    }
    start = end + 1;
  }
  if (skipped_ > 0) {
    c.skipped_faces += skipped_;
    ++c.skipped_face_sets;
  }
  append_records();
  return 1;
}

void FaceSetConversion::append_records() {
  VrmlContext& c = vrml_context();
  const auto group_head = static_cast<size_t>(get_header_length_for_subtype(ICKTXT));
  int32_t* group = group_.data();
  int32_t* poly = group + group_head;
  // A triangle model's texture area lies in its unit domain.
  set_record_word20(poly, 2);
  if (textured_ && !vrml_import_hooks().attach_texture_space(poly, group, texture_path_, v_range_[0],
                                                             v_range_[1], u_range_[0], u_range_[1]))
    c.missing_textures.push_back(in_.texture);
  set_record_subtype(poly, ICSURF);
  if (set_box_[0] <= set_box_[3]) set_record_cached_bbox(poly, set_box_);
  if (!in_.material.empty()) {
    set_record_material_name(poly, in_.material.c_str());
    entity_set_color(poly, material_colour_);
  }
  const int32_t* after = rec_end(poly);
  if (after < rec_end(group) && rec_subtype(after) == TEXTURE_SPACE)
    set_record_word35(poly, get_record_word35(after));
  c.make_room(static_cast<size_t>(rec_totlen(group)), true);
  if (new_object_) {
    c.append_object(group);
    set_vrml_new_object(0);
  } else {
    rec_for_each_child(group, [&](const int32_t* child) {
      c.append_to_current(child);
      return true;
    });
  }
}

}  // namespace

int vrml_face_set_to_model(const VrmlFaceSetInput& in) {
  FaceSetConversion conversion(in);
  return conversion.run();
}

VrmlTextureAxes vrml_auto_texture_axes(std::span<const float> points) {
  VrmlTextureAxes a;
  const size_t n = points.size() / 3;
  if (n == 0) return a;
  float lo[3], hi[3];
  for (int k = 0; k < 3; ++k) lo[k] = hi[k] = points[static_cast<size_t>(k)];
  for (size_t i = 1; i < n; ++i)
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], points[3 * i + static_cast<size_t>(k)]);
      hi[k] = std::max(hi[k], points[3 * i + static_cast<size_t>(k)]);
    }
  const float e[3] = {hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]};
  int s = 0;
  for (int k = 1; k < 3; ++k)
    if (e[k] > e[s]) s = k;
  int t = -1;
  for (int k = 0; k < 3; ++k)
    if (k != s && (t < 0 || e[k] > e[t])) t = k;
  a.s_axis = s;
  a.t_axis = t;
  a.s_min = lo[s];
  a.t_min = lo[t];
  a.extent = e[s];
  return a;
}

void vrml_face_set_node_to_model(QvIndexedFaceSet& node, QvTraversalState& state) {
  const bool v2 = currentReader != nullptr && currentReader->fileVersion() == 2.0f;
  // The newest coordinates in force.
  const QvElement* coord = nullptr;
  if (v2) coord = state.top(kStackCoordinate);
  if (!coord) coord = state.top(kStackCoordinate3);
  if (!coord) coord = state.top(kStackCoordinate);
  if (!coord) return;

  gatherTextureTransform(state);
  gatherTransform(state);
  VrmlFaceSetInput in;
  int repeat_s = 0, repeat_t = 0;
  gatherTexture(state, in.texture, repeat_s, repeat_t);
  gatherMaterial(state, in.material);

  const QvMFVec3f* points = nullptr;
  if (auto* c3 = dynamic_cast<QvCoordinate3*>(coord->node)) points = &c3->point;
  if (auto* c2 = dynamic_cast<QvCoordinate*>(coord->node)) points = &c2->point;
  if (points) in.points = values_of(points->values, points->count(), 3);
  in.coord_index = values_of(node.coordIndex.values, node.coordIndex.count(), 1);
  if (const QvElement* col = state.top(kStackColor))
    if (auto* cn = dynamic_cast<QvColor*>(col->node)) in.colours = values_of(cn->color.values, cn->color.count(), 3);
  in.colour_index = values_of(node.colorIndex.values, node.colorIndex.count(), 1);
  const QvElement* tc = state.top(v2 ? kStackTextureCoordinate : kStackTextureCoordinate2);
  if (tc) {
    if (auto* t = dynamic_cast<QvTextureCoordinate*>(tc->node)) in.tex_points = values_of(t->point.values, t->point.count(), 2);
    if (auto* t2 = dynamic_cast<QvTextureCoordinate2*>(tc->node)) in.tex_points = values_of(t2->point.values, t2->point.count(), 2);
  }
  in.tex_index = values_of(node.texCoordIndex.values, node.texCoordIndex.count(), 1);
  in.colour_per_vertex = node.colorPerVertex.value != 0;
  in.convex = node.convex.value != 0;
  if (currentTrace != nullptr && currentTrace->convert == 0) return;
  vrml_face_set_to_model(in);
}
