// The view's camera and interaction-mode commands, with their update rules,
// and the drag and arrow-key steps they share with the mouse handling.
#include <wx/menu.h>

#include <cmath>

#include "core/operation_status.h"
#include "model/model_list.h"
#include "transform/drag_modes.h"
#include "view/animate.h"
#include "view/curve_edit.h"
#include "view/display_values.h"
#include "view/interaction_state.h"
#include "view/overlays.h"
#include "view/redraw.h"
#include "view/scene.h"
#include "view/shell_view.h"
#include "view/view_camera.h"
#include "view/view_commands.h"
#include "view/view_hooks.h"

using namespace view_cmd;

namespace {

enum : int { KEY_LEFT = 37, KEY_UP = 38, KEY_RIGHT = 39, KEY_DOWN = 40 };

int ask(int (*f)()) { return f ? f() : 0; }
bool macro() { return ask(view_hooks().macro_recording) != 0; }
bool busy() { return GetOperationStatus() != 0; }
bool node() { return current_node != nullptr; }
bool curve_edit() { return state_active(STATE_CURVE_EDIT) != 0; }
bool in_menu(const wxUpdateUIEvent& e) {
  const wxObject* o = e.GetEventObject();
  return o && o->IsKindOf(wxCLASSINFO(wxMenu));
}

struct Direction {
  int id;        // command
  int macro_id;  // the id its macro line is recorded under
  int kind;      // view kind
  int button;    // toolbar button to check
  int role;      // pane role in the four-pane layout (1 X, 2 Y, 3 Z, 4 free)
};
constexpr Direction kDirections[] = {
    {ID_VIEW_TB_X, ID_VIEW_DIRECTIONS_X, 3, ID_VIEW_TB_X, 1},
    {ID_VIEW_TB_Y, ID_VIEW_DIRECTIONS_Y, 4, ID_VIEW_TB_Y, 2},
    {ID_VIEW_TB_Z, ID_VIEW_DIRECTIONS_Z, 5, ID_VIEW_TB_Z, 3},
    {ID_VIEW_TB_MINUSX, ID_VIEW_DIRECTIONS_XMINUS, 0, ID_VIEW_TB_X, 1},
    {ID_VIEW_TB_MINUSY, ID_VIEW_DIRECTIONS_YMINUS, 1, ID_VIEW_TB_Y, 2},
    {ID_VIEW_TB_MINUSZ, ID_VIEW_DIRECTIONS_ZMINUS, 2, ID_VIEW_TB_Z, 3},
    {ID_VIEWDIRECTIONS_DEFAULT, ID_VIEWDIRECTIONS_DEFAULT, -1, ID_VIEWDIRECTIONS_DEFAULT, 4},
    // The View menu's rows.
    {ID_VIEW_DIRECTIONS_X, 0, 3, 0, 1},
    {ID_VIEW_DIRECTIONS_XMINUS, 0, 0, 0, 1},
    {ID_VIEW_DIRECTIONS_Y, 0, 4, 0, 2},
    {ID_VIEW_DIRECTIONS_YMINUS, 0, 1, 0, 2},
    {ID_VIEW_DIRECTIONS_Z, 0, 5, 0, 3},
    {ID_VIEW_DIRECTIONS_ZMINUS, 0, 2, 0, 3},
};

// The role of a pane of the four-pane layout.
int pane_role(int pane) {
  if (pane == free_pane()) return 4;
  switch (view_panes().view_kind[pane]) {
    case 0:
    case 3:
      return 1;
    case 1:
    case 4:
      return 2;
    case 2:
    case 5:
      return 3;
    default:
      return 0;
  }
}

void update_direction(wxUpdateUIEvent& e, const Direction& d) {
  const ViewPanes& v = view_panes();
  if (!v.four_view) {
    e.Enable(!curve_edit());
    const int k = current_view_kind;
    bool checked = false;
    switch (d.role) {
      case 1: checked = k == 0 || k == 3; break;
      case 2: checked = k == 1 || k == 4; break;
      case 3: checked = k == 2 || k == 5; break;
      default: checked = k == -1 && !curve_edit(); break;
    }
    e.Check(checked);
    return;
  }
  const int role = pane_role(get_active_pane());
  e.Enable(!curve_edit() && (d.role == 4 ? role == 4 : (role == d.role || role == 4)));
  e.Check(role == d.role);
}

}  // namespace

