#include "model/io/surface_checks.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/entity.h"
#include "core/finders.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/msgout.h"
#include "core/record_buffer.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tree_edit.h"
#include "curves/polyline_thin.h"
#include "curves/triangulation_values.h"
#include "model/entity_kinds.h"
#include "model/io/entity_names.h"
#include "model/io/file_input.h"
#include "model/model_buffer.h"
#include "surfaces/bspline_to_bezier.h"
#include "surfaces/loop_self_crossings.h"
#include "triangulate/trim_loading.h"

namespace {

constexpr int32_t kDuplicateKind = 36;  // the duplicates group and its surfaces
constexpr int32_t kGapKind = 30;        // gap curves
constexpr int kDuplicateDrawFlags = DRAW_VISIBLE | DRAW_SHADED | DRAW_FIXED;  // 11
constexpr int32_t kColourReduced = 242;
constexpr int32_t kColourUnchanged = 240;
constexpr int32_t kColourOpen = 244;
constexpr int32_t kColourSurfaceReduced = 247;
constexpr int32_t kMsgNoTrimSet = 191;
constexpr int32_t kMsgVerifySurfaces = 41094;  // "Verifying Surfaces"

bool is_surface(const int32_t* r) { return get_record_maintype(r) == SURFACE; }

// Records that travel with the surface before them.
bool follows_surface(const int32_t* r) {
  const int32_t st = rec_subtype(r);
  return st == INTERSET2 || st == INTERTMP || st == TEXTURE_SPACE;
}

// Room for n more words in the model; *keep (into model_buffer) follows.
void model_room(std::size_t n, int32_t** keep) {
  const std::size_t used = static_cast<std::size_t>(rec_totlen(model_buffer));
  if (used + n + 64 > model_buffer_capacity) model_buffer_resize(keep, (used + n + 64) * 3 / 2);
}

// The progress at percent (at least 1); false once the user stopped.
bool progress_step(int percent) {
  file_progress_set_percent(std::max(1, percent));
  if (progress_stop_flag) return false;
  return progress_poll() != 0 && !progress_stop_flag;
}

std::vector<int32_t> empty_group(const char* name) {
  std::vector<int32_t> g(static_cast<std::size_t>(get_header_length_for_subtype(GROUP)));
  init_record(g.data(), NODE, GROUP);
  if (name) set_record_name(g.data(), name);
  return g;
}

void append_child(std::vector<int32_t>& list, const int32_t* rec) {
  list.insert(list.end(), rec, rec + rec_totlen(rec));
  list[W_DATALEN] += rec_totlen(rec);
}

// Cleans the curves of one trim set in the model; the points removed.
// *open is set when an open curve was met.
int clean_trim_set(int32_t* set, bool* open) {
  int removed = 0;
  std::vector<int32_t> work;
  int32_t* c = set + rec_headlen(set);
  while (c < rec_end(set)) {
    if (rec_listtype(c) == POLYL2) {
      set_record_colour_code(c, kColourOpen);
      *open = true;
    } else {
      work.clear();
      const int n = remove_loop_self_crossings(c, &work);
      if (n > 0 && !work.empty() && replace_record(c, model_buffer, work.data())) {
        removed += n;
        set_record_colour_code(c, kColourReduced);
      } else {
        set_record_colour_code(c, kColourUnchanged);
      }
    }
    c = rec_end(c);
  }
  return removed;
}

void report_total(int total, bool open) {
  std::fprintf(stderr, "total %d points deleted\n", total);
  if (open) std::fputs("NOTE: open trim curve(s) remain\n", stderr);
  std::fputs("\n", stderr);
}

}  // namespace

