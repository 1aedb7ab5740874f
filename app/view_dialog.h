// The "Views" window: a list of named views (snapshots of the 3D view's
// panes, cameras and clipping) that the user adds, renames, deletes,
// reorders, applies, plays as an animation and keeps in view-set files.
// The window is modeless, made on the first View window command, hidden by
// its close box; its list lives as long as the window. The animation runs
// on a timer, a frame per tick, the delay per frame set from the wall time
// the first view took; Escape stops it, and while it runs the commands that
// would free or move the views it plays (Delete, the moves, Load, closing)
// are refused.
#pragma once

#include <wx/dialog.h>
#include <wx/timer.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "view/view_record.h"

class wxListBox;
class wxTextCtrl;

// The animation's frames: for n views and f frames between, the first view,
// then per pair f frames at k / (f + 1) and the pair's second view.
struct AnimationStep {
  std::size_t a = 0, b = 0;  // views
  double t = 0;              // weight on b; 0 applies a itself
};
std::vector<AnimationStep> animation_plan(std::size_t views, int frames_between);
// A view applied to the 3D view (its clip controls follow) and all views
// redrawn with the reason.
void apply_named_view(const ViewRecord& r, const char* reason);
// The plan's step k of the views: the view itself or the frame between two.
void apply_animation_step(const std::vector<ViewRecord>& views, const AnimationStep& s);

class CViewDialog : public wxDialog {
 public:
  explicit CViewDialog(wxWindow* parent);
  ~CViewDialog() override;

  void OnAddButton();
  void OnDeleteButton();
  // With a name given the question is not asked (tests, macros).
  void OnRenameButton(const std::string* name = nullptr);
  void OnMoveUpButton();
  void OnMoveDownButton();
  void OnApplyButton();
  void OnAnimateButton();
  void OnSaveViewSet();
  void OnLoadViewSet();
  // The file parts of Save and Load: 1 when done, else 0 after a message.
  int SaveViewSet(const std::filesystem::path& chosen);
  int LoadViewSet(const std::filesystem::path& path);
  // Stops a running animation.
  void StopAnimation();

  bool animating() const { return timer_.IsRunning(); }
  int frames_drawn() const { return frames_drawn_; }
  const std::vector<ViewRecord>& views() const { return views_; }
  wxListBox* list() const { return list_; }
  int frames_between = 10;
  int frames_per_second = 24;

 private:
  void ApplyView(const ViewRecord& r, const char* reason);
  void RefillList();
  int Selection() const;
  bool ReadAnimationFields();
  void NextFrame();
  bool RefuseWhileAnimating();

  std::vector<ViewRecord> views_;
  int name_counter_ = 1;
  wxListBox* list_ = nullptr;
  wxTextCtrl* fbv_ = nullptr;
  wxTextCtrl* fps_ = nullptr;
  wxTimer timer_;
  std::vector<AnimationStep> plan_;
  std::size_t step_ = 0;
  int delay_ms_ = 100;
  int frames_drawn_ = 0;
  std::unique_ptr<class wxEventFilter> escape_;
};

// The program's Views window, null while there is none.
extern CViewDialog* view_dialog;
// The View window command: made on first use, then shown or hidden.
void toggle_view_dialog(wxWindow* parent);
bool view_dialog_shown();
