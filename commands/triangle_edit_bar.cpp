#include "commands/triangle_edit_bar.h"

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include <algorithm>
#include <map>
#include <string>

#include "app/command_ids.h"
#include "app/main_frame.h"
#include "app/menus.h"
#include "app/pictures.h"
#include "app/shell_doc.h"
#include "app/tri_edit_bar_hooks.h"
#include "app/undo_history.h"
#include "commands/operation_frame.h"
#include "core/edition.h"
#include "core/operation_status.h"
#include "core/shell.h"
#include "model/model_list.h"
#include "model/selection.h"
#include "select/tri_colour.h"
#include "select/tri_edit.h"
#include "select/tri_edit_apply.h"
#include "view/curve_edit.h"
#include "view/display_values.h"
#include "view/interaction_state.h"
#include "view/object_display.h"
#include "view/view_mouse.h"
#include "view/redraw.h"
#include "view/scene.h"
#include "view/shell_view.h"
#include "view/view_hooks.h"

namespace {

CTriangleEditDlgBar g_bar;
TriEditBarServices g_services;

constexpr const char* kDeleteMessage = "Select a triangle to delete or separate.";
constexpr const char* kAddMessage = "To select a vertex click near it in an existing triangle!";
constexpr const char* kAreaMessage =
    "1: one or more corners within polygon, 2: two or more, 3: all points within polygon";
constexpr const char* kCurveHint = "Left mouse: add point, right: end edit, K: open toolbar";
constexpr const char* kNotDoubleSided =
    "Doublesided shading is needed but not currently used.\r\nDo you want to turn it on?";
constexpr const char* kEditFailed = "The triangles could not be edited; the model is as it was.";

template <class F, class... A>
void call(F* f, A... a) {
  if (f) f(a...);
}

int selected_count() {
  return static_cast<int>(tri_edit_click_selection().size() + tri_edit_polygon_selection().size());
}

struct Pictures {
  int id, first, second;
};
constexpr Pictures kPictures[] = {
    {IDC_TRIANGLEEDIT_UNDO, 10061, 10060},     {IDC_TRIANGLEEDIT_SELECT, 10054, 10058},
    {IDC_TRIANGLEEDIT_SELAREA, 10182, 10183},  {IDC_TRIANGLEEDIT_DELETE, 10052, 10053},
    {IDC_TRIANGLEEDIT_SEPARATE, 10055, 10059}, {IDC_TRIANGLEEDIT_FLIP, 10064, 10065},
    {IDC_TRIANGLEEDIT_ADD, 10056, 10057},      {IDC_TRIANGLEEDIT_DOADD, 10062, 10063},
    {IDC_TRIANGLEEDIT_COLSRC, 10584, 10584},   {IDC_TRIANGLEEDIT_COLDST, 10585, 10585},
    {IDC_TRIANGLEEDIT_HELP, 10051, 10051},
};

}  // namespace

TriEditBarServices& tri_edit_bar_services() { return g_services; }
CTriangleEditDlgBar& triangle_edit_bar() { return g_bar; }

bool CTriangleEditDlgBar::IsTriangleEditState() const {
  return g_services.view_state && g_services.view_state() == STATE_TRIANGLE_EDIT;
}

bool CTriangleEditDlgBar::CanInsertAdded() const {
  return IsTriangleEditState() && mode_ == kTriModeAdd && tri_edit_added_count() > 0;
}

bool CTriangleEditDlgBar::CanEditSelected() const {
  return IsTriangleEditState() && mode_ == kTriModeSelect && selected_count() > 0;
}

int CTriangleEditDlgBar::GetPendingCorners() const { return mode_ == kTriModeAdd ? corners_ : -1; }

bool CTriangleEditDlgBar::CanUndo() const {
  if (!IsTriangleEditState()) return false;
  switch (mode_) {
    case kTriModeAdd: return tri_edit_added_count() > 0 || tri_edit_pending_corners() > 0;
    case kTriModeSelect: return selected_count() > 0;
    case kTriModeSource:
    case kTriModeDestination: return colour_undo_depth() > 0;
    default: return false;
  }
}

