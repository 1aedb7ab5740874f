#include "surfaces/build_surface.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>

#include "core/alloc.h"
#include "core/entity.h"
#include "core/geometry.h"
#include "core/grid.h"
#include "core/header_fields.h"
#include "core/model_room.h"
#include "core/msgout.h"
#include "core/point_chain.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/surface_dialogs.h"
#include "core/transform.h"
#include "core/tree_edit.h"
#include "curves/arc_curves.h"
#include "curves/bezier_basis.h"
#include "curves/row_groups.h"
#include "curves/section_sets.h"
#include "curves/surface_marks.h"
#include "curves/sweep_context.h"
#include "curves/sweeps.h"
#include "curves/triangulation_values.h"
#include "surfaces/bspline_interpolation.h"
#include "surfaces/bspline_to_bezier.h"
#include "surfaces/command_results.h"
#include "surfaces/corner_reinterpolation.h"
#include "surfaces/curve_plane_normal.h"
#include "surfaces/curve_sets.h"
#include "surfaces/extrude_surface.h"
#include "surfaces/silhouette.h"
#include "surfaces/work_surface.h"

namespace {

constexpr int32_t kMsgWholeModel = 186;
constexpr int32_t kMsgEmptyPart = 263;
constexpr int32_t kMsgNoProfileSet = 2703;
constexpr int32_t kMsgEmptyProfileSet = 262;
constexpr int32_t kMsgTooManyProfiles = 93;
constexpr int32_t kMsgTwoSectionSets = 3657;
constexpr int32_t kMsgNot2dBezier = 419;
constexpr int32_t kMsgCapsNotMade = 2896;
constexpr const char* kSectionCountsDiffer = "Section curves have different number of points.";
constexpr const char* kAskCaps = "Do you want to create end caps?";
constexpr const char* kAskSilhouette =
    "Apply silhouette curves to modify surface Build\nApply Silhouettes";
constexpr double kPi = 3.141592654;

using Words = std::vector<int32_t>;

struct FreeWords {
  void operator()(int32_t* p) const { free_words(p); }
};

Words copy_of(const int32_t* rec) { return Words(rec, rec + rec_totlen(rec)); }

Words fresh(int32_t listtype, int32_t subtype) {
  Words w(static_cast<std::size_t>(get_header_length_for_subtype(subtype)), 0);
  init_record(w.data(), listtype, subtype);
  return w;
}

void append_child(Words& list, const Words& child) {
  list.insert(list.end(), child.begin(), child.end());
  list[W_DATALEN] += static_cast<int32_t>(child.size());
}

// A list with the header of `list` and the given children.
Words with_children(const Words& list, const std::vector<Words>& kids) {
  Words out(list.begin(), list.begin() + rec_headlen(list.data()));
  out[W_DATALEN] = 0;
  for (const Words& k : kids) append_child(out, k);
  return out;
}

std::vector<Words> children_of(Words& list) {
  std::vector<Words> out;
  for (int32_t* c : rec_children(list.data())) out.push_back(copy_of(c));
  return out;
}

// 2D form of a 3D point record: z dropped.
Words to_2d(const int32_t* rec) {
  Words out(rec, rec + rec_headlen(rec));
  out[W_LISTTYPE] = rec_listtype(rec) - 10;
  const int n = chain_point_count(rec, 3);
  for (int k = 1; k <= n; ++k) {
    const int32_t* p = chain_point(rec, 3, k);
    out.insert(out.end(), {p[0], p[1]});
  }
  out[W_DATALEN] = 2 * n;
  return out;
}

// 3D sections that span no plane (straight, or a single point): they lie in
// a plane across the axes along which they extend least, so that a line drawn
// in a side view keeps its height. The axes of the least extent get 1.
void straight_sections_normal(const std::vector<Words>& sections, float n[3]) {
  float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
  for (const Words& s : sections) {
    if (get_record_point_dim(s.data()) != 3) continue;
    const int count = chain_point_count(s.data(), 3);
    for (int k = 1; k <= count; ++k) {
      const int32_t* p = chain_point(s.data(), 3, k);
      for (int i = 0; i < 3; ++i) {
        lo[i] = std::min(lo[i], word_float(p[i]));
        hi[i] = std::max(hi[i], word_float(p[i]));
      }
    }
  }
  float extent[3];
  for (int i = 0; i < 3; ++i) extent[i] = std::max(hi[i] - lo[i], 0.0f);
  const float least = std::min({extent[0], extent[1], extent[2]});
  const float tolerance = 1e-3f + 1e-6f * std::max({extent[0], extent[1], extent[2]});
  for (int i = 0; i < 3; ++i) n[i] = extent[i] - least <= tolerance ? 1.0f : 0.0f;
}

// Every point of the 2D sections lies on the first one: swept, they give a
// surface without area.
bool sections_on_one_spot(const Words& set) {
  const int32_t* first = nullptr;
  bool one = true;
  rec_for_each_child(set.data(), [&](const int32_t* s) {
    const int count = chain_point_count(s, 2);
    for (int k = 1; k <= count && one; ++k) {
      const int32_t* p = chain_point(s, 2, k);
      if (!first) first = p;
      one = std::fabs(word_float(p[0]) - word_float(first[0])) < 1e-4f &&
            std::fabs(word_float(p[1]) - word_float(first[1])) < 1e-4f;
    }
    return one;
  });
  return one;
}

// Where the model's records are, by word offset (the buffer may move).
struct Part {
  std::ptrdiff_t group = -1, sections = -1, profile = -1;
};

int32_t* at(std::ptrdiff_t off) { return off < 0 ? nullptr : model_buffer + off; }

int32_t* enclosing_group(int32_t* record) {
  int32_t* r = record;
  while (r && get_record_listdepth(r) > LEVEL_GROUP) r = find_parent_record(r, model_buffer);
  return r && get_record_listdepth(r) == LEVEL_GROUP ? r : nullptr;
}

// Corner states 1..4 of the mirror flags 0, 10, 1, 11 (word 9) and back.
int corner_of(int32_t word9) {
  switch (word9) {
    case 10:
      return 2;
    case 1:
      return 3;
    case 11:
      return 4;
    default:
      return 1;
  }
}
int32_t word9_of(int corner) {
  static constexpr int32_t kWord[5] = {0, 0, 10, 1, 11};
  return kWord[std::clamp(corner, 1, 4)];
}
int mirror_next(int c) {
  static constexpr int kNext[5] = {1, 2, 4, 1, 3};
  return kNext[std::clamp(c, 1, 4)];
}
int mirror_back(int c) {
  static constexpr int kBack[5] = {1, 3, 1, 4, 2};
  return kBack[std::clamp(c, 1, 4)];
}
int rails_turn(int c) { return 5 - std::clamp(c, 1, 4); }

// The options a build pass runs with.
struct Options {
  int caps = 0, faceted = 0, refine = 0, scaling = 0, orientation = 0, section_at = 0;
  float spin = 0;  // radians
  float scale = 1;
  bool operator==(const Options&) const = default;
};

// Points j - 1, j and j + 1 (1-based) of a 3D chain are one point.
bool tripled_at(const int32_t* chain, int j) {
  const int n = chain_point_count(chain, 3);
  if (j < 2 || j + 1 > n) return false;
  const auto same = [&](int a, int b) {
    const int32_t* p = chain_point(chain, 3, a);
    const int32_t* q = chain_point(chain, 3, b);
    for (int k = 0; k < 3; ++k)
      if (std::fabs(word_float(p[k]) - word_float(q[k])) >= 0.001f) return false;
    return true;
  };
  return same(j - 1, j) && same(j, j + 1);
}

// Where both profile curves have a tripled control point j, the rows j - 2,
// j - 1 and j all become row j - 1, so that the crease stays sharp.
void keep_creases(std::vector<Words>& rows, const int32_t* first, const int32_t* last) {
  const int points = chain_point_count(first, 3);
  auto set_rows = [&](int from, int to, int source) {
    for (int r = from; r <= to; ++r)
      if (r >= 1 && r <= int(rows.size()) && source >= 1 && source <= int(rows.size()))
        rows[std::size_t(r - 1)] = rows[std::size_t(source - 1)];
  };
  auto both = [&](int j) { return tripled_at(first, j) && tripled_at(last, j); };
  if (curve3d_end_condition(first) == 1) {
    for (int j = 4; j <= points - 4; ++j)
      if (both(j)) set_rows(j - 2, j, j - 1);
    return;
  }
  for (int j = points - 2; j >= 2; --j) {
    if (!both(j)) continue;
    if (j > 2) {
      set_rows(j - 2, j, j - 1);
      continue;
    }
    const int before = int(rows.size());
    set_rows(1, 3, 1);
    if (before - 2 >= 1 && before - 2 <= int(rows.size())) rows.erase(rows.begin() + (before - 3));
    if (!rows.empty()) rows.back() = rows.front();
  }
}

// A B-spline profile: the rows at the profile's joints only (kept sharp at
// the profile curves' creases), interpolated across them, each result row in
// Bezier form (a BUILD group), transposed.
bool rows_through_joints(Words& surface, const int32_t* first, const int32_t* last) {
  std::vector<Words> rows = children_of(surface);
  const int n = static_cast<int>(rows.size());
  std::vector<Words> kept;
  for (int i = 1; i <= n; ++i)
    if (i == 1 || i == n || i % 4 == 1) kept.push_back(rows[std::size_t(i - 1)]);
  if (first && last) keep_creases(kept, first, last);
  Words grid = with_children(surface, kept);
  for (int32_t* r : rec_children(grid.data())) r[W_LISTTYPE] = BSP_CTRL3;
  Words columns(std::size_t(interpolated_columns_words(grid.data())) + 100, 0);
  if (!interpolate_grid_columns(grid.data(), columns.data())) return false;
  Words build = fresh(NODE, BUILD);
  for (int32_t* c : rec_children(columns.data())) {
    const int points = chain_point_count(c, 3);
    Words bez(std::size_t(rec_headlen(c)) + 12 * std::size_t(std::max(points - 3, 1)) + 12, 0);
    if (!bspline_curve_to_bezier_3d(c, bez.data())) return false;
    bez.resize(std::size_t(rec_totlen(bez.data())));
    bez[W_LISTTYPE] = BEZ_CTRL3;
    bez[W_SUBTYPE] = CONTROL;
    append_child(build, bez);
  }
  const std::size_t rows_out = std::size_t(grid_row_count(build.data()));
  const std::size_t length = std::size_t(grid_row_length(build.data()));
  Words turned(std::size_t(rec_headlen(build.data())) + length * (12 + 3 * rows_out) + 100, 0);
  if (!transpose_grid_surface(build.data(), turned.data())) return false;
  turned.resize(std::size_t(rec_totlen(turned.data())));
  surface = turned;
  return true;
}

// The swept surface transposed: one row per section.
bool transposed(Words& surface) {
  const std::size_t rows = std::size_t(grid_row_count(surface.data()));
  const std::size_t length = std::size_t(grid_row_length(surface.data()));
  if (!rows || !length) return false;
  Words out(std::size_t(rec_headlen(surface.data())) + length * (12 + 3 * rows) + 100, 0);
  if (!transpose_grid_surface(surface.data(), out.data())) return false;
  out.resize(std::size_t(rec_totlen(out.data())));
  surface = out;
  return true;
}

// The swept Bezier surface replaced by the B-spline surface through its patch
// corners; along a clamped rail, rows 4 and rows - 3 go in pairs until there
// are no more rows than the rail has points.
bool bspline_through_corners(Words& surface, const int32_t* rail) {
  Words form;
  if (!reinterpolate_bezier_corners(surface.data(), form)) return false;
  if (curve3d_end_condition(rail) == 1) {
    const int limit = chain_point_count(rail, 3);
    std::vector<Words> rows = children_of(form);
    while (int(rows.size()) > limit && int(rows.size()) - 3 > 4) {
      rows.erase(rows.end() - 4);    // row count - 3
      rows.erase(rows.begin() + 3);  // row 4
    }
    form = with_children(form, rows);
  }
  surface = std::move(form);
  return true;
}

// Rows 1 to 4, and the last four, that are all one row lose their outer
// copies while more than 6 rows remain.
void drop_repeated_end_rows(std::vector<Words>& rows) {
  const auto same = [](const Words& a, const Words& b) {
    return points3d_lists_equal(a.data(), b.data());
  };
  while (rows.size() > 6 && same(rows[0], rows[3]) && same(rows[1], rows[3]) &&
         same(rows[2], rows[3]))
    rows.erase(rows.begin());
  while (rows.size() > 6) {
    const std::size_t n = rows.size();
    if (!same(rows[n - 1], rows[n - 2]) || !same(rows[n - 2], rows[n - 3]) ||
        !same(rows[n - 3], rows[n - 4]))
      break;
    rows.pop_back();
  }
}

// A B-spline surface without repeated end rows in either direction.
bool without_repeated_end_rows(Words& surface) {
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<Words> rows = children_of(surface);
    drop_repeated_end_rows(rows);
    surface = with_children(surface, rows);
    if (!transposed(surface)) return false;
  }
  return true;
}

