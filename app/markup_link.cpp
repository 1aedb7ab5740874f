#include "app/markup_link.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/window.h>

#include <string>

#include "app/command_ids.h"
#include "app/macros.h"
#include "app/markup_link_dialog.h"
#include "app/settings_store.h"
#include "app/shell_doc.h"
#include "app/status_texts.h"
#include "app/undo_history.h"
#include "core/alloc.h"
#include "core/operation_status.h"
#include "core/records.h"
#include "core/shell.h"
#include "model/dimension_records.h"
#include "model/model_list.h"
#include "select/annotation.h"
#include "transform/view_plane.h"
#include "view/dimension_display.h"
#include "view/display_values.h"
#include "view/interaction_state.h"
#include "view/overlays.h"
#include "view/picking.h"
#include "view/redraw.h"
#include "view/scene.h"
#include "view/shell_view.h"
#include "view/view_camera.h"
#include "view/view_commands.h"
#include "view/view_hooks.h"
#include "view/view_mouse.h"

namespace {

constexpr int32_t kSettingAttach = 1134;     // STG_ATTACH_ANNOTATION
constexpr int32_t kSettingArcRadius = 1135;  // STG_DIMENSION_ARCRADIUS

MarkupState g;
MarkupState g_saved;
// Set while a command changes the state itself: the state's own restart
// must not start a measurement the command is about to start.
int g_commanding = 0;
MarkupPointPick g_point_pick = nullptr;

bool have_node() { return current_node && !model_is_empty(); }
bool busy() { return GetOperationStatus() != 0; }

void show_prompt(const std::string& text) {
  g.prompt = text;
  frame_set_status_text(text.c_str());
}

void mark_modified() {
  if (CShellDoc* doc = current_document()) doc->SetModifiedFlag(1);
}

int setting(int32_t id, int fallback) {
  int v = fallback;
  return settings_get_int(id, v) ? v : fallback;
}

wxWindow* view_window() {
  CShellView* v = get_active_view();
  return v ? v->window() : nullptr;
}

void capture(bool on) {
  wxWindow* w = view_window();
  if (!w) return;
  if (on && !w->HasCapture()) w->CaptureMouse();
  if (!on && w->HasCapture()) w->ReleaseMouse();
}

void set_popup_active(int on) {
  if (CShellView* v = get_active_view()) v->m_popupActive = on;
}

void update_cursor() {
  if (auto f = interaction_state_hooks().update_cursor) f();
}

// The client pixel under the pointer; the view's centre without a pointer.
void pointer_position(int at[2]) {
  at[0] = view_panes().width / 2;
  at[1] = view_panes().height / 2;
  if (wxWindow* w = view_window()) {
    const wxPoint p = w->ScreenToClient(wxGetMousePosition());
    at[0] = p.x;
    at[1] = p.y;
  }
}

// The mark-up at a model-buffer offset, found again in the dimensioning list.
int32_t* markup_record(std::ptrdiff_t offset) {
  if (offset < 0 || !model_buffer) return nullptr;
  int32_t* found = nullptr;
  if (int32_t* list = get_dimensioning_list(0))
    rec_for_each_child(list, [&](int32_t* c) {
      if (c - model_buffer == offset) found = c;
      return found == nullptr;
    });
  return dimension_kind(found) ? found : nullptr;
}

std::ptrdiff_t offset_of(const int32_t* rec) {
  return rec && model_buffer ? rec - model_buffer : -1;
}

// ---- The text box in the overlay ------------------------------------------

// The box and its leader; each call in overlay mode shows or takes them away.
void draw_box_figures() {
  draw_overlay_rect(g.box[0], g.box[1], g.box[2], g.box[3]);
  if (g.leader) draw_overlay_line(g.anchor[0], g.anchor[1], g.box[0], g.box[3]);
}

// Toggles the box while the view can draw; then moves it by (dx, dy) and
// toggles it again when asked.
void redraw_box(int dx, int dy, bool again) {
  CShellView* v = get_active_view();
  const bool drawn = v && v->MakeCurrent();
  if (drawn) {
    set_overlay_invert_mode(1);
    draw_box_figures();
  }
  g.box[0] += dx, g.box[2] += dx;
  g.box[1] += dy, g.box[3] += dy;
  if (drawn) {
    if (again) draw_box_figures();
    set_overlay_invert_mode(0);
  }
}

// The box's left bottom corner to the point.
void move_box_to(int x, int y) {
  if (x != g.box[0] || y != g.box[3]) redraw_box(x - g.box[0], y - g.box[3], true);
}

// After a full redraw the overlay holds no figures: the box goes back in.
void overlay_box() {
  if (!g.placing || overlay_figure_count() != 0) return;
  set_overlay_invert_mode(1);
  draw_box_figures();
  set_overlay_invert_mode(0);
}

// The box shown and the mouse held for it.
void show_box() {
  if (CShellView* v = get_active_view(); v && v->MakeCurrent()) {
    set_overlay_invert_mode(1);
    draw_box_figures();
    set_overlay_invert_mode(0);
  }
  capture(true);
}

// The box follows the mouse from the point until the next click; false (and
// nothing started) for a text that measures nothing.
bool begin_text_placement(const std::string& text, int x, int y) {
  MarkupTextSize line, total;
  measure_markup_text(text, line, total);
  if (total.width <= 0 || total.height <= 0) return false;
  g.text = text.substr(0, kDimTextBytes - 1);
  g.text_size[0] = total.width;
  g.text_size[1] = total.height;
  g.placing = 1;
  g.anchor[0] = x;
  g.anchor[1] = y;
  g.box[0] = x;
  g.box[1] = y - 6;
  g.box[2] = x + total.width + 6;
  g.box[3] = y + total.height;
  show_box();
  show_prompt("Move mark-up text to desired position");
  return true;
}

void end_placement() {
  if (!g.placing) return;
  redraw_box(0, 0, false);
  g.placing = 0;
  capture(false);
}

// ---- Measurements ---------------------------------------------------------

void leave_annotate() {
  end_placement();
  g.moving = -1;
  g.point_count = 0;
  if (get_view_state() == STATE_ANNOTATE) {
    if (g.pushed)
      pop_view_state();
    else
      set_view_state(STATE_SELECT);
  }
  g.pushed = 0;
  show_prompt("");
}

// Annotate for a command: replacing the stack in sticky mode, else pushed
// (popped after one result).
void enter_annotate() {
  ++g_commanding;
  if (display_values().sticky_dimension) {
    g.pushed = 0;
    set_view_state(STATE_ANNOTATE);
  } else {
    g.pushed = 1;
    if (get_view_state() != STATE_ANNOTATE) push_view_state(STATE_ANNOTATE);
  }
  --g_commanding;
}

void start_measurement(int kind, const std::string& text) {
  if (!have_node()) return;
  g.kind = kind;
  g.point_count = 0;
  // Model information and an unattached mark-up go straight to placing.
  const int needs = kind != kAnnotateModelInfo && !(kind == kAnnotateMarkup && !g.leader);
  std::string prompt;
  const int points = annotation_begin(kind, prompt, needs);
  if (points <= 0 && needs) {
    show_prompt(prompt);
    leave_annotate();
    return;
  }
  set_markup_display(1);
  update_cursor();
  show_prompt(text.empty() ? prompt : text);
  if (!needs) {
    annotation_set_text(nullptr, text);
    int at[2];
    pointer_position(at);
    if (!begin_text_placement(text, at[0], at[1]) && g.pushed) leave_annotate();
  }
}

void markup_with_text(int attach, const std::string& text) {
  g.leader = attach ? 1 : 0;
  start_measurement(kAnnotateMarkup, text);
  annotation_set_text(nullptr, text);
}

void add_markup_dialog(const std::string& text, int attach) {
  if (!have_node()) return;
  AnnotationDialogData d;
  d.text = text;
  d.attach = attach;
  d.offer_attach = 1;
  if (!RunAnnotationDialog(view_window(), d) || d.text.empty()) return;
  if (d.attach != attach) settings_set_int(kSettingAttach, d.attach);
  if (!d.attach)
    if (wxWindow* w = view_window()) {
      const wxSize s = w->GetClientSize();
      w->WarpPointer(s.x / 2, s.y / 2);
    }
  enter_annotate();
  markup_with_text(d.attach, d.text);
}

void model_info_command();

void restart_measurement() {
  if (g.pushed) return;
  switch (g.kind) {
    case kAnnotateDistance:
    case kAnnotateRadius:
    case kAnnotateAngle: start_measurement(g.kind, ""); break;
    case kAnnotateMarkup: add_markup_dialog("", setting(kSettingAttach, 1)); break;
    case kAnnotateModelInfo: model_info_command(); break;
    default: start_measurement(kAnnotatePoint, ""); break;
  }
}

void measurement_command(int kind) {
  if (!have_node()) return;
  clear_picks();
  g.moving = -1;
  if (kind == kAnnotateRadius) set_annotation_option(1, setting(kSettingArcRadius, 0));
  g.kind = kind;
  g.leader = 1;
  enter_annotate();
  start_measurement(kind, "");
}

// Volume and model information: a mark-up of the text, Annotate pushed.
void text_command(const std::string& text) {
  if (!have_node()) return;
  clear_picks();
  g.moving = -1;
  ++g_commanding;
  if (get_view_state() != STATE_ANNOTATE) push_view_state(STATE_ANNOTATE);
  --g_commanding;
  g.pushed = 1;
  if (text.empty()) {
    leave_annotate();
    return;
  }
  markup_with_text(0, text);
}

void model_info_command() { text_command(model_info_text()); }

void copy_info_command() {
  const std::string text = model_info_text();
  if (text.empty() || !copy_text_to_clipboard(text)) return;
  show_prompt("The object info is now saved into the clipboard");
  set_markup_display(1);
  redraw_all_views("CShellView::OnDimensExportminfo");
}

void place_text(int x, int y) {
  move_box_to(x, y);
  int32_t* moving = markup_record(g.moving);
  if (g.moving >= 0 && !moving) {
    // The mark-up went while its box was moved: nothing to place.
    leave_annotate();
    return;
  }
  // Temporary mark-ups are no part of the model: no undo step for them.
  if ((!markups_temporary() || moving) && have_node()) {
    undo_history().RecordStep(moving ? "Move" : "Add", undo_model_snapshot);
    moving = markup_record(g.moving);
  }
  const bool stored = moving || !markups_temporary();
  end_placement();
  float pos[3];
  init_pick_plane(static_cast<float>(g.box[0]), static_cast<float>(g.box[3]), pos, 1);
  annotation_place(moving, pos, moving ? std::string() : g.text);
  g.moving = -1;
  clear_picks();
  show_prompt("");
  set_markup_display(1);
  redraw_all_views("pick done");
  if (stored) mark_modified();
  set_popup_active(0);
  if (g.pushed)
    leave_annotate();
  else
    restart_measurement();
}

int pick_point(int x, int y, float out[3]) {
  if (g_point_pick) return g_point_pick(x, y, out);
  double p[3];
  if (!model_point_at_window_point(x, y, p)) return 0;
  for (int i = 0; i < 3; ++i) out[i] = static_cast<float>(p[i]);
  return 1;
}

void annotate_mouse(int message, int x, int y) {
  if (message == MSG_MOUSEMOVE) {
    if (g.placing) move_box_to(x, y);
  } else if (message == MSG_LBUTTONUP) {
    markup_annotate_pick(x, y);
  } else if (message == MSG_RBUTTONUP) {
    if (g.placing || annotation_picked_count() > 0) {
      markup_annotate_pick(x, y);
      set_popup_active(0);
    } else {
      leave_annotate();
      set_view_state(STATE_SELECT);
      redraw_all_views("end_annotation_state");
      update_cursor();
    }
  }
}

// Backspace forgets the last point picked; Space picks at the pointer.
int annotate_key(int key, int x, int y) {
  if (key == 8) {
    if (g.placing || annotation_picked_count() <= 0) return 0;
    std::string prompt;
    g.point_count = annotation_undo_point(prompt);
    update_cursor();
    show_prompt(prompt);
    return 1;
  }
  if (key == 32) {
    markup_annotate_pick(x, y);
    return 1;
  }
  return 0;
}

// ---- Commands on mark-ups -------------------------------------------------

// Removes the record from the model; the words removed.
int delete_record(int32_t* rec) {
  const int words = delete_dimension(nullptr, rec);
  if (words > 0) {
    model_nodes_shift_pointers(model_list_head, rec, -static_cast<std::ptrdiff_t>(words));
    annotation_refresh();
    redraw_all_views("OnDimensionsDelete");
    mark_modified();
  }
  return words;
}

void delete_markups() {
  if (!have_node()) return;
  if (!undo_history().enabled() && !MsgBoxYesNo("Are you sure you want to delete all mark-ups?"))
    return;
  if (get_dimensioning_list(0)) {
    undo_history().RecordStep("Delete", undo_model_snapshot);
    int32_t words = 0;
    if (int32_t* at = delete_dimensioning_list(nullptr, &words); at && words > 0) {
      model_nodes_shift_pointers(model_list_head, at, -static_cast<std::ptrdiff_t>(words));
      mark_modified();
    }
  }
  annotation_clear_markups();
  redraw_all_views("OnDimensionsDeleteannotations");
  if (get_view_state() == STATE_ANNOTATE) leave_annotate();
}

bool any_markups() {
  annotation_refresh();
  return annotation_any_markups() != 0;
}

bool four_panes() { return view_panes().four_view != 0; }

bool may_measure() { return have_node() && !busy() && !four_panes() && !macro_recording; }

// Edit and Move (and Delete, which the four-pane layout does not stop).
bool may_change_markups(bool in_four_panes) {
  return have_node() && !busy() && !macro_recording && (in_four_panes || !four_panes()) &&
         any_markups() && markup_display();
}

int popup_command(int id, int run) {
  if (!run) return may_change_markups(id == ID_DIMENSIONS_DELETE) ? 1 : 0;
  int32_t* rec = picked_object();
  if (id == ID_DIMENSIONS_EDIT) markup_edit(rec);
  if (id == ID_DIMENSIONS_MOVE) markup_move(rec);
  if (id == ID_DIMENSIONS_DELETE) markup_delete(rec);
  return 1;
}

void enable_measure(wxUpdateUIEvent& e, int kind) {
  e.Enable(may_measure());
  if (kind && e.IsCheckable()) e.Check(g.kind == kind && get_view_state() == STATE_ANNOTATE);
}

void install_state_hooks() {
  InteractionStateHooks& h = interaction_state_hooks();
  // A box being placed lets the mouse go while Annotate is suspended or
  // left, and takes it again when Annotate resumes.
  h.markup_save_state = [] {
    g_saved = g;
    end_placement();
  };
  h.markup_restore_state = [] {
    g = g_saved;
    if (g.placing) show_box();
  };
  h.restart_measurement = [] {
    if (!g_commanding) restart_measurement();
  };
  h.show_markup_prompt = [] { frame_set_status_text(g.prompt.c_str()); };
}

}  // namespace

