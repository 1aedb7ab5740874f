#include "view/object_display.h"

#include <wx/event.h>
#include <wx/utils.h>

#include "core/alloc.h"
#include "core/entity.h"
#include "core/records.h"
#include "model/model_list.h"
#include "model/selection.h"
#include "view/dimension_display.h"
#include "view/display_values.h"
#include "view/redraw.h"
#include "view/scene.h"
#include "view/shell_view.h"
#include "view/view_commands.h"
#include "view/view_hooks.h"

namespace {

// The tree's flag bits.
constexpr int kVisible = 1, kShaded = 2, kWireframe = 4;

// None, the selected objects, or one record (as a tag).
enum class Marker { kNone, kSelected, kRecord };
Marker g_marker = Marker::kNone;
PickTag g_marker_record;

int update_states(int32_t* rec, int flags, int value, int recurse, int force) {
  return view_hooks().tree_update_states ? view_hooks().tree_update_states(rec, flags, value, recurse, force)
                                         : -1;
}

bool has_model() { return model_list_head != nullptr && model_node_entity(model_list_head) != nullptr; }

bool curve_editing() {
  const RedrawHooks& h = redraw_hooks();
  return h.get_view_state() == kStateCurveEdit || h.get_previous_view_state() == kStateCurveEdit;
}

bool recording() { return view_hooks().macro_recording && view_hooks().macro_recording() != 0; }

}  // namespace

void set_highlight_marker(const int32_t* rec) {
  g_marker = rec ? Marker::kRecord : Marker::kNone;
  g_marker_record = rec ? pick_tag(rec) : PickTag{};
}

void set_highlight_selected() { g_marker = Marker::kSelected; }

bool blink_record_filter(const int32_t* rec) {
  if (!rec) return false;
  switch (g_marker) {
    case Marker::kNone:
      return false;
    case Marker::kSelected:
      for (ModelNode* n = selection_first_node(); n; n = selection_next_node(n))
        if (const int32_t* s = model_node_entity(n); s && entity_contains(rec, s) == 1) return true;
      return false;
    case Marker::kRecord: {
      const int32_t* m = pick_tag_record(g_marker_record);
      return m && rec >= m && rec < m + rec_totlen(m);
    }
  }
  return false;
}

void blink_scene() {
  set_scene_blink(1);
  redraw_all_views("blinking");
  wxMilliSleep(200);
  set_scene_blink(0);
  redraw_all_views("not blinking");
}

void view_fit_to_objects() {
  scene_draw_hold(1);
  pane_fit_camera(get_active_pane(), nullptr, 1);
  scene_draw_hold(0);
  if (CShellView* v = get_active_view()) v->ViewChanged();
}

void view_fit_all_panes(ModelNode* node, int /*recompute*/) {
  panes_fit_camera(node);
  if (CShellView* v = get_active_view()) v->ViewChanged();
}

// ---- Commands of the view -------------------------------------------------------------------

void CShellView::HideAllObjects() {
  if (!has_model()) return;
  int32_t* first = model_node_entity(model_list_head);
  entity_set_draw_flags(first, 0, entity_get_draw_flags(first, 0) & ~kVisible);
  const int visible = entity_get_draw_flags(first, 0) & kVisible;
  if (update_states(first, kVisible, visible, 1, 1) > 0) redraw_all_views("OnViewEraseall");
}

void CShellView::OnViewEraseall() {
  HideAllObjects();
  set_markup_display(0);
  set_show_errors_only(0);
  redraw_all_views("CShellView::OnViewEraseall");
}

void CShellView::OnViewShowErrorsOnly() {
  HideAllObjects();
  set_markup_display(0);
  set_show_errors_only(1);
  redraw_all_views("OnViewShowErrorsOnly");
}

void CShellView::OnViewDisplAll() {
  scene_draw_hold(1);
  if (view_hooks().tree_autoselect_all) view_hooks().tree_autoselect_all();
  scene_draw_hold(0);
  redraw_all_views("CShellView::OnViewDrawall");
}

void CShellView::OnViewDisplayAll() {
  if (!has_model()) return;
  set_show_errors_only(0);
  if (update_states(nullptr, kVisible, 1, 1, 0) < 0) return;
  pane_fit_camera(get_active_pane(), model_list_head, 0);
  ViewChanged();
  redraw_all_views("CRVTreeCtrl::FitIt");
}

bool CShellView::ApplyToPicked(int flags, int value, const char* reason) {
  bool changed = false;
  if (int32_t* rec = picked_object()) {
    rec = lift_pick_to_selection_level(rec);
    if (update_states(rec, flags, value, 1, 0) > 0) {
      changed = true;
      if (flags & kVisible) view_fit_to_objects();
      redraw_all_views(reason);
    }
  }
  clear_picks();
  return changed;
}

