#include "app/main_frame.h"
#include "app/display_options_sheet.h"
#include "app/display_commands.h"
#include "app/doc_view_commands.h"
#include "app/dock_bars.h"
#include "app/toolbar_tips.h"
#include "view/view_commands.h"
#include "app/view_dialog.h"

#include <wx/aui/aui.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/statusbr.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <initializer_list>

#include "app/bar_state.h"
#include "app/command_ids.h"
#include "app/command_line.h"
#include "app/file_settings_cmd.h"
#include "app/fix_help_dlg.h"
#include "app/operation_mode_dlg.h"
#include "app/input_lock.h"
#include "app/rv_tree_ctrl.h"
#include "app/tools_window.h"
#include "app/progress_windows.h"
#include "app/language.h"
#include "app/markup_link.h"
#include "app/menus.h"
#include "app/profile.h"
#include "app/settings_store.h"
#include "app/shell_app.h"
#include "app/undo_history.h"
#include "app/core_values.h"
#include "app/frame_commands.h"
#include "app/status_texts.h"
#include "app/toolbar_art.h"
#include "app/viewing_dialog.h"
#include "core/edition.h"
#include "view/interaction_state.h"
#include "view/shortcuts.h"
#include "view/view_settings.h"

CMainFrame* g_main_frame = nullptr;