bool CTriangleEditDlgBar::SetEditMode(int mode) {
  bool ok = mode >= 1 && mode <= 5;
  mode_ = !ok ? kTriModeNone : mode == 3 ? kTriModeSelect : mode;
  if (ok) corners_ = 0;
  colour_bar_mode_entered(mode_);
  if (mode_ == kTriModeAdd || mode_ == kTriModeSource) call(g_services.update_cursor);
  call(g_services.buttons_changed);
  return ok;
}

void CTriangleEditDlgBar::ExifFunc() {
  tri_edit_reset();
  call(g_services.redraw, "CTriangleEditDlgBar::ExifFunc");
  last_mode_ = mode_;
  mode_ = kTriModeNone;
  corners_ = 0;
  call(g_services.buttons_changed);
  call(g_services.update_cursor);
}

bool CTriangleEditDlgBar::ConfirmDiscard() {
  if ((CanInsertAdded() || CanEditSelected()) && CanUndo()) return MsgBoxYesNo(kTriEditConfirmDiscard) != 0;
  return true;
}

void CTriangleEditDlgBar::CloseBar() {
  if (!shown_) return;
  ExifFunc();
  if (polygon_) {
    polygon_ = false;
    call(g_services.end_polygon);
  }
  shown_ = false;
  tri_colour_reset();
  call(g_services.close_window);
  call(g_services.set_view_state, -1);
}

void CTriangleEditDlgBar::CloseWithConfirm() {
  if (ConfirmDiscard()) CloseBar();
}

void CTriangleEditDlgBar::Open() {
  if (shown_) {
    call(g_services.show_window);
    return;
  }
  colour_sources_clear();
  if (display_values().model_double_side && MsgBoxYesNo(kNotDoubleSided)) {
    display_values().model_double_side = 0;
    call(g_services.redraw, "After double-sided shading");
  }
  shown_ = true;
  SetEditMode(3);
  call(g_services.redraw, "After GLhighlight_curvepts call");
  call(g_services.show_window);
  call(g_services.buttons_changed);
}

void CTriangleEditDlgBar::Changed(const char* reason) {
  call(g_services.redraw, reason);
  call(g_services.buttons_changed);
}

int CTriangleEditDlgBar::add_triangle(int x, int y) {
  const int r = tri_edit_add_corner(x, y);
  if (r < 0) return 0;
  Changed("add_triangle");
  Observe(x, y);
  corners_ = r;
  call(g_services.update_cursor);
  return 1;
}

int CTriangleEditDlgBar::delete_triangle(int x, int y) {
  int kind = 0;
  TriRecord* tri = nullptr;
  if (!tri_edit_pick_triangle(x, y, &kind, &tri)) return 0;
  Changed("delete_triangle");
  Observe(x, y);
  return 1;
}

void CTriangleEditDlgBar::select_srcvtx(int x, int y) {
  if (colour_source_count() >= 2) return;
  if (!tri_edit_pick_colour_source(x, y)) return;
  ++corners_;
  Changed("select_srcvtx");
  Observe(x, y);
  call(g_services.update_cursor);
}

void CTriangleEditDlgBar::select_dstvtx(int x, int y) {
  if (colour_source_count() == 0 || !tri_edit_paint_corner(x, y)) return;
  call(g_services.mark_modified);
  Observe(x, y);
  Changed("select_dstvtx");
}

void CTriangleEditDlgBar::PickStep(int x, int y) {
  switch (mode_) {
    case kTriModeAdd: add_triangle(x, y); break;
    case kTriModeSelect: delete_triangle(x, y); break;
    case kTriModeSource: select_srcvtx(x, y); break;
    case kTriModeDestination: select_dstvtx(x, y); break;
    default: break;
  }
}

