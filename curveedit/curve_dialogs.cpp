#include "curveedit/curve_dialogs.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <array>
#include <functional>
#include <string>

#include "app/menus.h"
#include "curveedit/edit_dialogs.h"
#include "curveedit/operations.h"
#include "curveedit/tool_window.h"

namespace {

// Window ids: the editor's control ids moved above the toolkit's own range.
constexpr int kIdBase = 20000;
int wx_id(int id) { return kIdBase + id; }

wxString wx_text(const std::string& s) { return wxString::FromUTF8(s); }
std::string std_text(const wxString& s) { return std::string(s.utf8_str()); }

// A modal dialog of the editor: F1 asks the help of the focused control,
// the Help button that of the dialog.
class CeDialog : public wxDialog {
 public:
  CeDialog(const char* title, int help_id)
      : wxDialog(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE),
        help_id_(help_id) {
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
      if (e.GetKeyCode() != WXK_F1) {
        e.Skip();
        return;
      }
      const wxWindow* f = wxWindow::FindFocus();
      const int id = f && f->GetId() > kIdBase ? f->GetId() - kIdBase : help_id_;
      curveedit_show_help(id);
    });
  }

 protected:
  // Number field: commit runs when the focus leaves it and on Enter.
  wxTextCtrl* number(int id, const std::string& text, std::function<void()> commit) {
    auto* t = new wxTextCtrl(this, wx_id(id), wx_text(text), wxDefaultPosition, wxSize(110, -1),
                             wxTE_PROCESS_ENTER);
    t->Bind(wxEVT_KILL_FOCUS, [this, commit](wxFocusEvent& e) {
      if (!closing_) commit();
      e.Skip();
    });
    t->Bind(wxEVT_TEXT_ENTER, [this, commit](wxCommandEvent&) {
      if (!closing_) commit();
      if (on_enter_) on_enter_();
    });
    return t;
  }
  // Up-down arrows: up is the larger value.
  wxSpinButton* arrows(int id, std::function<void(bool up)> step) {
    auto* s = new wxSpinButton(this, wx_id(id), wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL);
    s->SetRange(-1000000, 1000000);
    s->SetValue(0);
    // Only the direction counts: the position is never set back, which the
    // toolkit would report as another step.
    s->Bind(wxEVT_SPIN_UP, [step](wxSpinEvent&) { step(true); });
    s->Bind(wxEVT_SPIN_DOWN, [step](wxSpinEvent&) { step(false); });
    return s;
  }
  wxButton* button(int id, const char* label, std::function<void()> press) {
    auto* b = new wxButton(this, id == wxID_OK || id == wxID_CANCEL ? id : wx_id(id), label);
    b->Bind(wxEVT_BUTTON, [press](wxCommandEvent&) { press(); });
    return b;
  }
  wxCheckBox* check(int id, const char* label, bool on) {
    auto* c = new wxCheckBox(this, wx_id(id), label);
    c->SetValue(on);
    return c;
  }
  wxButton* help_button() {
    return button(5054, "&Help", [this] { curveedit_show_help(help_id_); });
  }
  // The close box and Escape.
  void on_close(std::function<void()> cancel) {
    Bind(wxEVT_CLOSE_WINDOW, [this, cancel](wxCloseEvent&) { cancel(); });
    SetEscapeId(wxID_NONE);
    Bind(wxEVT_CHAR_HOOK, [this, cancel](wxKeyEvent& e) {
      if (e.GetKeyCode() == WXK_ESCAPE)
        cancel();
      else
        e.Skip();
    });
  }
  void finish(int result) {
    closing_ = true;
    EndModal(result);
  }
  void row(wxFlexGridSizer* g, const char* label, wxWindow* a, wxWindow* b = nullptr) {
    g->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    g->Add(a, 0, wxALL, 3);
    if (b)
      g->Add(b, 0, wxALL, 3);
    else
      g->AddSpacer(1);
  }
  void buttons(wxSizer* top, std::initializer_list<wxButton*> bs) {
    auto* h = new wxBoxSizer(wxHORIZONTAL);
    for (wxButton* b : bs) h->Add(b, 0, wxALL, 4);
    top->Add(h, 0, wxALIGN_CENTER);
  }
  void lay_out(wxSizer* top) {
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(top, 1, wxEXPAND | wxALL, 8);
    SetSizerAndFit(outer);
    Centre();
  }

  bool closing_ = false;
  std::function<void()> on_enter_;
  int help_id_;
};