namespace {

constexpr int STG_CURR_LANGUAGE = 1670;
constexpr int SEP = 0;  // a separator in a button list

struct BarDef {
  int resource;
  const char* title;
  std::initializer_list<int> buttons;
};

// The toolbars in creation order: Orvaset and System first, then the rest.
const BarDef kBars[] = {
    {IDR_ORVASETBAR, "Orvaset toolbar", {ID_ORVASET_EXPORT}},
    {IDR_MAINFRAME,
     "System toolbar",
     {ID_FILE_NEW, ID_FILE_OPEN, ID_DOCUMENT_CLOSE, ID_FILE_SAVE, SEP, ID_EDIT_CUT, ID_EDIT_COPY,
      ID_EDIT_PASTE, ID_EDIT_DELETE, SEP, ID_EDIT_UNDO, ID_EDIT_REDO}},
    // The quad-view button joins with its command.
    {IDR_VIEWBAR,
     "Viewing toolbar",
     {ID_VIEW_ERASEALL, ID_VIEW_DISPLAYALL, SEP, ID_VIEW_BLINK, SEP, ID_VIEWMODE_PAN,
      ID_VIEW_DRAWALL, ID_VIEWMODE_ZOOM, ID_ZOOM_HALF, SEP, ID_DPY_WIREFRAME, ID_DPY_SHADED,
      ID_DPY_SHADEDANDWF, SEP, ID_SHOW_SEL_BBOX, ID_VIEW_BOXMODE}},
    {IDR_VIEWDIRBAR,
     "View direction toolbar",
     {ID_VIEW_TB_X, ID_VIEW_TB_Y, ID_VIEW_TB_Z, ID_VIEWDIRECTIONS_DEFAULT}},
    {IDR_CLIPPINGBAR, "Clipping toolbar", {CG_ID_VIEW_COLORSDLG}},
    {IDR_PRINT3DCOLBAR, "3D Printer color toolbar", {CG_ID_3DPRINTERMODE}},
    {IDR_TOOLSBAR1,
     "Tools toolbar",
     {ID_VERIFY, SEP, ID_TRANS_ROTATE_INTER, ID_TRANS_ROTATE_FACET}},
    {IDR_TOOLSBAR2,
     "Tools toolbar",
     {ID_VERIFY, ID_REPAIR, ID_TRIANGULATE, SEP, ID_EDIT_TRIANGLES_DELETE}},
    {IDR_TOOLSBAR3,
     "Tools toolbar",
     {ID_VERIFY, ID_REPAIR, SEP, ID_EDIT_TRIANGLES_DELETE}},
    // The Model Tree button joins with its command.
    {IDR_DIALOGBAR,
     "Dialog toolbar",
     {CG_ID_VIEW_COLORSDLG, SEP, CG_ID_VIEW_SELECTIONDLG, CG_ID_VIEW_VIEWDLG}},
    {IDR_SHOWBAR,
     "Show toolbar",
     {ID_CLIPPING_ONOFF_BTN, ID_CLIPCURVES_SHOW_BTN, SEP, ID_VIEW_DISPLAY_TRIMCURVES, SEP,
      ID_VIEW_DISPLAY_TEX_MARKERS, ID_VIEW_DISPLAY_TEX_IMAGES, SEP, ID_VIEW_DISPLAY_TR_DUPLICATE,
      ID_VIEW_DISPLAY_TR_OVERLAPPING, ID_VIEW_DISPLAY_TR_INTERSECTING, ID_VIEW_DISPLAY_TR_3EDGES,
      ID_VIEW_DISPLAY_TR_OPP_NORMAL, ID_VIEW_DISPLAY_TR_ALL_ERRORS, ID_VIEW_DISPLAY_GAPS,
      ID_VIEW_DISPLAY_THINWALLS}},
    {IDR_ERRORSBAR,
     "Show toolbar",
     {ID_VIEW_DISPLAY_TR_ALL_ERRORS, ID_VIEW_DISPLAY_TR_DUPLICATE, ID_VIEW_DISPLAY_TR_OVERLAPPING,
      ID_VIEW_DISPLAY_TR_INTERSECTING, ID_VIEW_DISPLAY_TR_3EDGES, ID_VIEW_DISPLAY_TR_OPP_NORMAL,
      ID_VIEW_DISPLAY_THINWALLS, ID_VIEW_DISPLAY_GAPS}},
    {IDR_DIMENSIONSBAR,
     "Dimensions toolbar",
     {ID_POPUP_DIMENS_POINT, ID_POPUP_DIMENS_DIST, ID_POPUP_DIMENS_ANGLE, ID_POPUP_DIMENS_RADIUS,
      SEP, ID_POPUP_DIMENSIONING, ID_DIMENSIONS_VOLUME, ID_POPUP_DIMENS_MODELINFO,
      ID_DIMENS_EXPORTMINFO, SEP, ID_DIMENSIONS_SHOWANNOTATIONS,
      ID_DIMENSIONS_DELETEANNOTATIONS}},
    {IDR_TRANSFORMBAR,
     "Transform toolbar",
     {ID_TRANS_MOVE_INTER, ID_TRANS_SCALE_INTER, ID_TRANS_ROTATE_INTER, ID_TRANS_MIRROR_INTER, SEP,
      ID_TRANS_FIXP_INTER, ID_TRANS_FIXP_SHOW}},
    {IDR_CURVEBAR,
     "Curve toolbar",
     {ID_INPUT_BSPLINE, ID_INPUT_POLYGON, ID_NSIDED_POLYGON, ID_CURVE_CIRCLE, ID_CURVE_ARC,
      ID_CURVE_OFFSEDIT, ID_EDIT_POLYGON, ID_VIEW_IMGTMPL}},
    {IDR_SURFACEBAR,
     "Surface toolbar",
     {ID_CREATE_PRIMITIVE, ID_SURFACE_EXTRUDE, ID_SURFACE_ROTATE, SEP, ID_SURFACE_SKIN,
      ID_FIT_TO_CURVES, SEP, ID_SURFACE_BUILD, ID_SECTION_PARAMS, ID_CREATE_SILHOUETTE}},
    {IDR_COMBINEBAR,
     "Combine toolbar",
     {ID_TRIMCURVESURF, ID_TRIMSURFSURF, ID_TRIMSURFALL, ID_SURFACE_UNIONALL, SEP, ID_ROLLINGBALL,
      ID_TRIM_VARIABLE, SEP, ID_SURFACE_UNTRIM}},
    {IDR_RENDERBAR,
     "Render toolbar",
     {ID_MODEL_PROPERTIES, ID_LIGHT_PROPERTIES, ID_SCENE_PROPERTIES, ID_TEXTURE_PROPERTIES, SEP,
      ID_SCENEEDIT, ID_RENDER_RAYLUNE}},
};

// The second commands of the buttons that have one (the right mouse button).
const std::pair<int, int> kRightCommands[] = {
    {ID_TRANS_MOVE_INTER, ID_TRANS_MOVE_EDITPT},     {ID_TRANS_SCALE_INTER, ID_TRANS_SCALE_NUMERIC},
    {ID_TRANS_ROTATE_INTER, ID_TRANS_ROTATE_NUMERIC}, {ID_TRANS_MIRROR_INTER, ID_TRANS_MIRROR_NUMERIC},
    {ID_TRANS_FIXP_INTER, ID_TRANS_FIXP_NUMERIC},     {ID_VIEW_ERASEALL, ID_VIEW_HIDEOBJECT},
    {ID_VIEW_DISPLAYALL, ID_VIEW_DISPLOBJECT},        {ID_VIEWMODE_PAN, ID_VIEWMODE_DRAW_LINE},
    {ID_VIEW_DRAWALL, ID_VIEW_FITOBJECT},             {ID_VIEWMODE_ZOOM, ID_VIEWMODE_DRAW_BOX},
    {ID_ZOOM_HALF, ID_ZOOM_DOUBLE},                   {ID_DPY_WIREFRAME, ID_OBJ_WIREFRAME},
    {ID_DPY_SHADED, ID_OBJ_SHADED},                   {ID_DPY_SHADEDANDWF, ID_OBJ_SHADEDANDWF},
    {ID_VIEW_TB_X, view_cmd::ID_VIEW_TB_MINUSX},      {ID_VIEW_TB_Y, view_cmd::ID_VIEW_TB_MINUSY},
    {ID_VIEW_TB_Z, view_cmd::ID_VIEW_TB_MINUSZ},      {ID_VIEW_IMGTMPL, frame_ids::ID_VIEW_USEIMGTMPL},
    {ID_SCENEEDIT, view_cmd::ID_SCENE_FIT},
};

int right_button_command(int command) {
  for (const auto& [left, right] : kRightCommands)
    if (left == command) return right;
  return -1;
}

const BarDef* find_bar(int resource) {
  for (const BarDef& b : kBars)
    if (b.resource == resource) return &b;
  return nullptr;
}

}  // namespace

