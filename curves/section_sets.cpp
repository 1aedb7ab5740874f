#include "curves/section_sets.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <numbers>
#include <utility>

#include "core/alloc.h"
#include "core/core_hooks.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/model_room.h"
#include "core/msgout.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/transform.h"
#include "core/tree_edit.h"
#include "curves/curve_join.h"
#include "curves/sweep_context.h"

namespace {

// Catalogue messages.
constexpr int32_t kMsgNoSectionSet = 83;
constexpr int32_t kMsgNoSectionSetToExpand = 101;
constexpr int32_t kMsgSectionsDoNotFitSlots = 102;
constexpr int32_t kMsgSectionFormsDiffer = 103;
constexpr int32_t kMsgSectionSizesDiffer = 104;
constexpr int32_t kMsgSectionNumberTooHigh = 105;
constexpr int32_t kMsgSectionNumberTaken = 106;
constexpr int32_t kMsgSectionNumberNotPositive = 107;
constexpr int32_t kMsgSectionNumberTwice = 108;
constexpr int32_t kMsgLastSection = 651;
constexpr int32_t kMsgPickSections = 842;
constexpr int32_t kMsgTakeWholeSet = 1314;
constexpr int32_t kMsgSectionNumber = 1315;
constexpr int32_t kMsgSectionNumberOutOfRange = 2367;

// The merge sorts with room for any number a user types.
constexpr int kAnyExpected = 10000;

constexpr float kQuarterTurn = static_cast<float>(std::numbers::pi / 2);

bool is_section_set(const int32_t* rec) {
  return rec && rec_listtype(rec) == NODE && rec_subtype(rec) == SECTIONSET;
}

int32_t number_of(const CurveWords& section) { return get_subrecord_word7(section.data()); }

// A record of the section's kinds without points.
CurveWords empty_section_like(const CurveWords& section) {
  CurveWords w(static_cast<std::size_t>(get_header_length_for_subtype(rec_subtype(section.data()))) + 8, 0);
  init_record(w.data(), rec_listtype(section.data()), rec_subtype(section.data()));
  w.resize(static_cast<std::size_t>(rec_totlen(w.data())));
  return w;
}

// The set's header followed by the sections.
CurveWords set_with(const int32_t* set, const std::vector<CurveWords>& kids) {
  CurveWords s(set, set + rec_headlen(set));
  for (const CurveWords& k : kids) s.insert(s.end(), k.begin(), k.end());
  s[W_DATALEN] = static_cast<int32_t>(s.size()) - rec_headlen(set);
  return s;
}

// Puts `words` in the place of `set` in the tree `root`; answers where it
// went, or null when the tree had no room. The model buffer grows as needed
// and its model list follows.
int32_t* put_set(int32_t* set, int32_t* root, const CurveWords& words) {
  const std::ptrdiff_t grow = static_cast<std::ptrdiff_t>(words.size()) - rec_totlen(set);
  if (set == root) {
    std::memcpy(set, words.data(), words.size() * sizeof(int32_t));
    return set;
  }
  if (root != model_buffer) return replace_record(set, root, words.data()) ? set : nullptr;
  const std::ptrdiff_t at = set - model_buffer;
  const std::size_t used = static_cast<std::size_t>(rec_totlen(model_buffer));
  if (grow > 0 && !model_buffer_room(used + static_cast<std::size_t>(grow))) return nullptr;
  int32_t* const placed = model_buffer + at;
  const std::ptrdiff_t old_len = rec_totlen(placed);
  if (!replace_record(placed, model_buffer, words.data())) return nullptr;
  if (grow != 0) hook::model_list_shift_from(placed + old_len, grow);
  return placed;
}

void renumber(std::vector<CurveWords>& kids) {
  for (std::size_t i = 0; i < kids.size(); ++i)
    set_subrecord_word7(kids[i].data(), static_cast<int32_t>(i + 1));
}

bool holds_number(const std::vector<CurveWords>& kids, int32_t n) {
  return std::any_of(kids.begin(), kids.end(), [&](const CurveWords& k) { return number_of(k) == n; });
}

// The caller's view code under the X view: the pair's second for its first.
void map_code(int* code, std::initializer_list<std::pair<int, int>> pairs) {
  if (!code) return;
  for (const auto& [from, to] : pairs)
    if (*code == from) {
      *code = to;
      return;
    }
}

}  // namespace

void turn_record_2d(int32_t* rec, float sx, float sy, float angle, bool scale_first) {
  float m[6];
  set_identity_2x3(m);
  if (scale_first) scale_matrix_2x3(m, sx, sy);
  rotate_matrix_2x3(m, angle);
  if (!scale_first) scale_matrix_2x3(m, sx, sy);
  transform_record_2d(rec, m);
}

