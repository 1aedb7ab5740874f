#include "formats/dxf_import.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "core/alloc.h"
#include "core/core_defaults.h"
#include "core/core_hooks.h"
#include "core/folder_registry.h"
#include "core/header_fields.h"
#include "core/msgcat.h"
#include "core/msgout.h"
#include "core/native_file.h"
#include "core/point_chain.h"
#include "core/records.h"
#include "core/transform.h"
#include "curves/arc_curves.h"
#include "curves/bezier_basis.h"
#include "formats/dxf_records.h"
#include "surfaces/bulge_arcs.h"
#include "surfaces/work_surface.h"

namespace {

constexpr double kPi = 3.141592654;
constexpr double kTwoPi = 6.283185308;
constexpr int kMsgNoCylinder = 346;
constexpr int kMsgPointsGroup = 3422;
constexpr int kMsgInsertStopped = 3440;
constexpr int kMsgInsertStoppedAt = 3441;
constexpr int kEnglish = 2;

// ---- placements -------------------------------------------------------------

// A 3 x 4 affine matrix, row by row, the last column the translation.
struct Mat {
  double m[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
};

// a after b: (a * b) p = a (b p).
Mat operator*(const Mat& a, const Mat& b) {
  Mat r;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 4; ++j) {
      double v = j == 3 ? a.m[i * 4 + 3] : 0.0;
      for (int k = 0; k < 3; ++k) v += a.m[i * 4 + k] * b.m[k * 4 + j];
      r.m[i * 4 + j] = v;
    }
  }
  return r;
}

Mat translation(double x, double y, double z) {
  Mat t;
  t.m[3] = x;
  t.m[7] = y;
  t.m[11] = z;
  return t;
}

Mat scaling(double x, double y, double z) {
  Mat s;
  s.m[0] = x;
  s.m[5] = y;
  s.m[10] = z;
  return s;
}

void apply(const Mat& t, const double in[3], double out[3]) {
  for (int i = 0; i < 3; ++i)
    out[i] = t.m[i * 4] * in[0] + t.m[i * 4 + 1] * in[1] + t.m[i * 4 + 2] * in[2] + t.m[i * 4 + 3];
}

void to_float(const Mat& t, float f[12]) {
  for (int i = 0; i < 12; ++i) f[i] = static_cast<float>(t.m[i]);
}

Mat ocs(double tx, double ty, double tz, double sx, double sy, double sz, double rotation,
        const double extrusion[3]) {
  double n[3] = {extrusion[0], extrusion[1], extrusion[2]};
  double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (!(len > 0.0) || !std::isfinite(len)) {
    n[0] = 0;
    n[1] = 0;
    n[2] = 1;
    len = 1;
  }
  for (double& v : n) v /= len;
  const double w[3] = {0.0, std::fabs(n[0]) < 0.015625 && std::fabs(n[1]) < 0.015625 ? 1.0 : 0.0,
                       std::fabs(n[0]) < 0.015625 && std::fabs(n[1]) < 0.015625 ? 0.0 : 1.0};
  auto cross = [](const double a[3], const double b[3], double o[3]) {
    o[0] = a[1] * b[2] - a[2] * b[1];
    o[1] = a[2] * b[0] - a[0] * b[2];
    o[2] = a[0] * b[1] - a[1] * b[0];
    const double l = std::sqrt(o[0] * o[0] + o[1] * o[1] + o[2] * o[2]);
    if (l > 0.0)
      for (int i = 0; i < 3; ++i) o[i] /= l;
  };
  double ax[3], ay[3];
  cross(w, n, ax);
  cross(n, ax, ay);
  const double a = rotation * kPi / 180.0;
  const double c = std::cos(a), s = std::sin(a);
  Mat r;
  for (int i = 0; i < 3; ++i) {
    r.m[i * 4 + 0] = (ax[i] * c + ay[i] * s) * sx;
    r.m[i * 4 + 1] = (-ax[i] * s + ay[i] * c) * sy;
    r.m[i * 4 + 2] = n[i] * sz;
    r.m[i * 4 + 3] = tx * ax[i] + ty * ay[i] + tz * n[i];
  }
  return r;
}

// ---- layer groups -----------------------------------------------------------

// The list of one kind that records are appended to, and the block it was
// started for (null: the ENTITIES section).
struct CurrentList {
  int index = -1;
  const DxfBlock* source = nullptr;
};

struct LayerGroup {
  std::string name;
  std::vector<std::vector<int32_t>> children;  // whole records, GROUP order
  CurrentList faces, curves;
};