void CTriangleEditDlgBar::Undo() {
  if (!CanUndo()) return;
  switch (mode_) {
    case kTriModeAdd:
      corners_ = tri_edit_undo_corner();
      call(g_services.redraw, "undo_add_triangle");
      call(g_services.update_cursor);
      break;
    case kTriModeSelect:
      tri_edit_undo_selection();
      call(g_services.redraw, "undo_delete_triangle");
      break;
    default:
      colour_undo_pop();
      call(g_services.redraw, "undo_colsrc_op");
      corners_ = colour_source_count();
      call(g_services.update_cursor);
      break;
  }
  call(g_services.buttons_changed);
}

void CTriangleEditDlgBar::Edit(int operation) {
  if (!CanEditSelected()) return;
  static constexpr const char* kNames[] = {"", "Delete", "Separate", "Flip"};
  static constexpr const char* kReasons[] = {"", "CTriangleEditDlgBar::OnTriangleeditDelete",
                                             "CTriangleEditDlgBar::OnTriangleeditSeparate",
                                             "CTriangleEditDlgBar::OnTriangleeditFlip"};
  BeginBusyCursor();
  if (operation == kTriEditDelete) call(g_services.reset_error_locator);
  call(g_services.redraw, "refresh_views");
  if (!model_is_empty()) call(g_services.record_undo, kNames[operation]);
  int32_t* rec = tri_edit_apply_selection(operation);
  EndBusyCursor();
  Applied(rec, kReasons[operation]);
}

void CTriangleEditDlgBar::Applied(int32_t* rec, const char* reason) {
  if (!rec) {
    // What the edit changed before it failed goes back with its undo step;
    // the picks stay.
    if (!model_is_empty()) call(g_services.revert_undo);
    MsgBoxWarn(kEditFailed);
    call(g_services.buttons_changed);
    return;
  }
  tri_edit_reset();
  corners_ = 0;
  call(g_services.edited, rec);
  call(g_services.redraw, reason);
  call(g_services.mark_modified);
  call(g_services.buttons_changed);
}

void CTriangleEditDlgBar::OnTriangleeditDoadd() {
  if (!CanInsertAdded()) return;
  if (!model_is_empty()) call(g_services.record_undo, "Add");
  Applied(tri_edit_insert_triangles(), "CTriangleEditDlgBar::OnTriangleeditDoadd");
}

void CTriangleEditDlgBar::StartSelect() {
  call(g_services.status_text, kDeleteMessage);
  SetEditMode(kTriModeSelect);
}

void CTriangleEditDlgBar::StartAdd() {
  call(g_services.status_text, kAddMessage);
  SetEditMode(kTriModeAdd);
}

void CTriangleEditDlgBar::SelectByPolygon() {
  if (g_services.view_state && g_services.view_state() == STATE_CURVE_EDIT) return;
  call(g_services.status_text, kAreaMessage);
  const int rule = g_services.ask_corner_rule ? g_services.ask_corner_rule(corner_rule_) : corner_rule_;
  call(g_services.status_text, "");
  if (rule < 1 || rule > 3) return;
  corner_rule_ = rule;
  tri_edit_set_corner_threshold(rule);
  if (!g_services.start_polygon || !g_services.start_polygon()) return;
  if (!(mode_ == kTriModeSelect && CanEditSelected())) SetEditMode(3);
  polygon_ = true;
  call(g_services.status_text, kCurveHint);
}

int CTriangleEditDlgBar::PolygonDone(int status) {
  bool end = true;
  if (status == 2 || status == 3 || (status != 0 && status != 1)) {
    const char* what = status == 2 ? kTriEditFewPoints : status == 3 ? kTriEditNotClosed : kTriEditUnknownError;
    end = MsgBoxYesNo((std::string(what) + kTriEditContinue).c_str()) == 0;
  }
  if (end) {
    polygon_ = false;
    call(g_services.end_polygon);
    call(g_services.status_text, "");
  }
  call(g_services.buttons_changed);
  Observe(-1, -1);
  return end ? 1 : 0;
}

