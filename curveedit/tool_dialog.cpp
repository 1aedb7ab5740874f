#include "curveedit/tool_dialog.h"

#include <wx/bmpbndl.h>
#include <wx/app.h>
#include <wx/bmpbuttn.h>
#include <wx/colordlg.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <array>
#include <cstring>

#include "app/message_boxes.h"
#include "curveedit/editor_input.h"
#include "curveedit/gl_painter.h"
#include "curveedit/operations.h"
#include "curveedit/tool_window.h"

namespace {

struct PictureRow {
  int id;
  const char* svg;
};

const PictureRow kPictures[] = {
#include "curveedit/tool_pictures.inc"
};

// Each button's picture and whether it has a disabled one, by table row.
struct ButtonArt {
  int picture;
  bool has_disabled;
};
constexpr std::array<ButtonArt, kToolButtonCount> kArt = {{
    {5005, true}, {5218, false}, {5118, true},  {5143, false}, {5012, false}, {5165, false}, {5006, true},
    {5004, true}, {5013, true},  {5016, true},  {5015, true},  {5014, true},  {5011, true},  {5010, true},
    {5003, true}, {5008, true},  {5007, true},  {5000, true},  {5002, true},  {5001, true},  {5219, true},
    {5221, true}, {5120, false}, {5119, false}, {5223, false}, {5218, false},
}};

// The rows of the expanded part, as the buttons stand.
constexpr int kRows[][3] = {{5022, 5034, 5216}, {5153, 5029, 5037}, {5023, 5021, 5030}, {5033, 5032, 5020},
                            {5028, 5031, 5027}, {5024, 5025, 5215}, {5017, 5019, 5018}};

// Characters a field keeps; the others are the editor's keys.
constexpr const char* kFieldCharacters = "()+*/-.,0123456789";

}  // namespace

