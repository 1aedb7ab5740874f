// The view's context menu for the object under the cursor and its pick
// commands: Select, Unselect, Next, Previous and Properties.
#include <wx/bitmap.h>
#include <wx/menu.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <cctype>
#include <string>

#include "core/alloc.h"
#include "core/entity.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "model/dimension_records.h"
#include "model/entity_kinds.h"
#include "model/model_list.h"
#include "model/selection.h"
#include "view/dimension_display.h"
#include "view/display_values.h"
#include "view/object_display.h"
#include "view/redraw.h"
#include "view/scene.h"
#include "view/shell_view.h"
#include "view/view_commands.h"
#include "view/view_hooks.h"

void (*CShellView::popup_menu_probe)(wxMenu* menu) = nullptr;

namespace {

int level(const int32_t* rec) { return rec ? listdepth_of_subtype(rec_subtype(rec)) : -1; }

bool full_product() {
  return view_hooks().full_product_edition && view_hooks().full_product_edition() != 0;
}

wxString text_of(const char* s) { return wxString::FromUTF8(s); }

}  // namespace

int CShellView::ShowPopupMenu(int show_at_point, int32_t* rec, ModelNode* node,
                              const std::string& text, int x, int y) {
  if (!node && !rec) return 0;
  if (show_at_point) popup_point_ = wxPoint(x, y);
  wxMenu menu;
  const int hits = last_pick_hit_count;
  auto add_steps = [&] {
    menu.Append(ID_VPOPUP_NEXT, "Ne&xt")->Enable(popup_hit_index < hits - 1);
    menu.Append(ID_VPOPUP_PREVIOUS, "Pre&vious")->Enable(popup_hit_index >= 1);
  };
  if (node) {
    int32_t* nrec = model_node_entity(node);
    std::string label = node->name && *node->name ? node->name : node->label;
    if (nrec && level(nrec) > 1) {
      std::string path;
      ObjectPathText(nrec, 1, path);
      if (!path.empty()) label = path;
    }
    if (label.empty()) label.push_back('?');
    wxMenuItem* title = new wxMenuItem(&menu, ID_POPUP_OBJECT, wxString::FromUTF8(label));
    if (view_hooks().node_bitmap) {
      const wxBitmap picture = view_hooks().node_bitmap(node);
      if (picture.IsOk()) title->SetBitmap(picture);
    }
    menu.Append(title);
    title->Enable(false);
    int item_selected = node->selected > 0 ? 1 : 0;
    if (view_hooks().tree_item_state && nrec) view_hooks().tree_item_state(nrec, &item_selected);
    const int count = selection_count();
    if (item_selected) menu.Append(ID_POPUP_UNSELECT, "&Unselect")->Enable(count > 1);
    if (!(item_selected && count == 1)) menu.Append(ID_VPOPUP_SELECT, "Se&lect");
    if (!full_product()) add_steps();
    if (nrec && is_surface_like_record(nrec)) {
      const int flags = entity_get_draw_flags(nrec, 0);
      const bool shaded = flags & DRAW_SHADED, wire = flags & DRAW_WIREFRAME;
      menu.AppendSeparator();
      menu.AppendCheckItem(ID_VPOPUP_SHADED, "&Shaded")->Check(shaded && !wire);
      menu.AppendCheckItem(ID_VPOPUP_WIREFRAME, "&Wireframe")->Check(!shaded && wire);
      menu.AppendCheckItem(ID_VPOPUP_SHADEDANDWF, "Shaded&+Wireframe")->Check(shaded && wire);
    }
    menu.AppendSeparator();
    menu.Append(ID_VPOPUP_VISIBLE, "H&ide object");
    if (!full_product()) menu.Append(ID_VOPOPUP_BLINK, "&Blink object");
    menu.Append(ID_VPOPUP_FIT, "&Fit object");
    menu.AppendSeparator();
    menu.Append(ID_VPOPUP_PROPERTIES, "P&roperties...")->Enable(view_hooks().tree_properties != nullptr);
    if (display_values().blink_when_selected && nrec) {
      set_highlight_marker(nrec);
      set_scene_record_filter(blink_record_filter);
      blink_scene();
      set_highlight_marker(nullptr);
      set_scene_record_filter(nullptr);
    }
  } else if (is_dimensioning_record(rec)) {
    std::string label = "Annotation";
    if (picked_object() && !text.empty()) {
      label = text.substr(0, std::min<std::size_t>(text.size(), 10));
      for (char& c : label)
        if (!std::isprint(static_cast<unsigned char>(c))) c = ' ';
      label += "...";
    }
    menu.Append(ID_POPUP_OBJECT, wxString::FromUTF8(label))->Enable(false);
    menu.AppendSeparator();
    add_steps();
    menu.AppendSeparator();
    const auto command = view_hooks().markup_popup_command;
    for (const auto& [id, name] : {std::pair{ID_DIMENSIONS_EDIT, "&Edit"},
                                  std::pair{ID_DIMENSIONS_MOVE, "&Move"},
                                  std::pair{ID_DIMENSIONS_DELETE, "&Delete"}})
      menu.Append(id, text_of(name))->Enable(command && command(id, 0));
  }
  m_popupActive = 1;
  int chosen = wxID_NONE;
  if (popup_menu_probe) {
    popup_menu_probe(&menu);
  } else if (window()) {
    chosen = window()->GetPopupMenuSelectionFromUser(menu, popup_point_);
  }
  m_popupActive = 0;
  m_rightDown = 0;
  const auto markup = view_hooks().markup_popup_command;
  if (markup && (chosen == ID_DIMENSIONS_EDIT || chosen == ID_DIMENSIONS_MOVE ||
                 chosen == ID_DIMENSIONS_DELETE)) {
    markup(chosen, 1);
  } else if (chosen != wxID_NONE) {
    wxCommandEvent event(wxEVT_MENU, chosen);
    ProcessEvent(event);
  }
  return 1;
}

