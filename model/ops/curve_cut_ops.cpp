#include "model/ops/curve_cut_ops.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/alloc.h"
#include "core/entity.h"
#include "core/header_fields.h"
#include "core/msgout.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tree_edit.h"
#include "model/ops/curve_op_hooks.h"
#include "model/ops/curve_records.h"
#include "surfaces/curve_set_cut.h"

namespace {

constexpr int32_t kMsgNotSet = 192;
constexpr int32_t kMsgTooFewCurves = 2135;
constexpr int32_t kMsgMixedClasses = 2619;
constexpr int kPromptFirst = 2137;
constexpr int kPromptSecond = 2138;
constexpr int kPromptCutter = 247;

constexpr float kPalette[4][3] = {{1.0f, 0.5f, 1.0f}, {0.0f, 1.0f, 0.5f}, {0.5f, 1.0f, 1.0f},
                                  {1.0f, 1.0f, 0.5f}};

int cut_class(const int32_t* c) { return curve_cut_class(c); }

// Calls fn(curve) for every curve record at or below rec.
template <class Fn>
void for_each_curve(int32_t* rec, Fn&& fn) {
  if (is_curve_record(rec)) {
    fn(rec);
    return;
  }
  rec_for_each_child(rec, [&](int32_t* c) {
    for_each_curve(c, fn);
    return true;
  });
}

// The point turned so that the axis coordinate comes last, and back.
void turn(float* p, int axis) {
  const float x = p[0], y = p[1], z = p[2];
  if (axis == 1) p[0] = y, p[1] = z, p[2] = x;
  if (axis == 2) p[0] = z, p[1] = x, p[2] = y;
}
void turn_back(float* p, int axis) {
  const float a = p[0], b = p[1], c = p[2];
  if (axis == 1) p[0] = c, p[1] = a, p[2] = b;
  if (axis == 2) p[0] = b, p[1] = c, p[2] = a;
}

// A 3D curve as a 2D one in the axis's plane (its header kept).
CurveWords to_plane(const int32_t* c, int axis) {
  CurveWords w = record_words(c);
  if (curve_dim(w[W_LISTTYPE]) != 3) return w;
  const int n = curve_points(c);
  CurveWords out(w.begin(), w.begin() + w[W_HEADLEN]);
  out[W_LISTTYPE] -= 10;
  for (int k = 1; k <= n; ++k) {
    float p[3] = {curve_point(w, k)[0], curve_point(w, k)[1], curve_point(w, k)[2]};
    turn(p, axis);
    out.push_back(float_word(p[0]));
    out.push_back(float_word(p[1]));
  }
  out[W_DATALEN] = 2 * n;
  return out;
}

CurveWords from_plane(const CurveWords& w, int axis, float level) {
  CurveWords in = w;
  const int n = curve_points(in.data());
  CurveWords out(in.begin(), in.begin() + in[W_HEADLEN]);
  out[W_LISTTYPE] += 10;
  for (int k = 1; k <= n; ++k) {
    float p[3] = {curve_point(in, k)[0], curve_point(in, k)[1], level};
    turn_back(p, axis);
    for (float v : p) out.push_back(float_word(v));
  }
  out[W_DATALEN] = 3 * n;
  return out;
}

// The set's curves in the cutting plane, the axis level of its first point.
struct PlaneSet {
  bool flat3d = false;  // a 3D set, turned
  float level = 0;
  int axis = 3;
  std::vector<CurveWords> curves;
  CurveWords back(const CurveWords& w) const { return flat3d ? from_plane(w, axis, level) : w; }
  CurveWords in_plane(const int32_t* c) const { return flat3d ? to_plane(c, axis) : record_words(c); }
};

// The plane of a cut whose level is that of the curve's first point.
PlaneSet plane_of(const int32_t* first, int axis) {
  PlaneSet s;
  s.axis = axis;
  s.flat3d = curve_dim(rec_listtype(first)) == 3;
  if (s.flat3d) {
    CurveWords w = record_words(first);
    float p[3] = {curve_point(w, 1)[0], curve_point(w, 1)[1], curve_point(w, 1)[2]};
    turn(p, axis);
    s.level = p[2];
  }
  return s;
}

PlaneSet plane_set(int32_t* set, int axis) {
  PlaneSet s;
  s.axis = axis;
  for (int32_t* c : rec_children(set)) {
    if (!is_curve_record(c)) continue;
    if (s.curves.empty()) {
      s = plane_of(c, axis);
    }
    s.curves.push_back(s.in_plane(c));
  }
  return s;
}

void colour_in_turn(std::vector<CurveWords>& pieces) {
  for (std::size_t i = 0; i < pieces.size(); ++i) entity_set_color(pieces[i].data(), kPalette[i % 4]);
}

// The set rebuilt from its header and the records, in place of the old one.
int32_t* replace_set(int32_t* set, const std::vector<CurveWords>& children) {
  CurveWords w(set, set + rec_headlen(set));
  for (const CurveWords& c : children) w.insert(w.end(), c.begin(), c.end());
  w[W_DATALEN] = static_cast<int32_t>(w.size()) - rec_headlen(set);
  int32_t* out = replace_model_record(set, w);
  if (out) entity_reset_list_ids(out);
  return out;
}

void redraw(const char* reason) {
  if (curve_op_hooks().redraw) curve_op_hooks().redraw(reason);
}

// A pick of a curve of the set shown in red while the command runs; its
// original colour in *colour. Null on a cancel or a miss (the pick says so).
int32_t* pick_red(int32_t* set, const int32_t* excluded, int prompt, const char* reason,
                  uint8_t colour[3]) {
  CurveOpHooks& h = curve_op_hooks();
  int32_t* c = h.pick_curve ? h.pick_curve(set, excluded, prompt) : nullptr;
  if (!c) return nullptr;
  get_record_rgb_bytes(c, colour);
  const uint8_t red[3] = {255, 0, 0};
  set_record_rgb_bytes(c, red);
  redraw(reason);
  return c;
}

int32_t* set_of(int32_t* record) {
  if (!record) return nullptr;
  const int level = listdepth_of_subtype(rec_subtype(record));
  if (level == LEVEL_OBJECT && rec_listtype(record) == NODE) return record;
  if (level == LEVEL_SUBOBJECT) return find_parent_record(record, model_buffer);
  return nullptr;
}

}  // namespace

