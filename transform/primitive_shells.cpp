#include "transform/primitive_shells.h"

#include <cmath>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/entity.h"
#include "core/folder_registry.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/model_room.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/transform.h"
#include "core/tree_edit.h"
#include "curves/arc_curves.h"
#include "curves/row_groups.h"
#include "curves/triangulation_values.h"
#include "model/io/mesh_model_file.h"
#include "model/model_buffer.h"
#include "model/model_list.h"
#include "model/triangle_topology.h"
#include "surfaces/work_surface.h"
#include "transform/operations.h"
#include "transform/units.h"
#include "transform/user_plane.h"

namespace {

PrimitiveServices g_services;
std::ptrdiff_t g_last_shell = -1;  // offset in model_buffer

using Words = std::vector<int32_t>;

constexpr int kMsgOpenPrimitive = 40241;  // IDS_ERR_OPEN_PRIM
constexpr float kWallMargin = 1e-07f;

enum Shape { kPlane, kBox, kSphere, kCylinder, kCone, kTorus };

struct ShapeInfo {
  const char* file;        // in the primitives folder; null: built in code
  int text_id;             // the file's text in messages (0: none in the catalogue)
  const char* text;
  const char* group_name;
};

constexpr ShapeInfo kShapes[] = {
    {"cobj_plane", 0, "/primitives/cobj_plane", "Plane Shell"},
    {"cobj_box", 40485, "/primitives/cobj_box", "Box Shell"},
    {"cobj_ball", 40486, "/primitives/cobj_ball", "Sphere Shell"},
    {"cobj_cyl", 40487, "/primitives/cobj_cyl", "Cylinder Shell"},
    {"cobj_cone", 40488, "/primitives/cobj_cone", "Cone Shell"},
    {nullptr, 0, nullptr, "Torus Shell"},
};

const ShapeInfo& info(Shape s) { return kShapes[s]; }

float rad(float degrees) { return deg_to_rad(degrees); }

// The first surface of a record tree, depth first.
const int32_t* first_surface(const int32_t* tree) {
  if (is_surface_like_record(tree)) return tree;
  if (rec_listtype(tree) != NODE) return nullptr;
  const int32_t* found = nullptr;
  rec_for_each_child(tree, [&](const int32_t* c) {
    found = first_surface(c);
    return found == nullptr;
  });
  return found;
}

// The unit shape of the file; empty after the message when it cannot be read.
Words read_unit_shape(Shape s) {
  const auto read = g_services.read_model_file ? g_services.read_model_file : read_model_file_aux;
  const int32_t* tree = read(get_primitives_dir() / info(s).file);
  const int32_t* shape = tree ? first_surface(tree) : nullptr;
  if (shape) return Words(shape, shape + rec_totlen(shape));
  const std::string name = info(s).text_id ? GetLangTextOr(info(s).text_id, info(s).text) : info(s).text;
  const std::string text = GetLangTextOr(kMsgOpenPrimitive, "Couldn't open primitive file") + ": " + name;
  MsgBoxWarn(text.c_str());
  return {};
}

// The walls of a hollow shape: every difference at least 1e-07; else the
// message.
bool walls_fit(std::initializer_list<float> differences) {
  for (float d : differences)
    if (!(d >= kWallMargin)) {
      MsgBoxWarn("Wall thickness value too big for object dimensions.");
      return false;
    }
  return true;
}

// The user-plane orientation of the shape's Z axis, when a user plane is
// defined.
void orient_to_user_plane(float m[12]) {
  if (!is_user_plane_defined()) return;
  const float z[3] = {0, 0, 1};
  orient_matrix_to_user_plane(m, z);
}

void turn_axis_shape(float m[12], int direction, bool torus) {
  switch (direction) {
    case 0: rotate_matrix_3x4(m, rad(90), 2); break;
    case 1: rotate_matrix_3x4(m, rad(torus ? 90.0f : -90.0f), 1); break;
    case 3: orient_to_user_plane(m); break;
    default: break;
  }
}

void turn_cone(float m[12], int direction) {
  switch (direction) {
    case 0: rotate_matrix_3x4(m, rad(90), 2); break;
    case 1: rotate_matrix_3x4(m, rad(-90), 2); break;
    case 2: rotate_matrix_3x4(m, rad(-90), 1); break;
    case 3: rotate_matrix_3x4(m, rad(90), 1); break;
    case 5: rotate_matrix_3x4(m, rad(180), 2); break;
    case 6:
      rotate_matrix_3x4(m, rad(180), 2);
      orient_to_user_plane(m);
      break;
    case 7: orient_to_user_plane(m); break;
    default: break;
  }
}

// How one shell is placed: scaled, shifted (the inner cone), moved by the
// placement, turned by the direction, moved to the position.
struct Placing {
  float scale[3] = {1, 1, 1};
  float shift[3] = {0, 0, 0};
  float place[3] = {0, 0, 0};
};

struct Request {
  Shape shape;
  float position[3];
  int direction = 0;
  bool faceted = false;
  bool triangle_model = false;
};

void shell_matrix(const Request& r, const Placing& p, float m[12]) {
  set_identity_3x4(m);
  scale_matrix_3x4(m, p.scale[0], p.scale[1], p.scale[2]);
  translate_matrix_3x4(m, p.shift[0], p.shift[1], p.shift[2]);
  translate_matrix_3x4(m, p.place[0], p.place[1], p.place[2]);
  if (r.shape == kCylinder || r.shape == kTorus)
    turn_axis_shape(m, r.direction, r.shape == kTorus);
  else if (r.shape == kCone)
    turn_cone(m, r.direction);
  translate_matrix_3x4(m, r.position[0], r.position[1], r.position[2]);
}

// The shape placed, of subtype PRIMIT, tessellated when faceted. False after
// the message when the triangulation failed.
bool place_shell(const Request& r, const Placing& p, Words* shape) {
  float m[12];
  shell_matrix(r, p, m);
  transform_record_3d(shape->data(), m);
  set_record_subtype(shape->data(), PRIMIT);
  if (!r.faceted) return true;
  if (tessellate_surface_record(shape, triangulation_values().surface_accuracy) &&
      rec_subtype(shape->data()) == POLYHD)
    return true;
  MsgBoxWarn("The primitive could not be triangulated.");
  return false;
}

int32_t kind_of(const Request& r) {
  return (r.faceted ? kKindFacetedPlane : kKindSurfacePlane) + static_cast<int32_t>(r.shape);
}

void front_colour(float rgb[3]) {
  rgb[0] = 1.0f, rgb[1] = 0.5f, rgb[2] = 1.0f;
  if (g_services.front_colour) g_services.front_colour(rgb);
}

void dress(int32_t* rec) {
  float rgb[3];
  front_colour(rgb);
  entity_set_color(rec, rgb);
  entity_set_draw_flags(rec, 0, entity_get_draw_flags(nullptr, DRAW_MASK_DEFAULTS));
}

// Room in the model buffer for a record of n words and a group header.
void make_room(std::size_t n) {
  const std::size_t used = static_cast<std::size_t>(rec_totlen(model_buffer));
  const std::size_t group = 200;
  if (model_buffer_capacity < used + n + group)
    model_buffer_resize(nullptr, model_buffer_capacity + 2 * n + group);
}

// The group the shells go to: the current node's part, or a new group named
// after the shape appended to the model.
int32_t* parent_group(Shape s) {
  int32_t* rec = current_node ? model_node_entity(current_node) : nullptr;
  const int32_t depth = rec ? get_record_listdepth(rec) : LEVEL_ROOT;
  if (depth == LEVEL_GROUP) return rec;
  if (depth == LEVEL_OBJECT) return find_parent_record(rec, model_buffer);
  if (depth == LEVEL_SUBOBJECT) {
    int32_t* object = find_parent_record(rec, model_buffer);
    return object ? find_parent_record(object, model_buffer) : nullptr;
  }
  Words g(static_cast<std::size_t>(get_header_length_for_subtype(GROUP)), 0);
  init_record(g.data(), NODE, GROUP);
  set_record_name(g.data(), info(s).group_name);
  int32_t* group = lastinsert(model_buffer, model_buffer, g.data());
  if (!group) return nullptr;
  dress(group);
  set_group_word20(group, 1);
  set_object_units(group, get_object_units(model_buffer));
  return group;
}

// Merges the parent's last child into the triangle model; the sphere and
// cylinder are turned by a degree about Z around the merge. The parent again
// (the buffer may have moved).
int32_t* merge_last(const Request& r, std::ptrdiff_t parent_at, int mode, int update) {
  const bool turn = r.shape == kSphere || r.shape == kCylinder;
  float m[12];
  if (turn) {
    set_identity_3x4(m);
    rotate_matrix_3x4(m, rad(1), 3);
    transform_record_3d(get_last_child(model_buffer + parent_at), m);
  }
  ensure_icktxt(get_last_child(model_buffer + parent_at), model_buffer + parent_at, mode, update);
  int32_t* parent = model_buffer + parent_at;
  if (turn) {
    // Back by the same degree; a merged face's triangles live in the
    // group's mesh, which transform_record_points reaches.
    set_identity_3x4(m);
    rotate_matrix_3x4(m, rad(-1), 3);
    transform_record_points(get_last_child(parent), m);
  }
  return parent;
}

// Steps common to every builder once the shells are made: the outer shell
// (and the inner one) added to the parent group, merged, boxed and handed on.
void add_shells(const Request& r, Words& outer, Words* inner) {
  const int32_t kind = kind_of(r);
  make_room(outer.size() + (inner ? inner->size() : 0));
  int32_t* parent = parent_group(r.shape);
  if (!parent) return;
  const std::ptrdiff_t parent_at = parent - model_buffer;
  int32_t* shell = lastinsert(parent, model_buffer, outer.data());
  if (!shell) return;
  set_record_word20(shell, kind);
  dress(shell);
  if (r.triangle_model) parent = merge_last(r, parent_at, 2, 1);
  std::ptrdiff_t shell_at = get_last_child(parent) - model_buffer;
  std::ptrdiff_t inner_at = -1;
  if (inner) {
    reverse_record_points(inner->data());
    make_room(inner->size());
    parent = model_buffer + parent_at;
    int32_t* in = lastinsert(parent, model_buffer, inner->data());
    if (in) {
      set_record_word20(in, kind);
      dress(in);
      if (r.triangle_model) {
        const bool has_word38 = rec_headlen(parent) > 38;
        parent = merge_last(r, parent_at, r.shape == kSphere ? 0 : 2, 0);
        icsurf_mark_triangles(get_last_child(parent), parent, kInnerShellMark);
        if (has_word38) model_buffer[parent_at + 38] |= 0x20;
      }
      inner_at = get_last_child(model_buffer + parent_at) - model_buffer;
    }
  }
  const bool forced = bbox_force_recompute();
  set_bbox_force_recompute(1);
  float box[6];
  get_record_bbox3d(model_buffer + shell_at, box, 0);
  if (inner_at >= 0) get_record_bbox3d(model_buffer + inner_at, box, 0);
  set_bbox_force_recompute(forced ? 1 : 0);
  g_last_shell = shell_at;
  TransformServices& t = transform_services();
  if (t.set_modified) t.set_modified();
  if (t.set_pick_buffer_dirty) t.set_pick_buffer_dirty(1);
  if (g_services.add_to_model) {
    g_services.add_to_model(model_buffer + shell_at);
    if (inner_at >= 0) g_services.add_to_model(model_buffer + inner_at);
  }
}

// The common start: the undo step and the model buffer.
void begin() {
  g_last_shell = -1;
  if (g_services.record_undo) g_services.record_undo();
  if (!model_buffer) model_block_init();
}

// A shape read from its file: both shells made before the model changes, so
// that a failure adds nothing.
void build_from_file(const Request& r, const Placing& outer_placing, const Placing* inner_placing,
                     std::initializer_list<float> walls) {
  begin();
  Words outer = read_unit_shape(r.shape);
  if (outer.empty()) return;
  Words inner;
  if (inner_placing) {
    if (!walls_fit(walls)) return;
    inner = read_unit_shape(r.shape);
    if (inner.empty()) return;
  }
  if (!place_shell(r, outer_placing, &outer)) return;
  if (inner_placing && !place_shell(r, *inner_placing, &inner)) return;
  add_shells(r, outer, inner_placing ? &inner : nullptr);
}

Request request(Shape s, double x, double y, double z, int direction, int faceted, int triangle_model) {
  Request r{s, {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)}};
  r.direction = direction;
  r.faceted = faceted != 0;
  r.triangle_model = triangle_model != 0;
  return r;
}

