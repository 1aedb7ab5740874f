#include "formats/dxf_export.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>

#include "core/alloc.h"
#include "core/core_defaults.h"
#include "core/core_hooks.h"
#include "core/finders.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/point_chain.h"
#include "core/record_buffer.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "formats/dxf_write.h"
#include "surfaces/arcs_and_lines.h"
#include "surfaces/surface_services.h"

namespace {

DxfExportState g_state;

int32_t* default_find_material(const char* name) { return find_material_by_name(model_buffer, name); }

// Property k (1-13) is the second value of point k of the material's first
// child, its MATPROP list.
void default_material_properties(const int32_t* material, double props[13]) {
  static constexpr int kOrder[13] = {1, 2, 3, 4, 5, 6, 7, 8, 12, 13, 9, 10, 11};
  for (int i = 0; i < 13; ++i) props[i] = 0.0;
  const int32_t* list = nullptr;
  rec_for_each_child(material, [&](const int32_t* c) {
    list = c;
    return false;
  });
  if (!list || rec_subtype(list) != MATPROP) return;
  const int32_t* d = list + rec_headlen(list);
  const int32_t n = rec_datalen(list);
  for (int i = 0; i < 13; ++i) {
    const int w = 2 * (kOrder[i] - 1) + 1;
    if (w < n) props[i] = word_float(d[w]);
  }
}

double default_view_height() {
  return std::fabs(static_cast<double>(core_world_window[3]) - core_world_window[1]);
}

bool default_bezier_arc_parameters(const int32_t* arc, double centre[2], double* radius,
                                   double* start, double* end, int* ccw) {
  const int sense = bezier_arc_parameters(arc, centre, radius, start, end);
  if (sense == 0) return false;
  *ccw = sense > 0 ? 1 : 0;
  return true;
}

bool default_curve_to_arcs_and_lines(const int32_t* curve, std::vector<int32_t>& out) {
  return curve_to_arcs_and_lines(curve, -1, 10000000, out) != 0;
}

DxfExportHooks default_hooks() {
  return DxfExportHooks{default_find_material,          default_material_properties,
                        default_bezier_arc_parameters,  default_curve_to_arcs_and_lines,
                        default_view_height,            nullptr};
}

DxfExportHooks g_hooks = default_hooks();

DxfOutput& out() { return *g_state.out; }
bool failed() { return !g_state.out || g_state.out->failed(); }

void count_entity() {
  if (g_state.summary) ++g_state.summary->entities;
}

// The material name of a record when the model has that material, else "".
std::string known_material(const int32_t* rec) {
  const char* name = get_record_material_name(rec);
  if (!name || !*name) return {};
  return g_hooks.find_material(name) ? std::string(name) : std::string();
}

void add_layer(const std::string& name) {
  auto layer = new_dxf_layer();
  if (!layer) {
    std::fputs("Out of memory (DXF:layer).\n", stdout);
    return;
  }
  layer->name = dxf_copy_name(name);
  layer->flags = 0;
  layer->colour = 1;
  layer->linetype = "DEFAULT";
  dxf_lists().layers.push_front(std::move(layer));
}

void rgb_to_hsv(double r, double g, double b, double* h, double* s, double* v) {
  const double mx = std::max({r, g, b});
  const double mn = std::min({r, g, b});
  const double d = mx - mn;
  *v = mx;
  *s = mx > 0 ? d / mx : 0.0;
  if (d <= 0) {
    *h = 0;
    return;
  }
  double hh;
  if (mx == r)
    hh = (g - b) / d;
  else if (mx == g)
    hh = 2.0 + (b - r) / d;
  else
    hh = 4.0 + (r - g) / d;
  hh *= 60.0;
  if (hh < 0) hh += 360.0;
  *h = hh;
}

// The points of a point list as doubles (dim 2 or 3).
std::vector<double> points_of(const int32_t* rec, int dim) {
  std::vector<double> p;
  const int32_t n = rec_datalen(rec);
  if (n <= 0) return p;
  const int32_t* d = rec + rec_headlen(rec);
  const int32_t count = n / dim;
  p.reserve(static_cast<std::size_t>(count) * 3);
  for (int32_t i = 0; i < count; ++i) {
    p.push_back(word_float(d[i * dim]));
    p.push_back(word_float(d[i * dim + 1]));
    p.push_back(dim == 3 ? word_float(d[i * dim + 2]) : 0.0);
  }
  return p;
}

void emit(const DxfEntity& e) {
  write_dxf_entity(out(), e);
  count_entity();
}

void put_arc(double x, double y, double radius, double start, double end) {
  auto a = new_dxf_arc();
  if (!a) return;
  a->layer = g_state.current_layer;
  a->centre[0] = x;
  a->centre[1] = y;
  a->radius = radius;
  a->start_angle = start;
  a->end_angle = end;
  emit(*a);
}

void put_line(double x1, double y1, double x2, double y2) {
  auto l = new_dxf_line();
  if (!l) return;
  l->layer = g_state.current_layer;
  l->start[0] = x1;
  l->start[1] = y1;
  l->end[0] = x2;
  l->end[1] = y2;
  emit(*l);
}

void put_text(double x, double y, double z, double height, const char* text) {
  auto t = new_dxf_text();
  if (!t) return;
  t->layer = g_state.current_layer;
  t->insertion[0] = x;
  t->insertion[1] = y;
  t->insertion[2] = z;
  t->height = height;
  t->text = dxf_copy_name(text ? text : "");
  emit(*t);
}

// A POLYLINE of the record's points: the first point again (closed polygons
// of kind 1 only), then the points from last to first.
void put_polyline(const int32_t* rec, int kind, int dim) {
  auto p = new_dxf_polyline();
  if (!p) return;
  p->layer = g_state.current_layer;
  p->flags = dim == 3 ? kDxfPoly3d : 0;
  const std::vector<double> pts = points_of(rec, dim);
  const std::size_t n = pts.size() / 3;
  auto vertex = [&](std::size_t i) {
    auto v = std::make_unique<DxfVertex>();
    v->layer = g_state.current_layer;
    v->flags = dim == 3 ? kDxfVertex3d : 0;
    for (int k = 0; k < 3; ++k) v->location[k] = pts[3 * i + k];
    return v;
  };
  for (std::size_t i = 0; i < n; ++i) p->vertices.push_front(vertex(i));
  const bool closed = rec_listtype(rec) == (dim == 3 ? POLYG3 : POLYG2);
  if (kind == 1 && closed && n > 0) p->vertices.push_front(vertex(0));
  emit(*p);
}

void put_material_and_colour(DxfPolyline& p, const int32_t* rec) {
  const std::string m = known_material(rec);
  if (m.empty()) return;
  p.material = dxf_copy_name(m);
  p.colour = dxf_colour_of_material(m.c_str());
}

void put_bezier_mesh(const int32_t* rec) {
  auto p = new_dxf_polyline();
  if (!p) return;
  p->layer = g_state.current_layer;
  p->flags = kDxfPolyMesh;
  p->surface_type = 8;
  put_material_and_colour(*p, rec);
  const int a = get_surface_row_count(rec);
  const int b = get_surface_row_length(rec, 3);
  auto taken = [](int i, int n) { return i % 4 != 0 || i == n; };
  int rows = 0, columns = 0;
  for (int i = 1; i <= a; ++i) {
    if (!taken(i, a)) continue;
    ++rows;
    columns = 0;
    for (int j = 1; j <= b; ++j) {
      if (!taken(j, b)) continue;
      ++columns;
      const int32_t* q = get_surface_control_point(rec, i, j);
      auto v = std::make_unique<DxfVertex>();
      v->layer = g_state.current_layer;
      v->flags = kDxfVertexMesh;
      if (q)
        for (int k = 0; k < 3; ++k) v->location[k] = word_float(q[k]);
      p->vertices.push_front(std::move(v));
    }
  }
  // The counts of the points taken (a - a/4 + 1 for rows of whole patches).
  p->m_count = rows;
  p->n_count = columns;
  emit(*p);
}

// Calls visit(n, xyz) with the n corners of each face until it answers false.
using FaceVisit = std::function<bool(int n, const float* xyz)>;
using FaceWalk = std::function<void(const FaceVisit& visit)>;

// The FACE children of a polyhedron.
FaceWalk face_records_of(const int32_t* rec) {
  return [rec](const FaceVisit& visit) {
    std::vector<float> xyz;
    rec_for_each_child(rec, [&](const int32_t* f) {
      if (rec_subtype(f) != FACE) return true;
      const int n = rec_datalen(f) / 3;
      const int32_t* d = f + rec_headlen(f);
      xyz.resize(static_cast<std::size_t>(3 * n));
      for (int i = 0; i < 3 * n; ++i) xyz[static_cast<std::size_t>(i)] = word_float(d[i]);
      return visit(n, xyz.data());
    });
  };
}

// Triangles held as 9 floats each.
FaceWalk triangles_of(const std::vector<float>& t) {
  return [&t](const FaceVisit& visit) {
    for (std::size_t i = 0; i + 9 <= t.size(); i += 9)
      if (!visit(3, &t[i])) return;
  };
}

// A polyface mesh of the faces, written vertex by vertex; material and
// colour those of rec.
void put_polyface(const int32_t* rec, const FaceWalk& faces) {
  DxfPolyline head;
  head.layer = g_state.current_layer;
  head.flags = kDxfPolyface;
  put_material_and_colour(head, rec);
  int coords = 0, records = 0;
  faces([&](int n, const float*) {
    if (n < 3) return true;
    coords += n;
    records += n <= 4 ? 1 : n - 2;
    return true;
  });
  head.m_count = coords;
  head.n_count = records;
  write_dxf_polyline_head(out(), head);
  DxfVertex v;
  v.layer = g_state.current_layer;
  v.flags = kDxfVertexMesh | kDxfVertexFace;
  faces([&](int n, const float* xyz) {
    if (n < 3) return true;
    for (int i = 0; i < n; ++i) {
      for (int k = 0; k < 3; ++k) v.location[k] = xyz[3 * i + k];
      write_dxf_entity(out(), v);
    }
    return !failed();
  });
  v.flags = kDxfVertexFace;
  v.location[0] = v.location[1] = v.location[2] = 0;
  int k = 1;
  faces([&](int n, const float*) {
    if (n < 3) return true;
    if (n == 4) {
      for (int i = 0; i < 4; ++i) v.index[i] = k + i;
      write_dxf_entity(out(), v);
    } else {
      // Triangles; a polygon of more than four corners as a fan.
      for (int i = 1; i + 1 < n; ++i) {
        v.index[0] = k;
        v.index[1] = k + i;
        v.index[2] = v.index[3] = k + i + 1;
        write_dxf_entity(out(), v);
      }
    }
    k += n;
    return !failed();
  });
  write_dxf_group(out(), 0, "SEQEND");
  count_entity();
}

// One 3DFACE of 3 or 4 corners (others are left out).
void put_3d_face(int n, const float* xyz, const std::string& material) {
  if (n != 3 && n != 4) return;
  DxfFace f;
  f.layer = g_state.current_layer;
  for (int c = 0; c < 4; ++c) {
    const int i = c < n ? c : n - 1;
    for (int k = 0; k < 3; ++k) f.corner[c][k] = xyz[3 * i + k];
  }
  if (!material.empty()) {
    f.material = dxf_copy_name(material);
    f.colour = dxf_colour_of_material(material.c_str());
  }
  emit(f);
}

void layer_from_material(const int32_t* rec) {
  const std::string m = known_material(rec);
  g_state.current_layer = m.empty() ? std::string("default") : dxf_copy_name(m);
}

// Two groups of one name would give two blocks of one name, and a reader
// would expand one of them twice: a taken name gets "_1", "_2", ...
std::string unique_block_name(const std::string& name) {
  std::string unique = name;
  for (int k = 1; g_state.block_names.count(unique); ++k) unique = name + "_" + std::to_string(k);
  g_state.block_names.insert(unique);
  return unique;
}

void begin_block(const std::string& name) {
  auto b = std::make_unique<DxfBlock>();
  b->name = unique_block_name(name);
  b->flags = 64;
  b->layer = g_state.current_layer;
  b->linetype = "BYLAYER";
  write_dxf_block_begin(out(), *b);
  g_state.current_block = std::move(b);
  if (g_state.summary) ++g_state.summary->blocks;
}

void end_block() {
  if (!g_state.current_block) return;
  auto insert = new_dxf_insert();
  if (insert) {
    insert->layer = g_state.current_layer;
    insert->block = g_state.current_block->name;
    dxf_lists().entities.push_front(std::move(insert));
  } else {
    std::fputs("Out of memory (DXF:Insert entity). \n", stdout);
  }
  g_state.current_block.reset();
  write_dxf_block_end(out());
}

void begin_object_block(int32_t* rec) {
  if (get_record_listdepth(rec) != LEVEL_OBJECT) return;
  const int32_t* parent = model_buffer ? find_parent_record(rec, model_buffer) : nullptr;
  const std::string base = parent ? get_record_name(parent) : "";
  try {
    begin_block(dxf_copy_name(base + std::to_string(g_state.block_counter)));
  } catch (const std::bad_alloc&) {
    std::fputs("Out of memory (DXF:Blocks). \n", stdout);
  }
  ++g_state.block_counter;
}

void end_object_block(int32_t* rec) {
  if (get_record_listdepth(rec) != LEVEL_OBJECT) return;
  end_block();
}

void export_children(int32_t* rec) {
  rec_for_each_child(rec, [](int32_t* c) {
    dxf_export_record(c);
    return !failed();
  });
}

// The curve sampled into a polyline record.
std::vector<int32_t> sampled(const int32_t* curve, int dim, int form) {
  const int count = rec_datalen(curve) / dim;
  const int steps = display_level_steps(2);
  std::size_t words = polyline_record_size(count, steps, dim);
  if (form == BEZIER) words *= 4;
  if (count < 4) return {};  // too short to sample: written as it is
  std::vector<int32_t> poly(words, 0);
  if (form == BSPLINE) {
    if (dim == 3) hook::tessellate_bspline_curve_3d(curve, 4, count, steps, poly.data());
    else hook::tessellate_bspline_curve_2d(curve, 4, count, steps, poly.data());
  } else {
    if (dim == 3) hook::tessellate_bezier_curve_3d(curve, 4, count, steps, poly.data());
    else hook::tessellate_bezier_curve_2d(curve, 4, count, steps, poly.data());
  }
  const int32_t* p = poly.data();
  if (rec_headlen(p) < 4 || rec_datalen(p) < 0 ||
      static_cast<std::size_t>(rec_totlen(p)) > poly.size())
    return {};
  return poly;
}

// A whole record in words with at least one child record.
bool has_children(std::vector<int32_t>& list) {
  if (list.size() < 4) return false;
  int32_t* p = list.data();
  if (rec_headlen(p) < 4 || static_cast<std::size_t>(rec_totlen(p)) > list.size()) return false;
  bool any = false;
  rec_for_each_child(p, [&](int32_t*) { return any = true, false; });
  return any;
}

void export_subobject(int32_t* rec) {
  const int form = get_record_curve_form(rec);
  const int dim = rec_listtype(rec) / 10;
  if (dim != 2 && dim != 3) return;
  const int32_t* d = rec + rec_headlen(rec);
  const bool has_point = rec_datalen(rec) >= dim;
  if (g_state.separate_arcs && dim == 2 && (form == BSPLINE || form == BEZIER) &&
      g_hooks.curve_to_arcs_and_lines) {
    std::vector<int32_t> work;
    // A curve the splitter leaves nothing of is sampled below instead of lost.
    if (g_hooks.curve_to_arcs_and_lines(rec, work) && has_children(work)) {
      g_state.separate_arcs = 0;
      g_state.converted_curves = true;
      dxf_export_record(work.data());
      g_state.converted_curves = false;
      g_state.separate_arcs = 1;
      return;
    }
  }
  if (form == LINEAR) {
    if (rec_subtype(rec) == TEXT) {
      if (!has_point) return;
      const double z = dim == 3 ? word_float(d[2]) : 0.0;
      put_text(word_float(d[0]), word_float(d[1]), z, g_hooks.view_height() / 100.0,
               get_record_name_field(rec));
    } else {
      put_polyline(rec, 1, dim);
    }
    return;
  }
  if (form == BEZIER && dim == 2 && rec_subtype(rec) == ARC && g_hooks.bezier_arc_parameters) {
    double c[2], r, s, e;
    int ccw = 1;
    if (!g_hooks.bezier_arc_parameters(rec, c, &r, &s, &e, &ccw)) return;
    if (ccw)
      put_arc(c[0], c[1], r, s, e);
    else
      put_arc(c[0], c[1], r, e, s);
    return;
  }
  if (form == BEZIER && dim == 2 && rec_subtype(rec) == LINESEG) {
    const int32_t n = rec_datalen(rec) / 2;
    if (n < 1) return;
    put_line(word_float(d[0]), word_float(d[1]), word_float(d[2 * (n - 1)]),
             word_float(d[2 * (n - 1) + 1]));
    return;
  }
  if (form == BSPLINE || form == BEZIER) {
    const std::vector<int32_t> poly = sampled(rec, dim, form);
    put_polyline(poly.empty() ? rec : poly.data(), 3, dim);
  }
}

// The faces of a polyhedron or a triangle model as a polyface mesh or as
// 3DFACEs, on the material's layer when layers go by material.
void put_faces(const int32_t* rec, const FaceWalk& faces) {
  const bool by_material = g_state.layers_by_material != 0;
  write_dxf_comment(out(), "Polyhedron");
  if (by_material) layer_from_material(rec);
  const std::string material = known_material(rec);
  if (g_state.polyface) {
    put_polyface(rec, faces);
  } else {
    faces([&](int n, const float* xyz) {
      put_3d_face(n, xyz, material);
      return !failed();
    });
  }
  if (by_material) g_state.current_layer = "default";
}

void collect_triangle(const double corner[3][3], void* user) {
  auto& t = *static_cast<std::vector<float>*>(user);
  for (int c = 0; c < 3; ++c)
    for (int k = 0; k < 3; ++k) t.push_back(static_cast<float>(corner[c][k]));
}

const char* curveset_comment(int32_t subtype) {
  switch (subtype) {
    case XPROJSET: return "X-projection curves";
    case YPROJSET: return "Y-projection curves";
    case ZPROJSET: return "Z-projection curves";
    case LPROJSET: return "Length projection curves";
    case SECTIONSET: return "Section curves";
    case TMPSET: return "Guide curves";
    case DRAWING: return "Dimensioned curves";
    default: return nullptr;
  }
}

// A name for a skipped mesh object: its own, else its group's.
std::string object_label(int32_t* rec) {
  std::string name = get_record_name(rec);
  if (name.empty() && model_buffer) {
    if (const int32_t* parent = find_parent_record(rec, model_buffer)) name = get_record_name(parent);
  }
  return name.empty() ? std::string("(unnamed)") : name;
}

}  // namespace