const MarkupState& markup_state() { return g; }

void markup_reset() {
  g = MarkupState{};
  g_saved = MarkupState{};
  g_commanding = 0;
}

int markup_placing() { return g.placing; }

void set_markup_point_pick(MarkupPointPick pick) { g_point_pick = pick; }

bool copy_text_to_clipboard(const std::string& text) {
  wxClipboardLocker lock;
  if (!lock) return false;
  const bool ok = wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(text)));
  // The text stays on the clipboard after the program ends.
  if (ok) wxTheClipboard->Flush();
  return ok;
}

void markup_annotate_pick(int x, int y) {
  if (g.placing) {
    place_text(x, y);
    return;
  }
  float point[3];
  if (!pick_point(x, y, point)) return;
  std::string text;
  const int r = annotation_pick_point(point, text);
  if (r < 0) {
    g.pushed = 0;
    g.point_count = 0;
    restart_measurement();
  } else if (r > 0) {
    g.point_count = r;
    show_prompt(text);
  } else {
    g.point_count = 0;
    g.leader = 1;
    begin_text_placement(text, x, y);
  }
  update_cursor();
}

void markup_edit(int32_t* rec) {
  const int kind = dimension_kind(rec);
  if (!kind) return;
  const std::ptrdiff_t at = offset_of(rec);
  AnnotationDialogData d;
  get_dimension_text(rec, d.text);
  const int attached = dimension_has_point(rec);
  d.offer_attach = d.offer_pick_new = kind == kDimKindAnnotation;
  d.attach = attached;
  d.offer_circle = kind == kDimKindRadius;
  d.circle = dimension_arc_flag(rec);
  if (RunAnnotationDialog(view_window(), d)) {
    if (have_node()) undo_history().RecordStep("Edit", undo_model_snapshot);
    rec = markup_record(at);
    if (rec && d.text.empty()) {
      delete_record(rec);
    } else if (rec) {
      annotation_set_text(rec, d.text);
      if (kind == kDimKindAnnotation && ((d.attach && !attached) || d.pick_new)) {
        // A new point: a new mark-up of the text in place of this one.
        delete_record(rec);
        enter_annotate();
        markup_with_text(1, d.text);
      } else if (kind == kDimKindAnnotation && !d.attach && attached) {
        annotation_detach(rec);
      }
      if (kind == kDimKindRadius) {
        set_dimension_arc_flag(rec, d.circle);
        set_annotation_option(1, d.circle);
        settings_set_int(kSettingArcRadius, d.circle);
      }
    }
    annotation_refresh();
    redraw_all_views("OnDimensionsEdit");
  }
  mark_modified();
  clear_picks();
}