// Puts the surface into the model after the curve sets (and the silhouette,
// profile and section sets right behind them), replacing the set's earlier
// Build result. Its offset, or -1 without room.
std::ptrdiff_t insert_result(const Part& part, Words& surface, const std::string& source,
                             bool* silhouette) {
  std::ptrdiff_t after = std::max(part.sections, part.profile);
  *silhouette = false;
  while (true) {
    int32_t* g = at(part.group);
    const std::ptrdiff_t next = after + rec_totlen(at(after));
    if (next >= part.group + rec_totlen(g)) break;
    const int32_t st = rec_listtype(at(next)) == NODE ? rec_subtype(at(next)) : 0;
    if (st != SPROJSET && st != DPROJSET && st != SECTIONSET) break;
    if (st == SPROJSET) *silhouette = true;
    after = next;
  }
  const EarlierResults earlier =
      take_over_earlier_results(part.group, after, kBuildResultKind, source, true);
  hand_on_appearance(surface.data(), earlier);
  if (!model_buffer_room(std::size_t(rec_totlen(model_buffer)) + surface.size() + 1000)) return -1;
  int32_t* put = nextinsert(at(after), model_buffer, surface.data());
  if (!put) return -1;
  entity_reset_list_ids(put);
  stamp_record_modified(put, 0);
  return put - model_buffer;
}

