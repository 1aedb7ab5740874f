#include "select/error_locator.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <utility>

#include "core/alloc.h"
#include "core/finders.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tree_edit.h"
#include "mesh/mesh_context.h"
#include "mesh/triangles.h"
#include "model/model_list.h"
#include "model/triangle_topology.h"
#include "select/error_display_mode.h"

namespace {

// The object kind of gap curves.
constexpr int32_t kKindGaps = 16;

struct TypeBit {
  int type;
  int bit;
};
// The status bit of each type, in the order the names are listed.
constexpr TypeBit kTypeBits[] = {
    {kErrSelfIntersect, TRI_BIT_INTERSECT_IN_SHELL}, {kErrSelfMultiple, TRI_BIT_DUPLICATE_IN_SHELL},
    {kErrSelfOverlap, TRI_BIT_OVERLAP_IN_SHELL},     {kErrSelfMultiEdge, TRI_BIT_MULTI_EDGE_IN_SHELL},
    {kErrMultiEdge, TRI_BIT_MULTI_EDGE},             {kErrIntersect, TRI_BIT_INTERSECT},
    {kErrMultiple, TRI_BIT_DUPLICATE},               {kErrOverlap, TRI_BIT_OVERLAP},
    {kErrInverted, TRI_BIT_INVERTED_NORMAL},         {kErrThinWall, TRI_BIT_THIN_WALL},
    {kErrUndercut, TRI_BIT_NO_DRAFT},
};

struct Locator {
  int cls = kLocateTriangles;
  int select_in_tree = 0;
  int show_through = 0;
  int filtering = 1;
  std::ptrdiff_t group_at = -1;
  std::vector<LocatedTriangle> triangles;
  std::vector<LocatedGap> gaps;
  int triangle_total = 0;
  int gap_total = 0;
  int triangle_cursor = 0;
  int gap_cursor = 0;
};

Locator g;
ShownErrorsSource g_shown = nullptr;
LocatorWindowHooks g_window;

int count_of(int cls) {
  return static_cast<int>(cls == kLocateGaps ? g.gaps.size() : g.triangles.size());
}
int& cursor_of(int cls) { return cls == kLocateGaps ? g.gap_cursor : g.triangle_cursor; }

bool in_model(const int32_t* rec) {
  if (!model_buffer || !rec) return false;
  std::less<const int32_t*> lt;
  return !lt(rec, model_buffer) && lt(rec, rec_end(model_buffer));
}

// The GROUP-level record holding rec: itself at depth 1, else up the owners.
int32_t* group_of(int32_t* rec) {
  if (!in_model(rec)) return nullptr;
  for (int up = 0; rec && up < 3; ++up) {
    const int32_t depth = get_record_listdepth(rec);
    if (depth == LEVEL_GROUP) return rec;
    if (depth < LEVEL_GROUP || depth > LEVEL_SUBOBJECT) return nullptr;
    rec = find_parent_record(rec, model_buffer);
  }
  return nullptr;
}

void collect_triangles(int32_t* group, const ShownErrors& shown) {
  MeshContext* ctx = icktxt_context(group);
  if (!ctx || !ctx->tree) return;
  TriCell* list = nullptr;
  ++ctx->visit_stamp;
  if (tree_collect_all(ctx->tree, &list, nullptr, ctx)) {
    for (TriCell* c = list; c; c = c->next) {
      const TopoTriangle* t = c->tri ? c->tri->topo : nullptr;
      uint32_t types = triangle_error_types(t);
      if (shown.undercuts_suppressed) types &= ~error_type_bit(kErrUndercut);
      if (!types) continue;
      ++g.triangle_total;
      if (g.filtering && !(types & shown.types)) continue;
      LocatedTriangle e;
      e.id = t->id;
      e.face = toptri_set_id(t);
      e.types = types;
      float lo[3] = {t->v[0]->x, t->v[0]->y, t->v[0]->z}, hi[3] = {lo[0], lo[1], lo[2]};
      for (int k = 0; k < 3; ++k) {
        const float p[3] = {t->v[k]->x, t->v[k]->y, t->v[k]->z};
        for (int a = 0; a < 3; ++a) {
          lo[a] = std::min(lo[a], p[a]);
          hi[a] = std::max(hi[a], p[a]);
          e.corners[3 * k + a] = p[a];
        }
      }
      std::copy(lo, lo + 3, e.box);
      std::copy(hi, hi + 3, e.box + 3);
      g.triangles.push_back(e);
    }
  }
  trilist_free(&list, ctx);
  // Tree order is the tree's; the ring follows the triangles' ids.
  std::stable_sort(g.triangles.begin(), g.triangles.end(),
                   [](const LocatedTriangle& a, const LocatedTriangle& b) { return a.id < b.id; });
}

void add_gap(int32_t* curve, const ShownErrors& shown) {
  ++g.gap_total;
  if (g.filtering && !shown.gaps) return;
  LocatedGap e;
  e.curve_at = curve - model_buffer;
  e.has_box = record_box(curve, e.box) != 0;
  g.gaps.push_back(e);
}

// The gap curves below the group: the records of kind 16, or the curves of
// a set of kind 16.
void collect_gaps(int32_t* rec, const ShownErrors& shown) {
  rec_for_each_child(rec, [&](int32_t* c) {
    if (get_record_word20(c) == kKindGaps) {
      if (rec_listtype(c) == NODE) {
        rec_for_each_child(c, [&](int32_t* curve) {
          add_gap(curve, shown);
          return true;
        });
      } else {
        add_gap(c, shown);
      }
    } else if (rec_listtype(c) == NODE) {
      collect_gaps(c, shown);
    }
    return true;
  });
}

}  // namespace

