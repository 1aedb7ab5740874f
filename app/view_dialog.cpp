#include "app/view_dialog.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/eventfilter.h>
#include <wx/filedlg.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <chrono>
#include <utility>

#include "app/message_boxes.h"
#include "app/settings_ids.h"
#include "app/settings_store.h"
#include "app/view_set.h"
#include "app/viewing_dialog.h"
#include "core/shell.h"
#include "view/clip_state.h"
#include "view/redraw.h"
#include "view/view_state.h"

CViewDialog* view_dialog = nullptr;

namespace {

enum : int {
  IDC_VIEWDIALOG_MOVEUP_BTN = 30033,
  IDC_VIEWDIALOG_MOVEDOWN_BTN = 30034,
  IDC_VIEWDIALOG_ADD_BTN = 30063,
  IDC_VIEWDIALOG_DELETE_BTN = 30093,
  IDC_VIEWDIALOG_RENAME_BTN = 30109,
  IDC_VIEWDIALOG_APPLY_BTN = 31246,
  IDC_VIEWDIALOG_ANIMATE = 31248,
  IDC_VIEWDIALOG_LIST = 32323,
  IDC_VIEWDIALOG_FBV_EDIT = 32325,
  IDC_VIEWDIALOG_FPS_EDIT = 32326,
  IDC_VIEWDIALOG_SAVE = 32815,
  IDC_VIEWDIALOG_LOAD = 32816,
};

constexpr const char* kFilter = "Tarvolund view set files (*.rvs)|*.rvs|";

// The live view as a record: the start of every named view.
ViewRecord live_view() {
  ViewRecord r;
  view_state_save(&r);
  view_state_save_extra(&r);
  return r;
}

// Escape during the animation stops it and reaches no window.
class EscapeFilter : public wxEventFilter {
 public:
  explicit EscapeFilter(CViewDialog* d) : dialog_(d) { wxEvtHandler::AddFilter(this); }
  ~EscapeFilter() override { wxEvtHandler::RemoveFilter(this); }
  int FilterEvent(wxEvent& e) override {
    const wxEventType t = e.GetEventType();
    if ((t == wxEVT_KEY_DOWN || t == wxEVT_CHAR_HOOK || t == wxEVT_CHAR || t == wxEVT_KEY_UP) &&
        static_cast<wxKeyEvent&>(e).GetKeyCode() == WXK_ESCAPE) {
      if (t != wxEVT_KEY_UP) dialog_->CallAfter([d = dialog_] { d->StopAnimation(); });
      return Event_Processed;
    }
    return Event_Skip;
  }

 private:
  CViewDialog* dialog_;
};

}  // namespace

std::vector<AnimationStep> animation_plan(std::size_t views, int frames_between) {
  std::vector<AnimationStep> plan;
  if (views == 0) return plan;
  plan.push_back({0, 0, 0});
  for (std::size_t a = 0; a + 1 < views; ++a) {
    for (int k = 1; k <= frames_between; ++k)
      plan.push_back({a, a + 1, static_cast<double>(k) / (frames_between + 1)});
    plan.push_back({a + 1, a + 1, 0});
  }
  return plan;
}

