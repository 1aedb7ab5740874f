#include "dialogs/slice_dialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "app/main_frame.h"
#include "app/menus.h"
#include "app/slice_dialog_hooks.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/shell.h"
#include "model/entity_kinds.h"
#include "model/io/entity_names.h"
#include "model/model_list.h"
#include "model/ops/support_ops.h"
#include "view/picking.h"
#include "view/redraw.h"
#include "view/scene.h"

namespace {

constexpr const char* kEmptySelection = "The selected model has no data.";
constexpr const char* kSelectSupport = "Please select a support node.";
constexpr const char* kSelectPart = "Please select a shell.";
constexpr const char* kNotAnStl = "Please select an STL model.";
constexpr const char* kPleaseSelect = "Please select";
constexpr const char* kNotOriented = "Shell may not be oriented properly. \nDo you want to continue?";

PickTag g_part, g_support;
bool g_part_set = false, g_support_set = false;

int32_t* chosen(const PickTag& tag, bool set) { return set ? pick_tag_record(tag) : nullptr; }

// The drawn records that lie in the chosen part or support.
bool chosen_record_filter(const int32_t* rec) {
  for (const int32_t* m : {slice_chosen_part(), slice_chosen_support()})
    if (m && rec >= m && rec < m + rec_totlen(m)) return true;
  return false;
}

// The view marks the choices while there are any.
void show_choices() {
  const bool any = slice_chosen_part() || slice_chosen_support();
  set_scene_choice_filter(any ? chosen_record_filter : nullptr);
  redraw_all_views("CSliceDialog choices");
}

void forget_choices() {
  g_part_set = g_support_set = false;
  show_choices();
}

int32_t* current_entity() { return current_node ? model_node_entity(current_node) : nullptr; }

class CSliceDialog;
CSliceDialog* g_dialog = nullptr;

class CSliceDialog : public wxDialog {
 public:
  explicit CSliceDialog(wxWindow* parent) : wxDialog(parent, IDD_SLICE_DIALOG, "Slice nodes") {
    auto* body = new wxBoxSizer(wxVERTICAL);
    const auto side = [&](int check_id, const char* check, int select_id, int label_id, const char* label,
                          wxCheckBox** box, wxButton** button, wxStaticText** name) {
      auto* row = new wxBoxSizer(wxHORIZONTAL);
      *box = new wxCheckBox(this, check_id, check);
      *button = new wxButton(this, select_id, "Select");
      *name = new wxStaticText(this, label_id, label, wxDefaultPosition, wxSize(220, -1));
      row->Add(*box, 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
      row->Add(*button, 0, wxALL, 4);
      row->Add(*name, 1, wxALIGN_CENTER_VERTICAL | wxALL, 4);
      body->Add(row, 0, wxEXPAND);
    };
    side(IDC_SLICE_PART, "Part", IDC_SLICE_SELECT_PART, IDC_SLICE_PART_NAME, "Part  name__", &part_box_,
         &part_button_, &part_name_);
    side(IDC_SLICE_SUPPORT, "Support", IDC_SLICE_SELECT_SUPPORT, IDC_SLICE_SUPPORT_NAME, "Support  name__",
         &support_box_, &support_button_, &support_name_);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    ok_ = new wxButton(this, IDC_SLICE_OK, "OK");
    buttons->Add(ok_, 0, wxALL, 4);
    buttons->Add(new wxButton(this, IDC_SLICE_CANCEL, "Cancel"), 0, wxALL, 4);
    buttons->Add(new wxButton(this, ID_SLICE_HELP, "Help"), 0, wxALL, 4);
    body->Add(buttons, 0, wxALIGN_RIGHT);
    SetSizerAndFit(body);

    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnCheck(kSlicePart); }, IDC_SLICE_PART);
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnCheck(kSliceSupport); }, IDC_SLICE_SUPPORT);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSelect(kSlicePart); }, IDC_SLICE_SELECT_PART);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSelect(kSliceSupport); }, IDC_SLICE_SELECT_SUPPORT);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSliceOk(); }, IDC_SLICE_OK);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSliceCancel(); }, IDC_SLICE_CANCEL);
    Bind(wxEVT_BUTTON, [](wxCommandEvent&) { OpenHelpTopic(); }, ID_SLICE_HELP);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnSliceCancel(); });
    Bind(wxEVT_SHOW, [this](wxShowEvent& e) {
      if (e.IsShown()) UpdateOkButton();
      e.Skip();
    });
    InitChoices();
  }

 private:
  void InitChoices() {
    const int32_t* rec = current_entity();
    const bool support = rec && group_flag_a_or_special(rec);
    part_box_->SetValue(!support);
    support_box_->SetValue(support);
    OnSelect(support ? kSliceSupport : kSlicePart);
    Enable(support ? kSlicePart : kSliceSupport, false);
    UpdateOkButton();
  }

  // The side's Select button and label follow its check; a cleared side
  // forgets its choice.
  void Enable(int role, bool on) {
    (role == kSlicePart ? part_button_ : support_button_)->Enable(on);
    wxStaticText* name = role == kSlicePart ? part_name_ : support_name_;
    name->Enable(on);
    if (!on) {
      (role == kSlicePart ? g_part_set : g_support_set) = false;
      name->SetLabel(kPleaseSelect);
      show_choices();
    }
  }

  void OnCheck(int role) {
    Enable(role, (role == kSlicePart ? part_box_ : support_box_)->GetValue());
    UpdateOkButton();
  }

  void OnSelect(int role) {
    int32_t* rec = nullptr;
    if (validate_slice_selection(role, true, &rec) == 0) {
      const char* name = get_record_name(rec);
      if (role == kSlicePart) {
        g_part = pick_tag(rec), g_part_set = true;
        part_name_->SetLabel(wxString::FromUTF8(name ? name : ""));
      } else {
        g_support = pick_tag(rec), g_support_set = true;
        support_name_->SetLabel(wxString::FromUTF8(name ? name : ""));
      }
      show_choices();
    }
    UpdateOkButton();
  }

  // OK is enabled once a part or a support is chosen; nothing disables it.
  void UpdateOkButton() {
    if (slice_chosen_part() || slice_chosen_support()) ok_->Enable(true);
  }

  void OnSliceOk() {
    int32_t* part = slice_chosen_part();
    if (part && !entity_has_no_triangle_kind(part) && !MsgBoxYesNo(kNotOriented)) {
      OnSliceCancel();
      return;
    }
    int32_t* support = slice_chosen_support();
    Close_();
    if (slice_dialog_hooks().slice) slice_dialog_hooks().slice(part, support);
    forget_choices();
  }

  void OnSliceCancel() {
    forget_choices();
    Close_();
    if (slice_dialog_hooks().cancelled) slice_dialog_hooks().cancelled();
  }

  void Close_() {
    g_dialog = nullptr;
    Hide();
    Destroy();
  }

  wxCheckBox *part_box_ = nullptr, *support_box_ = nullptr;
  wxButton *part_button_ = nullptr, *support_button_ = nullptr, *ok_ = nullptr;
  wxStaticText *part_name_ = nullptr, *support_name_ = nullptr;
};