// ---- Fixed point -----------------------------------------------------------------

class FixedPointDialog : public CeDialog {
 public:
  FixedPointDialog() : CeDialog("Edit Fixed Point", 5163) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* g = new wxFlexGridSizer(3, 2, 2);
    const char* labels[3] = {"&X", "&Y", "&Z"};
    for (int a = 0; a < 3; ++a) {
      wxTextCtrl*& f = fields_[static_cast<std::size_t>(a)];
      f = number(5160 + a, edit_.text(a), [this, a] { commit(a); });
      row(g, labels[a], f);
    }
    top->Add(g);
    wxButton* ok = button(wxID_OK, "OK", [this] {
      for (int a = 0; a < 3; ++a) commit(a);
      finish(wxID_OK);
    });
    ok->SetDefault();
    buttons(top, {ok, button(wxID_CANCEL, "Cancel", [this] { cancel(); }), help_button()});
    on_close([this] { cancel(); });
    lay_out(top);
  }

 private:
  void commit(int a) {
    wxTextCtrl* f = fields_[static_cast<std::size_t>(a)];
    edit_.set(a, std_text(f->GetValue()));
    f->ChangeValue(wx_text(edit_.text(a)));
  }
  void cancel() {
    edit_.cancel();
    finish(wxID_CANCEL);
  }
  FixedPointEdit edit_;
  std::array<wxTextCtrl*, 3> fields_{};
};

// ---- Point values -------------------------------------------------------------------

class PointValuesDialog : public CeDialog {
 public:
  PointValuesDialog() : CeDialog("Edit Control Points", 5049) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    title_ = new wxStaticText(this, wx_id(5179), "Editing Selected Point 1 of 1", wxDefaultPosition,
                              wxSize(260, -1), wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
    point_ = new wxStaticText(this, wx_id(5180), "Point number 1 in curve 1", wxDefaultPosition,
                              wxSize(260, -1), wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
    top->Add(title_, 0, wxEXPAND | wxALL, 2);
    top->Add(point_, 0, wxEXPAND | wxALL, 2);
    measure_ = check(5042, "&Measure From Fixed Point", false);
    measure_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
      edit_.set_measure_from_fixed(measure_->GetValue());
      refresh();
    });
    top->Add(measure_, 0, wxALL, 3);
    auto* g = new wxFlexGridSizer(3, 2, 2);
    const char* labels[3] = {"&X", "&Y", "&Z"};
    for (int a = 0; a < 3; ++a) {
      wxTextCtrl*& f = fields_[static_cast<std::size_t>(a)];
      f = number(5046 + a, "", [this, a] {
        edit_.set(a, std_text(fields_[static_cast<std::size_t>(a)]->GetValue()));
        refresh();
      });
      row(g, labels[a], f);
    }
    weight_ = number(5045, "", [this] { commit_weight(); });
    weight_label_ = new wxStaticText(this, wx_id(5140), "&Weight");
    g->Add(weight_label_, 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    g->Add(weight_, 0, wxALL, 3);
    weight_arrows_ = arrows(5044, [this](bool up) {
      edit_.step_weight(up ? 1 : -1);
      refresh();
    });
    g->Add(weight_arrows_, 0, wxALL, 3);
    top->Add(g);
    prev_ = button(5043, "&Prev", [this] {
      edit_.previous();
      refresh();
    });
    next_ = button(5041, "&Next", [this] {
      edit_.next();
      refresh();
    });
    buttons(top, {prev_, next_, button(5040, "&To Grid", [this] {
                    edit_.to_grid();
                    refresh();
                  })});
    wxButton* ok = button(wxID_OK, "&OK", [this] {
      if (commit_weight()) finish(wxID_OK);
    });
    ok->SetDefault();
    buttons(top, {ok, button(wxID_CANCEL, "&Cancel", [this] { cancel(); }), help_button()});
    on_close([this] { cancel(); });
    prev_->Enable(edit_.stepping_enabled());
    next_->Enable(edit_.stepping_enabled());
    lay_out(top);
    refresh();
  }

