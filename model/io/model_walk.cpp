#include "model/io/model_walk.h"

#include <charconv>
#include <functional>

#include "core/alloc.h"
#include "core/geometry.h"
#include "core/grid.h"
#include "core/header_fields.h"
#include "core/point_chain.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "mesh/mesh_context.h"
#include "mesh/tree_walk.h"
#include "model/entity_kinds.h"
#include "model/io/file_input.h"
#include "model/front_utils.h"
#include "model/model_list.h"
#include "model/selection.h"

namespace {

// Interface texts.
constexpr int IDS_PROP_PATCHES = 41730, IDS_PROP_TRIANGLES = 41731, IDS_PROP_CURVES = 41732,
              IDS_PROP_INDEX = 41733, IDS_PROP_CURVEPOINTS = 41734,
              IDS_PROP_SECTIONNUM = 41735, IDS_PROP_WEIGHT = 41736,
              IDS_PROP_EXTENTS = 41737, IDS_PROP_TYPE = 41738, IDS_PROP_TEXTURES = 41739;
constexpr int IDS_CURVE_3D_TY_ONE = 41740, IDS_CURVE_3D_POLYGON = 41741,
              IDS_CURVE_BSPLINE = 41742, IDS_CURVE_BEZIER = 41743;

int32_t level_of(const int32_t* rec) { return listdepth_of_subtype(rec_subtype(rec)); }

bool within(const int32_t* p, const int32_t* rec) {
  std::less<const int32_t*> lt;
  return p && rec && !lt(p, rec) && lt(p, rec_end(rec));
}

bool is_curve_record(const int32_t* rec) {
  const int32_t mt = get_record_maintype(rec);
  return mt == LINESET || mt == CURVESET;
}

int32_t* first_child(int32_t* rec) {
  int32_t* found = nullptr;
  rec_for_each_child(rec, [&](int32_t* c) {
    found = c;
    return false;
  });
  return found;
}

// Level, name and kind of a record the walk answers.
int32_t* answer(int32_t* rec, int* level, std::string* name, int* kind) {
  if (level) *level = level_of(rec);
  int k = kWalkPlain;
  if (level_of(rec) == LEVEL_SUBOBJECT) {
    if (name) *name = "subobject";
  } else {
    if (name) *name = get_record_name(rec);
    if (is_surface_like_record(rec)) {
      k = kWalkSurface;
    } else if (is_curve_record(rec)) {
      k = kWalkCurve;
      if (name && name->empty()) curve_type_name(rec, name);
    }
  }
  if (kind) *kind = k;
  return rec;
}

// Triangles of an ICSURF object's part in its group's mesh.
int icsurf_triangle_count(const int32_t* face) {
  if (!model_buffer || !within(face, model_buffer)) return 0;
  int32_t* group = find_parent_record(const_cast<int32_t*>(face), model_buffer);
  MeshContext* ctx = group ? mesh_context_from_handle(get_record_word26_ptr(group)) : nullptr;
  if (!ctx || !ctx->tree) return 0;
  const int32_t part = get_record_word34(face);
  int n = 0;
  tree_walk_records(ctx->tree, ctx, nullptr, [&](TriRecord* r) {
    if (toptri_set_id(r->topo) == part) ++n;
    return true;
  });
  return n;
}

// Points of the point list (2D or 3D by its list type).
int point_count(const int32_t* rec) {
  const int dim = get_record_point_dim(rec);
  return dim == 2 || dim == 3 ? chain_point_count(rec, dim) : 0;
}

bool first_last_equal(const int32_t* rec) {
  const int dim = get_record_point_dim(rec);
  const int n = point_count(rec);
  if (n < 2) return false;
  const int32_t* a = chain_point(rec, dim, 1);
  const int32_t* b = chain_point(rec, dim, n);
  return dim == 2 ? points2d_equal(a, b) : points3d_equal(a, b);
}

struct Counts {
  int patches = 0, curves = 0, triangles = 0, curve_points = 0;
};

int bspline_patches(const int32_t* surface) {
  const int rows = grid_row_count(surface);
  const int cols = grid_row_length(surface);
  if (rows <= 0 || cols <= 0) return 0;
  const int32_t* first = grid_row(surface, 1);
  const bool closed_across = bspline_surface_closed_v(surface) == 2;
  const int dim = first ? get_record_point_dim(first) : 3;
  const bool closed_along =
      first && (dim == 2 ? curve2d_end_condition(first) : curve3d_end_condition(first)) == 2;
  const int u = rows - 5 + (closed_across ? 2 : 0);
  const int v = cols - 5 + (closed_along ? 2 : 0);
  return u > 0 && v > 0 ? u * v : 0;
}

void gather(const int32_t* rec, int level, Counts& c) {
  switch (get_record_maintype(rec)) {
    case PDATA:
      if (rec_subtype(rec) != TEXTURE_BOX) c.curve_points += curve_point_count(rec);
      break;
    case LINESET:
      if (rec_subtype(rec) == POLYHD) {
        c.triangles += count_child_records(rec);
      } else if (rec_subtype(rec) == ICSURF) {
        if (level == LEVEL_OBJECT) c.triangles += icsurf_triangle_count(rec);
      } else if (rec_subtype(rec) == INTERSET3) {
        rec_for_each_child(rec, [&](const int32_t* k) {
          if (point_count(k) > 0 || rec_listtype(k) != NODE) {
            ++c.curves;
            c.curve_points += curve_point_count(k);
          }
          return true;
        });
      }
      break;
    case CURVESET:
      if (is_lineset_or_curveset(rec))
        rec_for_each_child(rec, [&](const int32_t* k) {
          ++c.curves;
          c.curve_points += curve_point_count(k);
          return true;
        });
      break;
    case SURFACE:
      if (get_record_curve_form(rec) == BEZIER)
        c.patches += grid_row_count(rec) * grid_row_length(rec) / 16;
      else if (get_record_curve_form(rec) == BSPLINE)
        c.patches += bspline_patches(rec);
      break;
    case GROUP: {
      if (rec_subtype(rec) == DIMENSIONING) break;
      Counts sum;
      rec_for_each_child(rec, [&](const int32_t* k) {
        gather(k, level + 1, sum);
        return true;
      });
      if (rec_subtype(rec) == ICKTXT) sum.triangles = icktxt_triangle_count(rec);
      c.patches += sum.patches;
      c.curves += sum.curves;
      c.triangles += sum.triangles;
      c.curve_points += sum.curve_points;
      break;
    }
    case ROOT:
      rec_for_each_child(rec, [&](const int32_t* k) {
        if (get_record_maintype(k) == GROUP) gather(k, LEVEL_GROUP, c);
        return true;
      });
      break;
    default:
      break;
  }
}

bool box_empty(const ModelNode* node) { return node->box_min[0] > node->box_max[0]; }

void box_reset(ModelNode* node) {
  for (int a = 0; a < 3; ++a) {
    node->box_min[a] = 3.4028235e38f;
    node->box_max[a] = -3.4028235e38f;
  }
}

std::string width_text(float w) { return format_float_text(w); }

}  // namespace