// The torus surface about Z: a circle profile of radius (r2 - r1) / 2 about
// ((r1 + r2) / 2, 0) swept about Z along a circle of radius 50.
Words torus_surface(float r1, float r2) {
  constexpr int kArcs = 16;
  // A circle that ends exactly where it starts, so that the surface's seams
  // meet.
  auto circle = [](Words& c) {
    c.assign(arc_curve_words(kArcs), 0);
    const int n = make_circle_curve(50, kArcs, c.data());
    int32_t* d = rec_data(c.data());
    d[2 * (n - 1)] = d[0];
    d[2 * (n - 1) + 1] = d[1];
    return n;
  };
  Words profile;
  const int n = circle(profile);
  float m2[6];
  set_identity_2x3(m2);
  scale_matrix_2x3(m2, (r2 - r1) / 100, (r2 - r1) / 100);
  translate_matrix_2x3(m2, (r1 + r2) / 2, 0);
  transform_record_2d(profile.data(), m2);
  // The profile in the XZ plane.
  const int32_t* p = rec_data(profile.data());
  Words section(profile.begin(), profile.begin() + rec_headlen(profile.data()));
  section[W_LISTTYPE] = BEZ_CURV3;
  for (int i = 0; i < n; ++i) {
    section.push_back(p[2 * i]);
    section.push_back(float_word(0.0f));
    section.push_back(p[2 * i + 1]);
  }
  section[W_DATALEN] = 3 * n;
  Words path;
  circle(path);
  Words out;
  rotate_section_along_path(section.data(), path.data(), out, 3);
  out.resize(static_cast<std::size_t>(rec_totlen(out.data())));
  return out;
}

}  // namespace