 private:
  bool commit_weight() {
    long w = 0;
    if (!weight_->IsEnabled()) return true;
    if (!weight_->GetValue().ToLong(&w) || w < 1 || w > 3) {
      ce_message("Please enter an integer between 1 and 3.");
      weight_->SetFocus();
      return false;
    }
    edit_.set_weight(static_cast<int>(w));
    refresh();
    return true;
  }
  void refresh() {
    title_->SetLabel(wx_text(edit_.title()));
    point_->SetLabel(wx_text(edit_.point_text()));
    for (int a = 0; a < 3; ++a) fields_[static_cast<std::size_t>(a)]->ChangeValue(wx_text(edit_.text(a)));
    weight_->ChangeValue(wxString::Format("%d", edit_.weight()));
    measure_->Show(edit_.measure_shown());
    const bool w = edit_.weight_enabled();
    weight_->Enable(w);
    weight_label_->Enable(w);
    weight_arrows_->Enable(w);
  }
  void cancel() {
    edit_.cancel();
    finish(wxID_CANCEL);
  }
  PointValuesEdit edit_;
  wxStaticText *title_, *point_, *weight_label_;
  wxCheckBox* measure_;
  std::array<wxTextCtrl*, 3> fields_{};
  wxTextCtrl* weight_;
  wxSpinButton* weight_arrows_;
  wxButton *prev_, *next_;
};

// ---- Fillet --------------------------------------------------------------------------

class FilletDialog : public CeDialog {
 public:
  explicit FilletDialog(int mode) : CeDialog("Fillet Radius", 5053), edit_(mode) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* g = new wxFlexGridSizer(3, 2, 2);
    radius_ = number(5051, fillet_values().radius_text, [this] {
      edit_.set_radius(std_text(radius_->GetValue()));
      show();
    });
    wxSpinButton* ra = arrows(5159, [this](bool up) {
      edit_.set_radius(std_text(radius_->GetValue()));
      edit_.step_radius(up);
      show();
    });
    row(g, "&Fillet Radius", radius_, ra);
    count_ = number(5050, "", [this] { take_count(); });
    row(g, "&Number Of Points", count_, arrows(5052, [this](bool up) {
          take_count();
          edit_.step_count(up);
          show();
        }));
    top->Add(g);
    wxButton* invert = button(5181, "&Invert", [this] {
      take();
      edit_.invert();
      focus_radius();
    });
    invert->Enable(mode == 1);
    radius_->Enable(mode != 2);
    ra->Enable(mode != 2);
    wxButton* ok = button(wxID_OK, "&OK", [this] {
      take_count();
      edit_.ok(std_text(radius_->GetValue()));
      finish(wxID_OK);
    });
    ok->SetDefault();
    buttons(top, {invert, button(5039, "&Cancel", [this] { cancel(); }), button(5038, "&Apply", [this] {
                    take();
                    edit_.apply();
                    focus_radius();
                  }),
                  ok, help_button()});
    on_close([this] { cancel(); });
    lay_out(top);
    show();
  }

 private:
  void take_count() {
    long n = 0;
    if (count_->GetValue().ToLong(&n)) edit_.set_count(static_cast<int>(n));
  }
  void take() {
    take_count();
    fillet_values().radius_text = std_text(radius_->GetValue());
  }
  void show() {
    radius_->ChangeValue(wx_text(fillet_values().radius_text));
    count_->ChangeValue(wxString::Format("%d", fillet_values().point_count));
  }
  void focus_radius() {
    radius_->SetFocus();
    radius_->SelectAll();
  }
  void cancel() {
    edit_.cancel();
    finish(wxID_CANCEL);
  }
  FilletEdit edit_;
  wxTextCtrl *radius_, *count_;
};

// ---- Offset ------------------------------------------------------------------------------