// The dialog (the program's one tool window).
class CE_DB_Tools : public wxDialog {
 public:
  CE_DB_Tools()
      : wxDialog(nullptr, wxID_ANY, " ", wxDefaultPosition, wxDefaultSize,
                 wxCAPTION | wxSYSTEM_MENU | wxSTAY_ON_TOP) {
    for (std::size_t r = 0; r < kArt.size(); ++r) {
      pictures_[r] = curveedit_tool_picture(kArt[r].picture);
      if (r == 0)
        disabled_[r] = curveedit_tool_picture(5138);
      else if (kArt[r].has_disabled && pictures_[r].IsOk())
        disabled_[r] = pictures_[r].ConvertToDisabled();
      const int id = kToolButtons[r].id;
      auto* b = new wxBitmapButton(this, id, pictures_[r], wxDefaultPosition, wxDefaultSize, wxBU_AUTODRAW);
      b->SetName(wxString::Format("tool%d", id));
      const std::string tip = tool_text(id, true);
      if (!tip.empty()) b->SetToolTip(tip);
      buttons_[r] = b;
      b->Bind(wxEVT_BUTTON, [id](wxCommandEvent&) { press_tool_button(id); });
      bind_status(b, id);
    }
    collapse_picture_ = curveedit_tool_picture(5233);
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* first = new wxBoxSizer(wxHORIZONTAL);
    for (int id : {5035, 5036, 5192, 5214}) first->Add(button(id));
    top->Add(first);
    advanced_ = new wxBoxSizer(wxVERTICAL);
    for (const auto& row : kRows) {
      auto* line = new wxBoxSizer(wxHORIZONTAL);
      for (int id : row) line->Add(button(id));
      advanced_->Add(line);
    }
    button(5217)->Hide();
    auto* grid = new wxFlexGridSizer(3, wxSize(2, 1));
    const std::array<ToolField, kFieldCount> order = {kFieldX, kFieldY, kFieldZ, kFieldA, kFieldL, kFieldW};
    for (ToolField f : order) {
      auto* label = new wxStaticText(this, wxID_ANY, f == kFieldX ? "X" : f == kFieldY ? "Y" : f == kFieldZ ? "Z"
                                                     : f == kFieldA ? "A" : f == kFieldL ? "L" : "W",
                                     wxDefaultPosition, wxSize(18, -1), wxALIGN_RIGHT);
      if (f == kFieldA) label_a_ = label;
      if (f == kFieldL) label_l_ = label;
      const int id = kFieldIds[static_cast<std::size_t>(f)];
      auto* t = new wxTextCtrl(this, id, "", wxDefaultPosition, wxSize(80, -1), wxTE_PROCESS_ENTER);
      t->SetName(wxString::Format("field%d", id));
      fields_[static_cast<std::size_t>(f)] = t;
      grid->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 2);
      grid->Add(t);
      if (f == kFieldW) {
        spin_ = new wxSpinButton(this, 5234, wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL | wxSP_ARROW_KEYS);
        spin_->SetRange(-1000000, 1000000);
        grid->Add(spin_, 0, wxALIGN_CENTER_VERTICAL);
      } else {
        grid->AddSpacer(0);
      }
      t->Bind(wxEVT_TEXT, [id](wxCommandEvent&) { tool_window_state().edited_field = id; });
      t->Bind(wxEVT_KILL_FOCUS, [this, f](wxFocusEvent& e) {
        e.Skip();
        // Not while the window goes with the editor.
        if (IsBeingDeleted() || !IsShown() || view_count() == 0) return;
        read_fields();
        apply_tool_field(f);
      });
      t->Bind(wxEVT_TEXT_ENTER, [this, f](wxCommandEvent&) {
        read_fields();
        const ToolField next = enter_in_tool_field(f);
        wxTextCtrl* n = fields_[static_cast<std::size_t>(next)];
        n->SetFocus();
        n->SelectAll();
      });
      t->Bind(wxEVT_ENTER_WINDOW, [f](wxMouseEvent& e) {
        e.Skip();
        curveedit_status_text(tool_text(tool_window_state().look.field_text_id[static_cast<std::size_t>(f)], false).c_str());
      });
      t->Bind(wxEVT_LEAVE_WINDOW, [](wxMouseEvent& e) {
        e.Skip();
        curveedit_status_text("");
      });
    }
    spin_->Bind(wxEVT_SPIN_UP, [this](wxSpinEvent&) { spin(-1); });
    spin_->Bind(wxEVT_SPIN_DOWN, [this](wxSpinEvent&) { spin(1); });
    advanced_->Add(grid, 0, wxTOP, 2);
    top->Add(advanced_);
    SetSizer(top);
    for (wxWindow* child : GetChildren()) forward_buttons(child);
    forward_buttons(this);
    Bind(wxEVT_CHAR_HOOK, &CE_DB_Tools::on_char, this);
    Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent& e) {
      e.Veto();
      press_tool_button(5036);
    });
    Bind(wxEVT_MOTION, [](wxMouseEvent& e) {
      e.Skip();
      tool_window_mouse_over();
    });
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
      e.Skip();
      wxTextCtrl* x = fields_[kFieldX];
      x->SetFocus();
      x->SelectAll();
    });
    lay_out();
    place();
  }

  // The widgets follow the look.
  void follow_look() {
    const ToolWindowLook& lk = tool_window_state().look;
    bool resized = false;
    for (std::size_t r = 0; r < buttons_.size(); ++r) {
      const ToolButtonLook& b = lk.buttons[r];
      wxBitmapButton* w = buttons_[r];
      const wxBitmap& art = b.disabled_look && disabled_[r].IsOk() ? disabled_[r] : pictures_[r];
      if (kToolButtons[r].id == 5192)
        w->SetBitmapLabel(ce_block().advanced_tools && collapse_picture_.IsOk() ? collapse_picture_ : pictures_[r]);
      else if (art.IsOk())
        w->SetBitmapLabel(art);
      if (kToolButtons[r].id == 5029 || kToolButtons[r].id == 5216 || kToolButtons[r].id == 5214 ||
          kToolButtons[r].id == 5192)
        continue;
      w->Enable(b.enabled);
      if ((kToolButtons[r].id == 5035 || kToolButtons[r].id == 5036) && w->IsShown() != b.shown) {
        w->Show(b.shown);
        resized = true;
      }
    }
    for (std::size_t f = 0; f < fields_.size(); ++f) {
      wxTextCtrl* t = fields_[f];
      // Not while the user types into it.
      if (t->HasFocus() && tool_window_state().edited_field == kFieldIds[f]) continue;
      if (t->GetValue() != lk.field_text[f]) t->ChangeValue(lk.field_text[f]);
      t->Enable(lk.field_enabled[f]);
      const std::string tip = tool_text(lk.field_text_id[f], true);
      t->SetToolTip(tip);
    }
    spin_->Enable(lk.field_enabled[kFieldW]);
    label_a_->SetLabel(lk.label_a);
    label_l_->SetLabel(lk.label_l);
    if (resized && !laying_out_) {
      fit();
      place();
    }
  }

  // The layout of advanced_tools: the top row, or everything but Help 5214.
  void lay_out() {
    const bool all = ce_block().advanced_tools != 0;
    GetSizer()->Show(advanced_, all, true);
    button(5217)->Hide();
    button(5214)->Show(!all);
    laying_out_ = true;
    follow_look();
    laying_out_ = false;
    fit();
  }

  void fit() {
    Layout();
    GetSizer()->SetSizeHints(this);
    Fit();
  }

  // Where the window was last, left of the views' right edge, below their
  // top, on the display.
  void place() {
    int right = 0, top = 9999;
    wxWindow* first = nullptr;
    for (const EditorView& v : ce_block().views) {
      wxWindow* w = curveedit_view_window(v.window);
      if (!w) continue;
      if (!first) first = w;
      const wxPoint corner = w->ClientToScreen(wxPoint(w->GetClientSize().x, 0));
      right = std::max(right, corner.x);
      top = std::min(top, corner.y);
    }
    const int d = first ? wxDisplay::GetFromWindow(first) : wxNOT_FOUND;
    const wxRect desk = wxDisplay(d == wxNOT_FOUND ? 0u : static_cast<unsigned>(d)).GetGeometry();
    const wxSize size = GetSize();
    place_tool_window(right, top, size.x, size.y, desk.GetLeft(), desk.GetTop(), desk.GetRight() + 1,
                      desk.GetBottom() + 1);
    Move(tool_window_state().rect_left, tool_window_state().rect_top);
  }

  void remember_place() {
    const wxRect r = GetScreenRect();
    ToolWindowState& s = tool_window_state();
    s.rect_left = r.GetLeft();
    s.rect_top = r.GetTop();
    s.rect_right = r.GetRight() + 1;
    s.rect_bottom = r.GetBottom() + 1;
  }

 private:
  wxBitmapButton* button(int id) { return buttons_[static_cast<std::size_t>(tool_button_row(id))]; }

  void bind_status(wxWindow* w, int id) {
    w->Bind(wxEVT_ENTER_WINDOW, [id](wxMouseEvent& e) {
      e.Skip();
      curveedit_status_text(tool_text(id, false).c_str());
    });
    w->Bind(wxEVT_LEAVE_WINDOW, [](wxMouseEvent& e) {
      e.Skip();
      curveedit_status_text("");
    });
  }

  // The six texts into the look (before a field is applied).
  void read_fields() {
    for (std::size_t f = 0; f < fields_.size(); ++f)
      tool_window_state().look.field_text[f] = fields_[f]->GetValue().ToStdString();
  }

  void spin(int d) {
    read_fields();
    step_tool_weight(d);
  }

  static EditorWindow view0() { return view_count() > 0 ? ce_block().views[0].window : nullptr; }

  // An event for view 0's window at the pointer.
  static EditorEvent view_event(EditorEventKind kind) {
    EditorEvent e;
    e.kind = kind;
    e.window = view0();
    if (wxWindow* w = curveedit_view_window(e.window)) {
      const wxPoint p = w->ScreenToClient(wxGetMousePosition());
      e.x = p.x;
      e.y = p.y;
    }
    if (editor_input_host().key_state) e.modifiers = editor_input_host().key_state();
    return e;
  }

  // Right and middle buttons over any control go to view 0.
  void forward_buttons(wxWindow* w) {
    const auto send = [](EditorEventKind kind, uint32_t buttons) {
      return [kind, buttons](wxMouseEvent&) {
        if (view_count() == 0) return;
        EditorEvent e = view_event(kind);
        e.buttons = buttons;
        curveedit_window_proc(e);
      };
    };
    w->Bind(wxEVT_RIGHT_DOWN, send(EditorEventKind::RightDown, 2));
    w->Bind(wxEVT_RIGHT_UP, send(EditorEventKind::RightUp, 0));
    w->Bind(wxEVT_MIDDLE_DOWN, send(EditorEventKind::Other, 4));
    w->Bind(wxEVT_MIDDLE_UP, send(EditorEventKind::Other, 0));
  }

  // F1: the help of the focused button, or of what a field means now; the
  // general page elsewhere.
  static void show_focused_help() {
    const wxWindow* w = FindFocus();
    const int id = w ? w->GetId() : 0;
    const int field = tool_field_of(id);
    if (field >= 0)
      curveedit_show_help(tool_window_state().look.field_text_id[static_cast<std::size_t>(field)]);
    else
      curveedit_show_help(tool_button_row(id) >= 0 ? id : -999);
  }

  void on_char(wxKeyEvent& e) {
    if (e.GetKeyCode() == WXK_F1) {
      show_focused_help();
      return;
    }
    int ch = e.GetUnicodeKey() != WXK_NONE ? static_cast<int>(e.GetUnicodeKey()) : 0;
    const int code = e.GetKeyCode();
    if (code == WXK_BACK) ch = 8;
    if (code == WXK_ESCAPE) ch = 27;
    if (code == WXK_RETURN || code == WXK_NUMPAD_ENTER || code == WXK_TAB || ch == 0) {
      e.Skip();
      return;
    }
    const bool in_field = dynamic_cast<wxTextCtrl*>(FindFocus()) != nullptr;
    // A field keeps its editing keys (select all, copy, cut, paste).
    if (in_field && e.ControlDown() && std::strchr("AaCcVvXx", ch) && ch != 0) {
      e.Skip();
      return;
    }
    if (e.ControlDown() && ch >= 'A' && ch <= 'Z') ch = ch - 'A' + 1;
    if (e.ControlDown() && ch >= 'a' && ch <= 'z') ch = ch - 'a' + 1;
    if (in_field && tool_window_state().edited_field != 0 && (ch == 8 || ch == '.')) {
      e.Skip();
      return;
    }
    if (in_field && ch > 0 && ch < 128 && !e.ControlDown() && std::strchr(kFieldCharacters, ch)) {
      e.Skip();
      return;
    }
    if (view_count() == 0) return;
    EditorEvent k = view_event(EditorEventKind::Char);
    k.code = ch;
    curveedit_window_proc(k);
  }

  std::array<wxBitmap, kToolButtonCount> pictures_, disabled_;
  wxBitmap collapse_picture_;
  std::array<wxBitmapButton*, kToolButtonCount> buttons_{};
  std::array<wxTextCtrl*, kFieldCount> fields_{};
  wxStaticText* label_a_ = nullptr;
  wxStaticText* label_l_ = nullptr;
  wxSpinButton* spin_ = nullptr;
  wxBoxSizer* advanced_ = nullptr;
  bool laying_out_ = false;
};