std::vector<int> toolbar_commands() {
  std::vector<int> out;
  for (const BarDef& b : kBars)
    for (const int command : b.buttons)
      if (command != SEP && std::find(out.begin(), out.end(), command) == out.end())
        out.push_back(command);
  return out;
}

namespace {

std::string pane_name(int id) { return "bar" + std::to_string(id); }

constexpr int kButtonSize = 16;  // the pictures' size on the bars

// Sets the check mark of items that can carry one.
void check_item(wxUpdateUIEvent& e, bool checked) {
  if (e.IsCheckable()) e.Check(checked);
}

bool in(int edition, std::initializer_list<int> list) {
  return std::find(list.begin(), list.end(), edition) != list.end();
}

}  // namespace

CMainFrame::CMainFrame() = default;

CMainFrame::~CMainFrame() {
  if (status_bar_sink() == this) set_status_bar_sink(nullptr);
  if (g_main_frame == this) {
    interaction_state_hooks().suspend_accelerators = nullptr;
    interaction_state_hooks().resume_accelerators = nullptr;
  }
  if (aui_) aui_->UnInit();
}

bool CMainFrame::Create(wxDocManager* manager, const wxString& title) {
  // The frame window, hidden until start-up places it.
  if (!wxDocParentFrame::Create(manager, nullptr, wxID_ANY, title, wxDefaultPosition,
                                wxDefaultSize, wxDEFAULT_FRAME_STYLE)) {
    return false;
  }
  g_main_frame = this;
  if (OnCreate() != 0) {
    Destroy();
    return false;
  }
  normal_rect_ = GetRect();
  Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);
  Bind(wxEVT_MOVE, [this](wxMoveEvent& e) {
    OnMoveOrSize();
    e.Skip();
  });
  Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
    OnMoveOrSize();
    e.Skip();
  });
  Bind(wxEVT_MENU, &CMainFrame::OnExitCommand, this, ID_APP_EXIT);
  // Closing the Fix Help bar is the repair help window's close request.
  Bind(wxEVT_AUI_PANE_CLOSE, [](wxAuiManagerEvent& e) {
    wxAuiPaneInfo* pane = e.GetPane();
    if (pane && pane->window && pane->window->GetId() == IDD_FIXHELP_BAR) {
      e.Veto();
      fix_help_close_request();
      return;
    }
    e.Skip();
  });
  Bind(wxEVT_MENU_HIGHLIGHT, &CMainFrame::OnMenuHighlight, this);
  Bind(wxEVT_IDLE, [this](wxIdleEvent& e) {
    OnIdleUpdate();
    e.Skip();
  });
  destroy_timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnTimer(); });
  BindFrameCommands();
  // Interactive operations set the shortcuts aside while they run.
  interaction_state_hooks().suspend_accelerators = [] {
    if (g_main_frame) g_main_frame->SuspendShortcuts();
  };
  interaction_state_hooks().resume_accelerators = [] {
    if (g_main_frame) g_main_frame->ResumeShortcuts();
  };
  return true;
}

int CMainFrame::OnCreate() {
  prompted_mode_ = 2;
  aui_ = std::make_unique<wxAuiManager>(this, wxAUI_MGR_DEFAULT);

  if (g_switches.remote_size_flag) toolbars_flag_ = 0;
  if (toolbars_flag_) {
    CreateToolbar(IDR_ORVASETBAR);
    if (!CreateToolbar(IDR_MAINFRAME)) return -1;
  }

  wxStatusBar* status = CreateStatusBar(kStatusPaneCount, wxSTB_DEFAULT_STYLE, wxID_ANY);
  if (!status) return -1;
  status->SetStatusWidths(kStatusPaneCount, kStatusPaneWidths);
  set_status_bar_sink(this);
  install_status_text_service();
  SetPaneText(kStatusPaneInfo, GetStatusInfoText());
  SetPaneText(kStatusPaneLocation, GetStatusLocationText());

  if (toolbars_flag_) {
    CreateToolbars();
    DockToolbars();
  }

  if (!CreateDialogBar(IDD_MODELTREE_BAR, "Model Tree", true)) return -1;
  // The Display Options sheet, hidden until its command shows it.
  create_display_options_sheet(this);
  if (!CreateDialogBar(IDD_FIXHELP_BAR, "Fix Help", false)) return -1;
  if (g_edition.edition != 1 && !CreateDialogBar(IDD_TOOLSWINDOW_BAR, "Tools Window", false))
    return -1;

  if (toolbars_flag_) {
    const std::string section = bar_state_section();
    if (g_switches.toolbar_layout_flag && !section.empty()) CleanBarState(section);
    HideEditionToolbars();
  }
  aui_->Update();

  LoadInterfaceLanguage();
  RefreshToolTips();
  InstallUndoHistory(this);
  InstallMarkupCommands(this);
  create_progress_windows();
  install_input_lock_hooks();
  install_operation_mode_bar_hooks();
  bind_file_settings_command(*this);
  // The edition's menu bar, in the loaded language.
  install_main_menu(this);
  bind_doc_view_commands(*this);
  bind_display_commands(*this);
  if (wxDocManager* manager = GetDocumentManager()) show_recent_files(this, manager->GetFileHistory());
  // The frame's keys are those of the user's shortcut table only.
  SetShortcutAccelerators(BuildShortcutAccelerators());
  return 0;
}

