// The 3D view: the document template's view, whose window is an OpenGL
// canvas. One GL context serves every view window; the GL window list names
// the active view.
#pragma once

#include <wx/docview.h>
#include <wx/gdicmn.h>

#include <cstdint>
#include <string>

#include "view/picking.h"
#include "view/pixel_format.h"
#include "view/view_mouse.h"

class wxGLContext;
class wxWindow;
class ShellCanvas;
struct ModelNode;

class CShellView : public wxView {
 public:
  CShellView();
  ~CShellView() override;

  // Makes the canvas as a child of the program's top window, its context,
  // and the view's node in the GL window list.
  bool OnCreate(wxDocument* doc, long flags) override;
  // Redraws all views unless a redraw runs.
  void OnDraw(wxDC* dc) override;
  // Draws at once (unless a redraw runs).
  void OnUpdate(wxView* sender, wxObject* hint) override;
  void OnActivateView(bool activate, wxView* activated, wxView* deactivated) override;
  bool OnClose(bool delete_window) override;

  // The view's window (null before OnCreate and after closing).
  wxWindow* window() const;
  // Whether the window is shown on screen (the window and all its parents).
  bool IsWindowVisible() const;

  // Window events, as the canvas hands them on.
  void OnPaint();
  void OnSize(int cx, int cy);
  void OnEraseBkgnd();
  // After every change of a pane camera, the pane layout or the window size.
  void ViewChanged();

  // Context set-up on the shown window: current, text lists for the first
  // window, render state and background. 1 on success.
  int FinishOpenGL();
  // Makes the view's context current on its window; false when it cannot.
  bool MakeCurrent();

  // A set-up failure: its text, " (", the last error number and ")" shown.
  void ReportGLError(int code);
  // The pixel-format report (kind 0) or the unsuitable (1) / poor (2)
  // display warning; nothing without a set pixel format.
  void WarnPixelFormat(int kind);
  // The text WarnPixelFormat(kind) shows; empty when it shows nothing.
  std::string PixelFormatText(int kind);
  void ShowPixelFormatReport() { WarnPixelFormat(0); }
  // The canvas is being destroyed under the view.
  void OnCanvasGone();

  // ---- Moving the view ----------------------------------------------------
  // A mouse event: button 0 none (move), 1 left, 2 middle, 3 right; message
  // MSG_*; flags MK_SHIFT_FLAG, MK_CONTROL_FLAG, MK_ALT_FLAG; a window point.
  // 0 when the event was consumed early, else 1.
  int ButtonEvent(int button, int message, int flags, ViewPoint point);
  // The capture went elsewhere: the held button's drag ends as a release.
  void OnCaptureLost();
  // Moves the pointer to the window point, makes it the press point and
  // takes the mouse (a drag that starts from a menu).
  void CaptureAt(ViewPoint point);
  // Wheel: delta in units of 120 a notch, positive away from the user.
  void OnMouseWheel(int flags, int delta, ViewPoint point);
  void OnKeyDown(int key, int repeat, int flags);
  void OnKeyUp(int key, int repeat, int flags);
  void OnChar(int ch, int repeat, int flags);
  // Picks the cursor for the state and flags and shows it; the flags of the
  // previous call.
  int UpdateCursor(int flags);
  // A drag between two window points on the active pane: kind 1 rotate,
  // 2 zoom to the rectangle, 4 pan, 8 turn the light. 0 for other kinds.
  int ApplyXform(int kind, ViewPoint from, ViewPoint to);
  // Halves / doubles the active pane's zoom value.
  void OnZoomHalf();
  void OnZoomDouble();
  // The grid settings dialog; every view redrawn after OK or Cancel.
  void OnGridSettings();
  // One arrow-key step of the active pane.
  int KeyUpXform(int flags, int key);
  // Looks from a standard direction (-1 perspective); button checks the
  // view-direction toolbar's button.
  int ChangeViewDir(int kind, int button);
  // The rubber rectangle / line from press_point to last_point applied.
  void RubberbandZoom(int flags, int x, int y, int clear_left);
  void RubberbandPan(int flags, int x, int y, int flag);
  // A click in Select.
  void ClickPick(const ViewPoint& point);
  // A right click in Select that asks for the context menu.
  void ContextMenuAt(const ViewPoint& point);
  // The window services (the canvas's, or a test's).
  void SetWindowPort(ViewWindowPort* port) { port_ = port; }
  ViewWindowPort* window_port() const { return port_; }

  const std::string& error_text() const { return m_errorText; }
  int width() const { return m_width; }
  int height() const { return m_height; }
  wxGLContext* context() const { return m_hRC; }

  // Picking: a selection pass at a window point; the hit count goes to
  // hit_count when given. true with at least one hit.
  bool GraphicPick(int x, int y, int* hit_count = nullptr);
  // The object at the point (wxDefaultPosition: none), its name in text;
  // select non-zero selects it as a left click does. A click within 2 px of
  // the previous one steps to the next object behind.
  int32_t* PickInfoAtPoint(std::string& text, const wxPoint& point, int select);
  // From current to the next deeper (deeper non-zero) or nearer hit.
  int32_t* PickNextHit(std::string& text, int32_t* current, int deeper, int select);
  // Names an object: kind 0 a ModelNode, 1 a record, 2 a tree item's node.
  void ObjectPathText(const void* item, int kind, std::string& text);

