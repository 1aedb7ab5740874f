#include "commands/curve_support_command.h"

#include <wx/app.h>

#include <cstddef>
#include <vector>

#include "app/curve_dialog_hooks.h"
#include "app/frame_commands.h"
#include "app/input_lock.h"
#include "app/macros.h"
#include "app/shell_doc.h"
#include "app/undo_history.h"
#include "commands/curve_commands.h"
#include "commands/curve_creation.h"
#include "commands/operation_frame.h"
#include "core/alloc.h"
#include "core/entity.h"
#include "core/operation_status.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tree_edit.h"
#include "curves/curve_join.h"
#include "model/entity_kinds.h"
#include "model/model_list.h"
#include "model/ops/curve_records.h"
#include "model/ops/support_ops.h"
#include "model/selection.h"
#include "surfaces/build_surface.h"
#include "surfaces/curve_sets.h"
#include "view/curve_edit.h"
#include "view/interaction_state.h"

namespace {

constexpr int IDS_SELECT_CURVE_SET = 41557;
constexpr int IDS_ONE_PROFILE_CURVE = 41561;
constexpr int IDS_ASK_OFFSET = 41562;
constexpr int IDS_ASK_SHAPE = 41563;
constexpr int IDS_SHAPE_EDIT_FAILED = 41564;
constexpr int IDS_SUPPORT_FAILED = 41565;
constexpr int IDS_SUPPORT_MADE = 41566;

CurveSupportFlags g_flags;
// The record the last step leaves for the tree, by word offset; -1 none.
std::ptrdiff_t g_result_at = -1;

void queue_on_app(void (*step)()) {
  if (wxTheApp)
    wxTheApp->CallAfter([step] { step(); });
  else
    step();
}
CurveSupportQueue g_queue = queue_on_app;

void keep_result(const int32_t* rec) { g_result_at = rec && model_buffer ? rec - model_buffer : -1; }

std::string text(int id, const char* fallback) { return GetLangTextOr(id, fallback); }

bool yes(int id, const char* fallback) { return MsgBoxYesNoCancel(text(id, fallback).c_str()) == 1; }

// Steps 8 and 9: the record left selected in a rebuilt tree, input back.
void finish() {
  g_flags.running = 0;
  g_flags.editing = 0;
  if (g_result_at >= 0 && model_buffer && g_result_at < rec_totlen(model_buffer)) {
    DocumentServices& doc = document_services();
    if (doc.rebuild_model_tree) doc.rebuild_model_tree(1, 0, model_buffer + g_result_at, 1, 1);
    BeginBusyCursor();
    if (doc.redraw_all_views) doc.redraw_all_views("OnFfcurveSupport");
    doc_set_modified(1);
    EndBusyCursor();
  }
  g_result_at = -1;
  EnableUserInputAndView(1);
}

// The prepared copy of the set with room to join in place; empty when the
// set cannot be prepared.
std::vector<int32_t> prepared_copy(const int32_t* set) {
  std::vector<int32_t> w(set, set + rec_totlen(set));
  const std::size_t used = w.size();
  w.resize(2 * used + 1000, 0);
  if (!prepare_polygon_set(w.data(), w.data())) return {};
  w.resize(static_cast<std::size_t>(rec_totlen(w.data())));
  return w;
}

void shape_step();
void build_step();

// The end of an editor step: the record it leaves (null: the run stops),
// input back, the next step queued.
int step_done(int32_t* taken, void (*next)()) {
  if (taken)
    keep_result(taken);
  else
    g_flags.go_on = 0;
  EnableUserInput(1);
  g_flags.editing = 0;
  g_queue(next);
  return 1;
}

// The curve set subtype the shape curve goes to.
int32_t g_shape_subtype = SECTIONSET;

// The curve the editor hands back, put into the set of the subtype next to
// the current node (it becomes current); null when the edit was cancelled
// or nothing usable was drawn.
int32_t* take_drawn_curve(int apply, int32_t subtype) {
  int status = 0;
  int32_t* chain = finish_edit_curve(kEditPointList, apply, &status, 0);
  if (!chain) return nullptr;
  int32_t* made = nullptr;
  const int n = rec_datalen(chain) / 3;
  if (status == 0 && n > 0) {
    std::vector<float> points(static_cast<std::size_t>(n) * 3);
    const int32_t* d = chain + rec_headlen(chain);
    for (std::size_t i = 0; i < points.size(); ++i) points[i] = word_float(d[i]);
    const int32_t lt = rec_listtype(chain);
    made = create_prim(lt == POLYG3 ? kPrimClosedChain : kPrimOpenChain, subtype, points.data(), 0, n,
                       lt == BSP_CURV3 ? 1 : 0, 0);
  }
  free_words(chain);
  return made;
}

}  // namespace

const CurveSupportFlags& curve_support_flags() { return g_flags; }
void curve_support_reset() {
  g_flags = CurveSupportFlags{};
  g_result_at = -1;
  g_queue = queue_on_app;
}
CurveSupportQueue& curve_support_queue() { return g_queue; }

