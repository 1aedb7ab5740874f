#include "select/annotation.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <vector>

#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/model_room.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "mesh/mesh_ops.h"
#include "model/dimension_records.h"
#include "model/model_list.h"
#include "model/selection.h"

namespace {

using Point = std::array<double, 3>;

struct Measurement {
  int kind = 0;
  int needs_points = 0;
  std::vector<Point> points;
  std::string result;
  Point centre{};  // of a radius
  std::string markup_text;
};

Measurement current;
int any_markups = 0;
int temporary = 0;
int arc_radius = 0;
AnnotationProjection projection = nullptr;
// Temporary mark-ups, each a whole DIMENSION record.
std::vector<std::vector<int32_t>> temporary_records;

int points_needed(int kind) {
  switch (kind) {
    case kAnnotatePoint: return 1;
    case kAnnotateDistance: return 2;
    case kAnnotateRadius:
    case kAnnotateAngle: return 3;
    case kAnnotateMarkup: return 1;
    default: return 0;
  }
}

std::string prompt_for(int kind, std::size_t picked) {
  if (kind == kAnnotatePoint)
    return "Pick point with left mouse button or space bar. Press ESC to undo and repick "
           "previous point.";
  if (kind == kAnnotateMarkup)
    return "Pick location for mark-up text with left mouse button or space bar. Press right "
           "mouse button to cancel.";
  static const char* const ordinal[] = {"first", "second", "third"};
  return std::string("Pick ") + ordinal[std::min<std::size_t>(picked, 2)] +
         " point with left mouse button or space bar. Press right mouse button to cancel.";
}

std::string number(double v, int decimals) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  return std::string(buf, r.ptr);
}