wxAuiToolBar* CMainFrame::CreateToolbar(int resource) {
  const BarDef* def = find_bar(resource);
  if (!def) return nullptr;
  long style = wxAUI_TB_DEFAULT_STYLE | wxAUI_TB_HORIZONTAL;
  if (resource != IDR_ORVASETBAR) style |= wxAUI_TB_GRIPPER;
  auto* tb = new CRVToolBar(this, resource, style);
  tb->SetToolBitmapSize(wxSize(kButtonSize, kButtonSize));
  for (const int command : def->buttons) {
    if (command == SEP) {
      tb->AddSeparator();
      continue;
    }
    const wxString tip = wxString::FromUTF8(toolbar_tip(command));
    // Buttons of modes and directions show their check mark.
    const bool check = command == ID_VIEWMODE_PAN || command == ID_VIEWMODE_ZOOM ||
                       command == ID_DPY_WIREFRAME || command == ID_DPY_SHADED ||
                       command == ID_DPY_SHADEDANDWF || command == ID_VIEW_TB_X ||
                       command == ID_VIEW_TB_Y || command == ID_VIEW_TB_Z ||
                       command == ID_VIEWDIRECTIONS_DEFAULT || command == ID_SHOW_SEL_BBOX;
    tb->AddTool(command, wxString(), toolbar_picture(command, wxSize(kButtonSize, kButtonSize)),
                tip, check ? wxITEM_CHECK : wxITEM_NORMAL);
  }
  tb->Realize();
  // The status bar shows the prompts of the button under the mouse; the
  // right button fires the button's second command.
  // The text the prompts replaced comes back when the mouse leaves the
  // buttons.
  auto saved = std::make_shared<std::optional<wxString>>();
  tb->status_sink = [this, saved](const std::string& text) {
    wxStatusBar* bar = GetStatusBar();
    if (!bar) return;
    if (!*saved) *saved = bar->GetStatusText(kStatusPaneMessage);
    bar->SetStatusText(wxString::FromUTF8(text), kStatusPaneMessage);
  };
  tb->status_restore = [this, saved] {
    wxStatusBar* bar = GetStatusBar();
    if (!bar || !*saved) return;
    bar->SetStatusText(**saved, kStatusPaneMessage);
    saved->reset();
  };
  std::vector<int> right;
  for (const int command : def->buttons) right.push_back(command == SEP ? -2 : right_button_command(command));
  tb->SetRightButtonCommands(right);
  tb->SetName(def->title);
  // Bars that no rule docks stay in a row of their own below the docked ones.
  aui_->AddPane(tb, wxAuiPaneInfo()
                        .Name(pane_name(resource))
                        .Caption(def->title)
                        .ToolbarPane()
                        .Gripper(false)
                        .Top()
                        .Row(1)
                        .LeftDockable(true)
                        .RightDockable(true));
  toolbars_.emplace_back(resource, tb);
  // In edition 2 these start hidden; a saved layout may show them again.
  if (g_edition.edition == 2 &&
      in(resource, {IDR_ERRORSBAR, IDR_DIMENSIONSBAR, IDR_TRANSFORMBAR})) {
    aui_->GetPane(tb).Hide();
  }
  return tb;
}

void CMainFrame::CreateToolbars() {
  for (const BarDef& def : kBars) {
    if (def.resource == IDR_ORVASETBAR || def.resource == IDR_MAINFRAME) continue;
    CreateToolbar(def.resource);
  }
}

void CMainFrame::DockToolbars() {
  const int ed = g_edition.edition;
  int position = 0;
  auto dock = [&](int resource) {
    if (wxAuiToolBar* tb = toolbar(resource))
      aui_->GetPane(tb).Top().Row(0).Position(position++);
  };
  if (ed == 2 && IsMvpEdition()) dock(IDR_ORVASETBAR);
  dock(IDR_MAINFRAME);
  dock(IDR_VIEWBAR);
  dock(IDR_VIEWDIRBAR);
  if (!in(ed, {3, 5})) {
    dock(IDR_CLIPPINGBAR);
    dock(IDR_PRINT3DCOLBAR);
  }
  if (in(ed, {1, 2})) {
    dock(IDR_TOOLSBAR1);
    dock(IDR_TOOLSBAR2);
    dock(IDR_TOOLSBAR3);
  }
  dock(IDR_DIMENSIONSBAR);
  dock(IDR_DIALOGBAR);
  dock(ed == 2 ? IDR_ERRORSBAR : IDR_SHOWBAR);
  if (ed != 1) dock(IDR_TRANSFORMBAR);
  if (in(ed, {4, 5})) {
    dock(IDR_CURVEBAR);
    dock(IDR_SURFACEBAR);
    dock(IDR_COMBINEBAR);
  }
  if (in(ed, {3, 4})) dock(IDR_RENDERBAR);
}