PrimitiveServices& primitive_services() { return g_services; }
void primitive_services_reset() { g_services = PrimitiveServices{}; }

int32_t* append_shape_group(const char* name, const float rgb[3], int draw_flags) {
  if (!model_buffer) model_block_init();
  std::vector<int32_t> g(static_cast<std::size_t>(get_header_length_for_subtype(GROUP)) + 8, 0);
  init_record(g.data(), NODE, GROUP);
  g.resize(static_cast<std::size_t>(rec_headlen(g.data())));
  g[W_DATALEN] = 0;
  set_record_name(g.data(), name);
  entity_set_color(g.data(), rgb);
  entity_set_draw_flags(g.data(), 0, draw_flags);
  set_group_word20(g.data(), 1);
  if (!model_buffer_room(static_cast<std::size_t>(rec_totlen(model_buffer)) + g.size() + 100))
    return nullptr;
  int32_t* group = lastinsert(nullptr, model_buffer, g.data());
  if (!group) return nullptr;
  // The shells go into the current node's group: an empty model list gets
  // its ROOT node first (the document rebuilds the list afterwards).
  if (!model_list_head) model_node_link(model_node_for_entity(model_buffer), nullptr);
  if (ModelNode* n = model_node_find_or_link(group)) current_node = n;
  return group;
}