const char* error_type_name(int type) {
  switch (type) {
    case kErrSelfIntersect: return "Self-intersect";
    case kErrSelfMultiple: return "Self-multiple";
    case kErrSelfOverlap: return "Self-overlap";
    case kErrMultiEdge: return "Multi edge";
    case kErrIntersect: return "Intersect";
    case kErrMultiple: return "Multiple";
    case kErrOverlap: return "Overlap";
    case kErrInverted: return "Inverted";
    case kErrSelfMultiEdge: return "Self multi edge";
    case kErrThinWall: return "Thin wall";
    case kErrUndercut: return "Undercut";
    default: return "Unknown";
  }
}

uint32_t triangle_error_types(const TopoTriangle* t) {
  if (!t) return 0;
  uint32_t types = 0;
  for (const TypeBit& tb : kTypeBits)
    if (toptri_bit(t, tb.bit)) types |= error_type_bit(tb.type);
  return types;
}

std::string error_type_names(uint32_t types, bool undercuts_suppressed) {
  std::string out;
  for (const TypeBit& tb : kTypeBits) {
    if (!(types & error_type_bit(tb.type))) continue;
    if (tb.type == kErrUndercut && undercuts_suppressed) continue;
    if (!out.empty()) out += ", ";
    out += error_type_name(tb.type);
  }
  // Bits outside the known types.
  uint32_t known = 0;
  for (const TypeBit& tb : kTypeBits) known |= error_type_bit(tb.type);
  if (types & ~known) {
    if (!out.empty()) out += ", ";
    out += error_type_name(0);
  }
  return out;
}

int error_locator_active() { return get_error_display_mode() != 0 ? 1 : 0; }
void error_locator_set_active(int on) { set_error_display_mode(on ? 1 : 0); }
int error_locator_class() { return g.cls; }
void error_locator_set_class(int cls) { g.cls = cls == kLocateGaps ? kLocateGaps : kLocateTriangles; }
int error_locator_select_in_tree() { return g.select_in_tree; }
void error_locator_set_select_in_tree(int on) { g.select_in_tree = on ? 1 : 0; }
int error_locator_show_through() { return g.show_through; }
void error_locator_set_show_through(int on) { g.show_through = on ? 1 : 0; }
int error_locator_filtering() { return g.filtering; }
void error_locator_set_filtering(int on) { g.filtering = on ? 1 : 0; }
void set_shown_errors_source(ShownErrorsSource source) { g_shown = source; }
ShownErrors shown_errors() { return g_shown ? g_shown() : ShownErrors{}; }