bool curve_support_enabled() {
  return offset_edit_start() != nullptr && update_rule_enabled(UpdateRule::kIdle) && selection_count() <= 1 &&
         macro_recording == 0 && !g_flags.running;
}

void OnFfcurveSupport() {
  if (!curve_support_enabled()) return;
  g_flags.go_on = 1;
  g_flags.running = 1;
  g_result_at = -1;
  int32_t* rec = current_node ? model_node_entity(current_node) : nullptr;
  if (!rec) {
    g_flags.running = 0;
    return;
  }
  int32_t* set = get_record_listdepth(rec) == LEVEL_SUBOBJECT ? entity_owner(rec) : rec;
  if (!set || !is_curve_object_kind(set)) {
    MsgBoxOk(text(IDS_SELECT_CURVE_SET, "Please select a curve set.").c_str());
    g_flags.running = 0;
    return;
  }
  if (model_is_empty()) {
    g_flags.running = 0;
    return;
  }
  undo_history().RecordStep("Curve Support", undo_model_snapshot);
  std::vector<int32_t> prepared = prepared_copy(set);
  if (prepared.empty()) return finish();
  if (count_child_records(prepared.data()) >= 2) {
    MsgBoxOk(text(IDS_ONE_PROFILE_CURVE,
                  "Only one curve accepted, please delete extra curves\nfrom the profile and restart the command.")
                 .c_str());
    return finish();
  }
  // The set itself becomes the profile, closed and oriented.
  int32_t* placed = replace_model_record(set, prepared);
  int32_t* profile = placed ? curve_support_profile(placed) : nullptr;
  if (!profile) return finish();
  const std::ptrdiff_t profile_at = profile - model_buffer;
  CurveCores& cores = curve_cores();
  int32_t* changed = cores.curve_representation ? cores.curve_representation(profile, 1) : nullptr;
  profile = changed ? changed : model_buffer + profile_at;
  DocumentServices& doc = document_services();
  if (doc.rebuild_model_tree) doc.rebuild_model_tree(1, 0, profile, 1, 1);
  keep_result(profile);
  int32_t* first = get_nth_child(profile, 1);
  if (!first || !yes(IDS_ASK_OFFSET,
                     "Now you will create an offset curve and\nedit it to remove extra points. Continue?"))
    return finish();
  g_flags.editing = 1;
  if (!CShellDoc::OffsetEditCurve(first, 1)) return finish();
  // The editor has the offset: SupportOffsetDone goes on.
}

int SupportOffsetDone(int apply) {
  int32_t* edited = take_drawn_curve(apply, DPROJSET);
  // The edited curve follows the profile curve in its set and takes its place.
  return step_done(edited ? curve_support_flatten_to_previous(edited) : nullptr, shape_step);
}

int SupportShapeDone(int apply) {
  int32_t* drawn = take_drawn_curve(apply, g_shape_subtype);
  return step_done(drawn ? curve_support_set_reference(drawn) : nullptr, build_step);
}

namespace {

// Step 7: the shape curve drawn in the editor.
void shape_step() {
  if (!g_flags.running) return;
  if (!g_flags.go_on ||
      !yes(IDS_ASK_SHAPE,
           "Now you will create support shape. Take a view from\nthe most suitable direction and input the shape "
           "curve.\nContinue?"))
    return finish();
  g_flags.editing = 1;
  int type = 1, kind = 2, new_part = 0;
  const int32_t* entity = current_node ? model_node_entity(current_node) : nullptr;
  if (!ask_curve_set_kind(entity, &type, &kind, &new_part)) return finish();
  g_shape_subtype = type == 0 ? DPROJSET : type == 1 ? SECTIONSET : TMPSET;
  EnableUserInput(0);
  SetOperationError("Sorry, freeform support operation unfinished");
  push_view_state(STATE_CURVE_EDIT);
  // A free curve: the build takes spline sections only.
  if (!start_edit_curve(kEditNewCurve, nullptr, nullptr, 1)) {
    MsgBoxWarn(text(IDS_SHAPE_EDIT_FAILED, "Curve edit failed, exiting curve support generation").c_str());
    if (get_view_state() == STATE_CURVE_EDIT) pop_view_state();
    EnableUserInput(1);
    return finish();
  }
  CurveEditorHooks& h = curve_editor_hooks();
  if (h.curveedit_set_callback) h.curveedit_set_callback(SupportShapeDone);
  // SupportShapeDone goes on.
}

// After the shape: the support surface built from the profile's part.
void build_step() {
  if (!g_flags.running) return;
  if (g_flags.go_on && g_result_at >= 0) {
    BeginBusyCursor();
    int32_t* built = build_surface(model_buffer + g_result_at, 1);
    EndBusyCursor();
    if (built) {
      keep_result(built);
      MsgBoxOk(text(IDS_SUPPORT_MADE, "A triangular Curve Support surface has been created.").c_str());
    } else {
      MsgBoxOk(text(IDS_SUPPORT_FAILED, "Curve Support generation failed, redefine Profile and Section curves.")
                   .c_str());
    }
  }
  finish();
}

}  // namespace