void open_slice_dialog() {
  if (g_dialog) {
    g_dialog->Raise();
    return;
  }
  if (!current_node) return;
  forget_choices();
  g_dialog = new CSliceDialog(g_main_frame);
  g_dialog->Show();
}

}  // namespace

int slice_selection_check(const int32_t* rec, int role, bool explain) {
  if (!rec || rec_datalen(rec) <= 0) {
    if (explain) MsgBoxWarn(kEmptySelection);
    return 3;
  }
  if (!entity_has_polyhd(rec)) {
    if (explain) MsgBoxWarn(kNotAnStl);
    return 3;
  }
  const bool support_group = group_flag_a_or_special(rec) != 0;
  if (role == kSliceSupport && !support_group) {
    MsgBoxWarn(kSelectSupport);
    return 3;
  }
  if (role == kSlicePart && support_group) {
    MsgBoxWarn(kSelectPart);
    return 3;
  }
  return 0;
}

int validate_slice_selection(int role, bool explain, int32_t** rec) {
  if (slice_dialog_hooks().group_level && !slice_dialog_hooks().group_level()) return 3;
  int32_t* current = current_entity();
  if (!current) return 3;
  const int result = slice_selection_check(current, role, explain);
  if (result == 0 && rec) *rec = current;
  return result;
}

int32_t* slice_chosen_part() { return chosen(g_part, g_part_set); }
int32_t* slice_chosen_support() { return chosen(g_support, g_support_set); }

void install_slice_dialog() {
  slice_dialog_hooks().open = open_slice_dialog;
  slice_dialog_hooks().is_open = [] { return g_dialog != nullptr; };
}