void error_locator_build(int32_t* rec) {
  error_locator_free();
  int32_t* group = group_of(rec);
  if (!group) return;
  g.group_at = group - model_buffer;
  const ShownErrors shown = shown_errors();
  collect_triangles(group, shown);
  collect_gaps(group, shown);
  g.triangle_cursor = g.triangles.empty() ? 0 : 1;
  g.gap_cursor = g.gaps.empty() ? 0 : 1;
}

void error_locator_free() {
  g.group_at = -1;
  g.triangles.clear();
  g.gaps.clear();
  g.triangle_total = g.gap_total = 0;
  g.triangle_cursor = g.gap_cursor = 0;
}

bool error_locator_belongs_to(const int32_t* rec) {
  int32_t* group = error_locator_group();
  return group && group_of(const_cast<int32_t*>(rec)) == group;
}

namespace {
// A kept offset names a record only while the model list still holds a node
// for it: a model changed without the lists emptied is not read.
int32_t* listed_record(std::ptrdiff_t at) {
  if (at < 0 || !model_buffer || at >= rec_totlen(model_buffer)) return nullptr;
  int32_t* rec = model_buffer + at;
  return model_node_find(rec) ? rec : nullptr;
}
}  // namespace

int32_t* error_locator_group() { return listed_record(g.group_at); }

const std::vector<LocatedTriangle>& located_triangles() { return g.triangles; }
const std::vector<LocatedGap>& located_gaps() { return g.gaps; }

void error_locator_set_lists(std::ptrdiff_t group_at, std::vector<LocatedTriangle> triangles,
                             std::vector<LocatedGap> gaps, int triangle_total, int gap_total) {
  error_locator_free();
  g.group_at = group_at;
  g.triangles = std::move(triangles);
  g.gaps = std::move(gaps);
  g.triangle_total = triangle_total;
  g.gap_total = gap_total;
  g.triangle_cursor = g.triangles.empty() ? 0 : 1;
  g.gap_cursor = g.gaps.empty() ? 0 : 1;
}

int error_locator_count(int cls) { return count_of(cls); }
int error_locator_total(int cls) { return cls == kLocateGaps ? g.gap_total : g.triangle_total; }
int error_locator_cursor(int cls) { return cursor_of(cls); }

void error_locator_first(int cls) { cursor_of(cls) = count_of(cls) > 0 ? 1 : 0; }
void error_locator_last(int cls) { cursor_of(cls) = count_of(cls); }
bool error_locator_next(int cls) {
  int& c = cursor_of(cls);
  if (c >= count_of(cls)) return false;
  ++c;
  return true;
}
bool error_locator_previous(int cls) {
  int& c = cursor_of(cls);
  if (c <= 1) return false;
  --c;
  return true;
}

void error_locator_step_forward() {
  const int here = g.cls, other = here == kLocateTriangles ? kLocateGaps : kLocateTriangles;
  if (error_locator_next(here)) return;
  if (count_of(other) == 0) {
    error_locator_first(here);
    return;
  }
  g.cls = other;
  error_locator_first(other);
}

void error_locator_step_back() {
  const int here = g.cls, other = here == kLocateTriangles ? kLocateGaps : kLocateTriangles;
  if (error_locator_previous(here)) return;
  if (count_of(other) == 0) {
    error_locator_last(here);
    return;
  }
  g.cls = other;
  error_locator_last(other);
}

void error_locator_choose_start_class() {
  g.cls = g.triangles.empty() && !g.gaps.empty() ? kLocateGaps : kLocateTriangles;
}

