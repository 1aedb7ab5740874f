#include "model/ops/fit_to_curves.h"

#include <cstddef>
#include <vector>

#include "core/alloc.h"
#include "core/drawing_services.h"
#include "core/entity.h"
#include "core/header_fields.h"
#include "core/msgout.h"
#include "core/record_buffer.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tree_edit.h"
#include "curves/curve_join.h"
#include "curves/surface_marks.h"
#include "model/entity_kinds.h"
#include "model/front_utils.h"
#include "model/io/tool_runner.h"
#include "model/model_list.h"
#include "model/ops/gap_surface_fit.h"
#include "model/ops/trim_groups.h"
#include "model/selection.h"

namespace fs = std::filesystem;

namespace {

using Off = std::ptrdiff_t;
using Words = std::vector<int32_t>;

constexpr int32_t kMsgDirectionsNotRead = 22;
constexpr int kIdsRulerDirection = 40321;
constexpr int32_t kFittedSurfaceKind = 32;
constexpr int32_t kRedColour = 11, kYellowColour = 247;

FitToCurvesSettings g_settings;
FitToCurvesHooks g_hooks;


int start_tool(const std::string& tool, const std::vector<std::string>& args) {
  return spawn_tool(tool, args);
}

// The group that holds the record, else the root.
int32_t* holding_group(int32_t* rec, int32_t* root) {
  for (int32_t* p = find_parent_record(rec, root); p; p = find_parent_record(p, root)) {
    if (p == root || get_record_maintype(p) == GROUP) return p;
  }
  return root;
}

bool insert_last(RecordBuffer* b, Off list, const Words& src) {
  return ensure_buffer_capacity(b, src.size()) && lastinsert(b->root + list, b->root, src.data());
}

// The fit on the model attached to b. The surface's offset, or -1 with the
// record as it was.
Off fit_in(RecordBuffer* b, Off rec) {
  const Words saved = record_words(b->root + rec);
  FitterRun run;
  run.tolerance = g_settings.tolerance;
  run.start = start_tool;
  if (g_settings.surface_mode == 1) {
    run.degree_u = run.degree_v = 1;
  } else if (g_settings.surface_mode == 2) {
    run.before_fit = [](const fs::path& folder, const fs::path& curves, const std::string& density,
                        FitterRun* r) {
      const int answer = ask_ruled_direction(folder, curves, density);
      if (answer == -1) r->degree_v = 1;
      if (answer == -2) r->degree_u = 1;
      return answer != 0;
    };
  }
  Words read, prepared;
  if (!run_fitter(b, rec, saved, &run, &read, &prepared)) return -1;
  const int32_t* surface = read.empty() ? nullptr : read.data();
  if (!surface || get_record_maintype(surface) != SURFACE) {
    replace_record(b->root + rec, b->root, saved.data());
    return -1;
  }
  const Words s_words = record_words(surface);
  const int32_t* curves = surface + rec_totlen(surface);
  const int32_t* curves_end = read.data() + read.size();
  const Words trim = curves < curves_end ? fitted_trim_set(surface, prepared, curves, curves_end)
                                         : Words{};

  // Surface and trim set go to the end of the group that holds the record.
  const Off group = holding_group(b->root + rec, b->root) - b->root;
  const int ordinal = count_child_records(b->root + group);
  if (!insert_last(b, group, s_words) || (!trim.empty() && !insert_last(b, group, trim))) {
    while (count_child_records(b->root + group) > ordinal)
      delete_record(rec_child_at(b->root + group, ordinal), b->root);
    replace_record(b->root + rec, b->root, saved.data());
    return -1;
  }
  int32_t* s = rec_child_at(b->root + group, ordinal);
  set_record_word20(s, kFittedSurfaceKind);
  entity_set_color_index(kFittedSurfaceKind, s);
  if (group != 0)
    entity_set_draw_flags(b->root + group, 0, entity_get_draw_flags(b->root + group, DRAW_MASK_DEFAULTS));
  if (!trim.empty()) join_open_curves(rec_child_at(b->root + group, ordinal + 1), b->root);

  // The prepared curves give way to the record as it was.
  const std::ptrdiff_t grow = static_cast<std::ptrdiff_t>(saved.size()) - rec_totlen(b->root + rec);
  if (grow > 0 && !ensure_buffer_capacity(b, static_cast<std::size_t>(grow))) {
    while (count_child_records(b->root + group) > ordinal)
      delete_record(rec_child_at(b->root + group, ordinal), b->root);
    return -1;
  }
  replace_record(b->root + rec, b->root, saved.data());
  const Off surface_at = rec_child_at(b->root + group, ordinal) - b->root;
  settle_fitted_trim_set(b, group, surface_at);
  return surface_at;
}

}  // namespace

FitToCurvesSettings& fit_to_curves_settings() { return g_settings; }
FitToCurvesHooks& fit_to_curves_hooks() { return g_hooks; }

int ask_ruled_direction(const fs::path& folder, const fs::path& curves, const std::string& density) {
  const fs::path directions = folder / "direction.vda";
  if (!spawn_tool("paramline",
                  {"paramline", "-c", curves.string(), "-o", directions.string(), "-sd", density}))
    return 0;
  Words read;
  std::vector<Words> lines;
  if (read_fitter_file(directions, &read))
    for (const int32_t* r = read.data(); r < read.data() + read.size(); r = rec_end(r)) {
      if (rec_headlen(r) < 4 || rec_totlen(r) > read.data() + read.size() - r) break;
      if (rec_listtype(r) != NODE) lines.push_back(record_words(r));
    }
  std::error_code ec;
  fs::remove(directions, ec);
  if (lines.size() < 2) {
    show_message(kMsgDirectionsNotRead);
    return 0;
  }
  Words& red = lines.front();
  Words& yellow = lines.back();
  red[W_COLOUR] = kRedColour;
  yellow[W_COLOUR] = kYellowColour;
  if (g_hooks.show_rulings) g_hooks.show_rulings(red.data(), yellow.data());
  const std::string question =
      interface_text(kIdsRulerDirection, "Select ruler direction: red (YES) or yellow (NO).");
  const int yes = MsgBoxYesNo(question.c_str());
  clear_temp_curve_set();
  return yes ? -1 : -2;
}

int32_t* fit_surface_to_curves(int32_t* record) {
  if (!record || !model_buffer || record < model_buffer || record >= rec_end(model_buffer))
    return nullptr;
  const Off rec = record - model_buffer;
  RecordBuffer b;
  if (!attach_model_buffer(&b)) return nullptr;
  const Off surface = fit_in(&b, rec);
  detach_model_buffer(&b);
  if (surface < 0) return nullptr;
  int32_t* s = model_buffer + surface;
  mark_surfaces_changed(&s);
  return s;
}

int32_t* fit_surface_to_selection(int32_t* record) {
  if (!selection_is_multiple()) return fit_surface_to_curves(record);
  // The nodes keep word offsets, which a fit moves: the records' offsets
  // are taken first and moved along with each surface inserted.
  std::vector<Off> records;
  for (ModelNode* n = selection_first_node(); n; n = selection_next_node(n))
    if (model_record_at(n->entity)) records.push_back(n->entity);
  Off last = -1;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const Off before = rec_totlen(model_buffer);
    int32_t* s = fit_surface_to_curves(model_buffer + records[i]);
    if (!s) continue;
    const Off at = s - model_buffer;
    const Off grow = rec_totlen(model_buffer) - before;
    for (std::size_t k = i + 1; k < records.size(); ++k)
      if (records[k] >= at) records[k] += grow;
    last = at;
  }
  return last < 0 ? nullptr : model_buffer + last;
}
