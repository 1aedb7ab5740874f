#include "app/display_commands.h"

#include <wx/event.h>
#include <wx/menu.h>

#include "app/command_ids.h"
#include "app/display_colors.h"
#include "app/menus.h"
#include "app/message_boxes.h"
#include "app/model_bar.h"
#include "app/model_displays.h"
#include "app/operation_mode.h"
#include "app/settings_ids.h"
#include "app/settings_store.h"
#include "app/viewing_dialog.h"
#include "core/edition.h"
#include "core/records.h"
#include "core/record_types.h"
#include "core/shell.h"
#include "model/model_list.h"
#include "model/ops/repair_status.h"
#include "select/selection_mode.h"
#include "view/clip_state.h"
#include "view/display_values.h"
#include "view/redraw.h"
#include "view/surface_display.h"
#include "view/texture_gl.h"
#include "view/view_hooks.h"

namespace {

constexpr int IDS_UNVERIFIED = 41503, IDS_NO_THIN_CHECK = 41502, IDS_NO_DRAFT_CHECK = 41513;
constexpr int IDS_TRIM_ALL = 40445, IDS_TRIM_GROUP = 40446;
// The repair colours' command, which the command table does not carry.
constexpr int CG_ID_REPAIRMODE = 5000;

enum class Check { kNone, kVerified, kThinWalls, kDraft };

struct ErrorClass {
  int command;
  int DisplayValues::*flag;
  int32_t setting;
  Check check;
  bool rebuild;
  const char* reason;
};

const ErrorClass kErrorClasses[] = {
    {ID_VIEW_DISPLAY_TR_DUPLICATE, &DisplayValues::show_duplicates, stg::STG_VIEW_SHOW_DUPLICATE_TR,
     Check::kVerified, true, "OnViewDisplayTrDuplicate"},
    {ID_VIEW_DISPLAY_TR_INTERSECTING, &DisplayValues::show_intersecting,
     stg::STG_VIEW_SHOW_INTERSECTING_TR, Check::kVerified, true, "OnViewDisplayTrIntersecting"},
    {ID_VIEW_DISPLAY_TR_OVERLAPPING, &DisplayValues::show_overlapping,
     stg::STG_VIEW_SHOW_OVERLAPPING_TR, Check::kVerified, true, "OnViewDisplayTrIntersecting"},
    {ID_VIEW_DISPLAY_TR_OPP_NORMAL, &DisplayValues::show_opposite_normals,
     stg::STG_VIEW_SHOW_OPP_NORMAL_TR, Check::kVerified, true, "OnViewDisplayTrOppositeNormal"},
    {ID_VIEW_DISPLAY_TR_3EDGES, &DisplayValues::show_edge_errors, stg::STG_VIEW_SHOW_EDGE_ERR_TR,
     Check::kVerified, true, "OnViewDisplayTrDuplicate"},
    {ID_VIEW_DISPLAY_GAPS, &DisplayValues::show_gaps, stg::STG_VIEW_SHOW_GAPS, Check::kNone, false,
     "OnViewDisplayGaps"},
    {ID_VIEW_DISPLAY_THINWALLS, &DisplayValues::show_thin_walls, stg::STG_VIEW_SHOW_THINWALLS,
     Check::kThinWalls, true, "OnViewDisplayThinwalls"},
    {ID_VIEW_DISPLAY_NODRAFT, &DisplayValues::show_undercuts, stg::STG_VIEW_SHOW_UNDERCUTS,
     Check::kDraft, true, "OnViewDisplayUndercuts"},
};

const char* default_text(int id) {
  switch (id) {
    case IDS_UNVERIFIED:
      return "Some shells are not checked for errors. \r\nErrors can be checked with Fix Model>Verify Shells command.";
    case IDS_NO_THIN_CHECK:
      return "Some shells are not checked for thin walls. \r\nThin walls can be checked with Fix Model>Thin Walls command.";
    case IDS_NO_DRAFT_CHECK:
      return "Some shells are not checked for draft angle. \r\nDraft angles can be checked with Modify Faceted>Check Draft Angle command.";
    case IDS_TRIM_ALL:
      return "You have selected the All node in the Model Tree and this may\ncause the display of trim "
             "curves to take a long time.\n\nDo you want to contiue?";
    case IDS_TRIM_GROUP:
      return "You have selected a node in the Model Tree and this may\ncause the display of trim "
             "curves to take a long time.\n\nDo you want to contiue?";
    default:
      return "";
  }
}

std::string message_text(int id) { return GetLangTextOr(id, default_text(id)); }

int lacking_check_message(Check c) {
  switch (c) {
    case Check::kVerified: return model_has_unchecked_icktxt() ? IDS_UNVERIFIED : 0;
    case Check::kThinWalls: return all_icktxt_thin_checked() ? 0 : IDS_NO_THIN_CHECK;
    case Check::kDraft: return all_icktxt_draft_checked() ? 0 : IDS_NO_DRAFT_CHECK;
    default: return 0;
  }
}

void rebuild_and_redraw(bool rebuild, const char* reason) {
  if (rebuild) {
    BeginBusyCursor();
    reset_bound_texture();
    rebuild_all_displays();
    EndBusyCursor();
  }
  redraw_all_views(reason);
}

bool macro_recording() {
  auto f = view_hooks().macro_recording;
  return f && f() != 0;
}

// The flags of All Error Triangles' group.
std::vector<const ErrorClass*> all_errors_group() {
  std::vector<const ErrorClass*> g;
  for (const ErrorClass& c : kErrorClasses)
    if (c.command != ID_VIEW_DISPLAY_NODRAFT || !IsMvpEdition()) g.push_back(&c);
  return g;
}

void flip_setting(int& flag, int32_t setting) {
  flag = flag ? 0 : 1;
  settings_set_int(setting, flag);
}

int index_of_mode(int mode) { return mode == 1 ? 1 : mode == 2 ? 2 : mode == 3 ? 0 : -1; }

void check(wxUpdateUIEvent& e, bool on) {
  if (e.IsCheckable() || (e.GetEventObject() && e.GetEventObject()->IsKindOf(wxCLASSINFO(wxMenu))))
    e.Check(on);
}

}  // namespace