class OffsetDialog : public CeDialog {
 public:
  OffsetDialog(int source_index, int source, int target)
      : CeDialog("Offset Curve", 5182), edit_(source_index, source, target) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(this, wxID_ANY, "Distance"), 0, wxALL, 3);
    auto* h = new wxBoxSizer(wxHORIZONTAL);
    distance_ = number(5183, edit_.distance_text(), [] {});
    on_enter_ = [this] {
      edit_.preview(std_text(distance_->GetValue()));
      show();
    };
    h->Add(distance_, 0, wxALL, 3);
    h->Add(arrows(5185, [this](bool up) {
             edit_.step(std_text(distance_->GetValue()), up);
             distance_->ChangeValue(wx_text(edit_.distance_text()));
           }),
           0, wxALL, 3);
    h->Add(button(5184, "&Invert", [this] {
             edit_.invert(std_text(distance_->GetValue()));
             show();
           }),
           0, wxALL, 3);
    top->Add(h);
    join1_ = check(5186, "Join End 1", false);
    join2_ = check(5187, "Join End 2", false);
    top->Add(join1_, 0, wxALL, 3);
    top->Add(join2_, 0, wxALL, 3);
    const bool open = edit_.open_source();
    join1_->Enable(open);
    join2_->Enable(open);
    wxButton* ok = button(wxID_OK, "&OK", [this] {
      edit_.ok(std_text(distance_->GetValue()), join1_->GetValue(), join2_->GetValue());
      finish(wxID_OK);
    });
    ok->SetDefault();
    wxButton* cancel_button = button(5039, "&Cancel", [this] { cancel(); });
    buttons(top, {cancel_button, button(5038, "&Apply", [this] {
                    edit_.preview(std_text(distance_->GetValue()));
                    show();
                  }),
                  ok, help_button()});
    // The dialog shows neither the joins nor Cancel: Escape and the close
    // box cancel.
    join1_->Hide();
    join2_->Hide();
    cancel_button->Hide();
    on_close([this] { cancel(); });
    lay_out(top);
    distance_->SetFocus();
    distance_->SelectAll();
  }

 private:
  void show() {
    distance_->ChangeValue(wx_text(edit_.distance_text()));
    distance_->SetFocus();
    distance_->SelectAll();
  }
  void cancel() {
    edit_.cancel();
    finish(wxID_CANCEL);
  }
  OffsetEdit edit_;
  wxTextCtrl* distance_;
  wxCheckBox *join1_, *join2_;
};

// ---- Transforms ----------------------------------------------------------------------------

class TransformDialog : public CeDialog {
 public:
  explicit TransformDialog(bool screen)
      : CeDialog("Transform Control Points", screen ? 5055 : 5092), screen_(screen) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* g = new wxFlexGridSizer(6, 2, 2);
    const char* heads[6] = {"", "&Move", screen ? "&Scale" : "R&otate", screen ? "Rotate" : "&Scale", "Mirror",
                            "C&entre"};
    for (const char* t : heads) g->Add(new wxStaticText(this, wxID_ANY, t), 0, wxALL, 3);
    const char* rows[3] = {screen ? "Horizontal" : "X", screen ? "Vertical" : "Y", "Z"};
    for (int r = 0; r < 3; ++r) {
      const std::size_t k = static_cast<std::size_t>(r);
      g->Add(new wxStaticText(this, wxID_ANY, rows[r]), 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
      const bool planar = !screen || r < 2;
      auto field = [&](wxTextCtrl*& f, int id, const char* start, bool shown) {
        if (!shown) {
          g->AddSpacer(1);
          return;
        }
        f = number(id, start, [this, &f] { evaluate_field(f); });
        g->Add(f, 0, wxALL, 2);
      };
      field(move_[k], 5082 + r, "0.00", planar);
      if (screen) {
        field(scale_[k], 5089 + r, "1.00", planar);
        field(rotate_[k], 5088, "0.00", r == 0);
      } else {
        field(rotate_[k], 5086 + r, "0.00", true);
        field(scale_[k], 5089 + r, "1.00", true);
      }
      if (planar) {
        mirror_[k] = check(5079 + r, "", false);
        g->Add(mirror_[k], 0, wxALIGN_CENTER | wxALL, 2);
      } else {
        g->AddSpacer(1);
      }
      centre_[k] = number(5076 + r, edit_.centre_text(r), [this, r] { commit_centre(r); });
      g->Add(centre_[k], 0, wxALL, 2);
    }
    top->Add(g);
    wxButton* apply = button(5038, "&Apply", [this] { apply_now(); });
    apply->SetDefault();
    // Enter in a field applies, after its text is evaluated.
    on_enter_ = [this] { apply_now(); };
    buttons(top, {button(5085, "&Reset", [this] { reset(); }), apply,
                  button(wxID_OK, "&OK", [this] { finish(wxID_OK); }),
                  button(wxID_CANCEL, "&Cancel", [this] { cancel(); }), help_button()});
    on_close([this] { cancel(); });
    lay_out(top);
  }