struct ImportState {
  std::vector<LayerGroup> layers;  // file order
  LayerGroup def;
  std::unordered_map<std::string, std::size_t> by_name;  // first layer group of a name
  std::vector<float> points;                              // thin POINTs, read order
  std::vector<int32_t> cylinder;  // the primitive's POLYHD, once read
  bool cylinder_tried = false;
  std::vector<const DxfBlock*> active;  // blocks being expanded, outermost first
  long long inserted = 0;  // records (at least one per entity) made by INSERT expansion
  long long insert_budget = kDxfMinInsertedRecords;
  long long made = 0;      // records made in this read
  std::string path;        // the file, for messages
  DxfImportCounts counts;
};

ImportState& st() {
  static ImportState s;
  return s;
}

// What an entity is converted under.
struct Context {
  const Mat* place = nullptr;         // INSERT placement, or none
  const std::string* material = nullptr;  // inherited material, or none
  const DxfBlock* source = nullptr;   // block being expanded, or none
  int depth = 0;
};

LayerGroup* group_of(const std::string& layer) {
  ImportState& s = st();
  auto it = s.by_name.find(layer);
  if (it != s.by_name.end()) return &s.layers[it->second];
  return &s.def;
}

const std::string& material_of(const std::string& own, const Context& c) {
  static const std::string none;
  if (!own.empty()) return own;
  return c.material ? *c.material : none;
}

void set_material(std::vector<int32_t>& rec, const std::string& material) {
  if (!material.empty()) set_record_material_name(rec.data(), material.c_str());
}

// Whether n more words keep a record's length within an int32.
bool fits(const std::vector<int32_t>& rec, std::size_t n) {
  return rec.size() + n <= static_cast<std::size_t>(INT32_MAX);
}

// The list of `subtype` for records of this source: the current one, or a
// new one as the GROUP's last child.
std::vector<int32_t>& list_for(LayerGroup& g, CurrentList& cur, int32_t subtype,
                               const Context& c) {
  if (cur.index < 0 || cur.source != c.source) {
    std::vector<int32_t> list(static_cast<std::size_t>(get_header_length_for_subtype(subtype)));
    init_record(list.data(), NODE, subtype);
    st().counts.words += static_cast<long long>(list.size());
    g.children.push_back(std::move(list));
    cur.index = static_cast<int>(g.children.size()) - 1;
    cur.source = c.source;
  }
  return g.children[static_cast<std::size_t>(cur.index)];
}

// Starts a record of `listtype`/`subtype` with room for `data` words at the
// end of the list; answers its offset in the list, or -1 when it does not fit.
std::ptrdiff_t begin_record(std::vector<int32_t>& list, int32_t listtype, int32_t subtype,
                            std::size_t data) {
  const std::size_t head = static_cast<std::size_t>(get_header_length_for_subtype(subtype));
  if (!fits(list, head + data)) return -1;
  const std::size_t at = list.size();
  list.resize(at + head + data);
  init_record(list.data() + at, listtype, subtype);
  list[at + W_DATALEN] = static_cast<int32_t>(data);
  list[W_DATALEN] += static_cast<int32_t>(head + data);
  st().counts.words += static_cast<long long>(head + data);
  return static_cast<std::ptrdiff_t>(at);
}

void put_point(int32_t* d, const double p[3], const Mat* place) {
  double q[3] = {p[0], p[1], p[2]};
  if (place) apply(*place, p, q);
  for (int k = 0; k < 3; ++k) d[k] = float_word(static_cast<float>(q[k]));
}

// A curve (POLYL3, subtype TMP) through the points, placed, to the layer's
// curve list.
void add_curve(LayerGroup& g, const Context& c, const std::vector<double>& xyz,
               const std::string& material) {
  if (xyz.size() < 3) return;
  std::vector<int32_t>& list = list_for(g, g.curves, INTERSET3, c);
  const std::ptrdiff_t at = begin_record(list, POLYL3, TMP, xyz.size());
  if (at < 0) return;
  int32_t* d = rec_data(list.data() + at);
  for (std::size_t i = 0; i + 2 < xyz.size(); i += 3) put_point(d + i, &xyz[i], c.place);
  set_material(list, material);
  ++st().counts.curves;
  ++st().made;
}

// A curve record made elsewhere (3D points), placed, to the curve list.
void add_curve_record(LayerGroup& g, const Context& c, const int32_t* rec,
                      const std::string& material) {
  std::vector<int32_t>& list = list_for(g, g.curves, INTERSET3, c);
  const std::size_t n = static_cast<std::size_t>(rec_totlen(rec));
  if (!fits(list, n)) return;
  const std::size_t at = list.size();
  list.insert(list.end(), rec, rec + n);
  list[W_DATALEN] += static_cast<int32_t>(n);
  st().counts.words += static_cast<long long>(n);
  if (c.place) {
    float f[12];
    to_float(*c.place, f);
    transform_record_3d(list.data() + at, f);
  }
  set_material(list, material);
  ++st().counts.curves;
  ++st().made;
}