DxfExportState& dxf_export_state() { return g_state; }

void dxf_export_reset() {
  g_state.out = nullptr;
  g_state.layers_by_material = g_state.all_to_entities = g_state.polyface = 0;
  g_state.separate_arcs = 1;
  g_state.converted_curves = false;
  g_state.current_layer.clear();
  g_state.current_block.reset();
  g_state.block_counter = 0;
  g_state.block_names.clear();
  g_state.summary = nullptr;
}

DxfExportHooks& dxf_export_hooks() { return g_hooks; }
void dxf_export_hooks_reset() { g_hooks = default_hooks(); }

void dxf_collect_scene_lights() {
  if (!model_buffer) return;
  const int count = std::clamp(get_root_word22(model_buffer), 0, 8);
  for (int n = count; n >= 1; --n) {
    DxfLight* light = nullptr;
    try {
      auto l = std::make_unique<DxfLight>();
      light = l.get();
      dxf_lists().lights.push_front(std::move(l));
    } catch (const std::bad_alloc&) {
      std::fputs("Out of memory (DXF:light).\n", stdout);
      continue;
    }
    light->number = n;
    float v[3] = {0, 0, 0};
    get_root_vector_slot(model_buffer, n, v);
    for (int k = 0; k < 3; ++k) {
      light->position[k] = v[k];
      light->colour[k] = 1.0;
    }
    light->weight = (2.0 * count - 1.0) / (static_cast<double>(count) * count);
  }
}