 private:
  static float value(const wxTextCtrl* f, float fallback) {
    return f ? ce_evaluated(std_text(f->GetValue()), 0.0f) : fallback;
  }
  void evaluate_field(wxTextCtrl* f) { f->ChangeValue(wx_text(ce_fixed_text(value(f, 0.0f)))); }
  void commit_centre(int r) {
    wxTextCtrl* f = centre_[static_cast<std::size_t>(r)];
    edit_.set_centre(r, std_text(f->GetValue()));
    f->ChangeValue(wx_text(edit_.centre_text(r)));
  }
  void apply_now() {
    TransformValues t;
    for (std::size_t k = 0; k < 3; ++k) {
      t.move[k] = value(move_[k], 0.0f);
      t.rotate[k] = value(rotate_[k], 0.0f);
      t.scale[k] = value(scale_[k], 1.0f);
      t.mirror[k] = mirror_[k] && mirror_[k]->GetValue();
    }
    if (screen_) {
      t.rotate[2] = t.rotate[0];
      edit_.apply_screen(t);
    } else {
      edit_.apply_model(t);
    }
  }
  void reset() {
    for (std::size_t k = 0; k < 3; ++k) {
      if (move_[k]) move_[k]->ChangeValue("0.00");
      if (rotate_[k]) rotate_[k]->ChangeValue("0.00");
      if (scale_[k]) scale_[k]->ChangeValue("1.00");
      if (mirror_[k]) mirror_[k]->SetValue(false);
      centre_[k]->ChangeValue(wx_text(edit_.centre_text(static_cast<int>(k))));
    }
  }
  void cancel() {
    edit_.cancel();
    finish(wxID_CANCEL);
  }
  bool screen_;
  TransformEdit edit_;
  std::array<wxTextCtrl*, 3> move_{}, rotate_{}, scale_{}, centre_{};
  std::array<wxCheckBox*, 3> mirror_{};
};

// ---- Curve settings ------------------------------------------------------------------------------