int display_toggle_error_class(int command) {
  for (const ErrorClass& c : kErrorClasses) {
    if (c.command != command) continue;
    int& flag = display_values().*c.flag;
    flip_setting(flag, c.setting);
    const int message = flag ? lacking_check_message(c.check) : 0;
    if (message) MsgBoxOk(message_text(message).c_str());
    rebuild_and_redraw(c.rebuild, c.reason);
    return message;
  }
  return -1;
}

bool display_all_errors_on() {
  for (const ErrorClass* c : all_errors_group())
    if (!(display_values().*(c->flag))) return false;
  return true;
}

int display_toggle_all_errors() {
  if (!display_all_errors_on()) {
    InitDisplayTrAllErrors();
    const int message = lacking_check_message(Check::kVerified);
    if (message) MsgBoxOk(message_text(message).c_str());
    return message;
  }
  for (const ErrorClass* c : all_errors_group()) {
    display_values().*(c->flag) = 0;
    settings_set_int(c->setting, 0);
  }
  rebuild_and_redraw(true, "OnViewDisplayTrDuplicate");
  return 0;
}

int display_toggle_trim_curves() {
  DisplayValues& d = display_values();
  if (!d.show_trim_curves && current_node) {
    int question = 0;
    if (current_node == model_list_head) {
      question = IDS_TRIM_ALL;
    } else if (const int32_t* rec = model_node_entity(current_node);
               rec && get_record_listdepth(rec) == LEVEL_GROUP) {
      question = IDS_TRIM_GROUP;
    }
    if (question && MsgBoxYesNoCancel(message_text(question).c_str()) != IDYES) return 0;
  }
  flip_setting(d.show_trim_curves, stg::STG_VIEW_SHOW_TRIMCURVES);
  redraw_all_views("OnViewDisplayTrimcurves");
  return 1;
}

int SetColorDisplayMode(int mode, int previous) {
  const int index = index_of_mode(mode);
  const ColorPageLink& page = color_page_link();
  if (previous < 0 && page.radio) {
    previous = page.radio();
    if (previous != index && page.set_radio) page.set_radio(index);
  }
  if (previous < 0) previous = index_of_mode(get_lighting_mode());
  const bool changed = index != previous;
  DisplayValues& d = display_values();
  const int shown = mode == 1 ? 0 : 1;
  d.stl_colours[0] = shown;
  d.show_texture_images = shown;
  settings_set_int(stg::STG_VIEW_SHOW_STL_COLORS, shown);
  settings_set_int(stg::STG_VIEW_SHOW_TEXIMAGES, shown);
  set_lighting_mode(mode);
  set_colour_display_mode(mode == 1 ? kRepairColourMode : 0);
  if (changed && model_list_head) {
    refresh_model_displays();
    CModelDialogBar::ShowNodeStatus(current_node);
  }
  if (mode == 3) {
    SetView3DPrinterMode();
  } else if (mode == 2) {
    model_bar_set_render_mode();
  } else if (mode == 1) {
    model_bar_set_view_mode();
  }
  if (changed) redraw_all_views("OnBnClickedDisplaymode3dprinter");
  return changed ? 1 : 0;
}

