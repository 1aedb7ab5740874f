#include "commands/clip_curve_commands.h"

#include <cfloat>

#include "app/frame_commands.h"
#include "app/input_lock.h"
#include "app/undo_history.h"
#include "commands/operation_frame.h"
#include "core/alloc.h"
#include "core/operation_status.h"
#include "core/shell.h"
#include "model/model_list.h"
#include "model/ops/clip_curves.h"
#include "view/clip_curve_view.h"
#include "view/object_display.h"

namespace {

constexpr int IDS_SAVE_CLIPDATA = 41020;
constexpr int IDS_SLICE_VISIBLE = 41022;

// Input back on and the busy cursor ended however the command ends.
struct InputLock {
  InputLock(const char* unfinished) {
    BeginBusyCursor();
    EnableUserInput(0);
    SetOperationError(unfinished);
  }
  ~InputLock() {
    EnableUserInput(1);
    EndBusyCursor();
  }
  InputLock(const InputLock&) = delete;
  InputLock& operator=(const InputLock&) = delete;
};

// The command's frame around `save`, which copies its curves into the model
// and answers the copy made last.
template <typename Save>
void run_clip_command(const char* unfinished, int undo_text, const char* undo_default, int clear,
                      const char* reason, Save save) {
  if (!model_list_head) return;
  InputLock lock(unfinished);
  if (model_is_empty() || !current_node) return;
  undo_history().RecordStep(GetLangTextOr(undo_text, undo_default), undo_model_snapshot);
  BeginBusyCursor();
  int32_t* result = save();
  if (!result) return;
  DocumentServices& doc = document_services();
  if (doc.rebuild_model_tree) doc.rebuild_model_tree(clear, 0, result, 1, 1);
  // The first node's box takes the new curves in; the view shows them all.
  if (ModelNode* first = model_list_head)
    for (int a = 0; a < 3; ++a) first->box_min[a] = FLT_MAX, first->box_max[a] = -FLT_MAX;
  view_fit_to_objects();
  if (doc.redraw_all_views) doc.redraw_all_views(reason);
  doc_set_modified(1);
}

}  // namespace

bool save_clip_curves_enabled() {
  return update_rule_enabled(UpdateRule::kIdle) && !model_is_empty() && clip_curves_present();
}

void OnEditSaveClipdata() {
  run_clip_command("Sorry, save clip curves operation unfinished", IDS_SAVE_CLIPDATA, "Save Clip Curves", 0,
                   "OnCurveopenclose", [] {
                     int32_t* last = nullptr;
                     for (int slot = 0; slot < kClipCurveSlots; ++slot)
                       if (int32_t* copy = add_clip_curves_to_model(clip_curve_slot(slot),
                                                                    clip_curve_slot_suffix(slot)))
                         last = copy;
                     return last;
                   });
}

void OnSliceDirect() {
  run_clip_command("Sorry, slice operation unfinished", IDS_SLICE_VISIBLE, "Slice Visible", 1, "OnSliceDirect",
                   [] {
                     ClipCurves slices;
                     if (!slice_visible(&slices, 0, 1.0)) return static_cast<int32_t*>(nullptr);
                     return add_clip_curves_to_model(slices, nullptr);
                   });
}