class CurveSettingsDialog : public CeDialog {
 public:
  explicit CurveSettingsDialog(int curve) : CeDialog("Curve Settings", 5145), curve_(curve) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* g = new wxFlexGridSizer(3, 2, 2);
    number_ = number(5058, "", [this] { typed_number(); });
    row(g, "Curve &Number", number_, arrows(5071, [this](bool up) {
          store();
          switch_to(curve_ + (up ? 1 : -1));
        }));
    top->Add(g);
    info_ = new wxStaticText(this, wx_id(5060), "Curve info", wxDefaultPosition, wxSize(320, 40));
    top->Add(info_, 0, wxALL, 3);
    repeat_ = check(5069, "Repeat C&urve", false);
    mirror_ = check(5070, "&Mirror Repeats", false);
    top->Add(repeat_, 0, wxALL, 3);
    top->Add(mirror_, 0, wxALL, 3);
    auto* pg = new wxFlexGridSizer(3, 2, 2);
    points_ = number(5064, "1", [this] {
      if (repeat_->GetValue()) check_repeat(false);
    });
    row(pg, "Point&s", points_, arrows(5072, [this](bool up) {
          const int p = read_points();
          points_->ChangeValue(wxString::Format("%d", stepped_repeat(p, up ? 1 : -1, curve_step_count(curve_))));
        }));
    top->Add(pg);
    repeat_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
      enable_repeats();
      if (repeat_->GetValue()) check_repeat(true);
    });
    mirror_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { check_repeat(true); });
    auto* h = new wxBoxSizer(wxHORIZONTAL);
    swatch_ = new wxPanel(this, wx_id(5056), wxDefaultPosition, wxSize(40, 20), wxBORDER_SIMPLE);
    h->Add(swatch_, 0, wxALL, 3);
    h->Add(button(5057, "Curve Colo&r...", [this] { choose(); }), 0, wxALL, 3);
    top->Add(h);
    editable_ = check(5059, "&Editable", false);
    lockable_ = check(5062, "Lock&able", false);
    top->Add(editable_, 0, wxALL, 3);
    top->Add(lockable_, 0, wxALL, 3);
    wxButton* ok = button(wxID_OK, "&OK", [this] {
      store();
      finish(wxID_OK);
    });
    ok->SetDefault();
    buttons(top, {button(wxID_CANCEL, "&Cancel", [this] { finish(wxID_CANCEL); }), ok, help_button()});
    on_close([this] { finish(wxID_CANCEL); });
    lay_out(top);
    load();
  }

 private:
  int read_points() const {
    long p = 1;
    points_->GetValue().ToLong(&p);
    return static_cast<int>(p);
  }
  void check_repeat(bool half) {
    const int c = curve_step_count(curve_), p = read_points();
    if (repeat_suitable(p, c, half)) return;
    points_->ChangeValue(wxString::Format("%d", suggested_repeat(p, c)));
    ce_message("Repeat value is not suitable.\n\nThe nearest suitable value\nhas been entered.");
  }
  void enable_repeats() {
    mirror_->Enable(repeat_->GetValue());
    points_->Enable(repeat_->GetValue());
  }
  void load() {
    values_ = load_curve_settings(curve_);
    number_->ChangeValue(wxString::Format("%d", curve_ + 1));
    info_->SetLabel(wx_text(values_.info));
    swatch_->SetBackgroundColour(wxColour(colour_byte(values_.red), colour_byte(values_.green),
                                          colour_byte(values_.blue)));
    swatch_->Refresh();
    editable_->SetValue(values_.editable);
    lockable_->SetValue(values_.lockable);
    repeat_->SetValue(values_.repeat);
    mirror_->SetValue(values_.mirror);
    repeat_->Enable(values_.repeat_enabled);
    editable_->Enable(values_.editable_enabled);
    points_->ChangeValue(wxString::Format("%d", values_.points_per_repeat));
    enable_repeats();
  }
  static unsigned char colour_byte(float c) {
    return static_cast<unsigned char>(static_cast<int>(c * 255.0f) & 0xFF);
  }
  void store() {
    values_.points_per_repeat = std::clamp(read_points(), 1, 99);
    values_.editable = editable_->GetValue();
    values_.lockable = lockable_->GetValue();
    values_.repeat = repeat_->GetValue();
    values_.mirror = mirror_->GetValue();
    store_curve_settings(curve_, values_);
  }
  void switch_to(int c) {
    const int n = curve_count();
    if (n <= 0) return;
    curve_ = c >= n ? 0 : c < 0 ? n - 1 : c;
    load();
  }
  void typed_number() {
    long k = 0;
    if (!number_->GetValue().ToLong(&k) || k - 1 == curve_) {
      number_->ChangeValue(wxString::Format("%d", curve_ + 1));
      return;
    }
    store();
    switch_to(static_cast<int>(k) - 1);
  }
  // The colour command writes the choice into the curve; the dialog keeps
  // it and the curve its previous colour until stored.
  void choose() {
    const EditorCurve& k = curve_at(curve_);
    const float r = k.red, g = k.green, b = k.blue;
    Disable();
    curveedit_operation(5097, 0, curve_);
    Enable();
    EditorCurve& e = curve_for_edit(curve_);
    values_.red = e.red;
    values_.green = e.green;
    values_.blue = e.blue;
    e.red = r;
    e.green = g;
    e.blue = b;
    swatch_->SetBackgroundColour(wxColour(colour_byte(values_.red), colour_byte(values_.green),
                                          colour_byte(values_.blue)));
    swatch_->Refresh();
  }
  int curve_;
  CurveSettingsValues values_;
  wxTextCtrl *number_, *points_;
  wxStaticText* info_;
  wxCheckBox *repeat_, *mirror_, *editable_, *lockable_;
  wxPanel* swatch_;
};

// ---- General settings -----------------------------------------------------------------------------

