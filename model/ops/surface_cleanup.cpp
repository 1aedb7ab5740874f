#include "model/ops/surface_cleanup.h"
#include "model/ops/surface_trim_dialogs.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "core/alloc.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tree_edit.h"
#include "curves/contours.h"
#include "curves/surface_marks.h"
#include "formats/trim_loops.h"
#include "model/entity_kinds.h"
#include "model/ops/closed_surface_split.h"
#include "model/ops/trim_groups.h"

namespace {

constexpr std::size_t kReportLimit = 10000, kReportOpen = 9950;
constexpr int kListedDuplicates = 14;
constexpr int32_t kCollectorKind = 36;
constexpr float kBoxTolerance = 0.001f;

// The report, cut off silently near its limit.
struct Report {
  std::string* text;
  void add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    if (text->size() >= kReportOpen) return;
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    text->append(line);
    if (text->size() > kReportLimit) text->resize(kReportLimit);
  }
};

bool is_trim_companion(const int32_t* r) {
  return rec_listtype(r) == NODE &&
         (rec_subtype(r) == INTERSET2 || rec_subtype(r) == INTERTMP || rec_subtype(r) == TEXTURE_SPACE);
}

std::vector<ModelOff> child_offsets(ModelOff list) {
  std::vector<ModelOff> out;
  rec_for_each_child(model_record_at(list), [&](int32_t* c) {
    out.push_back(model_offset_of(c));
    return true;
  });
  return out;
}

std::vector<ModelOff> surfaces_of(ModelOff shell) {
  std::vector<ModelOff> out;
  for (ModelOff c : child_offsets(shell))
    if (is_object_surface_record(model_record_at(c))) out.push_back(c);
  return out;
}

// The surface and the trim records right after it: [first, last] offsets.
std::vector<ModelOff> with_companions(ModelOff surface) {
  std::vector<ModelOff> out{surface};
  for (ModelOff r = next_sibling(surface); r >= 0 && is_trim_companion(model_record_at(r)); r = next_sibling(r))
    out.push_back(r);
  return out;
}


// Deletes the groups of records, each a surface with its companions; the
// groups in any order of the shell.
void delete_all(std::vector<std::vector<ModelOff>> groups) {
  std::sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a.front() > b.front(); });
  for (const auto& g : groups)
    for (auto it = g.rbegin(); it != g.rend(); ++it) model_delete(*it);
}

Words collector(const char* name) {
  Words g = empty_node(GROUP);
  set_record_name(g.data(), name);
  entity_set_color_index(kCollectorKind, g.data());
  set_group_word20(g.data(), 2);
  return g;
}

void append_child(Words* list, const Words& child) {
  list->insert(list->end(), child.begin(), child.end());
  (*list)[W_DATALEN] += static_cast<int32_t>(child.size());
}

// Boxes measured afresh, never from the cache.
struct FreshBoxes {
  int before = bbox_force_recompute() ? 1 : 0;
  FreshBoxes() { set_bbox_force_recompute(1); }
  ~FreshBoxes() { set_bbox_force_recompute(before); }
  FreshBoxes(const FreshBoxes&) = delete;
  FreshBoxes& operator=(const FreshBoxes&) = delete;
};

// The box of the surface limited to its trims (in place: a following trim
// group counts), or untrimmed (a copy of it alone).
bool trimmed_box(ModelOff s, float box[6]) {
  const FreshBoxes fresh;
  return get_record_bbox3d(model_record_at(s), box, 1);
}
bool untrimmed_box(ModelOff s, float box[6]) {
  const FreshBoxes fresh;
  Words copy = record_words(model_record_at(s));
  return get_record_bbox3d(copy.data(), box, 1);
}

bool has_trims(ModelOff s) { return trim_group_of(s) >= 0; }

void prepare_trims(ModelOff shell) {
  const std::vector<ModelOff> kids = child_offsets(shell);
  // From the back, so that the offsets before each edit stay.
  ModelOff surface = -1;
  std::vector<std::pair<ModelOff, ModelOff>> todo;
  for (ModelOff c : kids) {
    const int32_t* r = model_record_at(c);
    if (is_object_surface_record(r)) surface = c;
    else if (rec_listtype(r) == NODE && rec_subtype(r) == INTERSET2 && rec_datalen(r) > 0 && surface >= 0)
      todo.emplace_back(surface, c);
  }
  std::size_t done = 0;
  for (auto it = todo.rbegin(); it != todo.rend(); ++it) {
    const Words prepared = prepare_trim_group(model_record_at(it->first), model_record_at(it->second));
    if (!prepared.empty() && model_replace(it->second, prepared.data()))
      stamp_record_modified(model_record_at(it->first), 0);
    file_progress_set_percent(static_cast<int>(++done * 50 / (kids.empty() ? 1 : kids.size())));
  }
}