void add_face(LayerGroup& g, const Context& c, const double* a, const double* b, const double* p,
              const std::string& material) {
  std::vector<int32_t>& list = list_for(g, g.faces, POLYHD, c);
  const std::ptrdiff_t at = begin_record(list, POLYG3, FACE, 9);
  if (at < 0) return;
  int32_t* d = rec_data(list.data() + at);
  put_point(d, a, c.place);
  put_point(d + 3, b, c.place);
  put_point(d + 6, p, c.place);
  set_material(list, material);
  ++st().counts.faces;
  ++st().made;
}

// An object of its own (polyhedron, cylinder, surface) as the GROUP's last
// child: the material, then the INSERT placement.
void add_object(LayerGroup& g, const Context& c, std::vector<int32_t> rec,
                const std::string& material) {
  set_material(rec, material);
  if (c.place) {
    float f[12];
    to_float(*c.place, f);
    transform_record_3d(rec.data(), f);
  }
  long long records = 0;
  rec_for_each_child(rec.data(), [&](int32_t*) { return ++records, true; });
  st().counts.words += static_cast<long long>(rec.size());
  g.children.push_back(std::move(rec));
  ++st().counts.objects;
  st().made += std::max(records, 1LL);
}

// Sweeps the outline (x, y pairs) over the thickness and places the solid at
// z on the extrusion direction.
void add_sweep(LayerGroup& g, const Context& c, const std::vector<double>& xy, double thickness,
               double z, const double extrusion[3], const std::string& material) {
  if (xy.size() < 4) return;
  std::vector<int32_t> outline(12 + xy.size());
  init_record(outline.data(), POLYL2, TMP);
  for (std::size_t i = 0; i < xy.size(); ++i)
    outline[12 + i] = float_word(static_cast<float>(xy[i]));
  outline[W_DATALEN] = static_cast<int32_t>(xy.size());
  const std::size_t words = row_group_words(outline.data());
  if (words == 0) return;
  std::vector<int32_t> solid(words);
  if (!curve_to_row_group(outline.data(), thickness, 0.0, 3, 0, solid.data())) return;
  float f[12];
  to_float(ocs(0, 0, thickness / 2 + z, 1, 1, 1, 0, extrusion), f);
  transform_record_3d(solid.data(), f);
  solid.resize(static_cast<std::size_t>(rec_totlen(solid.data())));
  add_object(g, c, std::move(solid), material);
}

// ---- diagnostics --------------------------------------------------------------

void check_linetype(const DxfEntity& e) {
  DxfLists& l = dxf_lists();
  if (e.linetype == "BYLAYER") {
    if (l.layers.empty()) return;
    const DxfLayer* layer = find_dxf_layer(e.layer);
    if (layer && !l.linetypes.empty()) find_dxf_linetype(layer->linetype);
  } else if (!l.linetypes.empty()) {
    find_dxf_linetype(e.linetype);
  }
}

void check_colour(const DxfEntity& e) {
  if (e.colour == 102 && !e.layer.empty() && !dxf_lists().layers.empty()) find_dxf_layer(e.layer);
}

// ---- converters -----------------------------------------------------------------

