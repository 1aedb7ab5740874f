// The "Clipping" page: the viewing-plane clip, one clip range per model axis,
// the real-time slice, the clipping switch and how clipped parts are shown.
// Every change goes at once into the view's clip state and the views are
// redrawn. The page is the first of the Display Options sheet
// (display_options_sheet.h).
#pragma once

#include <wx/panel.h>

#include <array>
#include <functional>

class wxCheckBox;
class wxDialog;
class wxRadioButton;
class wxSlider;
class wxTextCtrl;
class wxToggleButton;
class CMySliderCtrl;

constexpr int IDD_VIEWINGDIALOG = 10070;
constexpr int IDC_SLIDER_CLIPVIEW = 30122;
constexpr int IDC_SLIDER_CLIPX = 30133;
constexpr int IDC_SLIDER_CLIPY = 30151;
constexpr int IDC_SLIDER_CLIPZ = 30161;
constexpr int IDC_CLIP_CLIPPEDINWF = 30440;
constexpr int IDC_CLIP_CLIPPEDTRANSP = 30768;
constexpr int IDC_SHOW_CLIPCURVES = 32137;
constexpr int IDC_SLIDER_SLICE = 30165;
constexpr int IDC_RADIO_SLICENONE = 30257;
constexpr int IDC_RADIO_SLICEX = 30231;
constexpr int IDC_RADIO_SLICEY = 30253;
constexpr int IDC_RADIO_SLICEZ = 30255;
constexpr int IDC_CLIP_VAL = 32136;
constexpr int IDC_CLIP_STEP = 32139;
constexpr int IDC_CLIP_STEP_UP = 30057;
constexpr int IDC_CLIP_STEP_DOWN = 30072;
constexpr int IDC_CLIP_ONOFF = 30308;
constexpr int IDC_VIEWCLIP_RESET = 30259;
constexpr int IDS_CLIP_TIP1 = 40764;

// The slider positions the page mirrors, in percent of the model box.
struct ClipSliderState {
  int view_plane = 0;
  std::array<int, 3> low{0, 0, 0};
  std::array<int, 3> high{100, 100, 100};
  int slice = 50;
};
extern ClipSliderState g_clip_sliders;
inline constexpr ClipSliderState kClipSliderDefaults{};

// The clip curves and the section view's values, kept by libraries above the
// shell, which install them; a null entry does nothing (make_clip_curves:
// the slot stays empty, as when it fails).
struct ClipCurveHooks {
  int (*get_show_clip_curves)() = nullptr;
  void (*set_show_clip_curves)(int flag) = nullptr;
  float (*get_clip_step)() = nullptr;
  void (*set_clip_step)(float step) = nullptr;
  // The clip curves of slot 0..6 (view/clip_curve_view.h: the slice plane,
  // then -X, +X, -Y, +Y, -Z, +Z) through the visible models at the level on
  // the axis; 1 when made.
  int (*make_clip_curves)(int slot, int axis, double level) = nullptr;
  void (*free_clip_curves)() = nullptr;
  void (*free_section_cache)() = nullptr;
};
ClipCurveHooks& clip_curve_hooks();

class CViewingDialog : public wxPanel {
 public:
  // The page's window with its controls, initialised as the page opens.
  explicit CViewingDialog(wxWindow* parent);
  ~CViewingDialog() override;

  // A new document or an opened file: clip curves freed, sliders at their
  // defaults, clipping switched off; no redraw.
  void ResetForNewDocument();
  // The clip sliders and the clipping switch again from the view's clip
  // state (after undo, redo and applied views); the slice controls stay.
  void UpdateClipControls();
  void UpdateToolTipTexts();
  void OnSetActive();

  // Event handlers (the controls' events call them).
  void OnHScrollView();
  // An axis slider moved: the clip range applied, its section curves made
  // or freed, the views redrawn with the reason.
  void OnHScrollAxis(int axis, const char* reason = nullptr);
  void OnHScrollSlice();
  // choice 0 none, 1 X, 2 Y, 3 Z.
  void OnRadioSlice(int choice);
  void OnViewclipReset();
  void OnViewClipping();
  void OnClipClippedinwf();
  void OnClipClippedtransp();
  void OnKillfocusClipVal();
  void OnShowClipcurves();
  void OnKillfocusClipStep();
  void OnClipStepUp();
  void OnClipStepDown();

  // The page's values.
  int clipped_in_wireframe = 0;
  int clipped_transparent = 0;
  int show_clip_curves = 0;
  int slice_choice = 0;  // 0 none, 1 X, 2 Y, 3 Z
  float slice_level = 0;
  float step = 0;
  int clipping_enabled = 1;

  // Controls read into the page's values (a field that is no number keeps
  // its value) / written from them.
  void ReadControls();
  void WriteControls();

  wxSlider* view_slider() const { return view_; }
  wxSlider* slice_slider() const { return slice_; }
  CMySliderCtrl* axis_slider(int axis) const { return axes_[static_cast<std::size_t>(axis)]; }
  wxToggleButton* reset_button() const { return reset_; }

 private:
  void SetSlider(wxSlider* slider, int low, int high, int value);
  void ResetClipControls(bool reset);
  void SetClipEnabled(int flag);
  void CreateToolTips();
  // The slice level one step up (1) or down (-1).
  void StepSlice(int direction, const char* reason);
  // The view's slice level from the page's field; clip curves at the plane.
  void ApplySliceLevel();
  void MakeSliceCurves();
  void BindEvents();

  wxSlider* view_ = nullptr;
  std::array<CMySliderCtrl*, 3> axes_{};
  wxCheckBox* wireframe_ = nullptr;
  wxCheckBox* transparent_ = nullptr;
  wxCheckBox* curves_ = nullptr;
  wxSlider* slice_ = nullptr;
  std::array<wxRadioButton*, 4> radios_{};
  wxTextCtrl* level_ = nullptr;
  wxTextCtrl* step_ = nullptr;
  wxCheckBox* onoff_ = nullptr;
  wxToggleButton* reset_ = nullptr;
};

// The live page, null while there is none.
extern CViewingDialog* ViewingPage;

// What the document and the history call while the page lives.
void viewing_page_reset_for_new_document();
void viewing_page_update_clip_controls();
