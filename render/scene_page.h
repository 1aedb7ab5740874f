// The Scene page of the render properties sheet: the current scene's camera
// (position, target, view angle), its background (plain colour, sliding
// colour or image) and environment map, with two GL previews, and the
// default scene's Load and Save. Values live in the render settings store
// (view/scene_settings.h); camera edits also reach the model's SCENE record
// at once, the background and environment values at OK. The scene as it was
// when the page opened (store and image slots) comes back on Cancel.
#pragma once

#include <wx/panel.h>

#include <functional>
#include <string>

class wxButton;
class wxCheckBox;
class wxGLCanvas;
class wxRadioButton;
class wxSlider;
class wxTextCtrl;

constexpr int IDD_RENDERPG_SCENE = 10358;
constexpr int IDC_CAMANGLE_SLIDER = 31384, IDC_CAMPERSPECT_CHECK = 31284;
constexpr int IDC_PLAIN_COOR = 30467, IDC_SLIDING_COLOR = 30506, IDC_TEXTURE_IMAGE = 30530;
constexpr int IDC_SETCOLOR_BTN = 30078, IDC_SETIMAGE_BTN = 30097, IDC_SETENVIMG_BTN = 30113;
constexpr int IDC_ENABLE_ENVMAP = 31107, IDC_LOADDEF_BUTTON = 30068, IDC_SAVEDEF_BUTTON = 30039;
constexpr int IDC_SCENE_BGIMAGE_EDIT = 31106, IDC_SCENE_ENVIMAGE_EDIT = 31108;
constexpr int IDC_SCENE_BGPREVIEW = 31109, IDC_SCENE_ENVPREVIEW = 31110, IDC_CAMANGLE_EDIT = 31383;
// Position X, Y, Z and target X, Y, Z.
inline constexpr int kSceneCameraFields[6] = {31380, 31381, 31382, 31316, 31323, 31325};

// The page's copy of the camera (program-wide).
struct SceneCamera {
  double eye[3] = {100, 0, 100};
  double target[3] = {0, 0, 0};
  double angle = 45;
  int perspective = 0;
};
SceneCamera& scene_page_camera();

// The view angle of a SCENE's eye, target and view size:
// 2 atan((size / 2) / |target - eye|) in degrees, pi as 3.14159, as a float.
double scene_camera_angle(const double eye[3], const double target[3], double view_size);

class CScenePage : public wxPanel {
 public:
  explicit CScenePage(wxWindow* parent);
  ~CScenePage() override;
  void OnInitDialog();
  void OnSetActive();
  void OnOK();
  void OnCancel();
  void SetAutoApply(int on) { auto_apply_ = on; }
  int changed() const { return changed_; }
  // The sheet's page-OK and page-cancel steps.
  std::function<void()> ok_hook, cancel_hook;

  // Handlers (the widgets call them; tests may too).
  void OnSetcolorBtn();
  // The colour dialog's answer (bytes); null when it was cancelled.
  void SetBackgroundColour(const unsigned char* rgb);
  void OnBackgroundKind(int kind);
  void OnSetimageBtn(const std::string& path);
  void OnSetenvimgBtn(const std::string& path);
  void OnLoadDefault();
  void OnSaveDefault();
  void ReadCamera();
  wxGLCanvas* background_preview() const { return bg_preview_; }

 private:
  void OnCameraField(int which);
  void OnAngleField();
  void OnSlider();
  void ShowImages();
  void ShowKind();
  void RedrawPreviews();
  void Redraw(const char* reason);
  void RecomputeViewSize();
  void ChooseImage(bool environment);
  // The background or environment image from the file: loaded, named in
  // the store and shown.
  void SetImage(bool environment, const std::string& path);

  int auto_apply_ = 0;
  int changed_ = 0;
  bool from_slider_ = false, from_field_ = false;
  bool images_saved_ = false;
  wxTextCtrl* camera_[6] = {};
  wxTextCtrl* angle_ = nullptr;
  wxSlider* slider_ = nullptr;
  wxCheckBox* perspective_ = nullptr;
  wxRadioButton* kind_[3] = {};
  wxTextCtrl* bg_image_ = nullptr;
  wxTextCtrl* env_image_ = nullptr;
  wxCheckBox* envmap_ = nullptr;
  wxButton* load_default_ = nullptr;
  wxGLCanvas* bg_preview_ = nullptr;
  wxGLCanvas* env_preview_ = nullptr;
};