void markup_move(int32_t* rec) {
  std::string text;
  if (!get_dimension_text(rec, text) || text.empty()) return;
  set_popup_active(1);
  ++g_commanding;
  if (get_view_state() != STATE_ANNOTATE) push_view_state(STATE_ANNOTATE);
  --g_commanding;
  g.pushed = 1;
  g.moving = offset_of(rec);
  g.leader = dimension_has_point(rec);
  int at[2] = {0, 0};
  annotation_window_position(rec, at);
  if (!begin_text_placement(text, at[0], at[1])) {
    leave_annotate();
    return;
  }
  mark_modified();
}

void markup_delete(int32_t* rec) {
  if (!dimension_kind(rec)) return;
  const std::ptrdiff_t at = offset_of(rec);
  set_popup_active(1);
  redraw_all_views("OnDimensionsDelete");
  if (have_node()) undo_history().RecordStep("Delete", undo_model_snapshot);
  if (int32_t* r = markup_record(at)) delete_record(r);
  set_popup_active(0);
  clear_picks();
}

void InstallMarkupCommands(wxEvtHandler* frame) {
  view_hooks().annotate_mouse = annotate_mouse;
  view_hooks().annotate_key = annotate_key;
  view_hooks().markup_popup_command = popup_command;
  overlay_providers().annotation_draw_list = overlay_box;
  set_annotation_projection(dimension_window_point);
  install_state_hooks();
  set_extra_dimension_source([](DimensionVisitor draw) { annotation_draw_list(draw); });
  if (!frame) return;
  const struct {
    int id, kind;
  } measures[] = {{ID_POPUP_DIMENS_POINT, kAnnotatePoint},
                  {ID_POPUP_DIMENS_DIST, kAnnotateDistance},
                  {ID_POPUP_DIMENS_RADIUS, kAnnotateRadius},
                  {ID_POPUP_DIMENS_ANGLE, kAnnotateAngle}};
  for (const auto& m : measures) {
    const int kind = m.kind;
    frame->Bind(wxEVT_MENU, [kind](wxCommandEvent&) { measurement_command(kind); }, m.id);
    frame->Bind(wxEVT_UPDATE_UI, [kind](wxUpdateUIEvent& e) { enable_measure(e, kind); }, m.id);
  }
  frame->Bind(
      wxEVT_MENU,
      [](wxCommandEvent&) {
        clear_picks();
        add_markup_dialog("", setting(kSettingAttach, 1));
      },
      ID_POPUP_DIMENSIONING);
  frame->Bind(wxEVT_MENU, [](wxCommandEvent&) { text_command(model_volume_text()); },
              ID_DIMENSIONS_VOLUME);
  frame->Bind(wxEVT_MENU, [](wxCommandEvent&) { model_info_command(); },
              ID_POPUP_DIMENS_MODELINFO);
  frame->Bind(wxEVT_MENU, [](wxCommandEvent&) { copy_info_command(); }, ID_DIMENS_EXPORTMINFO);
  for (int id : {ID_POPUP_DIMENSIONING, ID_DIMENSIONS_VOLUME, ID_POPUP_DIMENS_MODELINFO,
                 ID_DIMENS_EXPORTMINFO})
    frame->Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { enable_measure(e, 0); }, id);

  frame->Bind(wxEVT_MENU, [](wxCommandEvent&) { delete_markups(); },
              ID_DIMENSIONS_DELETEANNOTATIONS);
  frame->Bind(
      wxEVT_UPDATE_UI,
      [](wxUpdateUIEvent& e) { e.Enable(have_node() && any_markups() && !busy() && !macro_recording); },
      ID_DIMENSIONS_DELETEANNOTATIONS);
  frame->Bind(
      wxEVT_MENU,
      [](wxCommandEvent&) {
        set_markup_display(!markup_display());
        if (any_markups()) redraw_all_views("ShowAnnotations");
        if (!markup_display() && get_view_state() == STATE_ANNOTATE) leave_annotate();
      },
      ID_DIMENSIONS_SHOWANNOTATIONS);
  frame->Bind(
      wxEVT_UPDATE_UI,
      [](wxUpdateUIEvent& e) {
        e.Enable(have_node() && any_markups() && !macro_recording);
        if (e.IsCheckable()) e.Check(markup_display() != 0);
      },
      ID_DIMENSIONS_SHOWANNOTATIONS);
}
