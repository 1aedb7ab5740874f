#include "app/fix_help_dlg.h"

#include <wx/bmpbuttn.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/command_ids.h"
#include "app/frame_commands.h"
#include "app/main_frame.h"
#include "app/message_boxes.h"
#include "app/pictures.h"
#include "app/rv_tree_ctrl.h"
#include "app/shell_doc.h"
#include "app/tri_edit_bar_hooks.h"
#include "app/window_texts.h"
#include "core/alloc.h"
#include "core/shell.h"
#include "model/model_list.h"
#include "select/error_display_mode.h"

using namespace fixhelp_ids;

namespace {

CFixHelpDlg* g_fix_help = nullptr;

struct Step {
  int id;
  const char* label;
  const char* tip;
  int picture;  // up; down is the next number
  int x, y;     // place in the window
};

constexpr int kButton = 54;
constexpr Step kSteps[] = {
    {IDC_FH_VERIFY, "Verify", "Start model verify", 10624, 14, 24},
    {IDC_FH_REPAIR, "Repair", "Start model repair", 10628, 72, 24},
    {IDC_FH_SELFINTERSECT, "Self-intersect", "Start remove self-intersection command", 10632, 130,
     24},
    {IDC_FH_FILL_GAP, "Fill Gap", "Fill selected gap with triangles", 10636, 14, 110},
    {IDC_FH_JOIN_GAPS, "Join Gaps", "Create surface between two gap curves", 10640, 72, 110},
    {IDC_FH_OFFSET, "Offset", "Start offset command on the selected model to create solid", 10652,
     150, 110},
    {IDC_FH_SUR_SELECT, "", "Set selection mode", 10644, 14, 196},
    {IDC_FH_SUR_DELETE, "", "Delete selected objects", 10648, 72, 196},
    {IDC_FH_LOCATE_ERRORS_BTN, "", "Activate Locate errors mode", kLocateOff, 130, 196},
    {IDC_FH_TRIANGLE_EDIT_BTN, "", "Start triangle edit mode", 10838, 188, 196},
};

struct Group {
  const char* title;
  int x, y, w;
};
constexpr Group kGroups[] = {
    {"Automatic repair", 6, 4, 186},
    {"Gap filling", 6, 90, 128},
    {"Offset", 142, 90, 70},
    {"Manual repair", 6, 176, 244},
};
constexpr int kGroupHeight = 82;
constexpr int kTextTop = 282;
constexpr char kIntroduction[] =
    "This window gives textual\r\nhelp on every step of\r\nof the repair process";

int command_of(int button) {
  switch (button) {
    case IDC_FH_VERIFY: return ID_VERIFY;
    case IDC_FH_REPAIR: return ID_REPAIR;
    case IDC_FH_SELFINTERSECT: return ID_SOLID_REMOVESELF;
    case IDC_FH_FILL_GAP: return ID_FILL_GAP;
    case IDC_FH_OFFSET: return ID_OFFSET;
    default: return 0;
  }
}

// After a pick of the triangle edit bar: the help text says what to do next.
void triangle_edit_observer(int, int) {
  if (!g_fix_help) return;
  g_fix_help->SetHelpText("Triangle edit: pick triangles or corners in the view;\r\n"
                          "the bar's buttons delete, separate, flip or insert them.");
}

void not_available(const char* operation) {
  MsgBoxWarn((std::string(operation) + " is not available.").c_str());
}

}  // namespace

CFixHelpDlg* fix_help_dialog() { return g_fix_help; }

CFixHelpDlg::CFixHelpDlg(wxWindow* parent) : wxPanel(parent, wxID_ANY) {
  g_fix_help = this;
  for (const Group& g : kGroups)
    new wxStaticBox(this, wxID_ANY, g.title, wxPoint(g.x, g.y), wxSize(g.w, kGroupHeight));
  for (const Step& s : kSteps) {
    auto* b = new wxBitmapButton(this, s.id, app_picture(s.picture), wxPoint(s.x, s.y),
                                 wxSize(kButton, kButton));
    if (s.id != IDC_FH_LOCATE_ERRORS_BTN) {
      b->SetBitmapPressed(app_picture(s.picture + 1));
      b->SetBitmapDisabled(app_picture(s.picture).ConvertToDisabled());
    } else {
      locate_ = b;
    }
    if (*s.label) b->SetName(s.label);
    b->SetToolTip(wxString::FromUTF8(s.tip));
    b->Enable();
    const int id = s.id;
    b->Bind(wxEVT_BUTTON, [this, id](wxCommandEvent&) { StartStep(id); });
  }
  new wxStaticText(this, IDC_FH_TEXT_STATIC, "Fix Help text:", wxPoint(10, kTextTop - 18));
  text_ = new wxTextCtrl(this, IDC_FH_TEXT, wxString(), wxPoint(10, kTextTop), wxDefaultSize,
                         wxTE_MULTILINE | wxTE_READONLY);
  text_->SetBackgroundColour(*wxWHITE);
  text_->SetForegroundColour(*wxBLACK);
  text_->SetToolTip("Advice on what to do next");
  WindowTexts texts(this);
  ApplyDialogLangTexts(IDD_FIXHELP, texts);
  SetHelpText(kIntroduction);
  UpdateLocateButton();
  Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
    PlaceText();
    e.Skip();
  });
  // Enter and Escape start nothing and close nothing.
  Bind(wxEVT_CHAR_HOOK, [](wxKeyEvent& e) {
    if (e.GetKeyCode() == WXK_RETURN || e.GetKeyCode() == WXK_NUMPAD_ENTER ||
        e.GetKeyCode() == WXK_ESCAPE)
      return;
    e.Skip();
  });
  initialised_ = true;
  PlaceText();
  // The triangle edit bar tells the window of its picks.
  if (auto observe = tri_edit_bar_hooks().set_observer) observe(triangle_edit_observer);
}