void CShellView::OnTreeVisible() {
  const int32_t* rec = picked_object();
  const int value = rec && (entity_get_draw_flags(lift_pick_to_selection_level(picked_object()), 0) & kVisible) ? 0 : 1;
  ApplyToPicked(kVisible, value, "GfxPopup::OnTreeVisible");
}

void CShellView::OnVpopupFit() {
  if (int32_t* rec = picked_object()) {
    rec = lift_pick_to_selection_level(rec);
    HideAllObjects();
    update_states(rec, kVisible, 1, 0, 0);
    pane_fit_camera(get_active_pane(), model_node_find(rec), 1);
    ViewChanged();
    redraw_all_views("CRVTreeCtrl::FitIt");
  }
  clear_picks();
}

void CShellView::BlinkSelected() {
  set_highlight_selected();
  set_scene_record_filter(blink_record_filter);
  blink_scene();
  set_highlight_marker(nullptr);
  set_scene_record_filter(nullptr);
}

void CShellView::BlinkPicked() {
  int32_t* rec = model_node_entity(picked_node());
  if (!rec) rec = picked_object();
  if (!rec) return;
  set_highlight_marker(rec);
  set_scene_record_filter(blink_record_filter);
  blink_scene();
  set_highlight_marker(nullptr);
  set_scene_record_filter(nullptr);
  ShowPopupMenu(0, rec, model_node_find(rec), std::string(), 0, 0);
}

void CShellView::BindObjectCommands() {
  auto on = [this](int id, auto fn) { Bind(wxEVT_MENU, [this, fn](wxCommandEvent&) { fn(this); }, id); };
  on(ID_VPOPUP_SELECT, [](CShellView* v) { v->OnVpopupSelect(); });
  on(ID_POPUP_UNSELECT, [](CShellView* v) { v->OnVpopupUnSelect(); });
  on(ID_VPOPUP_NEXT, [](CShellView* v) { v->OnVpopupStep(1); });
  on(ID_VPOPUP_PREVIOUS, [](CShellView* v) { v->OnVpopupStep(0); });
  on(ID_VPOPUP_PROPERTIES, [](CShellView* v) { v->OnVpopupProperties(); });
  on(ID_VPOPUP_SHADED, [](CShellView* v) { v->ApplyToPicked(kShaded, 1, "GfxPopup::OnTreeShaded"); });
  on(ID_VPOPUP_SHADEDANDWF,
     [](CShellView* v) { v->ApplyToPicked(kShaded | kWireframe, 1, "GfxPopup::OnTreeShaded+Wf"); });
  on(ID_VPOPUP_WIREFRAME, [](CShellView* v) { v->ApplyToPicked(kWireframe, 1, "GfxPopup::OnTreeWireframe"); });
  on(ID_VPOPUP_VISIBLE, [](CShellView* v) { v->OnTreeVisible(); });
  on(ID_VPOPUP_FIT, [](CShellView* v) { v->OnVpopupFit(); });
  on(ID_VIEW_BLINK_CMD, [](CShellView* v) { v->BlinkSelected(); });
  on(ID_VOPOPUP_BLINK, [](CShellView* v) { v->BlinkPicked(); });
  on(ID_VIEW_ERASEALL_CMD, [](CShellView* v) { v->OnViewEraseall(); });
  on(ID_VIEW_SHOWERRORSONLY_CMD, [](CShellView* v) { v->OnViewShowErrorsOnly(); });
  on(ID_VIEW_DISPL_ALL, [](CShellView* v) { v->OnViewDisplAll(); });
  on(ID_VIEW_DISPLAYALL_CMD, [](CShellView* v) {
    if (auto f = view_hooks().macro_command) f(ID_VIEW_DISPLAYALL_CMD);
    v->OnViewDisplayAll();
  });
  // The clipboard entries of the menu do nothing in the view.
  for (int id : {ID_VPOPUP_COPY, ID_VPOPUP_CUT, ID_VPOPUP_DELETE, ID_VPOPUP_PASTE, ID_VPOPUP_UNDO})
    Bind(wxEVT_MENU, [](wxCommandEvent&) {}, id);

  // Update rules.
  auto rule = [this](int id, auto test) {
    Bind(wxEVT_UPDATE_UI, [test](wxUpdateUIEvent& e) { test(e); }, id);
  };
  auto with_node = [](wxUpdateUIEvent& e) { e.Enable(current_node != nullptr); };
  rule(ID_VIEW_ERASEALL_CMD, with_node);
  rule(ID_VIEW_DISPLAYALL_CMD, with_node);
  rule(ID_VIEW_BLINK_CMD, with_node);
  auto display_all = [](wxUpdateUIEvent& e) { e.Enable(!recording() && current_node && !curve_editing()); };
  rule(ID_VIEW_SHOWERRORSONLY_CMD, display_all);
  rule(ID_VIEW_DISPL_ALL, display_all);
}
