// The main frame: menu bar, toolbars, status bar and the three dialog bars
// ("Model Tree", "Fix Help", "Tools Window") around the 3D view. Toolbars
// and dialog bars are panes of the frame's pane manager; their layout is kept
// per edition in the profile (bar_state.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <wx/accel.h>
#include <wx/docview.h>
#include <wx/timer.h>

#include "app/status_texts.h"

class wxAuiManager;
class wxAuiToolBar;
class wxCloseEvent;
class wxMoveEvent;
class wxSizeEvent;
class wxMenuEvent;

// The commands of every toolbar of every edition, each once, in bar order.
std::vector<int> toolbar_commands();

class CMainFrame : public wxDocParentFrame, private StatusBarSink {
 public:
  CMainFrame();
  ~CMainFrame() override;

  // Creates the window with the window title (hidden) and builds the bars;
  // false when a required part cannot be made (the frame is then destroyed).
  bool Create(wxDocManager* manager, const wxString& title);

  // Puts the view's window into the centre.
  void SetViewWindow(wxWindow* view);

  // The dialog bars. Show/Hide answer 1 when the bar was already visible /
  // was visible; the delay flag is accepted for the callers' sake.
  int ShowModelTreeBar(int delay = 0);
  int HideModelTreeBar();
  int IsModelTreeBarVisible() const;
  void ShowFixHelpBar();
  int HideFixHelpBar();
  int IsFixHelpBarVisible() const;
  void ShowToolsWindow(int delay = 0);
  void HideToolsWindow();
  int IsToolsWindowVisible() const;

  // The edition's bar layout: cleaned and loaded at creation, saved when the
  // frame is asked to close. Nothing happens while the toolbars flag or the
  // toolbar layout flag is 0.
  void SaveBarState();
  // Loads the section's layout after cleaning it of panes the frame lacks
  // (the cleaned layout is written back); 1 when a layout was loaded.
  int CleanBarState(const std::string& section);
  void HideEditionToolbars();

  // The toolbar with that resource number, or null when it was not created.
  wxAuiToolBar* toolbar(int resource) const;
  // The names of the frame's panes, in the order they were added.
  std::vector<std::string> PaneNames() const;
  bool IsPaneShown(const std::string& name) const;
  int toolbars_flag() const { return toolbars_flag_; }
  int prompted_mode() const { return prompted_mode_; }
  // 1 prompted (the Fix Help bar offered), 2 expert.
  void SetPromptedMode(int mode) { prompted_mode_ = mode; }

  // The normal (not maximised) place and size, and whether it is maximised.
  wxRect NormalRect() const { return normal_rect_; }
  bool IsMaximisedFrame() const;

  // The window placement and the core's values go back into the settings
  // table; runs once, when the frame is about to be destroyed.
  void CopyCoreValuesToSettings();

  // The accelerator table built from the user's shortcuts becomes the
  // current and the saved table; null or an empty table changes nothing.
  void SetShortcutAccelerators(const wxAcceleratorTable* table);
  // The user's table became empty: no keys, also after a resume.
  void ClearShortcutAccelerators();
  // While suspended the frame has no accelerators at all; resuming puts the
  // saved table back. Suspending twice keeps the saved table.
  void SuspendShortcuts();
  void ResumeShortcuts();
  // The keys the frame translates now (not ok while suspended or before a
  // table was set).
  const wxAcceleratorTable& CurrentAccelerators() const { return current_accel_; }

  // The status-line prompt of a command: its command text up to the first
  // line break; false when the command-strings table has no row for it.
  bool GetMessageString(int command, std::string& prompt) const;
  // The tooltip of a command; 1 with the text, 0 without a row.
  int GetToolTipText(int command, std::string& tip) const;

  // The toolbar buttons' tooltips again from the command texts of the
  // current language.
  void RefreshToolTips();

  // What the frame does before a command is routed: false when the command
  // is dropped (its target pick was cancelled).
  bool OnCommand(int command, bool ask_target = true);

  // System shutdown or logoff: with the ending flag the bar state is saved
  // as on close. The busy state is not consulted.
  void OnEndSession(bool ending);

  // True from the moment the frame accepted a close until it is gone.
  bool IsClosing() const { return closing_; }
  // Milliseconds the frame waits for the display-list rebuild to stop.
  static constexpr int kDestroyWaitMs = 500;

 protected:
  // Every command passes the target pick and the interaction state first
  // (frame_command_entry); a dropped command goes no further.
  bool TryBefore(wxEvent& event) override;

 private:
  int SetPaneText(int pane, const std::string& text) override;
  void BindFrameCommands();
  void BindBarToggle(int command, int bar_id);
  void OnMenuHighlight(wxMenuEvent& event);
  void OnIdleUpdate();
  // Starts the teardown: the wait for the display-list rebuild, then
  // OnDestroy.
  void DestroyWindow();
  void CheckDestroyWait();
  void OnTimer();
  void OnDestroy();
  int OnCreate();
  void CreateToolbars();
  wxAuiToolBar* CreateToolbar(int resource);
  void DockToolbars();
  bool CreateDialogBar(int id, const wxString& title, bool left);
  void LoadInterfaceLanguage();
  void SetBarShown(int id, bool show);
  bool IsBarShown(int id) const;
  void OnClose(wxCloseEvent& event);
  void OnExitCommand(wxCommandEvent& event);
  void OnMoveOrSize();

  std::unique_ptr<wxAuiManager> aui_;
  std::vector<std::pair<int, wxAuiToolBar*>> toolbars_;
  wxWindow* view_window_ = nullptr;
  int toolbars_flag_ = 1;
  int prompted_mode_ = 0;
  wxRect normal_rect_;
  wxAcceleratorTable current_accel_;
  wxAcceleratorTable saved_accel_;
  bool shortcuts_suspended_ = false;
  std::string state_pane_;
  wxTimer destroy_timer_;
  bool closing_ = false;
  bool save_asked_ = false;
  bool destroy_wait_ = false;
  bool destroyed_ = false;
};

// The one main frame; null before its creation succeeded. Not cleared when
// the frame goes: nothing may use it then.
extern CMainFrame* g_main_frame;