int32_t* last_primitive_shell() {
  return g_last_shell >= 0 && model_buffer ? model_buffer + g_last_shell : nullptr;
}

void make_plane_shell(double x_length, double y_length, double x, double y, double z, int placement,
                      int /*reserved*/, int faceted, int triangle_model) {
  const float w = static_cast<float>(x_length), h = static_cast<float>(y_length);
  Placing p;
  p.scale[0] = w / 2, p.scale[1] = h / 2;
  if (placement == 0) p.place[0] = w / 2, p.place[1] = h / 2;
  if (placement == 2) p.place[0] = -w / 2, p.place[1] = -h / 2;
  build_from_file(request(kPlane, x, y, z, 0, faceted, triangle_model), p, nullptr, {});
}

void make_box_shell(double x_length, double y_length, double z_length, double x, double y, double z,
                    int placement, int hollow, double wall, int faceted, int triangle_model) {
  const float w = static_cast<float>(x_length), h = static_cast<float>(y_length), d = static_cast<float>(z_length);
  const float t = static_cast<float>(wall);
  Placing p;
  p.scale[0] = w / 2, p.scale[1] = h / 2, p.scale[2] = d / 2;
  const float sign = placement == 0 ? 1.0f : placement == 2 ? -1.0f : 0.0f;
  p.place[0] = sign * w / 2, p.place[1] = sign * h / 2, p.place[2] = sign * d / 2;
  Placing q = p;
  q.scale[0] = (w - 2 * t) / 2, q.scale[1] = (h - 2 * t) / 2, q.scale[2] = (d - 2 * t) / 2;
  build_from_file(request(kBox, x, y, z, 0, faceted, triangle_model), p, hollow ? &q : nullptr,
                  {w / 2 - t, h / 2 - t, d / 2 - t});
}

