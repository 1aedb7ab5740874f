#include "commands/small_dialog_commands.h"

#include <cstddef>

#include "app/fix_dialogs.h"
#include "app/settings_ids.h"
#include "app/small_dialog_hooks.h"
#include "app/undo_history.h"
#include "commands/operation_frame.h"
#include "core/alloc.h"
#include "core/shell.h"
#include "model/model_list.h"
#include "model/ops/support_ops.h"
#include "texture/texture_forms.h"
#include "view/curve_edit.h"
#include "view/interaction_state.h"
#include "view/refresh_views.h"

namespace {

constexpr int IDS_INTERNAL_SUPPORT_DEFINE = 40358;
constexpr int IDS_ARROW_OPTIONS = 41470;
constexpr int IDS_CIRCLE_OPTIONS = 41471;

}  // namespace

bool form_options_enabled() { return small_dialog_hooks().form_options != nullptr; }

void OnTextureArrowOptions() {
  if (!form_options_enabled()) return;
  FormOptionsSetup s;
  s.set_line_width = set_arrow_line_width;
  s.get_line_width = get_arrow_line_width;
  s.set_head_length = set_arrowhead_length;
  s.get_head_length = get_arrowhead_length;
  s.line_width_setting = stg::STG_PTX_ARROW_LINEWIDTH;
  s.head_length_setting = stg::STG_PTX_ARROWHEAD_LENGTH;
  s.caption = GetLangTextOr(IDS_ARROW_OPTIONS, "Arrow options");
  small_dialog_hooks().form_options(s);
}

void OnTextureCircleOptions() {
  if (!form_options_enabled()) return;
  FormOptionsSetup s;
  s.set_line_width = set_circle_line_width;
  s.get_line_width = get_circle_line_width;
  s.line_width_setting = stg::STG_PTX_CIRCLE_LINEWIDTH;
  s.caption = GetLangTextOr(IDS_CIRCLE_OPTIONS, "Circle options");
  small_dialog_hooks().form_options(s);
}

bool internal_support_enabled() {
  return fix_dialog_hooks().internal_support != nullptr &&
         update_rule_enabled(UpdateRule::kCommonSingleNotRecording);
}

int ReinforcementPolygonDone(int ended) {
  int status = 0;
  int32_t* polygon = finish_edit_curve(kEditPointList, ended, &status, 0);
  if (polygon && status == 0) {
    if (int32_t* made = internal_support_curves(current_record(), polygon)) {
      const std::ptrdiff_t at = made - model_buffer;
      free_words(polygon);
      polygon = nullptr;
      doc_changes_to_model_tree(model_buffer + at);
      doc_set_modified(1);
    }
  } else if (status != 0 && status != 1 && status != 4) {
    MsgBoxWarn("XXX: Unknown error");
  }
  if (polygon) free_words(polygon);
  if (get_view_state() == STATE_CURVE_EDIT) pop_view_state();
  return 1;
}

void OnInternalSupport() {
  if (!internal_support_enabled()) return;
  if (!large_model_question()) return;
  if (!current_node) return;
  if (!SuggestGroupLevel(IDS_INTERNAL_SUPPORT_DEFINE, 1)) return;
  InternalSupportValues& v = internal_support_values();
  InternalSupportValues edited = v;
  if (!fix_dialog_hooks().internal_support(&edited.z_move, &edited.copy_mode, &edited.z_level,
                                           &edited.z_distance))
    return;
  v = edited;
  refresh_views();
  if (!model_is_empty())
    undo_history().RecordStep(frame_text(IDS_INTERNAL_SUPPORT_DEFINE), undo_model_snapshot);
  push_view_state(STATE_CURVE_EDIT);
  if (!start_edit_curve(kEditPointList, nullptr, nullptr, 0)) {
    pop_view_state();
    return;
  }
  CurveEditorHooks& h = curve_editor_hooks();
  if (h.curveedit_set_callback) h.curveedit_set_callback(ReinforcementPolygonDone);
}