int flattest_axis(const int32_t* record) {
  float lo[3], hi[3];
  for (int k = 0; k < 3; ++k) lo[k] = std::numeric_limits<float>::max(), hi[k] = -lo[k];
  for_each_curve(const_cast<int32_t*>(record), [&](int32_t* c) {
    const int d = curve_dim(rec_listtype(c));
    for (int i = 0; i < rec_datalen(c); ++i) {
      const float v = word_float(c[rec_headlen(c) + i]);
      lo[i % d] = std::min(lo[i % d], v);
      hi[i % d] = std::max(hi[i % d], v);
    }
  });
  float e[3];
  for (int k = 0; k < 3; ++k) e[k] = hi[k] >= lo[k] ? hi[k] - lo[k] : 0;
  if (e[0] < e[1] && e[0] < e[2]) return 1;
  return e[1] < e[2] ? 2 : 3;
}

void project_curves_to_axis_plane(int32_t* record, int axis) {
  if (!record || axis < 1 || axis > 3) return;
  const auto flatten = [&](int32_t* c) {
    const int d = curve_dim(rec_listtype(c));
    if (d < axis || rec_datalen(c) < d) return;
    int32_t* p = rec_data(c);
    const int32_t v = p[axis - 1];
    for (int i = axis - 1; i < rec_datalen(c); i += d) p[i] = v;
    if (rec_headlen(c) > 11) c[11] = axis;
  };
  if (is_curve_record(record)) {
    flatten(record);
  } else {
    const auto walk = [&](auto&& self, int32_t* r) -> void {
      if (listdepth_of_subtype(rec_subtype(r)) == LEVEL_OBJECT) {
        if (is_curve_object_kind(r)) for_each_curve(r, flatten);
        return;
      }
      rec_for_each_child(r, [&](int32_t* c) {
        self(self, c);
        return true;
      });
    };
    walk(walk, record);
  }
  entity_reset_list_ids(record);
}

void set_curves_coordinate(int32_t* record, int axis, float value) {
  if (!record || axis < 1 || axis > 3) return;
  for_each_curve(record, [&](int32_t* c) {
    const int d = curve_dim(rec_listtype(c));
    if (d < axis) return;
    for (int i = axis - 1; i < rec_datalen(c); i += d) rec_data(c)[i] = float_word(value);
  });
}