bool CTriangleEditDlgBar::ConfirmIf(bool condition) {
  if (!condition) return true;
  if (!MsgBoxYesNo(kTriEditConfirmDiscard)) return false;
  ExifFunc();
  return true;
}

void CTriangleEditDlgBar::Button(int id) {
  switch (id) {
    case IDC_TRIANGLEEDIT_CANCEL: CloseWithConfirm(); return;
    case IDC_TRIANGLEEDIT_OK: return;
    case IDC_TRIANGLEEDIT_UNDO: Undo(); return;
    case IDC_TRIANGLEEDIT_SELECT:
      if (CanEditSelected()) break;
      if (!ConfirmIf(CanInsertAdded() && CanUndo())) return;
      StartSelect();
      return;
    case IDC_TRIANGLEEDIT_ADD:
      if (CanInsertAdded()) break;
      if (!ConfirmIf(CanEditSelected() && CanUndo())) return;
      StartAdd();
      return;
    case IDC_TRIANGLEEDIT_SELAREA:
      if (!ConfirmIf(CanInsertAdded() && CanUndo())) return;
      SelectByPolygon();
      break;
    case IDC_TRIANGLEEDIT_DELETE: Edit(kTriEditDelete); break;
    case IDC_TRIANGLEEDIT_SEPARATE: Edit(kTriEditSeparate); break;
    case IDC_TRIANGLEEDIT_FLIP: Edit(kTriEditFlip); break;
    case IDC_TRIANGLEEDIT_DOADD: OnTriangleeditDoadd(); break;
    case IDC_TRIANGLEEDIT_COLSRC:
      if (!ConfirmIf((CanInsertAdded() || CanEditSelected()) && CanUndo())) return;
      SetEditMode(kTriModeSource);
      return;
    case IDC_TRIANGLEEDIT_COLDST:
      if (mode_ == kTriModeDestination || colour_source_count() == 0) break;
      if (!ConfirmIf((CanInsertAdded() || CanEditSelected()) && CanUndo())) return;
      SetEditMode(kTriModeDestination);
      return;
    case IDC_TRIANGLEEDIT_HELP: call(g_services.help); return;
    default: return;
  }
  call(g_services.buttons_changed);
}

int CTriangleEditDlgBar::OnKey(int ch) {
  int id = 0;
  switch (ch) {
    case 27: case 'u': case 8: id = IDC_TRIANGLEEDIT_UNDO; break;
    case 'a': id = IDC_TRIANGLEEDIT_ADD; break;
    case 'c': id = IDC_TRIANGLEEDIT_COLDST; break;
    case 'd': id = IDC_TRIANGLEEDIT_DELETE; break;
    case 'f': id = IDC_TRIANGLEEDIT_FLIP; break;
    case 'h': id = IDC_TRIANGLEEDIT_HELP; break;
    case 'i': id = IDC_TRIANGLEEDIT_DOADD; break;
    case 'm': id = IDC_TRIANGLEEDIT_COLSRC; break;
    case 'p': id = IDC_TRIANGLEEDIT_SELAREA; break;
    case 'q': id = IDC_TRIANGLEEDIT_CANCEL; break;
    case 's': id = IDC_TRIANGLEEDIT_SEPARATE; break;
    case 't': id = IDC_TRIANGLEEDIT_SELECT; break;
    default: return 0;
  }
  if (ch == 8 && !IsEditing()) return 0;
  Button(id);
  return 1;
}

void CTriangleEditDlgBar::ButtonUp(int button, int x, int y) {
  if (!IsEditing() || polygon_) return;
  const bool left = button == 1;
  switch (mode_) {
    case kTriModeAdd:
      if (left || (GetPendingCorners() != 0 && GetPendingCorners() != -1))
        add_triangle(x, y);
      else if (CanInsertAdded())
        OnTriangleeditDoadd();
      else
        CloseWithConfirm();
      return;
    case kTriModeSelect:
      if (left)
        delete_triangle(x, y);
      else if (CanEditSelected())
        OnTriangleeditDelete();
      else
        CloseWithConfirm();
      return;
    case kTriModeSource:
      if (left) select_srcvtx(x, y);
      return;
    case kTriModeDestination:
      if (left) select_dstvtx(x, y);
      return;
    default: return;
  }
}