// The working copy's sections for the sweep: one rail, each at the origin
// by its fix point (box centre with word 10); two rails, mirrored, turned
// and (units flag) reversed.
void place_sections(Words& work, int rails, int corner, int turns) {
  for (int32_t* s : rec_children(work.data())) {
    if (rails == 1) {
      float c[2] = {0, 0};
      if (get_section_word10(work.data())) {
        float box[4];
        if (get_record_bbox2d(s, box)) c[0] = (box[0] + box[2]) / 2, c[1] = (box[1] + box[3]) / 2;
      } else {
        get_record_vector23(s, c, 2);
      }
      translate_record_2d(s, -c[0], -c[1]);
      continue;
    }
    const bool mirror_x = corner == 2 || corner == 4, mirror_y = corner == 3 || corner == 4;
    const double a = (turns - 1) * kPi / 2;
    const double sx = mirror_x ? -1 : 1, sy = mirror_y ? -1 : 1;
    const float m[6] = {float(std::cos(a) * sx), float(-std::sin(a) * sy), 0,
                        float(std::sin(a) * sx), float(std::cos(a) * sy),  0};
    transform_record_2d(s, m);
    if (mirror_y) reverse_record_points(s);
  }
}

}  // namespace

void renumber_sections_after_insert(int32_t* section_set, int index, int new_number) {
  rec_for_each_child(section_set, [&](int32_t* s) {
    const int32_t n = get_subrecord_word7(s);
    if (index == n + 1) {
      set_subrecord_word7(s, new_number - 1);
    } else if (index == n) {
      set_subrecord_word7(s, new_number);
    } else if (n != 0 && n != 1 && n != 2) {
      set_subrecord_word7(s, 2 * n - 2);
    }
    return true;
  });
}