int CShellView::PopupAtPoint(int x, int y) {
  std::string text;
  // A mark-up's text lies over the model: it is found first.
  if (int32_t* mark = dimension_record_at(x, y)) {
    set_picked(mark);
    get_dimension_text(mark, text);
    return ShowPopupMenu(1, mark, nullptr, text, x, y);
  }
  int32_t* rec = PickInfoAtPoint(text, wxPoint(x, y), 0);
  if (!rec) return 0;
  set_picked(rec);
  ModelNode* node = model_node_find(lift_pick_to_selection_level(rec));
  if (!node) node = model_node_find(rec);
  return ShowPopupMenu(1, rec, node, text, x, y);
}

void CShellView::OnVpopupSelect() {
  if (int32_t* rec = picked_object()) {
    const bool alt = wxGetKeyState(WXK_ALT), ctrl = wxGetKeyState(WXK_CONTROL);
    if (alt && level(rec) > 1) {
      if (int32_t* owner = entity_owner(rec)) rec = owner;
    } else {
      rec = lift_pick_to_selection_level(rec);
    }
    if (view_hooks().tree_select_record) view_hooks().tree_select_record(rec, ctrl ? 1 : 0);
  }
  clear_picks();
  redraw_all_views("CShellView::OnVpopupSelect");
}

void CShellView::OnVpopupUnSelect() {
  if (int32_t* rec = picked_object())
    if (view_hooks().tree_unselect_record) view_hooks().tree_unselect_record(rec);
  clear_picks();
  redraw_all_views("CShellView::OnVpopupUnSelect");
}

void CShellView::OnVpopupStep(int deeper) {
  popup_hit_index += deeper ? 1 : -1;
  std::string text;
  int32_t* r = PickNextHit(text, picked_object(), deeper, 0);
  set_picked(r);
  if (!deeper) scene_draw_hold(3);
  if (r) ShowPopupMenu(0, r, model_node_find(r), text, 0, 0);
}

void CShellView::OnVpopupProperties() {
  if (ModelNode* node = picked_node())
    if (view_hooks().tree_properties) view_hooks().tree_properties(node);
  clear_picks();
}
