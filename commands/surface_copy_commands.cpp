#include "commands/surface_copy_commands.h"

#include <cstdint>

#include "commands/curve_commands.h"
#include "commands/operation_frame.h"
#include "core/alloc.h"
#include "core/shell.h"
#include "model/io/copy_surfaces.h"
#include "model/model_list.h"
#include "model/selection.h"

namespace {

constexpr int IDS_COPY_ALL = 40730;
constexpr int IDS_NOT_ENOUGH_MEMORY = 40071;
constexpr int IDS_NO_SPLINE_COPY = 41555;

// The copy, or null after its message.
int32_t* copy_core(int visible_only) {
  int code = kCopySurfacesNoMemory;
  if (int32_t* group = copy_surfaces(model_buffer, visible_only, &code)) return group;
  if (code == kCopySurfacesNothing)
    command_message_text(GetLangTextOr(IDS_NO_SPLINE_COPY, "No spline surfaces found for copy command."));
  else
    MsgBoxOk(GetLangTextOr(IDS_NOT_ENOUGH_MEMORY, "Not enough memory.\nFree some resources, and then try again.")
                 .c_str());
  return nullptr;
}

void copy_surfaces_command(int visible_only, const char* reason) {
  if (interactive_op_active() || !current_node || !model_node_entity(current_node)) return;
  CurveCommand c{IDS_COPY_ALL, "Copy All", "Sorry, copy operation unfinished",
                 visible_only ? +[](int32_t*) { return copy_core(1); } : +[](int32_t*) { return copy_core(0); },
                 reason};
  c.disable_view = true;
  c.large_model = true;
  c.locator = false;
  c.tail = CurveTail::kF;
  run_curve_command(c);
}

}  // namespace

void OnCopySurf() { copy_surfaces_command(0, "OnCopySurf"); }

void OnCopySurfVis() { copy_surfaces_command(1, "OnCopySurfVis"); }

bool copy_surf_enabled() { return update_rule_enabled(UpdateRule::kCommonSingleNotRecording); }

bool copy_surf_vis_enabled() { return update_rule_enabled(UpdateRule::kCommonNotRecording); }