void CMainFrame::HideEditionToolbars() {
  const int ed = g_edition.edition;
  auto hide_if = [&](int resource, bool hide) {
    if (!hide) return;
    if (wxAuiToolBar* tb = toolbar(resource)) aui_->GetPane(tb).Hide();
  };
  for (int r : {IDR_TOOLSBAR1, IDR_TOOLSBAR2, IDR_TOOLSBAR3}) hide_if(r, true);
  hide_if(IDR_SHOWBAR, in(ed, {1, 2}));
  hide_if(IDR_DIALOGBAR, in(ed, {1, 2}));
  hide_if(IDR_ERRORSBAR, ed != 2);
  hide_if(IDR_ORVASETBAR, !(ed == 2 && IsMvpEdition()));
  hide_if(IDR_TRANSFORMBAR, ed == 1);
  for (int r : {IDR_CURVEBAR, IDR_SURFACEBAR, IDR_COMBINEBAR}) hide_if(r, !in(ed, {4, 5}));
  hide_if(IDR_RENDERBAR, !in(ed, {3, 4}));
}

bool CMainFrame::CreateDialogBar(int id, const wxString& title, bool left) {
  // Each bar's panel holds its window: the model tree, the repair help or
  // the tools window.
  auto* panel = new wxPanel(this, id);
  panel->SetName(title);
  if (id == IDD_MODELTREE_BAR) create_model_tree_in(panel);
  if (id == IDD_FIXHELP_BAR) create_fix_help_in(panel);
  if (id == IDD_TOOLSWINDOW_BAR) create_tools_window_in(panel);
  // Wide enough for the tree's names (at most 32 characters) beside their
  // indent and icons.
  const int width =
      std::max(240, panel->GetTextExtent(wxString('n', 32)).x + panel->FromDIP(64));
  const wxSize dialog(id == IDD_TOOLSWINDOW_BAR ? std::max(width, 256) : width,
                      id == IDD_TOOLSWINDOW_BAR ? 520 : 400);
  CCoolDialogBar bar;
  if (!bar.Create(*aui_, panel, title, pane_name(id), left, dialog)) return false;
  // The Model Tree shows from the start; the other bars when asked.
  if (id != IDD_MODELTREE_BAR) aui_->GetPane(panel).Hide();
  return true;
}

void CMainFrame::LoadInterfaceLanguage() {
  int language = 1033;
  settings_get_int(STG_CURR_LANGUAGE, language);
  if (!language_strings().LoadLanguage(language)) return;
  language_strings().UpdateCoreNames();
  set_core_language_index();
}

void CMainFrame::SetViewWindow(wxWindow* view) {
  if (!view || view == view_window_) return;
  if (view_window_) aui_->DetachPane(view_window_);
  view_window_ = view;
  aui_->AddPane(view, wxAuiPaneInfo().Name("view").CenterPane());
  aui_->Update();
}

wxAuiToolBar* CMainFrame::toolbar(int resource) const {
  for (const auto& [r, tb] : toolbars_)
    if (r == resource) return tb;
  return nullptr;
}

std::vector<std::string> CMainFrame::PaneNames() const {
  std::vector<std::string> names;
  const wxAuiPaneInfoArray& panes = aui_->GetAllPanes();
  for (std::size_t i = 0; i < panes.GetCount(); ++i) names.push_back(panes[i].name.utf8_string());
  return names;
}

bool CMainFrame::IsPaneShown(const std::string& name) const {
  const wxAuiPaneInfo& p = aui_->GetPane(wxString::FromUTF8(name));
  return p.IsOk() && p.IsShown();
}

void CMainFrame::SetBarShown(int id, bool show) {
  wxAuiPaneInfo& p = aui_->GetPane(wxString::FromUTF8(pane_name(id)));
  if (!p.IsOk() || p.IsShown() == show) return;
  p.Show(show);
  aui_->Update();
}

bool CMainFrame::IsBarShown(int id) const { return IsPaneShown(pane_name(id)); }

int CMainFrame::ShowModelTreeBar(int) {
  if (IsBarShown(IDD_MODELTREE_BAR)) return 1;
  SetBarShown(IDD_MODELTREE_BAR, true);
  return 0;
}

int CMainFrame::HideModelTreeBar() {
  if (!IsBarShown(IDD_MODELTREE_BAR)) return 0;
  SetBarShown(IDD_MODELTREE_BAR, false);
  return 1;
}

int CMainFrame::IsModelTreeBarVisible() const { return IsBarShown(IDD_MODELTREE_BAR) ? 1 : 0; }

void CMainFrame::ShowFixHelpBar() { SetBarShown(IDD_FIXHELP_BAR, true); }

int CMainFrame::HideFixHelpBar() {
  if (!IsBarShown(IDD_FIXHELP_BAR)) return 0;
  SetBarShown(IDD_FIXHELP_BAR, false);
  return 1;
}

int CMainFrame::IsFixHelpBarVisible() const { return IsBarShown(IDD_FIXHELP_BAR) ? 1 : 0; }

void CMainFrame::ShowToolsWindow(int) { SetBarShown(IDD_TOOLSWINDOW_BAR, true); }

void CMainFrame::HideToolsWindow() { SetBarShown(IDD_TOOLSWINDOW_BAR, false); }

int CMainFrame::IsToolsWindowVisible() const { return IsBarShown(IDD_TOOLSWINDOW_BAR) ? 1 : 0; }

