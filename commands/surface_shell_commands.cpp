#include "commands/surface_shell_commands.h"


#include <cmath>
#include <cstdint>
#include <string>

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

// Cut toward zero to three decimals.
double three_decimals(double v) { return std::trunc(v * 1000.0) / 1000.0; }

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

// The split; the two groups shown, the other top-level groups hidden (the
// special ones and the project group stay as they are).
int32_t* split_core(int32_t* rec) {
  int32_t* made[3] = {nullptr, nullptr, nullptr};
  if (!split_with_parting_surface(rec, made)) return nullptr;
  const std::ptrdiff_t upper = model_offset_of(made[0]), lower = model_offset_of(made[1]);
  rec_for_each_child(model_buffer, [&](int32_t* g) {
    const std::string name = get_record_name(g);
    const std::ptrdiff_t at = model_offset_of(g);
    if (at == upper || at == lower)
      set_tree_display_state(g, 1);
    else if (name != "ALL" && name != "SCENE" && name != "MAT" && name != "DIMENS" && !is_project_group(g))
      set_tree_display_state(g, 0);
    return true;
  });
  return model_record_at(upper);
}

}  // namespace

void OnSurfaceSolidSplit() {
  if (!large_model_question()) return;
  run_curve_command({40266, "Solid split", "Sorry, split operation unfinished", split_core, "OnSurfaceSolidSplit"});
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
  run_curve_command({40282, "Slice", "Sorry, surface slice operation unfinished", slice_core, "OnSurfaceSlice"});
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
  run_curve_command({40271, "Parting line", "Sorry, parting line operation unfinished",
                     [](int32_t* rec) { return make_parting_line(rec); }, "OnSurfacePartingLine"});
}

bool surface_optimize_enabled() { return plain_current_single(true); }