int CTriangleEditDlgBar::Cursor() const {
  if (!IsEditing()) return 0;
  if (mode_ == kTriModeAdd && corners_ >= 0 && corners_ <= 3) return 15 + corners_;
  if (mode_ == kTriModeSource && corners_ >= 0 && corners_ <= 1) return 15 + corners_;
  return 0;
}

bool CTriangleEditDlgBar::ButtonTest(int id) const {
  switch (id) {
    case IDC_TRIANGLEEDIT_CANCEL:
    case IDC_TRIANGLEEDIT_SELECT:
    case IDC_TRIANGLEEDIT_ADD:
    case IDC_TRIANGLEEDIT_SELAREA: return IsTriangleEditState();
    case IDC_TRIANGLEEDIT_UNDO: return CanUndo();
    case IDC_TRIANGLEEDIT_DELETE:
    case IDC_TRIANGLEEDIT_SEPARATE:
    case IDC_TRIANGLEEDIT_FLIP: return CanEditSelected();
    case IDC_TRIANGLEEDIT_DOADD: return CanInsertAdded();
    case IDC_TRIANGLEEDIT_COLSRC: return mode_ == kTriModeSource;
    case IDC_TRIANGLEEDIT_COLDST: return mode_ == kTriModeDestination;
    default: return true;
  }
}

int CTriangleEditDlgBar::ButtonPicture(int id) const {
  for (const Pictures& p : kPictures)
    if (p.id == id) return ButtonTest(id) ? p.first : p.second;
  return 0;
}

bool CTriangleEditDlgBar::ButtonPressed(int id) const {
  return (id == IDC_TRIANGLEEDIT_SELECT && mode_ == kTriModeSelect) || (id == IDC_TRIANGLEEDIT_ADD && mode_ == kTriModeAdd);
}

int triedit_get_mode() { return g_bar.IsShown() ? g_bar.GetEditMode() : 0; }
void triedit_set_mode(int mode) {
  if (g_bar.IsShown()) g_bar.SetEditMode(mode);
}

// ---- The command and the window ------------------------------------------------

