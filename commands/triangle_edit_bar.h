// The Triangle edit bar: the small bar of the view's Triangle edit state.
// It holds the edit mode (1 add triangles, 2 select triangles, 4 colour
// source corners, 5 colour destination corners, 0 none), drives the
// triangle editing of select/ (tri_edit.h, tri_edit_apply.h, tri_colour.h)
// from its buttons, its keys and the view's pick steps, records the undo
// steps of the document before each change to the model and keeps its
// buttons' pictures in step with what can be done. Fix Model > Edit
// Triangles... (and the Fix Help window) open it; "q" or Close ends it and
// hands the view back to Select.
//
// The window and the program are reached through TriEditBarServices, so the
// behaviour runs without them in tests. UI thread only.
#pragma once

#include <cstdint>

class wxEvtHandler;

enum TriEditBarMode : int { kTriModeNone = 0, kTriModeAdd = 1, kTriModeSelect = 2, kTriModeSource = 4, kTriModeDestination = 5 };

// Buttons, by id.
enum TriEditBarButton : int {
  IDC_TRIANGLEEDIT_CANCEL = 30751,
  IDC_TRIANGLEEDIT_OK = 30752,
  IDC_TRIANGLEEDIT_UNDO = 30753,
  IDC_TRIANGLEEDIT_SELECT = 30754,
  IDC_TRIANGLEEDIT_ADD = 30755,
  IDC_TRIANGLEEDIT_DELETE = 30756,
  IDC_TRIANGLEEDIT_SEPARATE = 30757,
  IDC_TRIANGLEEDIT_HELP = 30758,
  IDC_TRIANGLEEDIT_DOADD = 30759,
  IDC_TRIANGLEEDIT_SELAREA = 30760,
  IDC_TRIANGLEEDIT_FLIP = 30762,
  IDC_TRIANGLEEDIT_COLSRC = 30763,
  IDC_TRIANGLEEDIT_COLDST = 30764,
};
constexpr int IDD_TRIANGLEEDIT_DLGBAR = 10117;

inline constexpr const char* kTriEditConfirmDiscard =
    "The model has been edited.\r\nAre you sure you want to lose your changes?";
inline constexpr const char* kTriEditFewPoints = "Curve must have at least 3 points and be closed";
inline constexpr const char* kTriEditNotClosed = "Curve is not closed";
inline constexpr const char* kTriEditUnknownError = "Unknown error!";
inline constexpr const char* kTriEditContinue = "\r\nDo you want to continue editing the curve?";

// What the bar asks of the program; null entries do nothing (or answer 0).
struct TriEditBarServices {
  int (*view_state)() = nullptr;
  void (*set_view_state)(int state) = nullptr;
  void (*redraw)(const char* reason) = nullptr;
  // The view's cursor after a change of the pending count.
  void (*update_cursor)() = nullptr;
  // An undo step of the whole model under the name, before a change.
  void (*record_undo)(const char* name) = nullptr;
  // The model put back as that step saved it, the step dropped (an edit
  // that failed half-way).
  void (*revert_undo)() = nullptr;
  // The record an edit gave: into the model tree (selected), the pane
  // fitted, the views told, the document marked modified.
  void (*edited)(int32_t* record) = nullptr;
  void (*mark_modified)() = nullptr;
  void (*reset_error_locator)() = nullptr;
  void (*help)() = nullptr;
  // Polygon selection: the Curve edit state pushed and a region drawing
  // started (1), and its end (the state popped).
  int (*start_polygon)() = nullptr;
  void (*end_polygon)() = nullptr;
  // The corner rule of the polygon (1-3) asked; 0 on Cancel.
  int (*ask_corner_rule)(int current) = nullptr;
  // The window: shown, closed, its buttons' pictures redrawn.
  void (*show_window)() = nullptr;
  void (*close_window)() = nullptr;
  void (*buttons_changed)() = nullptr;
  void (*status_text)(const char* text) = nullptr;
};
TriEditBarServices& tri_edit_bar_services();

class CTriangleEditDlgBar {
 public:
  bool IsTriangleEditState() const;
  bool CanInsertAdded() const;
  bool CanEditSelected() const;
  int GetPendingCorners() const;
  bool CanUndo() const;
  int GetEditMode() const { return mode_; }
  bool IsEditing() const { return mode_ != kTriModeNone; }
  int CornerCount() const { return corners_; }
  bool PolygonRunning() const { return polygon_; }
  bool IsShown() const { return shown_; }

  bool SetEditMode(int mode);
  void ExifFunc();
  bool ConfirmDiscard();
  void CloseBar();
  void CloseWithConfirm();
  void SetObserver(void (*observer)(int x, int y)) { observer_ = observer; }

  // Opening: the core's state reset, corner highlighting, select mode, the
  // busy text, the window shown.
  void Open();

  // Pick steps at view pixels.
  int add_triangle(int x, int y);
  int delete_triangle(int x, int y);
  void select_srcvtx(int x, int y);
  void select_dstvtx(int x, int y);
  // The pick step of the mode (Space, releases).
  void PickStep(int x, int y);

  void Undo();
  void OnTriangleeditDoadd();
  void OnTriangleeditDelete() { Edit(1); }
  void OnTriangleeditSeparate() { Edit(2); }
  void OnTriangleeditFlip() { Edit(3); }
  void StartAdd();
  void StartSelect();
  void SelectByPolygon();
  // The region the polygon drawing ended with: status 0 or 1 done, 2 too
  // few points, 3 not closed, other unknown. 1 when the drawing ended.
  int PolygonDone(int status);

  // A button of the bar pressed.
  void Button(int id);
  // A character: 1 when it was one of the bar's.
  int OnKey(int ch);
  // The view's button releases in the Triangle edit state (1 left, 3 right).
  void ButtonUp(int button, int x, int y);
  // The view's cursor: 15-18 by the pending corners, else 0.
  int Cursor() const;

  // Whether a button's test holds (its first picture), and the picture it
  // shows now.
  bool ButtonTest(int id) const;
  int ButtonPicture(int id) const;
  bool ButtonPressed(int id) const;

 private:
  void Edit(int operation);
  // After an edit: the record it gave into the tree, or, on failure, the
  // model put back and the picks kept, with a message.
  void Applied(int32_t* rec, const char* reason);
  void Changed(const char* reason);
  void Observe(int x, int y) {
    if (observer_) observer_(x, y);
  }
  bool ConfirmIf(bool condition);

  int mode_ = kTriModeNone;
  int last_mode_ = kTriModeNone;
  int corners_ = 0;
  bool polygon_ = false;
  bool shown_ = false;
  int corner_rule_ = 1;
  void (*observer_)(int, int) = nullptr;
};

CTriangleEditDlgBar& triangle_edit_bar();

// C entries for the core: the mode (0 without an open bar), and a change.
int triedit_get_mode();
void triedit_set_mode(int mode);

// Fix Model > Edit Triangles...: enabled while not four panes, at most one
// tree item, no macro, a node, idle, editions 2, 4 and 5.
void OnEditTrianglesDelete();
bool edit_triangles_enabled();

// The view's Triangle-edit rows, the colour undo's bar hooks, the Fix Help
// entries and the window; binds the command on the handler.
void install_triangle_edit_bar(wxEvtHandler* handler);