int surface_find_duplicates(int32_t* group, const char* name, int* found,
                            const char* suffix_examined, const char* suffix_duplicates,
                            int32_t** duplicates) {
  if (found) *found = 0;
  if (duplicates) *duplicates = nullptr;
  if (!group) return 1;
  progress_stop_flag = 0;
  if (suffix_examined && *suffix_examined) set_record_name_suffix(group, suffix_examined);
  file_progress_set_label("Searching for duplicates...");

  struct Unit {
    float box[6];
    bool known = false;
    bool moved = false;
  };
  std::vector<Unit> units;
  rec_for_each_child(group, [&](int32_t* c) {
    if (is_surface(c)) {
      Unit u;
      u.known = get_record_bbox3d(c, u.box, 0);
      units.push_back(u);
    }
    return true;
  });
  if (units.empty()) return 1;
  set_group_word20(group, 1);

  const double tol = triangulation_values().duplicate_tolerance;
  const auto same = [tol](const Unit& a, const Unit& b) {
    for (int k = 0; k < 6; ++k)
      if (!(std::fabs(static_cast<double>(a.box[k]) - b.box[k]) < tol)) return false;
    return true;
  };
  bool stopped = false;
  std::size_t moved = 0;
  for (std::size_t i = 0; i < units.size() && !stopped; ++i) {
    if (!units[i].moved && units[i].known) {
      for (std::size_t j = i + 1; j < units.size(); ++j) {
        if (units[j].moved || !units[j].known || !same(units[i], units[j])) continue;
        units[j].moved = true;
        ++moved;
      }
    }
    stopped = !progress_step(static_cast<int>((i * 100) / units.size()));
  }
  if (moved == 0) return stopped ? 0 : 1;

  // The group without its duplicates, and the duplicates in a work group.
  std::vector<int32_t> kept(group, group + rec_headlen(group));
  kept[W_DATALEN] = 0;
  std::vector<int32_t> work = empty_group(name);
  bool moving = false;
  std::size_t k = 0;
  for (int32_t* c = group + rec_headlen(group); c < rec_end(group); c = rec_end(c)) {
    if (is_surface(c))
      moving = units[k++].moved;
    else if (!follows_surface(c))
      moving = false;
    if (!moving) {
      append_child(kept, c);
      continue;
    }
    free_entity_display_lists(c);
    const std::size_t at = work.size();
    append_child(work, c);
    int32_t* copy = work.data() + at;
    stamp_record_modified(copy, 0);
    set_record_header_slot(copy, 0, 0);
    set_record_header_slot(copy, 1, 0);
  }

  // The duplicates group's look: colour and status on the group, the kind
  // on each of its surfaces (trim sets and texture spaces keep theirs).
  entity_set_color_index(kDuplicateKind, work.data());
  set_group_word20(work.data(), 2);
  for (int32_t* c = work.data() + rec_headlen(work.data()); c < rec_end(work.data()); c = rec_end(c)) {
    const int32_t st = rec_subtype(c);
    if (st == INTERSET2 || st == TEXTURE_SPACE) continue;
    set_record_word20(c, kDuplicateKind);
    entity_set_color_index(kDuplicateKind, c);
    entity_set_draw_flags(c, 0, kDuplicateDrawFlags);
  }
  if (suffix_duplicates && *suffix_duplicates) {
    std::string n = get_record_name(work.data());
    set_name_suffix(n, suffix_duplicates, 32);
    set_record_name(work.data(), n.c_str());
  }

  const std::ptrdiff_t g_off = group - model_buffer;
  replace_record(group, model_buffer, kept.data());
  int32_t* g = model_buffer + g_off;
  model_room(work.size(), &g);
  int32_t* d = nextinsert(g, model_buffer, work.data());
  if (found) *found = d ? 1 : 0;
  if (duplicates) *duplicates = d;
  return stopped ? 0 : 1;
}