float section_scale(const int32_t* section) {
  const float s = get_subrecord_float6(section);
  return s >= 1e-6f ? s : 1.0f;
}

int check_section_set(const int32_t* set) {
  if (!is_section_set(set)) return show_message(kMsgNoSectionSet);
  const std::vector<CurveWords> kids = curve_set_children(set);
  if (kids.empty()) return show_message(kMsgSectionFormsDiffer);
  const int32_t form = get_record_curve_form(kids.front().data());
  if (form != BSPLINE && form != BEZIER) return show_message(kMsgSectionFormsDiffer);
  for (const CurveWords& k : kids)
    if (get_record_curve_form(k.data()) != form) return show_message(kMsgSectionFormsDiffer);
  for (const CurveWords& k : kids)
    if (rec_datalen(k.data()) != rec_datalen(kids.front().data()))
      return show_message(kMsgSectionSizesDiffer);
  return 1;
}

int order_sections_by_number(int32_t* set, int32_t* root, int expected) {
  std::vector<CurveWords> kids = curve_set_children(set);
  const std::size_t n = kids.size();
  if (n <= 1) return 1;
  bool renumbered = false;
  if (static_cast<std::size_t>(expected) == n &&
      std::all_of(kids.begin(), kids.end(),
                  [&](const CurveWords& k) { return number_of(k) == number_of(kids[0]); })) {
    renumber(kids);
    renumbered = true;
  }
  for (const CurveWords& k : kids) {
    if (number_of(k) <= 0) return show_message(kMsgSectionNumberNotPositive);
    if (number_of(k) > expected) return show_message(kMsgSectionNumberTooHigh);
  }
  std::vector<CurveWords> sorted = kids;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const CurveWords& a, const CurveWords& b) { return number_of(a) < number_of(b); });
  for (std::size_t i = 1; i < n; ++i)
    if (number_of(sorted[i]) == number_of(sorted[i - 1])) return show_message(kMsgSectionNumberTwice);
  if (renumbered || sorted != kids) put_set(set, root, set_with(set, sorted));
  return 1;
}

int expand_section_set(const int32_t* set, int count, int mode, std::vector<int32_t>* out) {
  if (!is_section_set(set)) return show_message(kMsgNoSectionSetToExpand);
  const std::vector<CurveWords> kids = curve_set_children(set);
  if (kids.empty() || kids.size() > static_cast<std::size_t>(std::max(count, 0)))
    return show_message(kMsgSectionsDoNotFitSlots);
  const std::size_t slots = static_cast<std::size_t>(count);
  std::vector<CurveWords> out_kids;
  const auto fill_to = [&](std::size_t k, const CurveWords& with) {
    while (out_kids.size() < k) out_kids.push_back(with);
  };
  if (kids.size() == 1) {
    fill_to(slots, kids.front());
  } else {
    const CurveWords empty = empty_section_like(kids.front());
    const bool empty_ends = mode == 2;
    const int32_t first = number_of(kids.front());
    fill_to(static_cast<std::size_t>(std::max(first - 1, 0)), empty_ends ? empty : kids.front());
    out_kids.push_back(kids.front());
    for (std::size_t i = 1; i < kids.size(); ++i) {
      fill_to(static_cast<std::size_t>(std::max(number_of(kids[i]) - 1, 0)), empty);
      out_kids.push_back(kids[i]);
    }
    fill_to(slots, empty_ends ? empty : kids.back());
  }
  renumber(out_kids);
  *out = set_with(set, out_kids);
  return 1;
}

int32_t* pick_sections_interactive(int32_t* set, int32_t* root, int32_t* new_set) {
  int32_t i = 0;
  rec_for_each_child(new_set, [&](int32_t* c) {
    set_subrecord_word7(c, ++i);
    return true;
  });
  const std::vector<CurveWords> fresh = curve_set_children(new_set);
  int whole = 1;
  que_prepare_messagef(kMsgTakeWholeSet, 2, &whole);
  if (!que_wait_answer("OK", "CANCEL")) return set;
  if (whole) return put_set(set, root, CurveWords(new_set, rec_end(new_set)));

  set_status_message(kMsgPickSections);
  std::vector<CurveWords> kids = curve_set_children(set);
  const auto available = static_cast<int>(fresh.size());
  int suggested = 1;
  for (;;) {
    // Past the new set's sections "last" is preset, so that OK ends the picking.
    int number = suggested, last = suggested > available ? 1 : 0;
    que_prepare_messagef(kMsgSectionNumber, 1, &number);
    que_prepare_messagef(kMsgLastSection, 2, &last);
    if (!que_wait_answer("OK", "CANCEL")) return set;
    if (number <= 0) break;
    if (number > available) {
      if (last) break;
      show_message(kMsgSectionNumberTooHigh);
      continue;
    }
    if (holds_number(kids, number)) {
      if (last) break;
      show_message(kMsgSectionNumberTaken);
    } else {
      kids.push_back(fresh[static_cast<std::size_t>(number - 1)]);
    }
    if (last) break;
    suggested = number + 1;
  }
  CurveWords merged = set_with(set, kids);
  order_sections_by_number(merged.data(), merged.data(), kAnyExpected);
  return put_set(set, root, merged);
}