const char* unit_name(int code) {
  switch (code) {
    case 1: return "micron";
    case 2: return "mil";
    case 4: return "cm";
    case 5: return "inch";
    case 6: return "m";
    case 7: return "km";
    default: return "mm";
  }
}

void curve_type_name(const int32_t* curve, std::string* name) {
  if (!curve || !name) return;
  const int32_t* list = rec_listtype(curve) == NODE ? first_child(const_cast<int32_t*>(curve)) : curve;
  if (!list) return;
  switch (rec_listtype(list)) {
    case POLYL3: *name = interface_text(IDS_CURVE_3D_TY_ONE, "Polyline"); break;
    case POLYG3: *name = interface_text(IDS_CURVE_3D_POLYGON, "Polygon"); break;
    case BSP_CURV3: *name = interface_text(IDS_CURVE_BSPLINE, "Bspline curve"); break;
    case BEZ_CURV3: *name = interface_text(IDS_CURVE_BEZIER, "B\xC3\xA9zier curve"); break;
    default: break;
  }
}

int curve_point_count(const int32_t* rec) {
  if (!rec || rec_listtype(rec) == NODE) return 0;
  const int n = point_count(rec);
  const int dim = get_record_point_dim(rec);
  switch (get_record_curve_form(rec)) {
    case BEZIER:
      return first_last_equal(rec) ? n / 4 : n / 4 + 1;
    case BSPLINE: {
      const int end = dim == 2 ? curve2d_end_condition(rec) : curve3d_end_condition(rec);
      return end == 1 ? n - 4 : n - 3;
    }
    default:
      return n;
  }
}

