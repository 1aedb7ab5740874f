#include "commands/surface_shell_commands.h"


#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "app/frame_commands.h"
#include "commands/curve_commands.h"
#include "commands/operation_frame.h"
#include "core/alloc.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/shell.h"
#include "model/entity_kinds.h"
#include "model/io/entity_names.h"
#include "model/model_list.h"
#include "model/ops/four_side_block.h"
#include "model/ops/parting_line.h"
#include "model/ops/surface_cleanup.h"
#include "model/ops/surface_parting_split.h"
#include "model/ops/surface_trim_dialogs.h"
#include "model/ops/surface_slice.h"

namespace {

constexpr int kIdsSurfSliced = 40158;

// Cut toward zero to thousandths through an integer count of them; a value
// too large for the count stays as it is.
double three_decimals(double v) {
  const double thousandths = v * 1000.0;
  if (!(std::fabs(thousandths) < 9.0e18)) return v;
  return static_cast<double>(static_cast<int64_t>(thousandths)) / 1000.0;
}

// The slice, its result given the source's file name and word 22 flag.
int32_t* slice_core(int32_t* rec) {
  const std::string file = entity_get_filename(rec);
  const int flag = get_record_word22_bit1(rec);
  int32_t* result = slice_surfaces(rec, GetLangTextOr(kIdsSurfSliced, "SURF Sliced").c_str());
  if (!result) return nullptr;
  set_record_word22_bit1(result, flag);
  // The buffer may grow for the file name; the pointer follows.
  std::size_t grown = 0;
  if (!file.empty()) add_filename_record(&result, model_buffer, file, &grown);
  return result;
}

// The new records of the last split after the first, by offset.
std::vector<std::ptrdiff_t> g_split_rest;

int parting_split(int32_t* rec, std::vector<int32_t*>* made) {
  int32_t* results[3] = {nullptr, nullptr, nullptr};
  if (!split_with_parting_surface(rec, results)) return 0;
  for (int32_t* r : results)
    if (r) made->push_back(r);
  return 1;
}

int32_t* split_core(int32_t* rec) {
  std::vector<int32_t*> made;
  g_split_rest.clear();
  if (!solid_split_core()(rec, &made) || made.empty() || !made[0]) return nullptr;
  for (std::size_t k = 1; k < made.size(); ++k)
    if (made[k]) g_split_rest.push_back(model_offset_of(made[k]));
  return made[0];
}

// The record shown and the view fitted to it; with hide_others the other
// top-level groups are hidden first (the special ones and the project group
// stay as they are).
void show_entity_and_fit(int32_t* rec, int hide_others) {
  if (!rec) return;
  if (hide_others)
    rec_for_each_child(model_buffer, [&](int32_t* g) {
      const std::string name = get_record_name(g);
      if (g != rec && name != "ALL" && name != "SCENE" && name != "MAT" && name != "DIMENS" && !is_project_group(g))
        set_tree_display_state(g, 0);
      return true;
    });
  set_tree_display_state(rec, 1);
  DocumentServices& doc = document_services();
  if (doc.refresh_node_and_fit)
    if (ModelNode* node = model_node_find(rec)) doc.refresh_node_and_fit(node, hide_others);
}

// The first new record shown alone, then the others added.
void show_split_records(int32_t* first) {
  show_entity_and_fit(first, 1);
  for (std::ptrdiff_t at : g_split_rest) show_entity_and_fit(model_record_at(at), 0);
  g_split_rest.clear();
}

}  // namespace

SolidSplitCore& solid_split_core() {
  static SolidSplitCore core = parting_split;
  return core;
}

void OnSurfaceSolidSplit() {
  if (!large_model_question()) return;
  CurveCommand c{40266, "Solid split", "Sorry, split operation unfinished", split_core, "OnSurfaceSolidSplit"};
  c.after_rebuild = show_split_records;
  c.tail = CurveTail::kRPlus;
  run_curve_command(c);
}

void OnFourSideBlock() {
  if (!large_model_question()) return;
  run_curve_command({40273, "Four side block", "Sorry, block operation unfinished", build_four_side_block,
                     "OnFourSideBlock"});
}

void OnSurfaceSlice() {
  if (!current_node || !large_model_question()) return;
  int32_t* rec = model_node_entity(current_node);
  float box[6];
  if (rec && get_record_bbox3d(rec, box, 0)) {
    SliceSurfaceValues& v = slice_surface_values();
    v.bottom = three_decimals(box[2]);
    v.top = three_decimals(box[5]);
  }
  // The slice-surface page of the print preparation settings.
  if (!ShowOperationSettings(4, 1)) return;
  CurveCommand c{40282, "Slice", "Sorry, surface slice operation unfinished", slice_core, "OnSurfaceSlice"};
  // Only the sliced node shown.
  c.fit = false;
  c.after_rebuild = [](int32_t*) {
    if (document_services().refresh_node_and_fit) document_services().refresh_node_and_fit(current_node, 1);
  };
  run_curve_command(c);
}

void OnSurfaceOptimize() {
  if (!current_node || !large_model_question()) return;
  // A playing macro takes the presets.
  SurfaceTrimDialogs& dialogs = surface_trim_dialogs();
  const auto shown = dialogs.surface_cleanup_dialog;
  if (macro_hides_dialogs()) dialogs.surface_cleanup_dialog = nullptr;
  run_curve_command({40355, "Optimize surfaces", "Sorry, surface optimize operation unfinished",
                     [](int32_t* rec) { return cleanup_surface_group(rec); }, "OnSurfaceOptimize"});
  dialogs.surface_cleanup_dialog = shown;
}

void OnSurfacePartingLine() {
  if (!current_node || !large_model_question()) return;
  run_curve_command({40271, "Parting line", "Sorry, parting line operation unfinished",
                     [](int32_t* rec) { return make_parting_line(rec); }, "OnSurfacePartingLine"});
}

bool surface_optimize_enabled() { return plain_current_single(true); }

void OnRulerBlock() { command_not_available("Ruler block"); }