const std::vector<int>& view_command_ids() {
  static const std::vector<int> ids = [] {
    std::vector<int> v = {ID_VIEWMODE_ROTATE, ID_VIEWMODE_ROTATEPT, ID_VIEWMODE_ZOOM,
                          ID_VIEWMODE_PAN, ID_VIEWMODE_LIGHTPOS, ID_VIEWMODE_ROTATE_FIXP,
                          ID_VIEWMODE_FIXP_FREEZE, ID_VIEWMODE_DRAW_BOX, ID_VIEWMODE_DRAW_LINE,
                          ID_EDIT_SELECTIONMODE, ID_VIEWING_MODE, ID_CURVEEDIT_MODE, ID_ZOOM_HALF, ID_ZOOM_DOUBLE,
                          ID_VIEW_DRAWALL, ID_SCENE_FIT, ID_VIEW_ENABLEFIXPOINT,
                          ID_VIEW_PICKFIXPOINT, ID_DPY_SHADED, ID_DPY_WIREFRAME,
                          ID_DPY_SHADEDANDWF, ID_VIEW_AUTOROT_X, ID_VIEW_AUTOROT_Y,
                          ID_VIEW_AUTOROT_Z, ID_GRID_SETTINGS};
    for (const Direction& d : kDirections) v.push_back(d.id);
    return v;
  }();
  return ids;
}

int CShellView::ApplyXform(int kind, ViewPoint from, ViewPoint to) {
  if (kind != 1 && kind != 2 && kind != 4 && kind != 8) return 0;
  const int pane = get_active_pane();
  const ViewPanes& v = view_panes();
  switch (kind) {
    case 1:
      if ((!v.four_view || pane == free_pane()) && current_view_kind != -1) {
        current_view_kind = -1;
        drag_modes_view_kind_changed(-1);
        ViewChanged();
        view_set_standard_direction(pane, -1, 0);
        view_mode = 1;
      }
      rotate_pane_camera(pane, from.x, from.y, to.x, to.y);
      break;
    case 2: {
      const int x0 = std::min(from.x, to.x), x1 = std::max(from.x, to.x);
      const int y0 = std::min(from.y, to.y), y1 = std::max(from.y, to.y);
      if (x1 - x0 >= 5 && y1 - y0 >= 5 && m_width > 0 && m_height > 0) {
        const double f = std::sqrt(static_cast<double>(x1 - x0) * (y1 - y0) /
                                   (static_cast<double>(m_width) * m_height));
        const int cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
        const int hw = static_cast<int>(f * m_width / 2), hh = static_cast<int>(f * m_height / 2);
        const int rect[4] = {cx - hw, cy - hh, cx + hw, cy + hh};
        set_pane_zoom(pane, get_pane_zoom(pane) * f, rect);
      }
      break;
    }
    case 4:
      pan_pane(pane, from.x, from.y, to.x, to.y);
      break;
    case 8:
      turn_pane_light(pane, from.x, from.y, to.x, to.y);
      break;
    default:
      break;
  }
  if (kind != 8) ViewChanged();
  redraw_all_views("CShellview::ApplyXform");
  if (curve_edit()) draw_view_overlays();
  return 1;
}