void error_locator_follow_counts() {
  if (g.triangles.empty() && !g.gaps.empty()) g.cls = kLocateGaps;
  else if (!g.triangles.empty() && g.gaps.empty()) g.cls = kLocateTriangles;
}

bool error_locator_box(float box[6]) {
  const int c = cursor_of(g.cls);
  if (c < 1 || c > count_of(g.cls)) return false;
  const std::size_t i = static_cast<std::size_t>(c - 1);
  if (g.cls == kLocateGaps) {
    if (!g.gaps[i].has_box) return false;
    std::copy(g.gaps[i].box, g.gaps[i].box + 6, box);
  } else {
    std::copy(g.triangles[i].box, g.triangles[i].box + 6, box);
  }
  return true;
}

std::vector<float> error_locator_outline() {
  std::vector<float> out;
  if (g.cls == kLocateTriangles) {
    const int c = g.triangle_cursor;
    if (c < 1 || c > count_of(kLocateTriangles)) return out;
    const float* p = g.triangles[static_cast<std::size_t>(c - 1)].corners;
    out.assign(p, p + 9);
    out.insert(out.end(), p, p + 3);
    return out;
  }
  const int32_t* curve = error_locator_gap_record();
  if (!curve || rec_listtype(curve) == NODE) return out;
  const int32_t* d = get_record_data(curve);
  for (int32_t i = 0; i < rec_datalen(curve); ++i) out.push_back(std::bit_cast<float>(d[i]));
  out.resize(out.size() / 3 * 3);
  // Gap curves are closed polygons kept without their last point.
  if (out.size() >= 9) out.insert(out.end(), out.begin(), out.begin() + 3);
  return out;
}

int32_t* error_locator_triangle_record() {
  int32_t* group = error_locator_group();
  const int c = g.triangle_cursor;
  if (!group || c < 1 || c > count_of(kLocateTriangles)) return nullptr;
  const int32_t face = g.triangles[static_cast<std::size_t>(c - 1)].face;
  int32_t* found = group;
  rec_for_each_child(group, [&](int32_t* ch) {
    if (is_mesh_subobject(ch) && get_record_word34(ch) == face) found = ch;
    return found == group;
  });
  return found;
}

int32_t* error_locator_gap_record() {
  const int c = g.gap_cursor;
  if (!error_locator_group() || c < 1 || c > count_of(kLocateGaps)) return nullptr;
  return listed_record(g.gaps[static_cast<std::size_t>(c - 1)].curve_at);
}

std::string error_locator_status_text() {
  if (!error_locator_active()) return "Not active.";
  const int triangles = count_of(kLocateTriangles), gaps = count_of(kLocateGaps);
  const int total = triangles + gaps;
  if (total == 0) return "No errors to locate.";
  const std::string of = "/" + std::to_string(total);
  if (g.cls == kLocateGaps)
    return "Error: " + std::to_string(triangles + g.gap_cursor) + of + " Class: Gap";
  std::string text = "Error: " + std::to_string(g.triangle_cursor) + of + " Class: Triangle (";
  if (g.triangle_cursor >= 1 && g.triangle_cursor <= triangles)
    text += error_type_names(g.triangles[static_cast<std::size_t>(g.triangle_cursor - 1)].types,
                             shown_errors().undercuts_suppressed);
  return text + ")";
}

LocatorWindowHooks& locator_window_hooks() { return g_window; }
void locator_window_show() {
  if (g_window.show) g_window.show();
}
void locator_window_hide() {
  if (g_window.hide) g_window.hide();
}
void locator_window_refresh() {
  if (g_window.refresh) g_window.refresh();
}

void show_error_locator_status() {
  SetStatusText(error_locator_status_text().c_str());
  locator_window_refresh();
}

void reset_error_locator_for_document() {
  error_locator_free();
  show_error_locator_status();
}
