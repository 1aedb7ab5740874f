#include "dialogs/rotate_plane_bars.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "app/language.h"
#include "app/rotate_bars.h"
#include "app/window_texts.h"
#include "transform/pick_modes.h"
#include "transform/transform_state.h"
#include "transform/user_plane.h"

namespace {

// The radio buttons by index.
constexpr int kRadioIds[5] = {30529, 30642, 30615, 30644, 30723};
constexpr const char* kRadioTexts[5] = {"XY", "YZ", "ZX", "Viewing", "User"};
constexpr int kUserIndex = 4;

struct BarKind {
  int state;
  int template_id;
  int cancel_id;
  const char* caption;
  const char* instruction;
  void (*cancel)();
};
constexpr BarKind kFacet{XF_ROTATE_FACET, 10118, 30763, "Rotate triangle-to-plane",
                         "Please select a triangle that defines the plane to rotate.", rotonfa_end_command};
constexpr BarKind kTriang{XF_ROTATE_TRIANG, 10113, 30728, "Rotate plane-to-plane",
                          "Please select 3 points that define the plane to rotate.",
                          rotateontr_cancel_command};

class RotatePlaneBar : public wxDialog {
 public:
  explicit RotatePlaneBar(const BarKind& kind)
      : wxDialog(nullptr, kind.template_id, kind.caption, wxDefaultPosition, wxDefaultSize,
                 wxCAPTION | wxSTAY_ON_TOP),
        kind_(kind) {
    auto* col = new wxBoxSizer(wxVERTICAL);
    col->Add(new wxStaticText(this, wxID_ANY, kind.instruction), 0, wxALL, 6);
    auto* iso = new wxStaticBoxSizer(wxHORIZONTAL, this, "Parallel to iso-plane");
    auto* special = new wxStaticBoxSizer(wxHORIZONTAL, this, "Parallel to special plane");
    // One radio group: every button a child of the window, made in order.
    for (int i = 0; i < 5; ++i) {
      radio_[i] = new wxRadioButton(this, kRadioIds[i], kRadioTexts[i], wxDefaultPosition, wxDefaultSize,
                                    i == 0 ? wxRB_GROUP : 0);
      (i < 3 ? iso : special)->Add(radio_[i], 0, wxALL, 4);
      radio_[i]->Bind(wxEVT_RADIOBUTTON, [i](wxCommandEvent&) { set_work_plane(rotate_bar_plane_of_index(i)); });
    }
    col->Add(iso, 0, wxEXPAND | wxLEFT | wxRIGHT, 6);
    col->Add(special, 0, wxEXPAND | wxALL, 6);
    auto* cancel = new wxButton(this, kind.cancel_id, "Cancel");
    col->Add(cancel, 0, wxALIGN_RIGHT | wxALL, 6);
    SetSizerAndFit(col);
    WindowTexts texts(this);
    ApplyDialogLangTexts(kind.template_id, texts);

    const int index = rotate_bar_index_of_plane(get_work_plane());
    if (index >= 0) radio_[index]->SetValue(true);
    radio_[kUserIndex]->Enable(is_user_plane_defined() != 0);

    // Cancel, Esc and the close box end the mode; its end step hides the bar.
    auto end_mode = [this](wxCommandEvent&) { kind_.cancel(); };
    cancel->Bind(wxEVT_BUTTON, end_mode);
    Bind(wxEVT_BUTTON, end_mode, wxID_CANCEL);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { kind_.cancel(); });
  }

 private:
  const BarKind& kind_;
  wxRadioButton* radio_[5] = {};
};

RotatePlaneBar* g_facet_bar = nullptr;
RotatePlaneBar* g_triang_bar = nullptr;

RotatePlaneBar*& bar_slot(int state) { return state == XF_ROTATE_FACET ? g_facet_bar : g_triang_bar; }

void show_bar(const BarKind& kind) {
  RotatePlaneBar*& bar = bar_slot(kind.state);
  if (!bar) {
    bar = new RotatePlaneBar(kind);
    // Beside the view: at the main window's top right, below its bars.
    if (wxWindow* top = wxTheApp ? wxTheApp->GetTopWindow() : nullptr) {
      const wxRect r = top->GetScreenRect();
      bar->Move(r.GetRight() - bar->GetSize().x - 24, r.GetTop() + 110);
    }
  }
  bar->Show();
}

void hide_bar(int state) {
  RotatePlaneBar*& bar = bar_slot(state);
  if (!bar) return;
  bar->Hide();
  // Destroyed once the event that ended the mode is done with it.
  bar->Destroy();
  bar = nullptr;
}

}  // namespace

int rotate_bar_index_of_plane(int plane) {
  switch (plane) {
    case 1: return 0;
    case 2: return 2;
    case 3: return 1;
    case 4: return 3;
    case 5: return 4;
    default: return -1;
  }
}

int rotate_bar_plane_of_index(int index) {
  static constexpr int kPlanes[5] = {1, 3, 2, 4, 5};
  return index >= 0 && index < 5 ? kPlanes[index] : 0;
}

wxDialog* rotate_plane_bar(int state) {
  if (state != XF_ROTATE_FACET && state != XF_ROTATE_TRIANG) return nullptr;
  return bar_slot(state);
}

void rotonfa_bar_show() { show_bar(kFacet); }
void rotonfa_bar_hide() { hide_bar(XF_ROTATE_FACET); }
void rotontr_bar_show() { show_bar(kTriang); }
void rotontr_bar_hide() { hide_bar(XF_ROTATE_TRIANG); }

void install_rotate_plane_bars() {
  RotateBarHooks& h = rotate_bar_hooks();
  h.show = [](int state) {
    if (state == XF_ROTATE_FACET) rotonfa_bar_show();
    if (state == XF_ROTATE_TRIANG) rotontr_bar_show();
  };
  h.hide = [](int state) {
    if (state == XF_ROTATE_FACET || state == XF_ROTATE_TRIANG) hide_bar(state);
  };
}