void dxf_collect_materials() {
  if (!model_buffer) return;
  int32_t* mat = nullptr;
  if (!find_child_by_name(&mat, model_buffer, "MAT") || !mat) return;
  rec_for_each_child(mat, [](int32_t* m) {
    try {
      auto dm = std::make_unique<DxfMaterial>();
      dm->name = dxf_copy_name(get_record_name(m));
      double p[13];
      g_hooks.material_properties(m, p);
      for (int k = 0; k < 3; ++k) dm->colour[k] = p[k];
      for (int k = 0; k < 5; ++k) dm->props[k] = p[3 + k];
      dm->mirror_switch = p[8];
      dm->mirror = p[9];
      dm->transparency_switch = p[10];
      dm->transparency[0] = p[11];
      dm->transparency[1] = p[12];
      dxf_lists().materials.push_front(std::move(dm));
    } catch (const std::bad_alloc&) {
      std::fputs("Out of memory (DXF:material definition).\n", stdout);
    }
    return true;
  });
}

void dxf_store_extents(const double min[3], const double max[3]) {
  auto& rows = dxf_header_table();
  const int lo = dxf_header_row("$EXTMIN");
  const int hi = dxf_header_row("$EXTMAX");
  for (int k = 0; k < 3; ++k) {
    rows[static_cast<std::size_t>(lo + k)].real = min[k];
    rows[static_cast<std::size_t>(hi + k)].real = max[k];
  }
  rows[static_cast<std::size_t>(dxf_header_row("$SPLINETYPE"))].integer = 6;
  rows[static_cast<std::size_t>(dxf_header_row("$SURFTYPE"))].integer = 6;
}