std::vector<int32_t> prepare_build_sections(bool has_section_set, const int32_t* section_set,
                                            int* sections_form, const int32_t* profile_copy) {
  Words set;
  if (has_section_set && section_set) {
    set = copy_of(section_set);
    set[W_SUBTYPE] = SECTIONSET;
  } else {
    set = fresh(NODE, SECTIONSET);
    Words circle(arc_curve_words(16) + 8, 0);
    make_circle_curve(1.0, 16, circle.data());
    circle.resize(std::size_t(rec_totlen(circle.data())));
    circle[W_SUBTYPE] = SECTION;
    append_child(set, circle);
  }
  std::vector<Words> kids = children_of(set);
  bool all_bspline = !kids.empty();
  for (const Words& k : kids)
    all_bspline = all_bspline && (k[W_LISTTYPE] == BSP_CURV2 || k[W_LISTTYPE] == BSP_CURV3);
  *sections_form = all_bspline ? 2 : 3;

  // 3D sections: the set's plane turned onto XY, then z dropped.
  bool any_3d = false;
  for (const Words& k : kids) any_3d = any_3d || get_record_point_dim(k.data()) == 3;
  if (any_3d) {
    float n[3];
    if (!curve_plane_normal(set.data(), n)) straight_sections_normal(kids, n);
    const float ax = std::fabs(n[0]), ay = std::fabs(n[1]), az = std::fabs(n[2]);
    for (Words& k : kids) {
      if (get_record_point_dim(k.data()) != 3) continue;
      float fix[3] = {0, 0, 0};
      const bool has_fix = get_record_vector23(k.data(), fix, 3) != 0;
      if (ay < ax && az < ax) {
        permute_record_axes(k.data(), 2, 3, 1);
        if (has_fix) set_record_vector23(k.data(), fix[1], fix[2], fix[0]);
      } else if (az < ay) {
        permute_record_axes(k.data(), 1, 3, 2);
        if (has_fix) set_record_vector23(k.data(), fix[0], fix[2], fix[1]);
      }
      k = to_2d(k.data());
    }
  }
  for (Words& k : kids) {
    if (k[W_LISTTYPE] == BSP_CURV2) {
      const int points = chain_point_count(k.data(), 2);
      Words bez(std::size_t(k[W_HEADLEN]) + 8 * std::size_t(std::max(points - 3, 1)) + 8, 0);
      if (!bspline_curve_to_bezier_2d(k.data(), bez.data()))
        return show_message(kMsgNot2dBezier), Words{};
      bez.resize(std::size_t(rec_totlen(bez.data())));
      k = bez;
    }
    if (k[W_LISTTYPE] != BEZ_CURV2) return show_message(kMsgNot2dBezier), Words{};
  }
  for (const Words& k : kids)
    if (k[W_DATALEN] != kids.front()[W_DATALEN]) return MsgBoxWarn(kSectionCountsDiffer), Words{};
  set = with_children(set, kids);

  int expected = 1;
  rec_for_each_child(profile_copy, [&](const int32_t* c) {
    expected = chain_point_count(c, 3) / 4 + (curve3d_is_closed(c) == 1 ? 1 : 0);
    return false;
  });
  if (!check_section_set(set.data())) return {};
  if (!order_sections_by_number(set.data(), set.data(), expected)) return {};
  return set;
}