void bind_display_commands(wxEvtHandler& frame) {
  auto on = [&frame](int id, auto fn) {
    frame.Bind(wxEVT_MENU, [fn](wxCommandEvent&) { fn(); }, id);
    note_command_handler(id);
  };
  auto rule = [&frame](int id, auto fn) { frame.Bind(wxEVT_UPDATE_UI, fn, id); };
  for (const ErrorClass& c : kErrorClasses) {
    const int id = c.command;
    const auto flag = c.flag;
    on(id, [id] { display_toggle_error_class(id); });
    rule(id, [flag](wxUpdateUIEvent& e) {
      e.Enable(!macro_recording());
      check(e, display_values().*flag != 0);
    });
  }
  on(ID_VIEW_DISPLAY_TR_ALL_ERRORS, [] { display_toggle_all_errors(); });
  rule(ID_VIEW_DISPLAY_TR_ALL_ERRORS, [](wxUpdateUIEvent& e) {
    e.Enable(!macro_recording());
    check(e, display_all_errors_on());
  });
  on(ID_VIEW_DISPLAY_TRIMCURVES, [] { display_toggle_trim_curves(); });
  rule(ID_VIEW_DISPLAY_TRIMCURVES, [](wxUpdateUIEvent& e) {
    e.Enable(!macro_recording());
    check(e, display_values().show_trim_curves != 0);
  });
  on(ID_VIEW_DISPLAY_TEX_MARKERS, [] {
    flip_setting(display_values().show_texture_arrows, stg::STG_VIEW_SHOW_TEXARROWS);
    redraw_all_views("OnViewDisplayTexMarkers");
  });
  rule(ID_VIEW_DISPLAY_TEX_MARKERS, [](wxUpdateUIEvent& e) {
    e.Enable(!macro_recording());
    check(e, display_values().show_texture_arrows != 0);
  });
  on(ID_VIEW_DISPLAY_TEX_IMAGES, [] {
    flip_setting(display_values().show_texture_images, stg::STG_VIEW_SHOW_TEXIMAGES);
    rebuild_all_displays();
    redraw_all_views("OnViewDisplayTexImages");
  });
  rule(ID_VIEW_DISPLAY_TEX_IMAGES, [](wxUpdateUIEvent& e) {
    e.Enable(!macro_recording());
    check(e, display_values().show_texture_images != 0);
  });
  on(ID_DIRECTION_SHOW, [] {
    set_curve_direction_display(get_curve_direction_display() ? 0 : 1);
    redraw_all_views("CurveDirection");
  });
  rule(ID_DIRECTION_SHOW, [](wxUpdateUIEvent& e) {
    e.Enable(!macro_recording() && current_node != nullptr);
    check(e, get_curve_direction_display() != 0);
  });
  on(ID_CLIPPING_ONOFF_BTN, [] {
    DisplayValues& d = display_values();
    flip_setting(d.use_clipping, stg::STG_VIEW_USECLIPPING);
    set_clipping_enabled(d.use_clipping);
    viewing_page_update_clip_controls();
    redraw_all_views("CShellView::OnClippingOnoffBtn");
  });
  rule(ID_CLIPPING_ONOFF_BTN, [](wxUpdateUIEvent& e) {
    e.Enable(!macro_recording());
    check(e, display_values().use_clipping != 0);
  });
  on(ID_CLIPCURVES_SHOW_BTN, [] {
    ClipCurveHooks& h = clip_curve_hooks();
    const int shown = h.get_show_clip_curves && h.get_show_clip_curves() ? 0 : 1;
    if (h.set_show_clip_curves) h.set_show_clip_curves(shown);
    settings_set_int(stg::STG_VIEW_SHOW_CLIPCURVES, shown);
    viewing_page_update_clip_controls();
    redraw_all_views("CShellView::OnClipcurvesShowBtn");
  });
  rule(ID_CLIPCURVES_SHOW_BTN, [](wxUpdateUIEvent& e) {
    ClipCurveHooks& h = clip_curve_hooks();
    e.Enable(!macro_recording() && h.set_show_clip_curves);
    check(e, h.get_show_clip_curves && h.get_show_clip_curves());
  });
  on(CG_ID_REPAIRMODE, [] { SetColorDisplayMode(1); });
  rule(CG_ID_REPAIRMODE, [](wxUpdateUIEvent& e) {
    e.Enable(true);
    check(e, get_lighting_mode() == 1);
  });
  on(CG_ID_3DPRINTERMODE, [] { SetColorDisplayMode(get_lighting_mode() == 1 ? 3 : 1); });
  rule(CG_ID_3DPRINTERMODE, [](wxUpdateUIEvent& e) {
    e.Enable(true);
    check(e, get_lighting_mode() == 3);
  });
  on(ID_RENDER_MODE, [] { model_bar_set_render_mode(); });
  rule(ID_RENDER_MODE, [](wxUpdateUIEvent& e) {
    e.Enable(!macro_recording());
    check(e, get_lighting_mode() == 2);
  });
}