  // The context menu of an object (view_popup.cpp): 1 when shown.
  int ShowPopupMenu(int show_at_point, int32_t* rec, ModelNode* node, const std::string& text,
                    int x, int y);
  // Opens the menu for the object under a window point (the right click).
  int PopupAtPoint(int x, int y);
  void OnVpopupSelect();
  void OnVpopupUnSelect();
  void OnVpopupStep(int deeper);
  void OnVpopupProperties();
  // While set, ShowPopupMenu hands the built menu here instead of showing it.
  static void (*popup_menu_probe)(class wxMenu* menu);

  // Object display commands (object_display.cpp). Hide All works on the
  // model and its tree alone, with or without a view.
  static void HideAllObjects();
  void OnViewEraseall();
  void OnViewShowErrorsOnly();
  void OnViewDisplAll();
  void OnViewDisplayAll();
  // A display change of the picked object's item: flags 1 visible, 2 shaded,
  // 4 wireframe. true when something changed.
  bool ApplyToPicked(int flags, int value, const char* reason);
  void OnTreeVisible();
  void OnVpopupFit();
  void BlinkSelected();
  void BlinkPicked();

  // Remote control (remote_view.cpp): points are remote screen points.
  void RmtSpinStart();
  void RmtSpinStop();
  bool RmtIsSpinning() const;
  void RmtSpinSpeed(int n);
  void RmtRotate(int x0, int y0, int x1, int y1);
  void RmtZoom(int x0, int y0, int x1, int y1);
  void RmtPan(int x0, int y0, int x1, int y1);
  void RmtZoomIn();
  void RmtZoomOut();
  int RmtDistance(int x0, int y0, int x1, int y1, double& distance);
  int RmtPoint(int x, int y, double& px, double& py, double& pz);
  int RmtRadius(const int pts[6], double& radius, double& cx, double& cy, double& cz);
  int RmtAngle(const int pts[6], double& degrees);
  int RmtVolume() { return 1; }
  int RmtRayluneStart();
  int RmtRayluneStop();
  int RmtRayluneFinish();
  // The model surface point under a remote point (no flip): 1, else 0 with
  // the point (0, 0, 0).
  int RemoteSurfacePoint(int x, int y, double p[3]);

  PickTag m_lastPicked;
  int m_popupActive = 0;

  int m_cursorIndex = 4;
  int m_viewChanged = 0;
  int m_leftDown = 0, m_middleDown = 0, m_rightDown = 0;
  int m_stopRequest = 0;
  int m_selectTimer = 0;

 private:
  void ReleaseOpenGL();
  void BindViewCommands();
  void ViewingPress(int flags, ViewPoint point);
  void ViewingMove(int flags, ViewPoint point);
  void ViewingRelease(int message, int flags, ViewPoint point);
  void SelectEvent(int message, int flags, ViewPoint point);
  void OtherStateEvent(int state, int message, int flags, ViewPoint point);
  // A mouse event in Curve edit: the editor's, or a viewing drag it declines.
  void CurveEditEvent(int message, int flags, ViewPoint point);
  // A key message (CE_MSG_*) handed to the curve editor.
  void ForwardKey(int message, int code);
  void ActivatePaneAt(ViewPoint point);
  void ContinuousZoom(ViewPoint point);
  void ViewModeCommand(int mode);
  bool Capture();
  void Release();
  bool HasCapture() const;

  ViewWindowPort* port_ = nullptr;
  void BindObjectCommands();
  wxPoint popup_point_;

  ShellCanvas* canvas_ = nullptr;
  wxGLContext* m_hRC = nullptr;
  std::string m_errorText = "No Error";
  int m_width = 0, m_height = 0;
  int remembered_width_ = -1, remembered_height_ = -1;
  bool gl_ready_ = false;
  bool released_ = false;
  wxDECLARE_DYNAMIC_CLASS(CShellView);
};

// The view of the current GL window node, or null.
CShellView* get_active_view();
// The document of the active view, or null.
wxDocument* get_active_document();
// Makes the active view's context current when it has one.
void make_active_view_current();
// The window of the current GL window node's view, or null.
wxWindow* get_current_gl_window();
// The window the framework last asked to draw (texture and image code take
// their device context from it), or null.
wxWindow* get_draw_window();

// The one GL context of the views, made with the first and deleted with the
// last (null when there is no view).
extern wxGLContext* main_gl_context;
// Index of the pixel format the views use (-1 before the first view).
extern int gl_pixel_format;
int get_pixel_format();
// The description of that format.
const PixelFormatDesc& gl_pixel_format_desc();
// While set, size changes of the view are remembered, not applied.
extern int view_size_frozen;
// Window point of the last pick (-1, -1 none).
extern int last_pick_x, last_pick_y;