class GeneralSettingsDialog : public CeDialog {
 public:
  GeneralSettingsDialog() : CeDialog("Global Settings", 5073) {
    values_ = load_general_settings();
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* cols = new wxBoxSizer(wxHORIZONTAL);
    struct Box {
      int index, id;
      const char* label;
    };
    auto group = [&](const char* title, std::initializer_list<Box> boxes) {
      auto* s = new wxStaticBoxSizer(wxVERTICAL, this, title);
      for (const Box& b : boxes) {
        wxCheckBox*& c = boxes_[static_cast<std::size_t>(b.index)];
        c = check(b.id, b.label, values_.boxes[static_cast<std::size_t>(b.index)]);
        s->Add(c, 0, wxALL, 2);
      }
      cols->Add(s, 0, wxEXPAND | wxALL, 3);
      return s;
    };
    group("Display Settings",
          {{0, 5065, "Show Ori&gin"}, {1, 5066, "Show &Points"}, {2, 5067, "Show Pol&ygon"},
           {3, 5061, "Show &Knots"}, {4, 5068, "Show Cur&vature"}});
    group("Lock Settings", {{7, 5063, "&Locks On"}, {8, 5151, "Origin"}, {9, 5150, "Fix Point"},
                            {10, 5146, "All Points"}, {11, 5167, "End Points"}, {12, 5147, "Neigbours"},
                            {14, 5148, "Angular"}, {13, 5149, "Tangency"}, {15, 5152, "Curves"}});
    wxStaticBoxSizer* grid = group("Grid Settings", {});
    auto* h = new wxBoxSizer(wxHORIZONTAL);
    h->Add(new wxStaticText(this, wxID_ANY, "Spacing"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    spacing_ = number(5154, values_.spacing, [] {});
    spacing_->SetInitialSize(wxSize(80, -1));
    h->Add(spacing_, 0, wxALL, 2);
    wxSpinButton* spin = arrows(5156, [this](bool up) {
      spacing_->ChangeValue(wx_text(stepped_grid_spacing(std_text(spacing_->GetValue()), up)));
    });
    h->Add(spin, 0, wxALL, 2);
    grid->Add(h);
    boxes_[5] = check(5157, "Grid Visible", values_.boxes[5]);
    boxes_[6] = check(5158, "Grid Snap", values_.boxes[6]);
    grid->Add(boxes_[5], 0, wxALL, 2);
    grid->Add(boxes_[6], 0, wxALL, 2);
    const bool on = grid_controls_enabled();
    boxes_[5]->Enable(on);
    boxes_[6]->Enable(on);
    spacing_->Enable(on);
    spin->Enable(on);
    top->Add(cols);
    wxButton* ok = button(wxID_OK, "&OK", [this] { store_and_close(); });
    ok->SetDefault();
    buttons(top, {ok, button(wxID_CANCEL, "&Cancel", [this] { finish(wxID_CANCEL); }), help_button()});
    on_close([this] { finish(wxID_CANCEL); });
    lay_out(top);
  }

 private:
  void store_and_close() {
    values_.spacing = std_text(spacing_->GetValue());
    for (std::size_t i = 0; i < boxes_.size(); ++i) values_.boxes[i] = boxes_[i]->GetValue();
    if (!store_general_settings(values_)) {
      spacing_->SetFocus();
      return;
    }
    finish(wxID_OK);
  }
  GeneralSettingsValues values_;
  std::array<wxCheckBox*, 16> boxes_{};
  wxTextCtrl* spacing_;
};

// ---- Running them ------------------------------------------------------------------------------

// The dialog goes (and with it what it highlights) before the command ends.
template <class D, class... A>
void run_modal(A... a) {
  D d(a...);
  d.ShowModal();
}

int run_dialog(int command, int /*view*/, int extra) {
  switch (command) {
    case 5100: run_modal<GeneralSettingsDialog>(); return 1;
    case 5107:
      run_modal<PointValuesDialog>();
      refresh_tool_fields();
      return 1;
    case 5108: run_modal<FilletDialog>(0); return 1;
    case 5191: run_modal<FilletDialog>(ce_state().point_selection.size() == 2 ? 1 : 2); return 1;
    case 5112:
    case 5113:
      run_modal<TransformDialog>(command == 5112);
      refresh_tool_fields();
      return 1;
    case 5144:
      if (extra < 0 || extra >= curve_count()) return 1;
      run_modal<CurveSettingsDialog>(extra);
      return 1;
    case 5164:
      run_modal<FixedPointDialog>();
      refresh_tool_fields();
      return 1;
    case 5188: {
      const bool shown = tool_window_exists();
      if (shown && tool_window_host().show) tool_window_host().show(false);
      run_modal<OffsetDialog>(0, first_editable_curve(true), first_editable_curve(false));
      if (shown && tool_window_host().show) tool_window_host().show(true);
      return 1;
    }
    case 5189: run_modal<OffsetDialog>(extra, -1, -1); return 1;
    default: return 0;
  }
}

void open_help(const char* page) {
  std::string topic = std::string("CurveEdit/") + page;
  if (topic.size() > 4 && topic.compare(topic.size() - 4, 4, ".htm") == 0) topic.resize(topic.size() - 4);
  OpenHelpPage(topic);
}

}  // namespace

void curveedit_install_dialogs() {
  set_ce_dialog_runner(run_dialog);
  set_ce_help_opener(open_help);
}