void dxf_set_extents(int32_t* record) {
  double mn[3] = {0, 0, 0}, mx[3] = {0, 0, 0};
  if (record) {
    float b2[4] = {1e30f, 1e30f, -1e30f, -1e30f};
    const bool has2 = get_record_bbox2d(record, b2);
    if (!has2) {
      b2[0] = b2[1] = 1e30f;
      b2[2] = b2[3] = -1e30f;
    } else {
      mn[0] = b2[0];
      mn[1] = b2[1];
      mx[0] = b2[2];
      mx[1] = b2[3];
    }
    float b3[6];
    if (get_record_bbox3d(record, b3, 0)) {
      for (int k = 0; k < 2; ++k) {
        mn[k] = std::min<double>(b2[k], b3[k]);
        mx[k] = std::max<double>(b2[2 + k], b3[3 + k]);
      }
      mn[2] = b3[2];
      mx[2] = b3[5];
    }
  }
  dxf_store_extents(mn, mx);
}

void dxf_prepare_tables(int32_t* record) {
  auto lt = new_dxf_linetype();
  if (lt) {
    lt->name = "DEFAULT";
    lt->description = "SOLID LINE";
    lt->flags = 64;
    lt->alignment = 65;
    dxf_lists().linetypes.push_front(std::move(lt));
  } else {
    std::fputs("Out of memory (DXF:linetype).\n", stdout);
  }
  add_layer("DXF");
  if (g_state.layers_by_material) {
    g_state.current_layer = "default";
    dxf_layers_from_materials();
  } else {
    g_state.current_layer = "DXF";
    dxf_layers_from_groups(record);
  }
}