int32_t* build_surface(int32_t* record, int support_flag) {
  if (!record) return nullptr;
  if (record == model_buffer || get_record_listdepth(record) == LEVEL_ROOT)
    return show_message(kMsgWholeModel), nullptr;
  int32_t* group = enclosing_group(record);
  if (!group || count_child_records(group) == 0) return show_message(kMsgEmptyPart), nullptr;
  Part part;
  part.group = group - model_buffer;
  int section_sets = 0;
  std::ptrdiff_t first_tmpset = -1;
  rec_for_each_child(group, [&](int32_t* c) {
    if (rec_listtype(c) != NODE) return true;
    const std::ptrdiff_t off = c - model_buffer;
    if (rec_subtype(c) == SECTIONSET && section_sets++ == 0) part.sections = off;
    if (rec_subtype(c) == DPROJSET && part.profile < 0) part.profile = off;
    if (rec_subtype(c) == TMPSET && first_tmpset < 0) first_tmpset = off;
    return true;
  });
  const bool has_set = part.sections >= 0;
  if (part.profile < 0 && !has_set) part.profile = first_tmpset;
  if (part.profile < 0) return show_message(kMsgNoProfileSet), nullptr;
  const int rails = count_child_records(at(part.profile));
  if (rails == 0) return show_message(kMsgEmptyProfileSet), nullptr;
  if (rails > 2) return show_message(kMsgTooManyProfiles), nullptr;
  if (section_sets > 1) return show_message(kMsgTwoSectionSets), nullptr;

  const int profile_form = get_record_curve_form(at(part.profile));
  const std::unique_ptr<int32_t, FreeWords> profile(
      curve_set_to_bezier_3d(at(part.profile), profile_form));
  if (!profile) return nullptr;
  const std::vector<int32_t*> paths = rec_children(profile.get());
  if (paths.empty()) return show_message(kMsgEmptyProfileSet), nullptr;
  int sections_form = 3;
  const Words prepared =
      prepare_build_sections(has_set, at(part.sections), &sections_form, profile.get());
  if (prepared.empty()) return nullptr;
  // A support of sections on one spot would have no area: nothing is made,
  // and an earlier support stays.
  if (support_flag && sections_on_one_spot(prepared)) return nullptr;
  const bool sections_closed =
      curve2d_is_closed(prepared.data() + rec_headlen(prepared.data())) == 2;
  const bool profile_open = curve3d_is_closed(paths[0]) == 1;
  // The profile set names the result: a section set keeps its settings where
  // other sets keep their names.
  const std::string source = get_record_name(at(part.profile));

  Options opt, failed;
  bool first_pass = true, have_failed = false;
  bool facet_request = false, silhouette_request = false, caps_missing = false;
  int state = 0, corner = 1, turns = 1;
  std::ptrdiff_t result = -1;
  while (state != 3 && state != 4) {
    if (first_pass) {
      opt = Options{};
      if (!has_set) {
        opt.scale = get_dproj_scale(at(part.profile));
        if (!(opt.scale > 1e-8f)) opt.scale = 1.0f;
        if (rails == 1) {
          opt.caps = profile_open ? (section_word12_flag_is_set(at(part.profile)) ? 1 : 0) : -1;
          opt.faceted = -1, opt.refine = -1;
          if (!support_flag && !run_pipe_dialog(&opt.scale, &opt.caps, &opt.faceted, &opt.refine))
            return nullptr;
        } else {
          opt.caps = profile_open && !support_flag && MsgBoxQuestion(kAskCaps, 1) ? 1 : 0;
        }
        sweep_context().pipe_scale = opt.scale;
      } else if (support_flag) {
        opt.section_at = 1, opt.faceted = 1;
      } else {
        opt.scaling = rails == 1 ? -1 : get_section_word7(at(part.sections));
        opt.caps = sections_closed && profile_open ? 0 : -1;
        opt.faceted = -1, opt.refine = -1;
        opt.section_at = rails == 1 ? 0 : -1;
        float degrees = 0;
        if (!run_surface_build_dialog(&opt.caps, &opt.faceted, &opt.refine, &opt.scaling,
                                      &opt.orientation, &opt.section_at, &degrees))
          return nullptr;
        opt.spin = static_cast<float>(degrees * kPi / 180);
      }
      if (opt.caps > 1) facet_request = true, opt.caps = 0;
      for (int* v : {&opt.caps, &opt.faceted, &opt.refine, &opt.scaling, &opt.section_at})
        *v = std::max(*v, 0);
      // The same settings after a failed sweep fail again.
      if (have_failed && opt == failed) return nullptr;
      first_pass = false;
    }
    Words work = prepared;
    if (!has_set) {
      const float m[6] = {opt.scale, 0, 0, 0, opt.scale, 0};
      transform_record_2d(work.data(), m);
      set_section_word12_flag(work.data(), opt.caps);
      set_section_word12_flag(at(part.profile), opt.caps);
      set_dproj_scale(at(part.profile), opt.scale);
    } else {
      int32_t* model_set = at(part.sections);
      if (state != -1) {
        corner = corner_of(get_section_word9(model_set));
        turns = std::clamp(int(get_section_word6(model_set)), 1, 4);
      }
      if (state == 1) corner = mirror_next(corner);
      if (state == 2) {
        if (rails == 1 || sections_closed)
          turns = turns % 4 + 1;
        else
          corner = rails_turn(corner);
      }
      for (int32_t* s : {model_set, work.data()}) {
        set_section_word9(s, word9_of(corner));
        set_section_word6(s, turns);
        set_section_word7(s, opt.scaling);
        set_section_word12_flag(s, opt.caps);
      }
    }
    set_section_word10(work.data(), opt.section_at == 0 ? 1 : 0);
    set_section_word8(work.data(), 1);
    place_sections(work, rails, corner, turns);

    Words swept;
    int32_t* first = get_nth_child(work.data(), 1);
    const int done = rails == 1
                         ? sweep_section_one_rail(paths[0], work.data(), first, swept, nullptr,
                                                  opt.spin, opt.orientation, profile_form)
                         : sweep_section_two_rails(paths[0], paths[1], work.data(), swept, nullptr);
    if (!done || swept.empty() || !transposed(swept)) {
      if (support_flag) return nullptr;
      failed = opt, have_failed = true, first_pass = true;
      continue;
    }
    if (profile_form == BSPLINE) {
      const std::vector<int32_t*> curves = rec_children(at(part.profile));
      if (!rows_through_joints(swept, curves.front(), curves.back())) return nullptr;
    }
    swept[W_SUBTYPE] = SWEEP3D;
    if (profile_form == BSPLINE && sections_form == BSPLINE) {
      if (!bspline_through_corners(swept, rec_children(at(part.profile)).front())) return nullptr;
      set_surface_word22_flag(swept.data(), 1);
    }
    float rgb[3];
    kind_colour(kBuildResultKind, rgb);
    entity_set_color(swept.data(), rgb);
    tag_command_result(swept.data(), kBuildResultKind, source);
    if (section_word12_flag_is_set(work.data())) {
      std::vector<int32_t> capped = swept;
      const int ok = get_record_curve_form(swept.data()) == BSPLINE ? cap_bspline_tube_ends(capped)
                                                                    : cap_bezier_tube_ends(capped);
      if (ok)
        swept = capped;
      else
        caps_missing = true;
    }
    if (get_record_curve_form(swept.data()) == BSPLINE && !without_repeated_end_rows(swept))
      return nullptr;
    bool silhouette = false;
    result = insert_result(part, swept, source, &silhouette);
    if (result < 0) return nullptr;

    if (support_flag) break;  // no dialog: the first build is the result
    if (!has_set) {
      if (silhouette) {
        if (!MsgBoxQuestion(kAskSilhouette, 1)) return nullptr;
        silhouette_request = true;
      }
      break;
    }
    const int last = state;
    if (state == 0 || state == -1) state = silhouette ? 4 : 3;
    int chosen = state;
    const int shown = silhouette ? run_build_step_dialog_silhouette(last, &chosen)
                                 : run_build_step_dialog(last, &chosen);
    if (shown) state = chosen;
    if (state == -1) {
      if (last == 1) {
        corner = mirror_back(corner);
      } else if (last == 2) {
        if (rails == 1 || sections_closed)
          turns = turns == 1 ? 4 : turns - 1;
        else
          corner = rails_turn(corner);
      } else {
        return nullptr;
      }
    }
    silhouette_request = state == 4;
  }

  int32_t* surface = at(result);
  if (silhouette_request) {
    if (int32_t* shaped = deform_surface_to_silhouette(surface)) result = shaped - model_buffer;
  }
  if (facet_request && !surfaces_to_facets(at(part.group), at(result), opt.faceted))
    caps_missing = true;
  if (opt.faceted == 1) {
    Words facets = copy_of(at(result));
    tessellate_surface_record(&facets, triangulation_values().surface_accuracy);
    if (rec_subtype(facets.data()) == POLYHD) {
      float rgb[3];
      kind_colour(kFacetResultKind, rgb);
      entity_set_color(facets.data(), rgb);
      tag_command_result(facets.data(), kFacetResultKind, source);
      if (model_buffer_room(std::size_t(rec_totlen(model_buffer)) + facets.size() + 1000))
        replace_record(at(result), model_buffer, facets.data());
    }
  }
  surface = at(result);
  mark_surfaces_changed(&surface);
  if (caps_missing) show_message(kMsgCapsNotMade);
  return surface;
}