CFixHelpDlg::~CFixHelpDlg() {
  if (g_fix_help == this) g_fix_help = nullptr;
  if (auto observe = tri_edit_bar_hooks().set_observer) observe(nullptr);
}

void CFixHelpDlg::PlaceText() {
  if (!initialised_ || !text_) return;
  const wxSize c = GetClientSize();
  text_->SetSize(10, kTextTop, std::max(1, c.x - 20), std::max(1, c.y - 10 - kTextTop));
}

void CFixHelpDlg::SetHelpText(const std::string& text) {
  // The control shows line ends as the platform has them.
  std::string shown = text;
  for (std::size_t at = shown.find("\r\n"); at != std::string::npos; at = shown.find("\r\n", at))
    shown.erase(at, 1);
  if (text_) text_->ChangeValue(wxString::FromUTF8(shown));
}

std::string CFixHelpDlg::HelpText() const {
  return text_ ? text_->GetValue().utf8_string() : std::string();
}

void CFixHelpDlg::UpdateLocateButton() {
  if (!locate_) return;
  locate_picture_ = get_error_display_mode() == 0 ? kLocateOff : kLocateOn;
  const wxBitmap up = app_picture(locate_picture_);
  locate_->SetBitmapLabel(up);
  locate_->SetBitmapPressed(up);
  locate_->SetBitmapFocus(up);
  locate_->SetBitmapDisabled(app_picture(kLocateDisabled));
  locate_->Refresh();
}

void CFixHelpDlg::PostCommand(int command, const char* operation) {
  if (!g_main_frame) return;
  // A command whose core is missing says so rather than doing nothing; the
  // frame's entry makes the target pick before the command runs.
  if (!frame_services().command_core_present(command)) {
    not_available(operation);
    return;
  }
  wxQueueEvent(g_main_frame, new wxCommandEvent(wxEVT_MENU, command));
}

void CFixHelpDlg::DeleteStep() {
  CShellDoc* doc = current_document();
  if (!doc) return;
  FrameServices& s = frame_services();
  if (s.has_active_view()) {
    if (s.command_needs_target(ID_EDIT_DELETE) && !s.select_command_target(ID_EDIT_DELETE)) return;
    s.set_command_selection_level(ID_EDIT_DELETE);
  }
  if (doc->DoDeleteObject(0, &doc->m_clipboard) == 0 && current_node) current_node = nullptr;
  if (CRVTreeCtrl* tree = model_tree_ctrl())
    tree->SelectNode(current_node ? static_cast<const void*>(current_node) : nullptr, 0);
}

void CFixHelpDlg::StartStep(int button_id) {
  switch (button_id) {
    case IDC_FH_SUR_SELECT:
      frame_services().set_view_state(frame_ids::IDS_STATE_SELECT);
      return;
    case IDC_FH_SUR_DELETE:
      DeleteStep();
      return;
    case IDC_FH_JOIN_GAPS:
      PostCommand(ID_SOLID_JOINGAPS, "Join Gaps");
      return;
    case IDC_FH_LOCATE_ERRORS_BTN:
      PostCommand(ID_LOCATEERRORS_ACTIVE, "Locate Errors");
      return;
    case IDC_FH_TRIANGLE_EDIT_BTN:
      if (model_buffer && frame_services().get_view_state() != frame_ids::IDS_STATE_TRIANGLEEDIT) {
        if (auto start = tri_edit_bar_hooks().start)
          start();
        else
          not_available("Triangle edit");
      }
      return;
    default:
      break;
  }
  const int command = command_of(button_id);
  if (command == 0) return;
  for (const Step& s : kSteps)
    if (s.id == button_id) PostCommand(command, s.label);
}

CFixHelpDlg* create_fix_help_in(wxWindow* bar) {
  auto* dlg = new CFixHelpDlg(bar);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(dlg, 1, wxEXPAND);
  bar->SetSizer(sizer);
  return dlg;
}

void fix_help_close_request() {
  if (!g_main_frame) return;
  g_main_frame->SetPromptedMode(2);
  if (g_main_frame->IsFixHelpBarVisible()) g_main_frame->HideFixHelpBar();
}