Point sub(const Point& a, const Point& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Point cross(const Point& a, const Point& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Point& a, const Point& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double length(const Point& a) { return std::sqrt(dot(a, a)); }

// The result of the complete points; false when they make none.
bool measure(Measurement& m) {
  const std::vector<Point>& p = m.points;
  switch (m.kind) {
    case kAnnotatePoint:
      m.result = "X=" + number(p[0][0], 3) + " Y=" + number(p[0][1], 3) + " Z=" + number(p[0][2], 3);
      return true;
    case kAnnotateDistance: {
      const Point d = sub(p[1], p[0]);
      m.result = "D=" + number(length(d), 3) + "\r\ndX=" + number(d[0], 3) +
                 " dY=" + number(d[1], 3) + " dZ=" + number(d[2], 3);
      return true;
    }
    case kAnnotateAngle: {
      const Point a = sub(p[0], p[1]), b = sub(p[2], p[1]);
      const double la = length(a), lb = length(b);
      if (la <= 0 || lb <= 0) return false;
      const double c = std::clamp(dot(a, b) / (la * lb), -1.0, 1.0);
      m.result = "A=" + number(std::acos(c) * 180.0 / 3.14159265358979323846, 3);
      return true;
    }
    case kAnnotateRadius: {
      const Point a = sub(p[0], p[2]), b = sub(p[1], p[2]);
      const Point n = cross(a, b);
      const double nn = dot(n, n);
      const double scale = dot(a, a) * dot(b, b);
      if (!(nn > 1e-12 * scale) || scale <= 0) return false;
      const Point t = {dot(a, a) * b[0] - dot(b, b) * a[0], dot(a, a) * b[1] - dot(b, b) * a[1],
                       dot(a, a) * b[2] - dot(b, b) * a[2]};
      const Point off = cross(t, n);
      for (int i = 0; i < 3; ++i) m.centre[i] = p[2][i] + off[i] / (2 * nn);
      m.result = "R=" + number(length(sub(p[0], m.centre)), 3);
      return true;
    }
    case kAnnotateMarkup: m.result = m.markup_text; return true;
    default: return false;
  }
}

void put(float to[3], const Point& p) {
  for (int i = 0; i < 3; ++i) to[i] = static_cast<float>(p[i]);
}

bool has_model() {
  bool any = false;
  if (model_buffer)
    rec_for_each_child(model_buffer, [&](int32_t* c) {
      any = rec_subtype(c) != DIMENSIONING;
      return !any;
    });
  return any;
}

// The completed measurement as a whole record image, built in a scratch tree
// (a ROOT whose first child is a dimensioning list) so that the model is not
// touched; empty when the kind makes none.
std::vector<int32_t> build_record(const Measurement& m, const float text_pos[3],
                                  std::string_view text) {
  std::vector<int32_t> scratch(4096, 0);
  init_record(scratch.data(), NODE, ROOT);
  std::vector<int32_t> list(static_cast<std::size_t>(get_header_length_for_subtype(DIMENSIONING)));
  init_record(list.data(), NODE, DIMENSIONING);
  lastinsert(nullptr, scratch.data(), list.data());
  int32_t* const root = scratch.data();
  std::vector<int32_t> out;
  int32_t* added = nullptr;
  const Point p0 = m.points.empty() ? Point{text_pos[0], text_pos[1], text_pos[2]} : m.points[0];
  switch (m.kind) {
    case kAnnotatePoint:
    case kAnnotateMarkup: {
      DimPointData d{};
      put(d.point, p0);
      std::copy_n(text_pos, 3, d.vector);
      set_dim_text(d.text, text);
      added = m.kind == kAnnotatePoint ? add_dim_point(root, d, 7)
                                       : add_dim_annotation(root, d, 7);
      if (added && m.kind == kAnnotateMarkup && m.points.empty()) set_annotation_attached(added, 0);
      break;
    }
    case kAnnotateDistance:
    case kAnnotateAngle: {
      DimDistanceData d{};
      const Point& p1 = m.points[1];
      if (m.kind == kAnnotateDistance) {
        const Point mid = {(p0[0] + p1[0]) / 2, (p0[1] + p1[1]) / 2, (p0[2] + p1[2]) / 2};
        for (int i = 0; i < 6; ++i) put(d.points[i], i % 2 ? p1 : p0);
        put(d.points[6], mid);
        put(d.points[7], mid);
      } else {
        put(d.points[0], p0);
        for (int i = 1; i < 8; ++i) put(d.points[i], p1);
        put(d.points[2], m.points[2]);
      }
      std::copy_n(text_pos, 3, d.vector);
      set_dim_text(d.text, text);
      added = m.kind == kAnnotateDistance ? add_dim_distance(root, d, 255)
                                          : add_dim_angle(root, d, 255);
      break;
    }
    case kAnnotateRadius: {
      DimRadiusData d{};
      for (int i = 0; i < 3; ++i) put(d.points[i], m.points[static_cast<std::size_t>(i)]);
      for (int i = 3; i < 6; ++i) put(d.points[i], m.centre);
      std::copy_n(text_pos, 3, d.vector);
      set_dim_text(d.text, text);
      added = add_dim_radius(root, d, 127);
      if (added) set_dimension_arc_flag(added, arc_radius);
      break;
    }
    case kAnnotateModelInfo: {
      DimModelInfoData d{};
      std::copy_n(text_pos, 3, d.point);
      set_dim_text(d.text, text);
      added = add_dim_modelinfo(root, d, 3);
      break;
    }
    default: break;
  }
  if (added) out.assign(added, rec_end(added));
  return out;
}

// The triangle models (ICSURF records) in and below rec.
void collect_models(int32_t* rec, std::vector<int32_t*>& out) {
  if (rec_subtype(rec) == ICSURF) {
    out.push_back(rec);
    return;
  }
  if (rec_listtype(rec) == NODE)
    rec_for_each_child(rec, [&](int32_t* c) {
      collect_models(c, out);
      return true;
    });
}

// The volume and box of the triangle models of the selected nodes (the whole
// model when none is selected); false without any.
bool selected_models(double* volume, float lo[3], float hi[3]) {
  std::vector<int32_t*> models;
  for (ModelNode* n = selection_first_node(); n; n = selection_next_node(n))
    if (int32_t* e = model_node_entity(n)) collect_models(e, models);
  if (models.empty() && model_buffer) collect_models(model_buffer, models);
  std::sort(models.begin(), models.end());
  models.erase(std::unique(models.begin(), models.end()), models.end());
  *volume = 0;
  bool any = false;
  for (int32_t* m : models) {
    double v = 0;
    float l[3], h[3];
    if (!mesh_object_volume(m, &v) || !mesh_object_vertex_bounds(m, l, h)) continue;
    *volume += v;
    for (int k = 0; k < 3; ++k) {
      lo[k] = any ? std::min(lo[k], l[k]) : l[k];
      hi[k] = any ? std::max(hi[k], h[k]) : h[k];
    }
    any = true;
  }
  return any;
}

std::string general(double v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 12);
  return std::string(buf, r.ptr);
}

}  // namespace

int annotation_begin(int kind, std::string& prompt, int needs_points) {
  current = Measurement{};
  current.kind = kind;
  if (!has_model()) {
    prompt = "Sorry, nothing to annotate";
    return 0;
  }
  if (kind == kAnnotateModelInfo && model_info_text().empty()) {
    prompt = "The selected model has no data.";
    return 0;
  }
  current.needs_points = needs_points ? points_needed(kind) : 0;
  prompt = prompt_for(kind, 0);
  return current.needs_points;
}