int32_t* cut_set_of_curves(int32_t* object, int axis) {
  if (!object || listdepth_of_subtype(rec_subtype(object)) != LEVEL_OBJECT) return nullptr;
  const std::vector<int32_t*> kids = rec_children(object);
  if (kids.empty() || !is_curve_record(kids.front())) {
    show_message(kMsgNotSet);
    return nullptr;
  }
  PlaneSet s = plane_set(object, axis);
  const int cls = cut_class(s.curves.front().data());
  std::vector<CurveWords> others;
  for (const CurveWords& c : s.curves)
    if (cut_class(c.data()) != cls) others.push_back(s.back(c));
  std::vector<CurveWords> pieces = cut_curve_set_2d(s.curves, cls);
  for (CurveWords& q : pieces) q = s.back(q);
  colour_in_turn(pieces);
  const int32_t kind = get_record_word20(kids.front());
  for (CurveWords& q : pieces) set_record_word20(q.data(), kind);
  pieces.insert(pieces.end(), others.begin(), others.end());
  return replace_set(object, pieces);
}

int32_t* cut_two_curves(int32_t* record, int axis) {
  int32_t* set = set_of(record);
  if (!set) {
    show_message(kMsgNotSet);
    return nullptr;
  }
  if (count_child_records(set) < 2) {
    show_message(kMsgTooFewCurves);
    return nullptr;
  }
  const std::ptrdiff_t set_at = set - model_buffer;
  uint8_t c1[3], c2[3];
  int32_t* a = pick_red(set, nullptr, kPromptFirst, "first curve selected", c1);
  if (!a) return nullptr;
  const std::ptrdiff_t a_at = a - model_buffer;
  int32_t* b = pick_red(model_buffer + set_at, nullptr, kPromptSecond, "second curve selected", c2);
  a = model_buffer + a_at;
  set_record_rgb_bytes(a, c1);
  if (!b) return nullptr;
  if (b == a) return nullptr;
  set_record_rgb_bytes(b, c2);
  if (cut_class(a) != cut_class(b)) {
    show_message(kMsgMixedClasses);
    return nullptr;
  }
  if (b < a) std::swap(a, b);
  set = model_buffer + set_at;
  const PlaneSet s = plane_of(a, axis);
  const CurveWords pa = s.in_plane(a), pb = s.in_plane(b);
  std::vector<CurveWords> pieces = cut_pieces_by_curve_2d({pa}, pb);
  for (CurveWords& q : cut_pieces_by_curve_2d({pb}, pa)) pieces.push_back(std::move(q));
  for (CurveWords& q : pieces) q = s.back(q);
  colour_in_turn(pieces);
  std::vector<CurveWords> children;
  for (int32_t* c : rec_children(set))
    if (c != a && c != b) children.push_back(record_words(c));
  children.insert(children.end(), pieces.begin(), pieces.end());
  return replace_set(set, children);
}

int32_t* cut_curves_by_one(int32_t* record, int axis) {
  int32_t* set = set_of(record);
  if (!set) {
    show_message(kMsgNotSet);
    return nullptr;
  }
  const std::ptrdiff_t set_at = set - model_buffer;
  int32_t* cutter = nullptr;
  uint8_t own[3] = {0, 0, 0};
  if (is_curve_record(record)) {
    cutter = record;
  } else {
    cutter = pick_red(set, nullptr, kPromptCutter, "first curve selected", own);
    if (!cutter) return nullptr;
    set_record_rgb_bytes(cutter, own);
  }
  set = model_buffer + set_at;
  if (count_child_records(set) < 2) {
    show_message(kMsgTooFewCurves);
    return nullptr;
  }
  const PlaneSet s = plane_of(cutter, axis);
  const CurveWords cut = s.in_plane(cutter);
  const int cls = cut_class(cutter);
  std::vector<CurveWords> pieces, others;
  for (int32_t* c : rec_children(set)) {
    if (c == cutter || !is_curve_record(c)) continue;
    if (cut_class(c) != cls) {
      others.push_back(record_words(c));
      continue;
    }
    const CurveWords q = s.in_plane(c);
    for (CurveWords& r : cut_pieces_by_curve_2d({q}, cut)) pieces.push_back(s.back(r));
  }
  colour_in_turn(pieces);
  std::vector<CurveWords> children{s.back(cut)};
  children.insert(children.end(), pieces.begin(), pieces.end());
  children.insert(children.end(), others.begin(), others.end());
  return replace_set(set, children);
}