void centre_sections_for_sweep(int32_t* set, int32_t* partner, int32_t* sections, int* code) {
  const bool other = partner && partner != set;
  const int32_t kind = set ? rec_subtype(set) : 0;
  if (kind == YPROJSET) {
    set_record_subtype(set, XPROJSET);
    if (other) {
      const int32_t was = rec_subtype(partner);
      set_record_subtype(partner, YPROJSET);
      if (was == XPROJSET) turn_record_2d(partner, -1, 1, 0, true);
      if (was == ZPROJSET) turn_record_2d(partner, 1, 1, kQuarterTurn, true);
    }
    map_code(code, {{1001, 4}, {1002, 2}});
  } else if (kind == ZPROJSET) {
    set_record_subtype(set, XPROJSET);
    if (other) {
      const int32_t was = rec_subtype(partner);
      set_record_subtype(partner, YPROJSET);
      if (was != LPROJSET) turn_record_2d(partner, 1, -1, kQuarterTurn, true);
    }
    map_code(code, {{1001, 4}, {2, 3}, {4, 5}, {1002, 2}});
  }
  if (!sections) return;
  std::vector<int32_t*> kids = rec_children(sections);
  if (kids.size() == 1 && get_subrecord_word7(kids[0]) == 0) set_subrecord_word7(kids[0], 1);
  SweepContext& ctx = sweep_context();
  ctx.section_centre_x.fill(0);
  ctx.section_centre_y.fill(0);
  for (int32_t* k : kids) {
    const int32_t n = get_subrecord_word7(k);
    if (n < 0 || n >= SweepContext::kSectionNumbers) {
      show_message(kMsgSectionNumberOutOfRange);
      if (set) set_section_word10(set, 0);
      return;
    }
  }
  const bool box_centres = get_section_word10(sections) != 0;
  for (int32_t* k : kids) {
    float c[2] = {0, 0};
    if (box_centres) {
      float box[4];
      if (get_record_bbox2d(k, box)) c[0] = (box[0] + box[2]) / 2, c[1] = (box[1] + box[3]) / 2;
    } else {
      get_record_vector23(k, c, 2);
    }
    const auto n = static_cast<std::size_t>(get_subrecord_word7(k));
    ctx.section_centre_x[n] = c[0];
    ctx.section_centre_y[n] = c[1];
    translate_record_2d(k, -c[0], -c[1]);
  }
}

void restore_sections_after_sweep(int32_t* set, int kind, int32_t* partner, int partner_kind,
                                  int32_t* result3d, int32_t* sections) {
  const bool other = partner && partner != set;
  if (kind == YPROJSET || kind == ZPROJSET) {
    if (set) set_record_subtype(set, kind);
    if (other) set_record_subtype(partner, partner_kind);
  }
  float m[12];
  set_identity_3x4(m);
  if (kind == YPROJSET) {
    if (other && partner_kind == XPROJSET) turn_record_2d(partner, -1, 1, 0, true);
    if (other && partner_kind == ZPROJSET) turn_record_2d(partner, 1, 1, -kQuarterTurn, true);
    rotate_matrix_3x4(m, -kQuarterTurn, 3);
    if (result3d) transform_record_3d(result3d, m);
  } else if (kind == ZPROJSET) {
    if (other && partner_kind != LPROJSET) turn_record_2d(partner, 1, -1, -kQuarterTurn, false);
    rotate_matrix_3x4(m, -kQuarterTurn, 3);
    rotate_matrix_3x4(m, -kQuarterTurn, 1);
    if (result3d) transform_record_3d(result3d, m);
  }
  if (!sections) return;
  const SweepContext& ctx = sweep_context();
  rec_for_each_child(sections, [&](int32_t* k) {
    const int32_t n = get_subrecord_word7(k);
    if (n >= 0 && n < SweepContext::kSectionNumbers)
      translate_record_2d(k, ctx.section_centre_x[static_cast<std::size_t>(n)],
                          ctx.section_centre_y[static_cast<std::size_t>(n)]);
    return true;
  });
}