int discard_empty(ModelOff shell, Report& report) {
  report.add("DISCARD EMPTY SURFACES / STATISTICS:\n");
  Words group = collector(kCleanupEmptyGroup);
  std::vector<std::vector<ModelOff>> gone;
  for (ModelOff s : surfaces_of(shell)) {
    float box[6];
    if (trimmed_box(s, box) && !points3d_equal(box, box + 3)) continue;
    gone.push_back(with_companions(s));
    append_child(&group, words_of(gone.back()));
  }
  delete_all(gone);
  const int n = static_cast<int>(gone.size());
  if (n > 0) {
    report.add("  total %d empty surfaces found\n\n", n);
    model_insert_next(shell, group.data());
  } else {
    report.add("  no empty surfaces found\n\n");
  }
  return n;
}

struct BoxRecord {
  int ordinal;
  ModelOff surface;
  float trimmed[6], untrimmed[6];
  bool trimmed_ok, trims;
};

bool same_box(const float* a, const float* b) {
  return points3d_within(a, b, kBoxTolerance) && points3d_within(a + 3, b + 3, kBoxTolerance);
}

int discard_duplicates(ModelOff shell, Report& report) {
  report.add("DISCARD MULTIPLE SURFACES / STATISTICS:\n");
  std::vector<BoxRecord> boxes;
  for (ModelOff s : surfaces_of(shell)) {
    BoxRecord b{static_cast<int>(boxes.size()) + 1, s, {}, {}, false, has_trims(s)};
    b.trimmed_ok = trimmed_box(s, b.trimmed);
    if (!untrimmed_box(s, b.untrimmed)) std::copy(b.trimmed, b.trimmed + 6, b.untrimmed);
    boxes.push_back(b);
  }
  std::vector<ModelOff> removed;
  int count = 0;
  auto note = [&](int kept, int gone) {
    ++count;
    if (count <= kListedDuplicates) report.add("  surf # %d equals surf # %d\n", kept, gone);
    else if (count == kListedDuplicates + 1) report.add("  etc...");
  };
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    for (std::size_t j = i + 1; j < boxes.size();) {
      const BoxRecord& s = boxes[i];
      const BoxRecord& t = boxes[j];
      int kind = 0;
      if (s.trimmed_ok && t.trimmed_ok && same_box(s.trimmed, t.trimmed)) kind = 1;
      else if (same_box(s.untrimmed, t.untrimmed) && !s.trims && t.trims) kind = 2;
      else if (same_box(s.untrimmed, t.untrimmed) && s.trims && !t.trims) kind = 3;
      if (kind == 0) {
        ++j;
      } else if (kind == 2) {
        note(t.ordinal, s.ordinal);
        removed.push_back(s.surface);
        boxes.erase(boxes.begin() + static_cast<std::ptrdiff_t>(i));
        j = i + 1;  // the comparison restarts with the surface now in S's place
      } else {
        note(s.ordinal, t.ordinal);
        removed.push_back(t.surface);
        boxes.erase(boxes.begin() + static_cast<std::ptrdiff_t>(j));
      }
    }
  }
  if (count == 0) {
    report.add("  no duplicate surfaces found\n\n");
    return 0;
  }
  Words group = collector(kCleanupDuplicateGroup);
  std::vector<std::vector<ModelOff>> gone;
  for (ModelOff s : removed) {
    gone.push_back(with_companions(s));
    Words w = words_of(gone.back());
    set_record_colour_code(w.data(), kCleanupRemovedColour);
    entity_reset_list_ids(w.data());
    append_child(&group, w);
  }
  delete_all(gone);
  report.add("  total %d duplicate surfaces found\n\n", count);
  model_insert_next(shell, group.data());
  return count;
}

int split_closed(ModelOff shell) {
  const std::size_t before = surfaces_of(shell).size();
  ModelOff cur = model_record_at(shell) && rec_datalen(model_record_at(shell)) > 0
                     ? shell + rec_headlen(model_record_at(shell))
                     : -1;
  int step = 0;
  const int children = static_cast<int>(child_offsets(shell).size());
  while (cur >= 0) {
    if (is_object_surface_record(model_record_at(cur)) && split_closed_surface(cur)) continue;
    entity_reset_list_ids(model_record_at(cur));
    const ModelOff next = next_sibling(cur);
    if (next >= 0) entity_reset_list_ids(model_record_at(next));
    cur = next;
    ++step;
    file_progress_set_percent(80 + (step * 10 + 10) / (children > 0 ? children : 1));
  }
  return static_cast<int>(surfaces_of(shell).size() - before);
}

// Deletes rec; *next (its following sibling, or -1) follows.
void delete_at(ModelOff rec, ModelOff* next) {
  const std::ptrdiff_t len = rec_totlen(model_record_at(rec));
  if (model_delete(rec) && *next >= 0) *next -= len;
}