int32_t* ModelListGetNext(int32_t* record, int* level, std::string* name, int* kind,
                          ModelWalkCache* cache) {
  if (!model_buffer) return nullptr;
  int32_t* const end = rec_end(model_buffer);
  std::less<const int32_t*> lt;
  if (!record) return answer(model_buffer, level, name, kind);
  int32_t* rec = record;

  if (level_of(rec) == LEVEL_SUBOBJECT) {
    int32_t* object = cache && within(rec, cache->object) ? cache->object : nullptr;
    if (!object) object = find_parent_record(rec, model_buffer);
    if (!object) return nullptr;
    if (cache) cache->object = object;
    int32_t* next = rec_end(rec);
    if (lt(next, rec_end(object)) && level_of(next) == LEVEL_SUBOBJECT)
      return answer(next, level, name, kind);
    rec = rec_end(object);
    if (!lt(rec, end)) return nullptr;
    if (!entity_is_dimensioning(rec)) return answer(rec, level, name, kind);
  }

  const int32_t lv = level_of(rec);
  if (lv == LEVEL_OBJECT && rec_datalen(rec) > 0 &&
      (is_curve_object_kind(rec) || rec_subtype(rec) == INTERSET2 ||
       rec_subtype(rec) == TEXTURE_SPACE)) {
    int32_t* c = first_child(rec);
    if (c) {
      if (cache) cache->object = rec;
      return answer(c, level, name, kind);
    }
  }
  if (lv <= LEVEL_GROUP && rec_datalen(rec) > 0) {
    int32_t* c = first_child(rec);
    if (c) {
      answer(c, level, name, kind);
      if (entity_is_dimensioning(c)) {
        if (kind) *kind = kWalkDimensioning;
        return nullptr;
      }
      return c;
    }
  }
  for (int32_t* p = rec_end(rec); lt(p, end); p = rec_end(p)) {
    const int32_t plv = level_of(p);
    if (plv == LEVEL_GROUP && rec_subtype(p) != DIMENSIONING) return answer(p, level, name, kind);
    if (is_surface_like_record(p) || is_curve_record(p)) return answer(p, level, name, kind);
  }
  return nullptr;
}

void entity_statistics(const int32_t* rec, int* patches, int* curves, int* triangles,
                       int* curve_points, int* section_number, float* weight, int level) {
  Counts c;
  int section = 0;
  float w = 0;
  if (rec) {
    if (level < 0) level = level_of(rec);
    gather(rec, level, c);
    if (get_record_maintype(rec) == PDATA && rec_subtype(rec) != TEXTURE_BOX && model_buffer &&
        within(rec, model_buffer)) {
      const int32_t* parent = find_parent_record(const_cast<int32_t*>(rec), model_buffer);
      if (parent && rec_subtype(parent) == SECTIONSET) {
        section = get_subrecord_word7(rec);
        w = get_subrecord_float6(rec);
      }
    }
  }
  if (patches) *patches = c.patches;
  if (curves) *curves = c.curves;
  if (triangles) *triangles = c.triangles;
  if (curve_points) *curve_points = c.curve_points;
  if (section_number) *section_number = section;
  if (weight) *weight = w;
}

int node_triangle_and_curve_count(const ModelNode* node, int* triangles, int* curves) {
  int t = 0, c = 0;
  const int32_t* e = model_node_entity(node);
  if (e) entity_statistics(e, nullptr, &c, &t, nullptr, nullptr, nullptr, -1);
  if (triangles) *triangles = t;
  if (curves) *curves = c;
  return t + c;
}

TextureInfoServices& texture_info_services() {
  static TextureInfoServices services;
  return services;
}