bool same_point(const double* a, const double* b) {
  return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

void convert_entity(const DxfEntity& e, const Context& c);

void convert_line(const DxfLine& e, const Context& c) {
  LayerGroup* g = group_of(e.layer);
  check_linetype(e);
  check_colour(e);
  const std::string& material = material_of(e.material, c);
  if (e.thickness == 0) {
    add_curve(*g, c, {e.start[0], e.start[1], e.start[2], e.end[0], e.end[1], e.end[2]},
              material);
  } else {
    add_sweep(*g, c, {e.start[0], e.start[1], e.end[0], e.end[1]}, e.thickness, e.start[2],
              e.extrusion, material);
  }
}

void convert_point(const DxfPoint& e, const Context& c) {
  LayerGroup* g = group_of(e.layer);
  check_linetype(e);
  if (e.thickness == 0) {
    double q[3] = {e.position[0], e.position[1], e.position[2]};
    if (c.place) apply(*c.place, e.position, q);
    for (double v : q) st().points.push_back(static_cast<float>(v));
    st().counts.words += 3;
    ++st().counts.points;
    ++st().made;
  } else {
    const double* p = e.position;
    add_curve(*g, c,
              {p[0], p[1], p[2], p[0] + e.extrusion[0], p[1] + e.extrusion[1],
               p[2] + e.extrusion[2]},
              material_of({}, c));
  }
}

// Chord tolerance of the unit cylinder's facets (about 32 sides).
constexpr float kCylinderChord = 0.005f;

// The cylinder primitive (radius 1, Z from -1 to 1) as a POLYHD record: the
// file's first surface tessellated (or its first POLYHD); empty when it
// cannot be read or tessellated (message 346, once per read).
const std::vector<int32_t>& cylinder() {
  ImportState& s = st();
  if (s.cylinder_tried) return s.cylinder;
  s.cylinder_tried = true;
  const std::filesystem::path folder = get_primitives_dir();
  std::error_code ec;
  const auto size = std::filesystem::file_size(folder / "cobj_cyl", ec);
  std::vector<int32_t> image;
  std::size_t words = 0;
  if (!ec && size < (std::uintmax_t{1} << 30)) {
    image.resize(static_cast<std::size_t>(size / 4 + 16));
    words = read_model_file_by_name(image.data(), image.size(), folder, "cobj", "cyl");
  }
  const int32_t* found = nullptr;
  if (words > 0) {
    // The first surface or polyhedron of the tree.
    std::vector<const int32_t*> todo{image.data()};
    while (!todo.empty() && !found) {
      const int32_t* r = todo.back();
      todo.pop_back();
      if (is_surface_like_record(r) || (rec_listtype(r) == NODE && rec_subtype(r) == POLYHD)) {
        found = r;
        break;
      }
      if (rec_listtype(r) != NODE) continue;
      std::vector<const int32_t*> kids;
      rec_for_each_child(r, [&](const int32_t* k) {
        kids.push_back(k);
        return true;
      });
      todo.insert(todo.end(), kids.rbegin(), kids.rend());
    }
  }
  if (found) {
    std::vector<int32_t> rec(found, found + rec_totlen(found));
    if (tessellate_surface_record(&rec, kCylinderChord) && rec_listtype(rec.data()) == NODE &&
        rec_subtype(rec.data()) == POLYHD)
      s.cylinder = std::move(rec);
  }
  if (s.cylinder.empty()) show_message(kMsgNoCylinder);
  return s.cylinder;
}

// A tessellated closed curve of a Bezier circle of `radius` about the origin
// in the XY plane, as a POLYL3 record.
std::vector<int32_t> circle_polyline(double radius) {
  std::vector<int32_t> arc(arc_curve_words(4));
  const int points = make_circle_curve(radius, 4, arc.data());
  std::vector<int32_t> arc3(arc.size() + static_cast<std::size_t>(points) + 16);
  convert_record_2d_to_3d(arc.data(), arc3.data());
  const int steps = curve_steps_for_level(display_resolution_levels[2]);
  std::vector<int32_t> out(polyline_record_size(points, steps, 3));
  tessellate_bezier_curve_3d(arc3.data(), 4, points, steps, out.data());
  set_record_subtype(out.data(), TMP);
  return out;
}

void convert_circle(const DxfCircle& e, const Context& c) {
  LayerGroup* g = group_of(e.layer);
  check_linetype(e);
  check_colour(e);
  const std::string& material = material_of(e.material, c);
  if (e.thickness == 0) {
    std::vector<int32_t> curve = circle_polyline(e.radius);
    float f[12];
    to_float(ocs(e.centre[0], e.centre[1], e.centre[2], 1, 1, 1, 0, e.extrusion), f);
    transform_record_3d(curve.data(), f);
    add_curve_record(*g, c, curve.data(), material);
    return;
  }
  const std::vector<int32_t>& cyl = cylinder();
  if (cyl.empty()) return;
  std::vector<int32_t> solid = cyl;
  float f[12];
  to_float(ocs(e.centre[0], e.centre[1], e.thickness / 2 + e.centre[2], e.radius, e.radius,
               e.thickness / 2, 0, e.extrusion),
           f);
  transform_record_3d(solid.data(), f);
  add_object(*g, c, std::move(solid), material);
}

void convert_arc(const DxfArc& e, const Context& c) {
  LayerGroup* g = group_of(e.layer);
  check_linetype(e);
  check_colour(e);
  if (e.thickness != 0) return;
  const double start = e.start_angle * kPi / 180.0, end = e.end_angle * kPi / 180.0;
  const double sweep = end > start ? end - start : kTwoPi - (start - end);
  const int pieces = arc_curve_pieces(sweep);
  std::vector<int32_t> arc(arc_curve_words(pieces));
  const int points = make_arc_curve(0, 0, start, sweep, e.radius, arc.data());
  std::vector<int32_t> arc3(arc.size() + static_cast<std::size_t>(points) + 16);
  convert_record_2d_to_3d(arc.data(), arc3.data());
  float f[12];
  to_float(ocs(e.centre[0], e.centre[1], e.centre[2], 1, 1, 1, 0, e.extrusion), f);
  transform_record_3d(arc3.data(), f);
  add_curve_record(*g, c, arc3.data(), material_of(e.material, c));
}

void convert_quad(const DxfQuad& e, const Context& c) {
  LayerGroup* g = group_of(e.layer);
  check_linetype(e);
  check_colour(e);
  const std::string& material = material_of(e.material, c);
  std::vector<const double*> corners{e.corner[0], e.corner[1], e.corner[2], e.corner[3]};
  if (e.kind == DxfKind::Solid) {
    if (same_point(e.corner[3], e.corner[2])) corners.pop_back();
    corners.push_back(e.corner[0]);
  }
  if (e.thickness == 0) {
    std::vector<double> xyz;
    for (const double* p : corners) xyz.insert(xyz.end(), p, p + 3);
    add_curve(*g, c, xyz, material);
  } else {
    std::vector<double> xy;
    for (const double* p : corners) xy.insert(xy.end(), p, p + 2);
    add_sweep(*g, c, xy, e.thickness, e.corner[0][2], e.extrusion, material);
  }
}

void convert_text(const DxfText& e, const Context& c) {
  LayerGroup* g = group_of(e.layer);
  check_linetype(e);
  check_colour(e);
  std::vector<int32_t>& list = list_for(*g, g->curves, INTERSET3, c);
  const std::ptrdiff_t at = begin_record(list, TEXT3, TEXT, 3);
  if (at < 0) return;
  int32_t* rec = list.data() + at;
  set_text_string(rec, e.text.c_str());
  put_point(rec_data(rec), e.insertion, c.place);
  set_material(list, material_of({}, c));
  ++st().counts.curves;
  ++st().made;
}

void convert_face(const DxfFace& e, const Context& c) {
  LayerGroup* g = group_of(e.layer);
  check_colour(e);
  const std::string& material = material_of(e.material, c);
  add_face(*g, c, e.corner[0], e.corner[1], e.corner[2], material);
  if (!same_point(e.corner[3], e.corner[0]) && !same_point(e.corner[3], e.corner[2]))
    add_face(*g, c, e.corner[2], e.corner[3], e.corner[0], material);
}

// Appends the points of the segment from a to b (a itself included) to xyz:
// a straight segment, or the arc of the bulge (tan of a quarter of the
// included angle, positive counter-clockwise), z running linearly.
void append_segment(std::vector<double>& xyz, const double* a, const double* b, double bulge) {
  xyz.insert(xyz.end(), a, a + 3);
  double centre[2], r = 0, a0 = 0, angle = 0;
  if (!bulge_to_arc(a[0], a[1], b[0], b[1], bulge, centre, &r, &a0, &angle)) return;
  const double cx = centre[0], cy = centre[1];
  const int per_turn = 4 * std::max(curve_steps_for_level(display_resolution_levels[2]), 1);
  const int n = std::clamp(static_cast<int>(std::ceil(std::fabs(angle) / kTwoPi * per_turn)), 2,
                           per_turn);
  for (int i = 1; i < n; ++i) {
    const double t = static_cast<double>(i) / n;
    xyz.push_back(cx + r * std::cos(a0 + angle * t));
    xyz.push_back(cy + r * std::sin(a0 + angle * t));
    xyz.push_back(a[2] + (b[2] - a[2]) * t);
  }
}

// Polyface mesh: coordinate vertices numbered from 1, face records by their
// vertex numbers (a negative number marks an invisible edge).
void convert_polyface(LayerGroup& g, const DxfPolyline& p, const Context& c,
                      const std::string& material) {
  std::vector<const double*> coords;
  for (const auto& v : p.vertices)
    if (v->flags & kDxfVertexMesh) coords.push_back(v->location);
  std::vector<int32_t> list(static_cast<std::size_t>(get_header_length_for_subtype(POLYHD)));
  init_record(list.data(), NODE, POLYHD);
  auto vertex = [&](int32_t k) -> const double* {
    const long long i = std::llabs(static_cast<long long>(k));
    if (i < 1 || i > static_cast<long long>(coords.size())) return nullptr;
    return coords[static_cast<std::size_t>(i - 1)];
  };
  auto face = [&](const double* a, const double* b, const double* d) {
    const std::ptrdiff_t at = begin_record(list, POLYG3, FACE, 9);
    if (at < 0) return;
    int32_t* w = rec_data(list.data() + at);
    put_point(w, a, nullptr);
    put_point(w + 3, b, nullptr);
    put_point(w + 6, d, nullptr);
    ++st().counts.faces;
  };
  for (const auto& v : p.vertices) {
    if (v->flags & kDxfVertexMesh) continue;
    const int32_t* n = v->index;
    if (n[0] == 0 || n[1] == 0 || n[2] == 0) continue;
    const double *a = vertex(n[0]), *b = vertex(n[1]), *d = vertex(n[2]);
    if (!a || !b || !d) continue;
    face(a, b, d);
    // A fourth number repeating the third (or the first) closes a triangle.
    if (n[3] != 0) {
      const double* e = vertex(n[3]);
      if (e && !same_point(e, d) && !same_point(e, a)) face(d, e, a);
    }
  }
  add_object(g, c, std::move(list), material);
}

// Polygon mesh of surface type 0: the first M x N vertices as a grid of
// triangles, closed in N (flag 32) and in M (flag 1) as flagged.
void convert_grid_mesh(LayerGroup& g, const DxfPolyline& p, const Context& c,
                       const std::vector<const double*>& v, int m, int n,
                       const std::string& material) {
  std::vector<int32_t> list(static_cast<std::size_t>(get_header_length_for_subtype(POLYHD)));
  init_record(list.data(), NODE, POLYHD);
  auto at = [&](int i, int j) { return v[static_cast<std::size_t>(i) * n + j]; };
  auto face = [&](const double* a, const double* b, const double* d) {
    const std::ptrdiff_t o = begin_record(list, POLYG3, FACE, 9);
    if (o < 0) return;
    int32_t* w = rec_data(list.data() + o);
    put_point(w, a, nullptr);
    put_point(w + 3, b, nullptr);
    put_point(w + 6, d, nullptr);
    ++st().counts.faces;
  };
  for (int i = 0; i + 1 < m; ++i)
    for (int j = 0; j + 1 < n; ++j) {
      face(at(i, j), at(i, j + 1), at(i + 1, j + 1));
      face(at(i + 1, j + 1), at(i + 1, j), at(i, j));
    }
  const bool closed_n = p.flags & 32, closed_m = p.flags & kDxfPolyClosed;
  if (closed_n)
    for (int i = 0; i + 1 < m; ++i) {
      face(at(i, n - 1), at(i, 0), at(i + 1, 0));
      face(at(i + 1, 0), at(i + 1, n - 1), at(i, n - 1));
    }
  if (closed_m)
    for (int j = 1; j < n; ++j) {
      face(at(m - 1, j - 1), at(m - 1, j), at(0, j));
      face(at(0, j), at(0, j - 1), at(m - 1, j - 1));
    }
  if (closed_n && closed_m) {
    face(at(m - 1, n - 1), at(m - 1, 0), at(0, 0));
    face(at(0, 0), at(0, n - 1), at(m - 1, n - 1));
  }
  add_object(g, c, std::move(list), material);
}

// Polygon mesh of a smooth surface type: a DXFSURF list of rows, Bezier rows
// (type 8) with every interior vertex at a multiple of 3 doubled and every
// interior row at a multiple of 3 given twice, else B-spline rows as read.
void convert_surface_mesh(LayerGroup& g, const DxfPolyline& p, const Context& c,
                          const std::vector<const double*>& v, int m, int n,
                          const std::string& material) {
  const bool bezier = p.surface_type == 8;
  std::vector<int32_t> list(static_cast<std::size_t>(get_header_length_for_subtype(DXFSURF)));
  init_record(list.data(), NODE, DXFSURF);
  for (int i = 0; i < m; ++i) {
    std::vector<const double*> row;
    for (int j = 0; j < n; ++j) {
      const double* q = v[static_cast<std::size_t>(i) * n + j];
      row.push_back(q);
      if (bezier && j > 0 && j + 1 < n && j % 3 == 0) row.push_back(q);
    }
    const int copies = bezier && i > 0 && i + 1 < m && i % 3 == 0 ? 2 : 1;
    for (int k = 0; k < copies; ++k) {
      const std::ptrdiff_t o =
          begin_record(list, bezier ? BEZ_CTRL3 : BSP_CTRL3, ROW, 3 * row.size());
      if (o < 0) return;
      int32_t* w = rec_data(list.data() + o);
      for (std::size_t j = 0; j < row.size(); ++j) put_point(w + 3 * j, row[j], nullptr);
    }
  }
  add_object(g, c, std::move(list), material);
}

void convert_polyline(const DxfPolyline& p, const Context& c) {
  LayerGroup* g = group_of(p.layer);
  check_linetype(p);
  check_colour(p);
  const std::string& material = material_of(p.material, c);
  if (p.flags & kDxfPolyface) {
    convert_polyface(*g, p, c, material);
    return;
  }
  if (p.flags & kDxfPolyMesh) {
    const long long m = p.m_count, n = p.n_count;
    if (m < 1 || n < 1 || m * n > static_cast<long long>(p.vertices.size())) return;
    std::vector<const double*> v;
    for (const auto& x : p.vertices) v.push_back(x->location);
    if (p.surface_type == 0)
      convert_grid_mesh(*g, p, c, v, static_cast<int>(m), static_cast<int>(n), material);
    else
      convert_surface_mesh(*g, p, c, v, static_cast<int>(m), static_cast<int>(n), material);
    return;
  }
  // A polyline: its bulges as arcs, back to the first vertex when closed.
  const std::size_t count = p.vertices.size();
  if (count == 0) return;
  const bool closed = (p.flags & kDxfPolyClosed) && count > 1;
  std::vector<double> xyz;
  for (std::size_t i = 0; i < count; ++i) {
    const DxfVertex& a = *p.vertices[i];
    if (i + 1 < count)
      append_segment(xyz, a.location, p.vertices[i + 1]->location, a.bulge);
    else if (closed)
      append_segment(xyz, a.location, p.vertices[0]->location, a.bulge);
    else
      xyz.insert(xyz.end(), a.location, a.location + 3);
  }
  if (closed) xyz.insert(xyz.end(), p.vertices[0]->location, p.vertices[0]->location + 3);
  if (p.thickness == 0 || (p.flags & kDxfPoly3d)) {
    add_curve(*g, c, xyz, material);
    return;
  }
  std::vector<double> xy;
  for (std::size_t i = 0; i + 2 < xyz.size(); i += 3) {
    xy.push_back(xyz[i]);
    xy.push_back(xyz[i + 1]);
  }
  add_sweep(*g, c, xy, p.thickness, 0.0, p.extrusion, material);
}

// A catalogue text in the current language, else in English.
std::string catalogue_text(const char* current, const char* english) {
  if (current && *current) return current;
  return english ? english : "";
}

// Tells once per read that an expansion stopped, naming the block.
void stop_insert(const DxfInsert& e) {
  ImportState& s = st();
  if (!s.counts.insert_stopped) {
    std::string why = catalogue_text(get_msg(kMsgInsertStoppedAt, msg_current_language),
                                     get_msg(kMsgInsertStoppedAt, kEnglish));
    show_file_message(kMsgInsertStopped, s.path, why.empty() ? e.block : why + " " + e.block);
  }
  s.counts.insert_stopped = 1;
}

void convert_insert(const DxfInsert& e, const Context& c) {
  const DxfBlock* block = find_dxf_block(e.block);
  if (!block || block->entities.empty()) return;
  ImportState& s = st();
  if (c.depth >= kDxfMaxInsertDepth ||
      std::find(s.active.begin(), s.active.end(), block) != s.active.end()) {
    stop_insert(e);
    return;
  }
  const std::string& material = material_of(e.material, c);
  const long long columns = std::max(e.columns, 1), rows = std::max(e.rows, 1);
  const Mat head = ocs(e.insertion[0], e.insertion[1], e.insertion[2], 1, 1, 1, e.rotation,
                       e.extrusion);
  const Mat tail = scaling(e.scale[0], e.scale[1], e.scale[2]) *
                   translation(-block->base[0], -block->base[1], -block->base[2]);
  s.active.push_back(block);
  for (long long r = 0; r < rows; ++r) {
    for (long long k = 0; k < columns; ++k) {
      Mat place = head * translation(static_cast<double>(k) * e.column_spacing,
                                     static_cast<double>(r) * e.row_spacing, 0) *
                  tail;
      if (c.place) place = *c.place * place;
      const Context inner{&place, &material, block, c.depth + 1};
      for (const auto& child : block->entities) {
        if (s.inserted >= s.insert_budget) {
          stop_insert(e);
          s.active.pop_back();
          return;
        }
        const long long made = s.made, words = s.counts.words, inserted = s.inserted;
        convert_entity(*child, inner);
        // A nested INSERT counted what it made itself; every entity counts one,
        // a record once more for every kDxfWordsPerRecord words it holds.
        if (child->kind == DxfKind::Insert) {
          s.inserted = std::max(s.inserted, inserted + 1);
        } else {
          const long long size =
              (s.counts.words - words + kDxfWordsPerRecord - 1) / kDxfWordsPerRecord;
          s.inserted += std::max({s.made - made, size, 1LL});
        }
      }
    }
  }
  s.active.pop_back();
}

void convert_entity(const DxfEntity& e, const Context& c) {
  switch (e.kind) {
    case DxfKind::Line:
      convert_line(static_cast<const DxfLine&>(e), c);
      break;
    case DxfKind::Point:
      convert_point(static_cast<const DxfPoint&>(e), c);
      break;
    case DxfKind::Circle:
      convert_circle(static_cast<const DxfCircle&>(e), c);
      break;
    case DxfKind::Arc:
      convert_arc(static_cast<const DxfArc&>(e), c);
      break;
    case DxfKind::Trace:
    case DxfKind::Solid:
      convert_quad(static_cast<const DxfQuad&>(e), c);
      break;
    case DxfKind::Text:
    case DxfKind::Attdef:
    case DxfKind::Attrib:
      convert_text(static_cast<const DxfText&>(e), c);
      break;
    case DxfKind::Polyline:
      convert_polyline(static_cast<const DxfPolyline&>(e), c);
      break;
    case DxfKind::Face3d:
      convert_face(static_cast<const DxfFace&>(e), c);
      break;
    case DxfKind::Insert:
      convert_insert(static_cast<const DxfInsert&>(e), c);
      break;
    case DxfKind::Vertex:
    case DxfKind::Shape:
    case DxfKind::Dimension:
    case DxfKind::Vport:
      break;
  }
}

// ---- end of the read ------------------------------------------------------------

std::size_t group_words(const LayerGroup& g) {
  std::size_t n = static_cast<std::size_t>(get_header_length_for_subtype(GROUP));
  for (const auto& c : g.children) n += c.size();
  return n;
}

// Appends the group as the ROOT's last child, growing the model buffer first
// when it would pass two thirds of its capacity; frees the group's records.
// Answers the offset of the new GROUP in the model buffer, or -1.
std::ptrdiff_t append_group(LayerGroup& g, const std::string& name) {
  const std::size_t words = group_words(g);
  const std::size_t used = static_cast<std::size_t>(rec_totlen(model_buffer));
  if (words > static_cast<std::size_t>(INT32_MAX) - used) return -1;
  if ((used + words) * 3 > model_buffer_capacity * 2) {
    const int32_t* old = model_buffer;
    grow_model_buffer_or_exit(nullptr, &model_buffer, words + 2 * used);
    if (old != model_buffer) hook::model_list_relocate(old, model_buffer);
  }
  int32_t* at = model_buffer + used;
  init_record(at, NODE, GROUP);
  set_record_name(at, name.c_str());
  int32_t* w = at + rec_headlen(at);
  for (auto& c : g.children) {
    std::memcpy(w, c.data(), c.size() * sizeof(int32_t));
    w += c.size();
    std::vector<int32_t>().swap(c);
  }
  at[W_DATALEN] = static_cast<int32_t>(w - at) - rec_headlen(at);
  model_buffer[W_DATALEN] += static_cast<int32_t>(w - at);
  g.children.clear();
  return at - model_buffer;
}

}  // namespace