void dxf_layers_from_materials() {
  int32_t* materials = nullptr;
  if (model_buffer)
    rec_for_each_child(model_buffer, [&](int32_t* g) {
      if (rec_subtype(g) == MATERIALS) materials = g;
      return !materials;
    });
  if (!materials) {
    add_layer("default");
    return;
  }
  rec_for_each_child(materials, [](int32_t* m) {
    add_layer(get_record_name(m));
    return true;
  });
}

void dxf_layers_from_groups(int32_t* record) {
  if (!record) return;
  const int depth = get_record_listdepth(record);
  if (depth == LEVEL_ROOT) {
    rec_for_each_child(record, [](int32_t* g) {
      if (get_record_maintype(g) == GROUP) add_layer(get_record_name(g));
      return true;
    });
  } else if (depth == LEVEL_GROUP) {
    add_layer(get_record_name(record));
  }
}

int dxf_colour_of_rgb(double r, double g, double b) {
  double h, s, v;
  rgb_to_hsv(r, g, b, &h, &s, &v);
  int c = static_cast<int>(std::trunc(h * 2.0 / 3.0)) -
          static_cast<int>(std::trunc((1.0 - v) * -10.0));
  if (c % 2 != 0) c -= 1;
  if (s < 0.6) c += 1;
  return c;
}