int CShellView::KeyUpXform(int flags, int key) {
  // Steps are fractions of the window: a view under 2 pixels has none.
  if (m_width < 2 || m_height < 2) return 0;
  const int cx = m_width / 2, cy = m_height / 2;
  int sx = 0, sy = 0;
  if (key == KEY_LEFT) sx = -1;
  if (key == KEY_RIGHT) sx = 1;
  if (key == KEY_UP) sy = -1;
  if (key == KEY_DOWN) sy = 1;
  const ViewPoint c{cx, cy};
  const bool viewing = get_view_state() == STATE_VIEWING;
  if (viewing && (view_mode & 8))
    return ApplyXform(8, c, {cx + sx * 3 * m_width / 180, cy + sy * 3 * m_height / 180});
  if (is_pan_drag(flags, get_active_pane()) || (viewing && (view_mode & 4)))
    return ApplyXform(4, c, {cx + sx, cy + sy});
  if (is_zoom_drag(flags) || (viewing && (view_mode & 2))) {
    if (sx == 0 && sy == 0) return 0;
    const double k = (sx > 0 || sy > 0) ? (cx - 1.0) / cx : (cx + 1.0) / cx;
    const int pane = get_active_pane();
    set_pane_zoom(pane, get_pane_zoom(pane) * k, nullptr);
    ViewChanged();
    redraw_all_views("CShellView::KeyUpXform");
    return 1;
  }
  return ApplyXform(1, c, {cx + sx * m_width / 180, cy + sy * m_height / 180});
}

int CShellView::ChangeViewDir(int kind, int button) {
  const int pane = get_active_pane();
  current_view_kind = kind;
  drag_modes_view_kind_changed(kind);
  view_set_standard_direction(pane, kind, 1);
  view_hooks().record_view_state(kind);
  view_mode = kind == -1 ? 1 : 4;
  ViewChanged();
  redraw_all_views("CShellDoc::ChangeViewDir");
  (void)button;  // the toolbar's check marks follow the update rules
  return 1;
}

void CShellView::ViewModeCommand(int mode) {
  ViewInteraction& vi = view_interaction();
  vi.rotate_about_point = vi.rotate_point_armed = 0;
  const int s = get_view_state();
  if (s != STATE_CURVE_EDIT && s != STATE_TRIANGLE_EDIT && s != STATE_SCENE_EDIT) vi.last_view_mode = mode;
  begin_viewing_drag(mode);
  UpdateCursor(vi.cursor_flags);
}

void CShellView::OnZoomHalf() {
  const int pane = get_active_pane();
  set_pane_zoom(pane, get_pane_zoom(pane) / 2, nullptr);
  ViewChanged();
  redraw_all_views("CShellView::OnZoomHalf");
}

void CShellView::OnZoomDouble() {
  const int pane = get_active_pane();
  set_pane_zoom(pane, get_pane_zoom(pane) * 2, nullptr);
  ViewChanged();
  redraw_all_views("CShellView::OnZoomDouble");
}

void grid_settings_command() {
  if (auto f = view_hooks().grid_settings_dialog) f();
  redraw_all_views("CShellView::OnGridSettings");
}

void CShellView::OnGridSettings() { grid_settings_command(); }