void dxf_ocs_matrix(double tx, double ty, double tz, double sx, double sy, double sz,
                    double rotation, const double extrusion[3], float m[12]) {
  to_float(ocs(tx, ty, tz, sx, sy, sz, rotation, extrusion), m);
}

void dxf_import_clear() { st() = ImportState{}; }

void dxf_import_begin(unsigned long long bytes, const std::string& path) {
  dxf_import_clear();
  st().def.name = "def_grp";
  st().path = path;
  st().insert_budget = std::max(kDxfMinInsertedRecords, static_cast<long long>(
                                    std::min<unsigned long long>(bytes / 8, LLONG_MAX)));
}

void dxf_new_layer_groups() {
  ImportState& s = st();
  // The layer list is newest first: walk it from the tail for file order.
  const auto& layers = dxf_lists().layers;
  for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
    if (s.by_name.count((*it)->name)) continue;
    s.by_name.emplace((*it)->name, s.layers.size());
    LayerGroup g;
    g.name = (*it)->name;
    s.layers.push_back(std::move(g));
  }
}

void dxf_convert_entity(const DxfEntity& e) { convert_entity(e, Context{}); }

int32_t* dxf_import_finish(const std::string& model_name) {
  ImportState& s = st();
  if (!model_buffer) model_block_init();
  std::vector<LayerGroup*> order;
  for (auto& g : s.layers) order.push_back(&g);
  order.push_back(&s.def);
  int with_content = 0;
  for (LayerGroup* g : order) with_content += g->children.empty() ? 0 : 1;
  std::ptrdiff_t first = -1;
  for (LayerGroup* g : order) {
    if (g->children.empty()) continue;
    const bool own_name = with_content > 1 && g != &s.def;
    const std::ptrdiff_t at = append_group(*g, own_name ? g->name : model_name);
    if (first < 0) first = at;
  }
  if (!s.points.empty()) {
    std::string name = catalogue_text(get_msg(kMsgPointsGroup, msg_current_language),
                                      get_msg(kMsgPointsGroup, kEnglish));
    if (name.empty()) name = "DXFPoints";
    // The points newest first.
    LayerGroup g;
    std::vector<int32_t> cloud(static_cast<std::size_t>(get_header_length_for_subtype(POINTCLOUD)));
    init_record(cloud.data(), NODE, POINTCLOUD);
    const std::ptrdiff_t o = begin_record(cloud, POLYL3, PDATA, s.points.size());
    if (o >= 0) {
      int32_t* d = rec_data(cloud.data() + o);
      const std::size_t n = s.points.size() / 3;
      for (std::size_t i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k) d[3 * i + k] = float_word(s.points[3 * (n - 1 - i) + k]);
      g.children.push_back(std::move(cloud));
      const std::ptrdiff_t at = append_group(g, name);
      if (first < 0) first = at;
    }
  }
  const DxfImportCounts counts = s.counts;
  dxf_import_clear();
  s.counts = counts;
  return first < 0 ? nullptr : model_buffer + first;
}

const DxfImportCounts& dxf_import_counts() { return st().counts; }