int32_t* surface_find_gaps(int32_t* group, int* found) {
  if (found) *found = 0;
  if (!group) return nullptr;
  file_progress_set_label("Searching for gaps...");
  file_progress_set_percent(1);
  const TriangulationValues& tv = triangulation_values();
  const double params[2] = {tv.error_tolerance, tv.accuracy};
  RecordBuffer errors;
  if (!check_model_surface_gaps(group, &errors, params)) {
    free_record_buffer(&errors);
    return nullptr;
  }
  if (!errors.root || rec_datalen(errors.root) == 0) {
    free_record_buffer(&errors);
    set_group_word20(group, 1);
    return group;
  }
  if (found) *found = 1;
  int32_t* curves = errors.root;
  set_record_word20(curves, kGapKind);
  entity_set_color_index(kGapKind, curves);
  entity_set_draw_flags(curves, 0, DRAW_WIREFRAME);
  model_room(static_cast<std::size_t>(rec_totlen(curves)), &group);
  if (!lastinsert(group, model_buffer, curves)) {
    free_record_buffer(&errors);
    return nullptr;
  }
  free_record_buffer(&errors);
  set_group_word20(group, 2);
  return group;
}

int surface_clean_trim_points(int32_t* rec) {
  progress_stop_flag = 0;
  if (!rec) return 1;
  int total = 0;
  bool open = false;
  if (get_record_listdepth(rec) == LEVEL_GROUP) {
    int number = 0;
    int32_t* surface = nullptr;
    bool done = false;  // the surface's first trim set was handled
    for (int32_t* c = rec + rec_headlen(rec); c < rec_end(rec); c = rec_end(c)) {
      pump_window_messages();
      if (progress_stop_flag) break;
      if (is_surface(c)) {
        surface = c;
        ++number;
        done = false;
        continue;
      }
      if (!surface || done || rec_subtype(c) != INTERSET2) continue;
      done = true;
      const int n = clean_trim_set(c, &open);
      if (n > 0) {
        std::fprintf(stderr, "  surf # %d: %d trim points deleted\n", number, n);
        set_record_colour_code(surface, kColourSurfaceReduced);
        stamp_record_modified(surface, 9999);
        total += n;
      }
    }
    report_total(total, open);
    return 1;
  }
  int32_t* set = nullptr;
  if (rec_subtype(rec) == INTERSET2) {
    set = rec;
  } else if (is_surface(rec)) {
    int32_t* next = rec_end(rec);
    int32_t* parent = find_parent_record(rec, model_buffer);
    if (parent && next < rec_end(parent) && rec_subtype(next) == INTERSET2) set = next;
  } else {
    int32_t* parent = find_parent_record(rec, model_buffer);
    if (parent && rec_subtype(parent) == INTERSET2) set = parent;
  }
  if (!set) {
    show_message(kMsgNoTrimSet);
    return 1;
  }
  total = clean_trim_set(set, &open);
  if (total > 0)
    if (int32_t* surface = find_preceding_surface(set, model_buffer)) stamp_record_modified(surface, 9999);
  report_total(total, open);
  return 1;
}

namespace {

// The parameter step of a surface's trims for a distance tolerance: the
// tolerance over the longest edge of the surface's control net in Bezier
// form, 2e-6 without one, at most 0.1.
double trim_step(const int32_t* surface, double tolerance) {
  std::vector<int32_t> bezier;
  const int32_t* net = surface;
  if (get_record_curve_form(surface) == BSPLINE) {
    const std::size_t words = bezier_form_words(surface);
    if (words > 0) {
      bezier.resize(words);
      if (bspline_grid_to_bezier(surface, bezier.data())) net = bezier.data();
    }
  }
  float longest = 0;
  const double step = get_surface_max_net_length(net, &longest, 0) && longest > 0
                          ? tolerance / static_cast<double>(longest)
                          : 2e-6;
  return std::min(step, 0.1);
}

bool is_2d_chain(const int32_t* rec) {
  return (rec_listtype(rec) == POLYL2 || rec_listtype(rec) == POLYG2) && rec_datalen(rec) % 2 == 0;
}

// The trims with every 2D chain thinned at the step, the corner rule on;
// *dropped gets the points the chains lost.
std::vector<int32_t> thinned_trims(const int32_t* trims, double step, long long* dropped) {
  std::vector<int32_t> out(trims, trims + rec_headlen(trims));
  out[W_DATALEN] = 0;
  const int keep_corners = thin_settings().thin_keep_corners;
  thin_settings().thin_keep_corners = 1;
  std::vector<int32_t> chain;
  *dropped = 0;
  rec_for_each_child(trims, [&](const int32_t* c) {
    const std::size_t n = static_cast<std::size_t>(rec_totlen(c));
    if (!is_2d_chain(c)) {
      out.insert(out.end(), c, c + n);
      return true;
    }
    chain.assign(n + static_cast<std::size_t>(get_header_length_for_subtype(rec_subtype(c))), 0);
    thin_polyline_2d(c, step, 0, 2, chain.data());
    *dropped += (rec_datalen(c) - rec_datalen(chain.data())) / 2;
    out.insert(out.end(), chain.begin(), chain.begin() + rec_totlen(chain.data()));
    return true;
  });
  thin_settings().thin_keep_corners = keep_corners;
  out[W_DATALEN] = static_cast<int32_t>(out.size()) - rec_headlen(out.data());
  return out;
}

}  // namespace