namespace {

CE_DB_Tools* g_dialog = nullptr;

CE_DB_Tools* create() {
  if (!g_dialog) g_dialog = new CE_DB_Tools();
  return g_dialog;
}

void destroy() {
  if (!g_dialog) return;
  CE_DB_Tools* d = g_dialog;
  g_dialog = nullptr;
  d->remember_place();
  d->Hide();
  d->Destroy();
}

bool exists() { return g_dialog != nullptr; }

void update() {
  if (g_dialog) g_dialog->follow_look();
}

void show(bool shown) {
  if (!g_dialog) return;
  g_dialog->Hide();
  if (!shown) return;
  g_dialog->lay_out();
  g_dialog->place();
  g_dialog->ShowWithoutActivating();
  // The keys are the view's.
  if (view_count() > 0)
    if (wxWindow* v = curveedit_view_window(ce_block().views[0].window)) v->SetFocus();
}

void enable(bool enabled) {
  if (g_dialog) g_dialog->Enable(enabled);
}

bool ask(const char* text) { return MsgBoxTitled(text, "Tavel Veltra", MB_YESNO | MB_ICONQUESTION) == IDYES; }

// The system's colour chooser over the main window; any colour, sixteen
// black custom colours.
uint32_t choose_colour(uint32_t start) {
  wxColourData data;
  data.SetChooseFull(true);
  data.SetColour(wxColour(start & 0xFFu, start >> 8 & 0xFFu, start >> 16 & 0xFFu));
  for (int i = 0; i < 16; ++i) data.SetCustomColour(i, *wxBLACK);
  wxColourDialog dialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, &data);
  if (dialog.ShowModal() != wxID_OK) return start;
  const wxColour c = dialog.GetColourData().GetColour();
  return static_cast<uint32_t>(c.Red()) | static_cast<uint32_t>(c.Green()) << 8 | static_cast<uint32_t>(c.Blue()) << 16;
}

}  // namespace

wxBitmap curveedit_tool_picture(int picture) {
  for (const PictureRow& p : kPictures)
    if (p.id == picture) return wxBitmapBundle::FromSVG(p.svg, wxSize(18, 18)).GetBitmap(wxSize(18, 18));
  return wxBitmap();
}

void curveedit_install_tool_dialog() {
  ToolWindowHost& h = tool_window_host();
  h.create = create;
  h.destroy = destroy;
  h.exists = exists;
  h.update = update;
  h.show = show;
  h.enable = enable;
  h.ask = ask;
  set_ce_colour_chooser(choose_colour);
}