int CMainFrame::CleanBarState(const std::string& section) {
  const std::string saved = profile_get_string(section, "Layout");
  if (saved.empty()) return 0;
  const std::string cleaned = clean_bar_state(saved, PaneNames());
  if (cleaned != saved) {
    profile_set_string(section, "Layout", cleaned);
    profile_flush();
  }
  if (cleaned.empty()) return 0;

  // Panes the layout does not name keep their place; captions stay ours.
  const std::vector<std::string> listed = bar_state_pane_names(cleaned);
  std::vector<wxAuiPaneInfo> unlisted;
  std::vector<std::pair<wxString, wxString>> captions;
  const wxAuiPaneInfoArray& panes = aui_->GetAllPanes();
  for (std::size_t i = 0; i < panes.GetCount(); ++i) {
    captions.emplace_back(panes[i].name, panes[i].caption);
    if (std::find(listed.begin(), listed.end(), panes[i].name.utf8_string()) == listed.end())
      unlisted.push_back(panes[i]);
  }
  if (!aui_->LoadPerspective(wxString::FromUTF8(cleaned), false)) return 0;
  for (const wxAuiPaneInfo& p : unlisted) aui_->GetPane(p.name).SafeSet(p);
  for (const auto& [name, caption] : captions) aui_->GetPane(name).Caption(caption);
  return 1;
}

void CMainFrame::SaveBarState() {
  if (!toolbars_flag_ || !g_switches.toolbar_layout_flag) return;
  const std::string section = bar_state_section();
  if (section.empty()) return;
  profile_set_string(section, "Layout", aui_->SavePerspective().utf8_string());
  profile_flush();
}

bool CMainFrame::IsMaximisedFrame() const { return IsMaximized(); }

void CMainFrame::OnMoveOrSize() {
  if (!IsMaximized() && !IsIconized() && IsShown()) normal_rect_ = GetRect();
}

void CMainFrame::OnExitCommand(wxCommandEvent&) { Close(); }

void CMainFrame::OnClose(wxCloseEvent& event) {
  if (closing_) {
    if (event.CanVeto()) event.Veto();
    return;
  }
  const bool ending = shell_session_ending() != 0;
  if (ending)
    OnEndSession(true);
  else
    SaveBarState();
  if (event.CanVeto() && !ending) {
    // The document refuses while an operation runs, else offers to save.
    if (!frame_services().can_close_frame()) {
      event.Veto();
      return;
    }
    if (wxDocManager* manager = GetDocumentManager()) {
      for (wxDocument* doc : manager->GetDocumentsVector()) {
        if (!doc->OnSaveModified()) {
          event.Veto();
          return;
        }
      }
    }
    save_asked_ = true;
  }
  closing_ = true;
  DestroyWindow();
}

void CMainFrame::OnEndSession(bool ending) {
  if (ending) SaveBarState();
}

// The running display-list rebuild of the model tree gets up to 500 ms to
// stop; the frame goes when the rebuild has cleared the stop request or the
// timer fires, never from inside a loop of its own.
void CMainFrame::DestroyWindow() {
  // No user input reaches the commands while the frame goes.
  Disable();
  destroy_wait_ = false;
  if (destroy_timer_.StartOnce(kDestroyWaitMs) && frame_services().has_active_view()) {
    frame_services().set_stop_rendering(1);
    destroy_wait_ = true;
    CallAfter(&CMainFrame::CheckDestroyWait);
    return;
  }
  destroy_timer_.Stop();
  CallAfter(&CMainFrame::OnDestroy);
}

// Any tick ends the wait.
void CMainFrame::OnTimer() {
  destroy_wait_ = false;
  destroy_timer_.Stop();
  OnDestroy();
}

void CMainFrame::CheckDestroyWait() {
  if (!destroy_wait_ || frame_services().stop_rendering()) return;
  destroy_wait_ = false;
  destroy_timer_.Stop();
  OnDestroy();
}

void CMainFrame::OnDestroy() {
  if (destroyed_) return;
  destroyed_ = true;
  destroy_timer_.Stop();
  frame_services().destroy_edition_popups();
  for (int id : {IDD_MODELTREE_BAR, IDD_FIXHELP_BAR}) {
    wxAuiPaneInfo& pane = aui_->GetPane(wxString::FromUTF8(pane_name(id)));
    if (!pane.IsOk()) continue;
    wxWindow* bar = pane.window;
    aui_->DetachPane(bar);
    bar->Destroy();
  }
  // The view's window goes with its document: out of the layout first.
  if (view_window_) aui_->DetachPane(view_window_);
  view_window_ = nullptr;
  aui_->Update();
  if (wxDocManager* manager = GetDocumentManager()) {
    // The user answered the save question when the close began.
    if (save_asked_)
      for (wxDocument* doc : manager->GetDocumentsVector()) doc->Modify(false);
    manager->Clear(true);
  }

  // The sheet's place goes into the settings with the core's values.
  destroy_display_options_sheet();
  // The core's values go back into the settings before the frame goes.
  CopyCoreValuesToSettings();
  frame_services().destroy_shortcut_accelerators();
  current_accel_ = wxAcceleratorTable();
  saved_accel_ = wxAcceleratorTable();
  SetAcceleratorTable(wxNullAcceleratorTable);
  if (status_bar_sink() == this) set_status_bar_sink(nullptr);
  destroy_progress_windows();
  Destroy();
}