CViewDialog::CViewDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Views", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      timer_(this) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  list_ = new wxListBox(this, IDC_VIEWDIALOG_LIST, wxDefaultPosition, FromDIP(wxSize(160, 200)));
  top->Add(list_, 1, wxEXPAND | wxALL, 4);
  struct Button {
    int id;
    const char* label;
    const char* tip;
    void (CViewDialog::*fn)();
  };
  const Button buttons[] = {
      {IDC_VIEWDIALOG_MOVEUP_BTN, "Up", "Move up", &CViewDialog::OnMoveUpButton},
      {IDC_VIEWDIALOG_MOVEDOWN_BTN, "Down", "Move down", &CViewDialog::OnMoveDownButton},
      {IDC_VIEWDIALOG_ADD_BTN, "Add", "Add view", &CViewDialog::OnAddButton},
      {IDC_VIEWDIALOG_DELETE_BTN, "Delete", "Delete view", &CViewDialog::OnDeleteButton},
      {IDC_VIEWDIALOG_RENAME_BTN, "Rename", "Rename view", nullptr},
      {IDC_VIEWDIALOG_APPLY_BTN, "Apply", "Apply view", &CViewDialog::OnApplyButton},
  };
  auto* grid = new wxGridSizer(3, 2, 2);
  for (const Button& b : buttons) {
    auto* button = new wxButton(this, b.id, b.label, wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    button->SetToolTip(b.tip);
    grid->Add(button, 0, wxEXPAND);
    if (b.fn) {
      const auto fn = b.fn;
      button->Bind(wxEVT_BUTTON, [this, fn](wxCommandEvent&) { (this->*fn)(); });
    } else {
      button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRenameButton(); });
    }
  }
  top->Add(grid, 0, wxEXPAND | wxLEFT | wxRIGHT, 4);
  auto* animate = new wxButton(this, IDC_VIEWDIALOG_ANIMATE, "Animate");
  animate->SetToolTip("Run animation");
  animate->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAnimateButton(); });
  top->Add(animate, 0, wxEXPAND | wxALL, 4);
  auto* fields = new wxFlexGridSizer(2, 2, 4);
  settings_get_int(stg::STG_VIEW_DIALOG_FBV, frames_between);
  settings_get_int(stg::STG_VIEW_DIALOG_FPS, frames_per_second);
  fbv_ = new wxTextCtrl(this, IDC_VIEWDIALOG_FBV_EDIT, std::to_string(frames_between));
  fps_ = new wxTextCtrl(this, IDC_VIEWDIALOG_FPS_EDIT, std::to_string(frames_per_second));
  fields->Add(new wxStaticText(this, wxID_ANY, "Frames between"), 0, wxALIGN_CENTER_VERTICAL);
  fields->Add(fbv_, 1, wxEXPAND);
  fields->Add(new wxStaticText(this, wxID_ANY, "Frames/s"), 0, wxALIGN_CENTER_VERTICAL);
  fields->Add(fps_, 1, wxEXPAND);
  top->Add(fields, 0, wxEXPAND | wxALL, 4);
  auto* save = new wxButton(this, IDC_VIEWDIALOG_SAVE, "Save View Set");
  auto* load = new wxButton(this, IDC_VIEWDIALOG_LOAD, "Load View Set");
  save->SetToolTip("Save view set into a file");
  load->SetToolTip("Load view set from a file");
  save->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSaveViewSet(); });
  load->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnLoadViewSet(); });
  top->Add(save, 0, wxEXPAND | wxLEFT | wxRIGHT, 4);
  top->Add(load, 0, wxEXPAND | wxALL, 4);
  SetSizerAndFit(top);
  int x = 10, y = 10;
  settings_get_int(stg::STG_VIEW_DIALOG_POS_X, x);
  settings_get_int(stg::STG_VIEW_DIALOG_POS_Y, y);
  Move(x, y);
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { NextFrame(); });
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
    if (e.CanVeto()) {
      e.Veto();
      if (!animating()) Hide();
      return;
    }
    StopAnimation();
    e.Skip();
  });
}

CViewDialog::~CViewDialog() {
  StopAnimation();
  const wxPoint p = GetPosition();
  settings_set_int(stg::STG_VIEW_DIALOG_POS_X, p.x);
  settings_set_int(stg::STG_VIEW_DIALOG_POS_Y, p.y);
  settings_set_int(stg::STG_VIEW_DIALOG_FBV, frames_between);
  settings_set_int(stg::STG_VIEW_DIALOG_FPS, frames_per_second);
  if (view_dialog == this) view_dialog = nullptr;
}

int CViewDialog::Selection() const {
  const int s = list_->GetSelection();
  return s == wxNOT_FOUND || s >= static_cast<int>(views_.size()) ? -1 : s;
}

void CViewDialog::RefillList() {
  list_->Clear();
  for (const ViewRecord& v : views_) list_->Append(wxString::FromUTF8(view_record_name(v)));
}

bool CViewDialog::RefuseWhileAnimating() {
  if (!animating()) return false;
  wxBell();
  return true;
}

void apply_named_view(const ViewRecord& r, const char* reason) {
  view_state_restore(&r);
  view_state_restore_extra(&r);
  viewing_page_update_clip_controls();
  redraw_all_views(reason);
}

void apply_animation_step(const std::vector<ViewRecord>& views, const AnimationStep& s) {
  if (s.t == 0) {
    apply_named_view(views[s.a], "CViewDialog::OnAnimateButton_3");
    return;
  }
  ViewRecord frame = views[s.a];
  view_state_interpolate(&frame, &views[s.a], &views[s.b], s.t);
  apply_named_view(frame, "CViewDialog::OnAnimateButton_2");
}

void CViewDialog::ApplyView(const ViewRecord& r, const char* reason) { apply_named_view(r, reason); }

void CViewDialog::OnAddButton() {
  const std::string name = "View " + std::to_string(name_counter_++);
  ViewRecord r = live_view();
  set_view_record_name(r, name);
  views_.push_back(r);
  list_->Append(wxString::FromUTF8(name));
}

void CViewDialog::OnDeleteButton() {
  const int s = Selection();
  if (s < 0 || RefuseWhileAnimating()) return;
  views_.erase(views_.begin() + s);
  list_->Delete(static_cast<unsigned>(s));
  if (!views_.empty()) list_->SetSelection(std::min(s, static_cast<int>(views_.size()) - 1));
}

void CViewDialog::OnRenameButton(const std::string* given) {
  const int s = Selection();
  if (s < 0) return;
  std::string name = view_record_name(views_[static_cast<std::size_t>(s)]);
  if (given) {
    name = *given;
  } else if (!InputTextDlgInit(41370, 41371, name)) {
    return;
  }
  // A double quote would end the name in a view-set file.
  std::erase(name, '"');
  if (name.size() > 254) name.resize(254);
  std::vector<std::string> names;
  for (const ViewRecord& v : views_) names.push_back(view_record_name(v));
  if (name.empty() || view_name_refused(names, name)) return;
  set_view_record_name(views_[static_cast<std::size_t>(s)], name);
  list_->SetString(static_cast<unsigned>(s), wxString::FromUTF8(name));
  list_->SetSelection(s);
}