int dxf_colour_of_material(const char* name) {
  const int32_t* m = g_hooks.find_material(name);
  double p[13] = {};
  if (m) g_hooks.material_properties(m, p);
  return dxf_colour_of_rgb(p[0], p[1], p[2]);
}

void dxf_begin_group_block(int32_t* record) {
  if (!record || get_record_listdepth(record) != LEVEL_SUBOBJECT || failed()) return;
  try {
    begin_block("Group");
  } catch (const std::bad_alloc&) {
    std::fputs("Out of memory (DXF:Blocks). \n", stdout);
  }
}

void dxf_end_group_block(int32_t* record) {
  if (!record || get_record_listdepth(record) != LEVEL_SUBOBJECT || failed()) return;
  end_block();
}

void dxf_export_record(int32_t* rec) {
  if (!rec || failed()) return;
  const bool by_material = g_state.layers_by_material != 0;
  const bool blocks = !g_state.all_to_entities;
  switch (get_record_maintype(rec)) {
    case ROOT:
      export_children(rec);
      break;
    case GROUP:
      if (!by_material) g_state.current_layer = dxf_copy_name(get_record_name(rec));
      g_state.block_counter = 0;
      export_children(rec);
      if (!by_material) g_state.current_layer = "DXF";
      break;
    case SURFACE: {
      if (by_material) layer_from_material(rec);
      if (blocks) begin_object_block(rec);
      write_dxf_comment(out(), "Surface");
      const int form = get_record_curve_form(rec);
      if (form == BSPLINE) {
        RecordBuffer bez{};
        if (bspline_surface_to_bezier(rec, &bez, 9999) && bez.root)
          put_bezier_mesh(bez.root);
        else if (g_state.summary)
          g_state.summary->skipped_surfaces.push_back(object_label(rec));
        free_record_buffer(&bez);
      } else if (form == BEZIER) {
        put_bezier_mesh(rec);
      }
      if (blocks) end_object_block(rec);
      if (by_material) g_state.current_layer = "default";
      break;
    }
    case LINESET: {
      const bool block = blocks && !g_state.converted_curves;
      if (block) begin_object_block(rec);
      switch (rec_subtype(rec)) {
        case POLYHD:
          put_faces(rec, face_records_of(rec));
          break;
        case INTERSET2:
          write_dxf_comment(out(), "Trim curves");
          export_children(rec);
          break;
        case INTERSET3:
          write_dxf_comment(out(), "Intersection curves");
          export_children(rec);
          break;
        case ICSURF: {
          // The triangles of a triangle model, when the mesh walker is there.
          std::vector<float> triangles;
          if (g_hooks.object_triangles &&
              g_hooks.object_triangles(rec, collect_triangle, &triangles)) {
            put_faces(rec, triangles_of(triangles));
          } else if (g_state.summary) {
            g_state.summary->skipped_meshes.push_back(object_label(rec));
          }
          break;
        }
        default:
          break;
      }
      if (block) end_object_block(rec);
      break;
    }
    case CURVESET: {
      const bool block = blocks && !g_state.converted_curves;
      if (block) begin_object_block(rec);
      if (const char* c = curveset_comment(rec_subtype(rec))) write_dxf_comment(out(), c);
      export_children(rec);
      if (block) end_object_block(rec);
      break;
    }
    case 100:  // SUBOBJECT
      export_subobject(rec);
      break;
    default:
      break;
  }
}