int object_info_text(ModelNode* node, std::string* text, std::size_t capacity) {
  if (!text) return 0;
  text->clear();
  int32_t* e = model_node_entity(node);
  if (!e) return 1;

  int patches = 0, curves = 0, triangles = 0, points = 0, section = 0;
  float weight = 0;
  entity_statistics(e, &patches, &curves, &triangles, &points, &section, &weight, -1);
  const char* unit = unit_name(object_units_hook ? object_units_hook(e) : model_units);
  const bool curve_list = is_lineset_or_curveset(e);
  const bool sub = level_of(e) == LEVEL_SUBOBJECT;
  int32_t* parent = model_buffer && within(e, model_buffer) && e != model_buffer
                        ? find_parent_record(e, model_buffer)
                        : nullptr;

  int items = 0;
  const auto item = [&](int id, const char* english, const std::string& value) {
    ++items;
    if (items == 3) *text += "\r\n";
    else if (items == 2 || items == 4) *text += "   ";
    *text += interface_text(id, english) + " " + value;
  };
  if (patches > 0) item(IDS_PROP_PATCHES, "Patches:", format_int_text(patches));
  if (triangles > 0) item(IDS_PROP_TRIANGLES, "Triangles:", format_int_text(triangles));
  if (curves > 0 && curve_list) item(IDS_PROP_CURVES, "Curves:", format_int_text(curves));
  if (entity_is_texture_box(e)) {
    const TextureInfoServices& t = texture_info_services();
    const int index = t.texture_box_index ? t.texture_box_index(e) : 0;
    if (items == 2) *text += "\r\n";
    else if (items == 1 || items == 3) *text += "   ";
    *text += interface_text(IDS_PROP_INDEX, "Index:") + " " + format_int_text(index);
  } else if (points > 0 && (curve_list || sub)) {
    item(IDS_PROP_CURVEPOINTS, "Curve points:", format_int_text(points));
    if (parent && rec_subtype(parent) == SECTIONSET) {
      char w[64];
      auto [wend, ec] = std::to_chars(w, w + sizeof w, weight, std::chars_format::fixed, 2);
      *text += "\r\n" + interface_text(IDS_PROP_SECTIONNUM, "Section number:") + " " +
               format_int_text(section) + " " + interface_text(IDS_PROP_WEIGHT, "Weight:") + " " +
               std::string(w, ec == std::errc() ? wend : w);
    }
  }

  // Extents.
  float lo[3] = {0, 0, 0}, hi[3] = {-1, -1, -1};
  bool texture_points = false;
  if (entity_is_inter_curve(e) || entity_is_texture_box(e)) {
    const TextureInfoServices& t = texture_info_services();
    float box6[6];
    if (entity_is_texture_box(e) && t.texture_points_box && t.texture_points_box(e, box6)) {
      texture_points = true;
      for (int a = 0; a < 3; ++a) {
        lo[a] = box6[a];
        hi[a] = box6[a + 3];
      }
    } else {
      float b[4];
      if (get_record_bbox2d(e, b)) {
        lo[0] = b[0], lo[1] = b[1], hi[0] = b[2], hi[1] = b[3];
        lo[2] = hi[2] = 0;
      }
    }
  } else {
    if (sub || box_empty(node)) {
      float b[6];
      box_reset(node);
      if (get_record_bbox3d(e, b, 1))
        for (int a = 0; a < 3; ++a) {
          node->box_min[a] = b[a];
          node->box_max[a] = b[a + 3];
        }
      if (box_empty(node) && level_of(e) <= LEVEL_GROUP) return 1;
    }
    for (int a = 0; a < 3; ++a) {
      lo[a] = node->box_min[a];
      hi[a] = node->box_max[a];
    }
  }
  const float w[3] = {hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]};
  if (w[0] < 0 || w[1] < 0 || w[2] < 0) return 1;
  const std::string wt[3] = {width_text(w[0]), width_text(w[1]), width_text(w[2])};
  if (text->size() + wt[0].size() + wt[1].size() + wt[2].size() + 20 > capacity) return 1;
  if (!text->empty()) *text += "\n";
  *text += interface_text(IDS_PROP_EXTENTS, "Extents:");
  if (entity_is_inter_curve(e)) {
    *text += "   U: " + wt[0] + "\n                V: " + wt[1];
  } else if (entity_is_texture_box(e)) {
    const TextureInfoServices& t = texture_info_services();
    if (texture_points)
      *text += "   X: " + wt[0] + "\n                Y: " + wt[1] + "\n                Z: " +
               wt[2] + "\n";
    else
      *text += "   U: " + wt[0] + "\n                V: " + wt[1] + "\n";
    *text += interface_text(IDS_PROP_TYPE, "Type:") + " ";
    if (t.texture_kind_text) *text += t.texture_kind_text(e);
  } else {
    *text += "   X: " + wt[0] + " " + unit + "\n                Y: " + wt[1] + " " + unit +
             "\n                Z: " + wt[2] + " " + unit;
  }
  if (selection_count() == 1 && entity_is_triangle_model(e)) {
    const TextureInfoServices& t = texture_info_services();
    const int count = t.texture_count ? t.texture_count(e) : 0;
    *text += "\n" + interface_text(IDS_PROP_TEXTURES, "Textures:") + " " + std::to_string(count);
  }
  return 1;
}