void CViewDialog::OnMoveUpButton() {
  const int s = Selection();
  if (s <= 0 || views_.size() < 2 || RefuseWhileAnimating()) return;
  std::swap(views_[static_cast<std::size_t>(s)], views_[static_cast<std::size_t>(s - 1)]);
  RefillList();
  list_->SetSelection(s - 1);
}

void CViewDialog::OnMoveDownButton() {
  const int s = Selection();
  if (s < 0 || s + 1 >= static_cast<int>(views_.size()) || RefuseWhileAnimating()) return;
  std::swap(views_[static_cast<std::size_t>(s)], views_[static_cast<std::size_t>(s + 1)]);
  RefillList();
  list_->SetSelection(s + 1);
}

void CViewDialog::OnApplyButton() {
  const int s = Selection();
  if (s < 0) return;
  ApplyView(views_[static_cast<std::size_t>(s)], "CViewDialog::OnApplyButton");
}

bool CViewDialog::ReadAnimationFields() {
  long fbv = 0, fps = 0;
  if (!fbv_->GetValue().ToLong(&fbv) || fbv < 0 || fbv > 10000) {
    MsgBoxWarn("Please enter an integer between 0 and 10000.");
    return false;
  }
  if (!fps_->GetValue().ToLong(&fps) || fps < 1 || fps > 500) {
    MsgBoxWarn("Please enter an integer between 1 and 500.");
    return false;
  }
  frames_between = static_cast<int>(fbv);
  frames_per_second = static_cast<int>(fps);
  return true;
}

void CViewDialog::OnAnimateButton() {
  if (views_.empty() || animating() || !ReadAnimationFields()) return;
  plan_ = animation_plan(views_.size(), frames_between);
  frames_drawn_ = 0;
  // The delay: a frame's share of a second less what the first view took.
  const auto start = std::chrono::steady_clock::now();
  ApplyView(views_[0], "CViewDialog::OnAnimateButton_1");
  ++frames_drawn_;
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
  delay_ms_ = static_cast<int>(1000 / frames_per_second - took);
  if (delay_ms_ < 1) delay_ms_ = 0;
  step_ = 1;
  if (step_ >= plan_.size()) return;
  escape_ = std::make_unique<EscapeFilter>(this);
  // A delay of 0 still lets the program's events run between frames.
  timer_.Start(std::max(delay_ms_, 1));
}

void CViewDialog::NextFrame() {
  if (step_ >= plan_.size()) {
    StopAnimation();
    return;
  }
  apply_animation_step(views_, plan_[step_++]);
  ++frames_drawn_;
  if (step_ >= plan_.size()) StopAnimation();
}

void CViewDialog::StopAnimation() {
  timer_.Stop();
  escape_.reset();
  plan_.clear();
  step_ = 0;
}

int CViewDialog::SaveViewSet(const std::filesystem::path& chosen) {
  if (views_.empty()) {
    MsgBoxWarn(GetLangTextOr(41512, "The view list is empty. Nothing to save.").c_str());
    return 0;
  }
  if (chosen.filename().empty()) return 0;
  std::string why;
  if (!save_view_set_file(view_set_file_name(chosen), views_, &why)) {
    MsgBoxWarn(("The view set was not saved: " + why).c_str());
    return 0;
  }
  return 1;
}

int CViewDialog::LoadViewSet(const std::filesystem::path& path) {
  if (RefuseWhileAnimating()) return 0;
  std::string why;
  std::vector<ViewRecord> loaded;
  if (!load_view_set_file(path, live_view(), loaded, &why)) {
    MsgBoxWarn(("The view set was not loaded: " + why).c_str());
    return 0;
  }
  views_ = std::move(loaded);
  RefillList();
  return 1;
}

void CViewDialog::OnSaveViewSet() {
  if (views_.empty()) {
    SaveViewSet({});
    return;
  }
  wxFileDialog d(this, "Save View Set", wxString(), wxString(), kFilter, wxFD_SAVE);
  if (d.ShowModal() == wxID_OK) SaveViewSet(d.GetPath().utf8_string());
}

void CViewDialog::OnLoadViewSet() {
  wxFileDialog d(this, "Load View Set", wxString(), wxString(), kFilter, wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  if (d.ShowModal() == wxID_OK) LoadViewSet(d.GetPath().utf8_string());
}

void toggle_view_dialog(wxWindow* parent) {
  if (!view_dialog) view_dialog = new CViewDialog(parent);
  if (view_dialog->IsShown())
    view_dialog->Hide();
  else
    view_dialog->Show();
}

bool view_dialog_shown() { return view_dialog && view_dialog->IsShown(); }