int annotation_pick_point(const float point[3], std::string& text) {
  if (current.needs_points <= 0) return -1;
  current.points.push_back({point[0], point[1], point[2]});
  if (static_cast<int>(current.points.size()) < current.needs_points) {
    text = prompt_for(current.kind, current.points.size());
    return static_cast<int>(current.points.size());
  }
  if (!measure(current)) {
    current.points.clear();
    return -1;
  }
  text = current.result;
  return 0;
}

int annotation_undo_point(std::string& prompt) {
  if (!current.points.empty()) current.points.pop_back();
  prompt = prompt_for(current.kind, current.points.size());
  return static_cast<int>(current.points.size());
}

int annotation_picked_count() { return static_cast<int>(current.points.size()); }
int annotation_current_kind() { return current.kind; }

int32_t* annotation_place(int32_t* rec, const float text_pos[3], std::string_view text) {
  if (rec) {
    if (!set_dimension_text_position(rec, text_pos)) return nullptr;
    if (!text.empty()) set_dimension_text(rec, text);
    return rec;
  }
  if (current.kind == kAnnotateMarkup && text.empty()) text = current.markup_text;
  if (text.empty()) text = current.result;
  std::vector<int32_t> image = build_record(current, text_pos, text);
  int32_t* placed = nullptr;
  if (image.empty()) {
    // nothing to place
  } else if (temporary) {
    temporary_records.push_back(std::move(image));
    placed = temporary_records.back().data();
  } else if (int32_t* list = get_dimensioning_list(1)) {
    if (model_buffer_room(static_cast<std::size_t>(rec_totlen(model_buffer)) + image.size(),
                          &list))
      placed = lastinsert(list, model_buffer, image.data());
  }
  if (placed) {
    any_markups = 1;
    keep_dimension(placed);
  }
  current.points.clear();
  return placed;
}

int annotation_set_text(int32_t* rec, std::string_view text) {
  if (!rec) {
    current.markup_text.assign(text.substr(0, kDimTextBytes - 1));
    return 1;
  }
  return set_dimension_text(rec, text);
}

int annotation_detach(int32_t* rec) {
  return dimension_kind(rec) == kDimKindAnnotation ? set_annotation_attached(rec, 0) : 0;
}

void set_annotation_projection(AnnotationProjection p) { projection = p; }

int annotation_window_position(const int32_t* rec, int point[2]) {
  float pos[3], ref[3];
  if (!projection || !dimension_kind(rec)) return 0;
  get_dimension_points(rec, pos, ref);
  projection(pos, point);
  return 1;
}

void annotation_refresh() {
  const int32_t* list = get_dimensioning_list(0);
  any_markups = (list && rec_datalen(list) > 0) || !temporary_records.empty() ? 1 : 0;
}

int annotation_any_markups() { return any_markups; }
void annotation_clear_markups() {
  temporary_records.clear();
  annotation_refresh();
}

void annotation_draw_list(const std::function<void(const int32_t* rec)>& draw) {
  if (int32_t* list = get_dimensioning_list(0))
    rec_for_each_child(list, [&](int32_t* c) {
      if (dimension_kind(c) && dimension_visible(c)) draw(c);
      return true;
    });
  for (const std::vector<int32_t>& r : temporary_records) draw(r.data());
}

std::string model_volume_text() {
  double volume = 0;
  float lo[3], hi[3];
  if (!selected_models(&volume, lo, hi)) return {};
  return "Volume=" + general(volume);
}

std::string model_info_text() {
  double volume = 0;
  float lo[3], hi[3];
  if (!selected_models(&volume, lo, hi)) return {};
  return "Size X=" + number(hi[0] - lo[0], 3) + " Y=" + number(hi[1] - lo[1], 3) +
         " Z=" + number(hi[2] - lo[2], 3) + "\r\nVolume=" + general(volume);
}

int set_markups_temporary(int value) {
  const int old = temporary;
  temporary = value ? 1 : 0;
  if (!temporary) temporary_records.clear();
  annotation_refresh();
  return old;
}

int markups_temporary() { return temporary; }

int set_annotation_option(int option, int value) {
  if (option != 1) return 0;
  const int old = arc_radius;
  arc_radius = value ? 1 : 0;
  return old;
}
int annotation_option(int option) { return option == 1 ? arc_radius : 0; }

void annotation_reset() {
  current = Measurement{};
  any_markups = 0;
  temporary = 0;
  arc_radius = 0;
  temporary_records.clear();
}