bool CMainFrame::OnCommand(int command, bool ask_target) {
  // A menu item that stands in for its command passes on untouched: the
  // command itself comes next.
  if (menu_command_id(command) != command) return true;
  return frame_command_entry(command, ask_target);
}

bool CMainFrame::TryBefore(wxEvent& event) {
  if (event.GetEventType() == wxEVT_MENU) {
    const bool ask = static_cast<wxCommandEvent&>(event).GetExtraLong() != kCommandWithoutTargetPick;
    if (!OnCommand(event.GetId(), ask)) return true;
  }
  return wxDocParentFrame::TryBefore(event);
}

int CMainFrame::SetPaneText(int pane, const std::string& text) {
  wxStatusBar* bar = GetStatusBar();
  if (!bar || pane < 0 || pane >= bar->GetFieldsCount()) return 0;
  const wxString value = wxString::FromUTF8(text);
  if (bar->GetStatusText(pane) != value) bar->SetStatusText(value, pane);
  return 1;
}

bool CMainFrame::GetMessageString(int command, std::string& prompt) const {
  return GetCommandPrompt(command, prompt);
}

void CMainFrame::RefreshToolTips() {
  for (const auto& [resource, tb] : toolbars_) {
    for (std::size_t i = 0; i < tb->GetToolCount(); ++i) {
      wxAuiToolBarItem* item = tb->FindToolByIndex(static_cast<int>(i));
      if (!item || item->GetKind() == wxITEM_SEPARATOR) continue;
      const wxString tip = wxString::FromUTF8(toolbar_tip(item->GetId()));
      if (item->GetShortHelp() != tip) item->SetShortHelp(tip);
    }
  }
}

int CMainFrame::GetToolTipText(int command, std::string& tip) const {
  return ::GetToolTipText(command, tip);
}

void CMainFrame::OnMenuHighlight(wxMenuEvent& event) {
  std::string prompt;
  if (event.GetMenuId() != wxID_SEPARATOR && event.GetMenuId() != wxID_NONE &&
      GetMessageString(event.GetMenuId(), prompt)) {
    DoGiveHelp(wxString::FromUTF8(prompt), true);
    return;
  }
  event.Skip();
}

void CMainFrame::OnIdleUpdate() {
  if (destroy_wait_) CheckDestroyWait();
  if (closing_) return;
  FrameServices& s = frame_services();
  const std::string text = state_pane_text(s.get_view_state(), s.view_mouse_mode());
  if (text != state_pane_) {
    state_pane_ = text;
    SetPaneText(kStatusPaneState, text);
  }
}

void CMainFrame::SetShortcutAccelerators(const wxAcceleratorTable* table) {
  if (!table || !table->IsOk()) return;
  current_accel_ = *table;
  saved_accel_ = *table;
  shortcuts_suspended_ = false;
  SetAcceleratorTable(current_accel_);
}

void CMainFrame::ClearShortcutAccelerators() {
  current_accel_ = wxAcceleratorTable();
  saved_accel_ = wxAcceleratorTable();
  shortcuts_suspended_ = false;
  SetAcceleratorTable(wxNullAcceleratorTable);
}

void CMainFrame::SuspendShortcuts() {
  if (!shortcuts_suspended_) saved_accel_ = current_accel_;
  shortcuts_suspended_ = true;
  current_accel_ = wxAcceleratorTable();
  SetAcceleratorTable(wxNullAcceleratorTable);
}

void CMainFrame::ResumeShortcuts() {
  shortcuts_suspended_ = false;
  current_accel_ = saved_accel_;
  SetAcceleratorTable(current_accel_.IsOk() ? current_accel_ : wxNullAcceleratorTable);
}

// The bar toggles show a hidden bar or hide a shown one; a bar that was
// never created changes nothing.
void CMainFrame::BindBarToggle(int command, int bar_id) {
  Bind(
      wxEVT_MENU,
      [this, bar_id](wxCommandEvent&) {
        const wxAuiPaneInfo& p = aui_->GetPane(wxString::FromUTF8(pane_name(bar_id)));
        if (p.IsOk()) SetBarShown(bar_id, !p.IsShown());
      },
      command);
  Bind(
      wxEVT_UPDATE_UI,
      [this, bar_id](wxUpdateUIEvent& e) { check_item(e, IsBarShown(bar_id)); }, command);
}