namespace {

class TriangleBarWindow : public wxFrame {
 public:
  explicit TriangleBarWindow(wxWindow* parent)
      : wxFrame(parent, IDD_TRIANGLEEDIT_DLGBAR, "Triangle edit", wxDefaultPosition, wxDefaultSize,
                    wxCAPTION | wxFRAME_FLOAT_ON_PARENT | wxFRAME_TOOL_WINDOW | wxFRAME_NO_TASKBAR) {
    panel_ = new wxPanel(this);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    const auto group = [&](const char* title, std::initializer_list<std::pair<int, const char*>> buttons) {
      auto* box = new wxStaticBoxSizer(wxHORIZONTAL, panel_, title);
      for (const auto& [id, tip] : buttons) box->Add(Add(box->GetStaticBox(), id, tip), 0, wxALL, 1);
      row->Add(box, 0, wxALL, 2);
    };
    group("Select", {{IDC_TRIANGLEEDIT_SELECT, "Select triangles (t)"},
                     {IDC_TRIANGLEEDIT_SELAREA, "Select triangles inside a polygon (p)"},
                     {IDC_TRIANGLEEDIT_DELETE, "Delete selected triangles (d)"},
                     {IDC_TRIANGLEEDIT_SEPARATE, "Separate selected triangles into new node (s)"},
                     {IDC_TRIANGLEEDIT_FLIP, "Flip normals of selected triangles (f)"}});
    group("Add", {{IDC_TRIANGLEEDIT_ADD, "Start adding triangles (a)"},
                  {IDC_TRIANGLEEDIT_DOADD, "Insert added triangles into model structure (i)"}});
    group("Color copy", {{IDC_TRIANGLEEDIT_COLSRC, "Select source corners for color/uv copy (m)"},
                         {IDC_TRIANGLEEDIT_COLDST, "Select destination corners for color/uv copy (c)"}});
    row->Add(Add(panel_, IDC_TRIANGLEEDIT_UNDO, "Undo last triangle edit operation (u)"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
    row->Add(Add(panel_, IDC_TRIANGLEEDIT_HELP, "Help! (h)"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
    auto* close = new wxButton(panel_, IDC_TRIANGLEEDIT_CANCEL, "Close");
    close->SetToolTip("Close triangle edit dialog (q)");
    close->Bind(wxEVT_BUTTON, [](wxCommandEvent&) { g_bar.Button(IDC_TRIANGLEEDIT_CANCEL); });
    row->Add(close, 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
    panel_->SetSizer(row);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(panel_, 1, wxEXPAND);
    SetSizerAndFit(top);
    // Keys typed while the bar has the focus act as in the view.
    Bind(wxEVT_CHAR_HOOK, [](wxKeyEvent& e) {
      int ch = static_cast<int>(e.GetUnicodeKey());
      if (ch >= 'A' && ch <= 'Z' && !e.ShiftDown()) ch += 'a' - 'A';
      if (ch == WXK_NONE || !g_bar.OnKey(ch)) e.Skip();
    });
  }

  ~TriangleBarWindow() override;

  void UpdateButtons() {
    for (const Pictures& p : kPictures) {
      auto* b = static_cast<wxBitmapButton*>(FindWindow(p.id));
      if (!b) continue;
      const int picture = g_bar.ButtonPicture(p.id);
      if (picture != shown_[p.id]) {
        b->SetBitmapLabel(app_picture(picture));
        shown_[p.id] = picture;
        b->SetName(wxString::Format("%d", picture));
      }
    }
  }

  // At the view's top left, 2 pixels in.
  void Place() {
    wxWindow* view = get_current_gl_window();
    if (!view) return;
    Move(view->ClientToScreen(wxPoint(2, 2)));
  }

 private:
  wxBitmapButton* Add(wxWindow* parent, int id, const char* tip) {
    auto* b = new wxBitmapButton(parent, id, app_picture(g_bar.ButtonPicture(id)));
    shown_[id] = g_bar.ButtonPicture(id);
    b->SetToolTip(tip);
    b->Bind(wxEVT_BUTTON, [id](wxCommandEvent&) { g_bar.Button(id); });
    return b;
  }
  wxPanel* panel_ = nullptr;
  std::map<int, int> shown_;
};

TriangleBarWindow* g_window = nullptr;

// The frame may go with the main window.
TriangleBarWindow::~TriangleBarWindow() {
  if (g_window == this) g_window = nullptr;
}

int view_state_now() { return get_view_state(); }

void set_view_state_now(int state) { set_view_state(state); }

void update_view_cursor() {
  if (CShellView* v = get_active_view()) v->UpdateCursor(view_interaction().cursor_flags);
}

void record_undo(const char* name) { undo_history().RecordStep(name, undo_model_snapshot); }

void edited(int32_t* rec) {
  doc_changes_to_model_tree(rec);
  view_fit_to_objects();
}

void mark_modified() {
  if (CShellDoc* d = current_document()) d->SetModifiedFlag(1);
}

int polygon_done(int) {
  int status = 0;
  finish_edit_curve(kEditTriangleRegion, 1, &status, 2);
  return g_bar.PolygonDone(status);
}

int start_polygon() {
  CurveEditorHooks& ce = curve_editor_hooks();
  const int32_t one = 1;
  if (ce.curveedit_set_edit_param) {
    ce.curveedit_set_edit_param(12, &one);
    ce.curveedit_set_edit_param(13, &one);
  }
  push_view_state(STATE_CURVE_EDIT);
  if (!start_edit_curve(kEditTriangleRegion, nullptr, nullptr, 0)) {
    pop_view_state();
    return 0;
  }
  if (ce.curveedit_set_callback) ce.curveedit_set_callback(polygon_done);
  return 1;
}

void end_polygon() {
  if (get_view_state() == STATE_CURVE_EDIT) pop_view_state();
}

void show_window() {
  if (!g_window && g_main_frame) g_window = new TriangleBarWindow(g_main_frame);
  if (!g_window) return;
  g_window->Place();
  g_window->Show();
  g_window->UpdateButtons();
}

void close_window() {
  if (g_window) g_window->Destroy();
  g_window = nullptr;
}

}  // namespace

bool edit_triangles_enabled() {
  const int ed = g_edition.edition;
  if (ed != 2 && ed != 4 && ed != 5) return false;
  if (view_panes().four_view) return false;
  return update_rule_enabled(UpdateRule::kCommonSingleNotRecording);
}

void OnEditTrianglesDelete() {
  if (g_bar.IsShown()) return;
  set_view_state(STATE_TRIANGLE_EDIT);
  g_bar.Open();
}

void install_triangle_edit_bar(wxEvtHandler* handler) {
  TriEditBarServices& s = g_services;
  s.view_state = view_state_now;
  s.set_view_state = set_view_state_now;
  s.redraw = redraw_all_views;
  s.update_cursor = update_view_cursor;
  s.record_undo = record_undo;
  s.revert_undo = [] { undo_history().RevertLastStep(); };
  s.edited = edited;
  s.mark_modified = mark_modified;
  s.reset_error_locator = doc_reset_error_locator;
  s.help = [] { OpenHelpPage("edit_triangles"); };
  s.start_polygon = start_polygon;
  s.end_polygon = end_polygon;
  s.ask_corner_rule = [](int current) {
    auto ask = tri_edit_bar_hooks().ask_corner_rule;
    return ask ? ask(current) : current;
  };
  s.show_window = show_window;
  s.close_window = close_window;
  s.buttons_changed = [] {
    if (g_window) g_window->UpdateButtons();
  };
  s.status_text = [](const char* text) { SetStatusText(text); };
  ColourBarHooks& c = colour_bar_hooks();
  c.mode = triedit_get_mode;
  c.set_mode = triedit_set_mode;
  ViewHooks& v = view_hooks();
  v.triedit_button_up = [](int button, int x, int y) { g_bar.ButtonUp(button, x, y); };
  v.triedit_key = [](int ch) { return g_bar.IsShown() ? g_bar.OnKey(ch) : 0; };
  v.triedit_pick_step = [](int x, int y) {
    if (g_bar.IsEditing()) g_bar.PickStep(x, y);
  };
  v.triedit_cursor = [] { return g_bar.Cursor(); };
  TriEditBarHooks& f = tri_edit_bar_hooks();
  f.start = OnEditTrianglesDelete;
  f.start_select = [] { g_bar.StartSelect(); };
  f.select_by_polygon = [] { g_bar.SelectByPolygon(); };
  f.delete_selected = [] { g_bar.OnTriangleeditDelete(); };
  f.separate_selected = [] { g_bar.OnTriangleeditSeparate(); };
  f.start_add = [] { g_bar.StartAdd(); };
  f.insert_added = [] { g_bar.OnTriangleeditDoadd(); };
  f.undo = [] { g_bar.Undo(); };
  f.set_observer = [](void (*o)(int, int)) { g_bar.SetObserver(o); };
  if (!handler) return;
  const int item = menu_item_id(ID_EDIT_TRIANGLES_DELETE);
  handler->Bind(wxEVT_MENU, [](wxCommandEvent&) { OnEditTrianglesDelete(); }, item);
  handler->Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(edit_triangles_enabled()); }, item);
  note_command_handler(ID_EDIT_TRIANGLES_DELETE);
}