void CShellView::BindViewCommands() {
  auto on = [this](int id, auto fn) { Bind(wxEVT_MENU, [fn](wxCommandEvent&) { fn(); }, id); };
  auto rule = [this](int id, auto fn) { Bind(wxEVT_UPDATE_UI, fn, id); };

  // Viewing modes.
  for (const int id : {ID_VIEWMODE_ROTATE, ID_VIEWMODE_ROTATEPT}) on(id, [this] { ViewModeCommand(1); });
  on(ID_VIEWMODE_ZOOM, [this] { ViewModeCommand(2); });
  on(ID_VIEWMODE_PAN, [this] { ViewModeCommand(4); });
  on(ID_VIEWMODE_DRAW_BOX, [this] { ViewModeCommand(0x12); });
  on(ID_VIEWMODE_DRAW_LINE, [this] { ViewModeCommand(0x14); });
  on(ID_VIEWMODE_LIGHTPOS, [this] {
    if (get_view_state() == STATE_SCENE_EDIT)
      set_view_state(STATE_SELECT);
    else
      ViewModeCommand(8);
  });
  on(ID_VIEWMODE_ROTATE_FIXP, [this] {
    ViewInteraction& vi = view_interaction();
    view_mode = 1;
    begin_viewing_drag(1);
    vi.rotate_point_armed = vi.rotate_about_point = 1;
    UpdateCursor(vi.cursor_flags);
  });
  on(ID_VIEWMODE_FIXP_FREEZE, [this] {
    ViewInteraction& vi = view_interaction();
    vi.rotate_about_point = 0;
    if (!is_fixpoint_enabled()) {
      vi.fixpoint_picking = 1;
      push_view_state(STATE_PICK);
      UpdateCursor(vi.cursor_flags);
      return;
    }
    if (vi.rotate_point_armed) vi.rotate_about_point = 1;
    set_fixpoint_enabled(0);
    redraw_all_views("OnViewmodeFixpFreeze");
  });
  rule(ID_VIEWMODE_ROTATE, [](wxUpdateUIEvent& e) {
    e.Enable(!macro() && node() && !curve_edit());
    e.Check(get_view_state() == STATE_VIEWING && view_mode == 1);
  });
  rule(ID_VIEWMODE_ROTATEPT, [](wxUpdateUIEvent& e) { e.Enable(!macro()); });
  for (const int bit : {2, 4}) {
    rule(bit == 2 ? ID_VIEWMODE_ZOOM : ID_VIEWMODE_PAN, [bit](wxUpdateUIEvent& e) {
      e.Enable(!macro());
      e.Check(get_view_state() == STATE_VIEWING && (view_mode & bit) && !(in_menu(e) && (view_mode & 0x10)));
    });
    rule(bit == 2 ? ID_VIEWMODE_DRAW_BOX : ID_VIEWMODE_DRAW_LINE, [bit](wxUpdateUIEvent& e) {
      e.Enable(!macro());
      e.Check(get_view_state() == STATE_VIEWING && (view_mode & bit) && (view_mode & 0x10));
    });
  }
  rule(ID_VIEWMODE_LIGHTPOS, [](wxUpdateUIEvent& e) {
    e.Enable(!macro() && node() && !curve_edit());
    e.Check(get_view_state() == STATE_SCENE_EDIT);
  });
  for (const int id : {ID_VIEWMODE_ROTATE_FIXP, ID_VIEWMODE_FIXP_FREEZE}) {
    rule(id, [id](wxUpdateUIEvent& e) {
      e.Enable(!macro() && node() && !busy());
      if (id == ID_VIEWMODE_FIXP_FREEZE) e.Check(is_fixpoint_enabled() != 0);
    });
  }

  // Interaction states (the others stay with their modules).
  on(ID_EDIT_SELECTIONMODE, [] { set_view_state(STATE_SELECT); });
  on(ID_VIEWING_MODE, [] { set_view_state(STATE_VIEWING); });
  rule(ID_EDIT_SELECTIONMODE, [](wxUpdateUIEvent& e) {
    e.Enable(node() && !busy() && !curve_edit());
    e.Check(get_view_state() == STATE_SELECT);
  });
  rule(ID_VIEWING_MODE, [](wxUpdateUIEvent& e) {
    e.Enable(node() && !busy());
    e.Check(get_view_state() == STATE_VIEWING);
  });
  on(ID_CURVEEDIT_MODE, [] { curve_edit_command(); });
  rule(ID_CURVEEDIT_MODE, [](wxUpdateUIEvent& e) {
    e.Enable(!macro() && node() && !busy());
    e.Check(get_view_state() == STATE_CURVE_EDIT);
  });

  // Directions.
  for (const Direction& d : kDirections) {
    on(d.id, [this, d] {
      if (d.macro_id) {
        if (auto f = view_hooks().macro_command) f(d.macro_id);
      }
      ChangeViewDir(d.kind, d.button);
    });
    rule(d.id, [d](wxUpdateUIEvent& e) { update_direction(e, d); });
  }

  // Zoom and fit.
  on(ID_ZOOM_HALF, [this] { OnZoomHalf(); });
  on(ID_ZOOM_DOUBLE, [this] { OnZoomDouble(); });
  on(ID_VIEW_DRAWALL, [this] {
    scene_draw_hold(1);
    if (auto f = view_hooks().select_whole_tree) f();
    ViewChanged();
    pane_fit_camera(get_active_pane(), nullptr, 1);
    scene_draw_hold(0);
    redraw_all_views("CShellView::OnViewDrawall");
  });
  on(ID_SCENE_FIT, [] {
    pane_fit_camera(get_active_pane(), nullptr, 1);
    redraw_all_views("OnRenderSceneFit");
  });
  for (const int id : {ID_ZOOM_HALF, ID_ZOOM_DOUBLE, ID_VIEW_DRAWALL})
    rule(id, [](wxUpdateUIEvent& e) { e.Enable(!macro()); });

  // The view centre.
  on(ID_VIEW_ENABLEFIXPOINT, [] {
    set_fixpoint_enabled(!is_fixpoint_enabled());
    redraw_all_views("OnViewEnablefixpoint");
  });
  on(ID_VIEW_PICKFIXPOINT, [this] {
    view_interaction().fixpoint_picking = 1;
    push_view_state(STATE_PICK);
    UpdateCursor(view_interaction().cursor_flags);
    SetOperationStatus(kOperationBusy, "Sorry, fix point picking operation unfinished");
  });
  for (const int id : {ID_VIEW_ENABLEFIXPOINT, ID_VIEW_PICKFIXPOINT}) {
    rule(id, [](wxUpdateUIEvent& e) {
      e.Enable(!macro() && node() && !busy() && !curve_edit());
      e.Check(is_fixpoint_enabled() != 0);
    });
  }

  // The spin about an axis and the grid's settings.
  struct Spin {
    int id, axis;
  };
  for (const Spin s : {Spin{ID_VIEW_AUTOROT_X, 1}, Spin{ID_VIEW_AUTOROT_Y, 2}, Spin{ID_VIEW_AUTOROT_Z, 3}}) {
    on(s.id, [this, s] {
      // The view takes the keys that steer the spin.
      if (wxWindow* w = window()) w->SetFocus();
      autorotate_command(s.axis);
    });
    rule(s.id, [](wxUpdateUIEvent& e) { e.Enable(autorotate_enabled()); });
  }
  on(ID_GRID_SETTINGS, [this] { OnGridSettings(); });
  rule(ID_GRID_SETTINGS, [](wxUpdateUIEvent& e) { e.Enable(view_hooks().grid_settings_dialog != nullptr); });

  // Model shading.
  struct Shading {
    int id, shaded, wireframe;
  };
  for (const Shading s : {Shading{ID_DPY_SHADED, 1, 0}, Shading{ID_DPY_WIREFRAME, 0, 1},
                          Shading{ID_DPY_SHADEDANDWF, 1, 1}}) {
    on(s.id, [s] {
      if (auto f = view_hooks().macro_command) f(s.id);
      if (auto f = view_hooks().set_model_shading) {
        f(s.shaded, s.wireframe);
      } else {
        display_values().model_shaded = s.shaded;
        display_values().model_wireframe = s.wireframe;
      }
      redraw_all_views("CShellDoc::OnDpyShaded");
    });
    rule(s.id, [s](wxUpdateUIEvent& e) {
      e.Enable(!curve_edit());
      const DisplayValues& d = display_values();
      e.Check((d.model_shaded != 0) == (s.shaded != 0) && (d.model_wireframe != 0) == (s.wireframe != 0));
    });
  }
}