int reduce_surface_trims(int32_t* surface, double tolerance, double /*angle*/, int* removed,
                         int32_t* list) {
  if (!surface || !list || get_record_maintype(surface) != SURFACE) return 1;
  int32_t* trims = rec_end(surface);
  if (trims >= rec_end(list) || rec_subtype(trims) != INTERSET2) return 1;
  if (tolerance / 2 <= 1e-6) return 1;
  long long dropped = 0;
  const std::vector<int32_t> thinned = thinned_trims(trims, trim_step(surface, tolerance), &dropped);
  if (dropped <= 0) return 1;
  if (!replace_record(trims, model_buffer, thinned.data())) return 0;
  if (removed) *removed += static_cast<int>(std::min<long long>(dropped, INT32_MAX - *removed));
  return 1;
}

int reduce_trim_points(int32_t* group, double tolerance, double angle, int* removed) {
  int dropped = 0;
  if (removed) *removed = 0;
  if (!group || !model_buffer) return 1;
  file_progress_set_title("Reducing trim points");
  file_progress_reset();
  file_progress_set_label("Reducing...");
  file_progress_show();
  // Surfaces from the last, so that a replaced trim set moves no surface still to come.
  std::vector<std::ptrdiff_t> surfaces;
  rec_for_each_child(group, [&](int32_t* c) {
    if (get_record_maintype(c) == SURFACE) surfaces.push_back(c - model_buffer);
    return true;
  });
  const std::ptrdiff_t g_off = group - model_buffer;
  const std::size_t n = surfaces.size();
  for (std::size_t i = n; i-- > 0;) {
    reduce_surface_trims(model_buffer + surfaces[i], tolerance, angle, &dropped, model_buffer + g_off);
    file_progress_set_percent(std::max(1, static_cast<int>((n - i) * 100 / n)));
  }
  file_progress_hide();
  if (removed) *removed = dropped;
  return 1;
}

int surface_check_on_input(int32_t* group, const char* suffix_first, const char* /*suffix_second*/,
                           const char* suffix_third) {
  if (!group) return 1;
  const std::ptrdiff_t g_off = group - model_buffer;
  int removed = 0;
  reduce_trim_points(group, surface_input_settings.tolerance / 10.0, 0.2, &removed);
  group = model_buffer + g_off;
  if (!surface_input_settings.check) return 1;
  file_progress_set_title(GetLangTextOr(kMsgVerifySurfaces, "Verifying Surfaces").c_str());
  file_progress_reset();
  file_progress_show();
  const std::string name = get_record_name(group) ? get_record_name(group) : "";
  int found = 0;
  int32_t* duplicates = nullptr;
  if (!surface_find_duplicates(group, name.c_str(), &found, suffix_first, suffix_third,
                               &duplicates)) {
    file_progress_hide();
    return 0;
  }
  group = model_buffer + g_off;
  surface_clean_trim_points(group);
  group = model_buffer + g_off;
  if (found && duplicates) {
    surface_clean_trim_points(rec_end(group));
    group = model_buffer + g_off;
    set_group_word20(group, 2);
  } else {
    set_group_word20(group, 0);
  }
  file_progress_hide();
  return 1;
}