void CMainFrame::BindFrameCommands() {
  const int ed = g_edition.edition;
  BindBarToggle(frame_ids::ID_VIEW_DOCKSETTINGS, IDD_MODELTREE_BAR);
  BindBarToggle(frame_ids::CG_ID_VIEW_MYDIALOGBAR, IDD_MODELTREE_BAR);
  if (ed != 1 && aui_->GetPane(wxString::FromUTF8(pane_name(IDD_TOOLSWINDOW_BAR))).IsOk())
    BindBarToggle(frame_ids::ID_VIEW_TOOLSWINDOW, IDD_TOOLSWINDOW_BAR);
  const std::pair<int, int> toolbars[] = {
      {frame_ids::ID_VIEW_TOOLBAR, IDR_MAINFRAME},
      {frame_ids::CG_ID_VIEW_VIEWBAR, IDR_VIEWBAR},
      {frame_ids::CG_ID_VIEW_DIR_TOOLBAR, IDR_VIEWDIRBAR},
      {frame_ids::CG_ID_CLIPPINGTOOLBAR, IDR_CLIPPINGBAR},
      {frame_ids::CG_ID_PRINT3DCOL_TOOLBAR, IDR_PRINT3DCOLBAR},
      {frame_ids::CG_ID_VIEW_TOOLSTOOLBAR, IDR_TOOLSBAR1},
      {frame_ids::CG_ID_VIEW_TOOLSCVLTOOLBAR, IDR_TOOLSBAR2},
      {frame_ids::CG_ID_VIEW_TOOLSMVPTOOLBAR, IDR_TOOLSBAR3},
      {frame_ids::CG_ID_VIEW_ORVASET_TOOLBAR, IDR_ORVASETBAR},
      {frame_ids::CG_ID_DIALOGTOOLBAR, IDR_DIALOGBAR},
      {frame_ids::CG_ID_SHOW_TOOLBAR, IDR_SHOWBAR},
      {frame_ids::CG_ID_SHOW_CVL_TOOLBAR, IDR_ERRORSBAR},
      {frame_ids::ID_VIEW_TOOLBARS_TRANSFORMTOOLBAR, IDR_TRANSFORMBAR},
      {frame_ids::ID_VIEW_TOOLBARS_DIMENSIONSTOOLBAR, IDR_DIMENSIONSBAR},
  };
  for (const auto& [command, bar] : toolbars) BindBarToggle(command, bar);
  // Curve, Surface and Combine bars in editions 4 and 5, Render in 3 and 4;
  // elsewhere their items are disabled.
  const std::pair<int, int> edition_bars[] = {
      {frame_ids::CG_ID_CURVESTOOLBAR, IDR_CURVEBAR},
      {frame_ids::CG_ID_SURFACESTOOLBAR, IDR_SURFACEBAR},
      {frame_ids::CG_ID_COMBINETOOLBAR, IDR_COMBINEBAR},
      {frame_ids::CG_ID_RENDERTOOLBAR, IDR_RENDERBAR},
  };
  for (const auto& [command, bar] : edition_bars) {
    const bool offered = bar == IDR_RENDERBAR ? in(ed, {3, 4}) : in(ed, {4, 5});
    if (offered) {
      BindBarToggle(command, bar);
    } else {
      Bind(wxEVT_MENU, [](wxCommandEvent&) {}, command);
      Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(false); }, command);
    }
  }
  Bind(wxEVT_MENU, [](wxCommandEvent&) {}, frame_ids::CG_ID_VIEW_VIEW_TABTOOLBAR);
  // The Display Options window (its Clipping page) shown or hidden.
  Bind(wxEVT_MENU, [](wxCommandEvent&) { toggle_display_options_sheet(); }, CG_ID_VIEW_COLORSDLG);
  Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { check_item(e, display_options_sheet_shown()); },
       CG_ID_VIEW_COLORSDLG);
  note_command_handler(CG_ID_VIEW_COLORSDLG);
  // The Views window, made on first use.
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { toggle_view_dialog(this); }, CG_ID_VIEW_VIEWDLG);
  Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { check_item(e, view_dialog_shown()); },
       CG_ID_VIEW_VIEWDLG);
  note_command_handler(CG_ID_VIEW_VIEWDLG);

  Bind(
      wxEVT_MENU, [](wxCommandEvent&) { frame_toggle_quad_view(); },
      frame_ids::ID_VIEW_PROJECTIONS);
  Bind(
      wxEVT_UPDATE_UI,
      [](wxUpdateUIEvent& e) {
        const CommandUiState ui = quad_view_ui();
        e.Enable(ui.enabled);
        check_item(e, ui.checked);
      },
      frame_ids::ID_VIEW_PROJECTIONS);
  Bind(wxEVT_MENU, [](wxCommandEvent&) { frame_unify_quad_view(); }, frame_ids::ID_FOURVIEWS_UNIFY);
  Bind(
      wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(unify_quad_view_ui().enabled); },
      frame_ids::ID_FOURVIEWS_UNIFY);
  Bind(
      wxEVT_MENU, [](wxCommandEvent&) { frame_services().image_template_dialog(); },
      ID_VIEW_IMGTMPL);
  Bind(
      wxEVT_UPDATE_UI,
      [](wxUpdateUIEvent& e) {
        const CommandUiState ui = image_template_ui(g_edition.edition);
        e.Enable(ui.enabled);
        check_item(e, ui.checked);
      },
      ID_VIEW_IMGTMPL);
  Bind(
      wxEVT_MENU, [](wxCommandEvent&) { frame_toggle_image_template_use(); },
      frame_ids::ID_VIEW_USEIMGTMPL);
  Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(true); }, frame_ids::ID_VIEW_USEIMGTMPL);
}

void CMainFrame::CopyCoreValuesToSettings() {
  FramePlacement placement;
  placement.left = normal_rect_.x;
  placement.top = normal_rect_.y;
  placement.right = normal_rect_.x + normal_rect_.width - 1;
  placement.bottom = normal_rect_.y + normal_rect_.height - 1;
  placement.maximised = IsMaximized();
  copy_core_values_to_settings(&placement);
}