void tidy_trims(ModelOff shell, bool crop) {
  ModelOff cur = rec_datalen(model_record_at(shell)) > 0 ? shell + rec_headlen(model_record_at(shell)) : -1;
  ModelOff surface = -1, previous = -1;
  while (cur >= 0) {
    ModelOff next = next_sibling(cur);
    const int32_t* r = model_record_at(cur);
    if (is_object_surface_record(r)) {
      surface = cur;
    } else if (rec_listtype(r) == NODE && rec_subtype(r) == TEXTURE_SPACE) {
      delete_at(cur, &next);
      cur = next;
      continue;
    } else if (rec_listtype(r) == NODE && rec_subtype(r) == INTERSET2) {
      if (surface < 0 || previous != surface) {
        delete_at(cur, &next);
        cur = next;
        continue;
      }
      Words trims = record_words(r);
      if (crop) {
        std::vector<int32_t> smaller;
        if (crop_surface_to_trim_box(model_record_at(surface), &smaller, trims.data()) && !smaller.empty()) {
          const std::ptrdiff_t change = std::ptrdiff_t{rec_totlen(smaller.data())} - rec_totlen(model_record_at(surface));
          if (model_replace(surface, smaller.data())) {
            stamp_record_modified(model_record_at(surface), 0);
            cur += change;
            if (next >= 0) next += change;
          }
        }
      }
      const std::ptrdiff_t change = std::ptrdiff_t{rec_totlen(trims.data())} - rec_totlen(model_record_at(cur));
      if (model_replace(cur, trims.data()) && next >= 0) next += change;
      if (rec_datalen(model_record_at(cur)) == 0) {
        // A surface whose trims keep nothing goes with every trim record after it.
        std::vector<ModelOff> recs{surface};
        for (ModelOff t = cur; t >= 0; t = next_sibling(t)) {
          const int32_t* p = model_record_at(t);
          if (rec_listtype(p) != NODE || (rec_subtype(p) != INTERSET2 && rec_subtype(p) != INTERTMP)) break;
          recs.push_back(t);
        }
        const ModelOff after = next_sibling(recs.back());
        std::ptrdiff_t len = 0;
        for (auto it = recs.rbegin(); it != recs.rend(); ++it) {
          len += rec_totlen(model_record_at(*it));
          model_delete(*it);
        }
        cur = after >= 0 ? after - len : -1;
        surface = previous = -1;
        continue;
      }
    }
    previous = cur;
    cur = next;
  }
}

}  // namespace

void tidy_shell_surfaces(int32_t* shell_rec) {
  if (!shell_rec || !model_buffer) return;
  const ModelOff shell = model_offset_of(shell_rec);
  prepare_trims(shell);
  split_closed(shell);
  tidy_trims(shell, true);
}

int32_t* cleanup_surface_group(int32_t* shell_rec, int discard, int split, std::string* text,
                               CleanupCounts* counts) {
  CleanupCounts local;
  if (!counts) counts = &local;
  *counts = {};
  std::string scratch;
  Report report{text ? text : &scratch};
  report.text->clear();
  if (!shell_rec || !model_buffer || rec_listtype(shell_rec) != NODE || rec_subtype(shell_rec) != GROUP) {
    MsgBoxWarn(kCleanupSelectShell);
    return nullptr;
  }
  if (!discard && !split) return nullptr;
  const ModelOff shell = model_offset_of(shell_rec);
  prepare_trims(shell);
  if (discard) {
    SetStatusText("Splitting separate faces ...");
    SetStatusText("Deleting degenerated surfaces ...");
    counts->empty = discard_empty(shell, report);
    file_progress_set_percent(60);
    SetStatusText("Deleting multiple surfaces ...");
    counts->duplicates = discard_duplicates(shell, report);
    file_progress_set_percent(80);
  }
  SetStatusText("Splitting closed surfaces ...");
  if (split) {
    report.add("SPLIT CLOSED PARTS / STATISTICS:\n");
    counts->splits = split_closed(shell);
  }
  tidy_trims(shell, discard != 0);
  if (split) {
    if (counts->splits > 0) report.add("  split %d closed surfaces\n\n", counts->splits);
    else report.add("  no closed surfaces found\n\n");
  }
  counts->surfaces_left = static_cast<int>(surfaces_of(shell).size());
  SetStatusText("");
  file_progress_set_percent(100);
  int32_t* r = model_record_at(shell);
  mark_surfaces_changed(&r);
  return model_record_at(shell);
}

int32_t* cleanup_surface_group(int32_t* shell) {
  if (!shell || !model_buffer || rec_listtype(shell) != NODE || rec_subtype(shell) != GROUP) {
    MsgBoxWarn(kCleanupSelectShell);
    return nullptr;
  }
  int discard = 1, split = 0;
  if (!surface_cleanup_dialog(&discard, &split) || (!discard && !split)) return nullptr;
  file_progress_reset();
  file_progress_set_title("Cleaning");
  file_progress_show();
  file_progress_set_percent(0);
  std::string report;
  int32_t* r = cleanup_surface_group(shell, discard, split, &report);
  file_progress_set_percent(100);
  file_progress_hide();
  if (r && !report.empty()) MsgBoxOk(report.c_str());
  return r;
}