void make_sphere_shell(double radius, double x, double y, double z, int placement, int hollow, double wall,
                       int faceted, int triangle_model) {
  const float r = static_cast<float>(radius), t = static_cast<float>(wall);
  Placing p;
  p.scale[0] = p.scale[1] = p.scale[2] = r;
  p.place[2] = placement == 0 ? r : placement == 2 ? -r : 0.0f;
  Placing q = p;
  q.scale[0] = q.scale[1] = q.scale[2] = r - t;
  build_from_file(request(kSphere, x, y, z, 0, faceted, triangle_model), p, hollow ? &q : nullptr, {r - t});
}

void make_cylinder_shell(double height, double radius, double x, double y, double z, int placement,
                         int direction, int hollow, int /*reserved*/, double wall, int faceted,
                         int triangle_model) {
  const float ht = static_cast<float>(height), r = static_cast<float>(radius), t = static_cast<float>(wall);
  Placing p;
  p.scale[0] = p.scale[1] = r, p.scale[2] = ht / 2;
  p.place[2] = placement == 0 ? ht / 2 : placement == 2 ? -ht / 2 : 0.0f;
  Placing q = p;
  q.scale[0] = q.scale[1] = r - t, q.scale[2] = (ht - 2 * t) / 2;
  build_from_file(request(kCylinder, x, y, z, direction, faceted, triangle_model), p, hollow ? &q : nullptr,
                  {r - t, ht / 2 - t});
}

void make_cone_shell(double height, double radius, double x, double y, double z, int placement, int direction,
                     int hollow, int /*reserved*/, double wall, int faceted, int triangle_model) {
  const float ht = static_cast<float>(height), r = static_cast<float>(radius), t = static_cast<float>(wall);
  Placing p;
  p.scale[0] = p.scale[1] = r, p.scale[2] = ht;
  p.place[2] = placement == 0 ? -ht : placement == 1 ? -ht / 2 : 0.0f;
  const float a = std::atan(ht / r), b = std::atan(r / ht);
  const float d1 = t / std::sin(a), d2 = t / std::tan(a), d3 = t / std::sin(b);
  Placing q = p;
  q.scale[0] = q.scale[1] = r - d1 - d2, q.scale[2] = ht - t - d3;
  q.shift[2] = d3;
  build_from_file(request(kCone, x, y, z, direction, faceted, triangle_model), p, hollow ? &q : nullptr,
                  {r - t, ht / 2 - t});
}

void make_torus_shell(double inner_radius, double outer_radius, double x, double y, double z, int /*placement*/,
                      int direction, int hollow, int /*reserved*/, double wall, int faceted, int triangle_model) {
  begin();
  const float r1 = static_cast<float>(inner_radius), r2 = static_cast<float>(outer_radius);
  const float t = static_cast<float>(wall);
  const Request r = request(kTorus, x, y, z, direction, faceted, triangle_model);
  if (hollow && !walls_fit({(r2 - r1) - 2 * t})) return;
  const Placing p;
  Words outer = torus_surface(r1, r2);
  if (!place_shell(r, p, &outer)) return;
  Words inner;
  if (hollow) {
    inner = torus_surface(r1 + t, r2 - t);
    if (!place_shell(r, p, &inner)) return;
  }
  add_shells(r, outer, hollow ? &inner : nullptr);
}
