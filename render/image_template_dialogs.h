// The two picture dialogs of the view and the model: CImageTemplateDlg
// chooses the view's reference picture (view/image_template.h), its plane
// and extent and whether it is shown; CImg2TrDialog chooses the
// image-to-triangles picture (view/image_relief.h) and shows its size, type
// and the triangles it gives. Both are modal with a small GL preview of the
// picture. Browse... asks the picture chooser, which tests may replace.
// install_image_template_dialogs gives View > Image Template... and
// Faceted > From image ... their dialogs. UI thread.
#pragma once

#include <wx/dialog.h>

#include <functional>
#include <string>

class wxButton;
class wxCheckBox;
class wxGLCanvas;
class wxRadioButton;
class wxStaticText;
class wxTextCtrl;
class wxWindow;

constexpr int IDD_IMAGE_TEMPLATE = 10375;
constexpr int IDD_IMG2TR_DIALOG = 10402;
constexpr int IDC_IMGTMPL_USE = 31471;
constexpr int IDC_IMGTMPL_PATH = 31472;
constexpr int IDC_IMGTMPL_TYPE = 31483;
constexpr int IDC_IMGTMPL_WIDTH = 31484;
constexpr int IDC_IMGTMPL_HEIGHT = 31485;
constexpr int IDC_IMGTMPL_DIR_X = 30688;
constexpr int IDC_IMGTMPL_DIR_Y = 30590;
constexpr int IDC_IMGTMPL_DIR_Z = 31486;
constexpr int IDC_IMGTMPL_MIN_X = 31487;
constexpr int IDC_IMGTMPL_MIN_Y = 31488;
constexpr int IDC_IMGTMPL_MIN_Z = 31489;
constexpr int IDC_IMGTMPL_MAX_X = 31490;
constexpr int IDC_IMGTMPL_MAX_Y = 31491;
constexpr int IDC_IMGTMPL_MAX_Z = 31492;
constexpr int IDC_IMGTMPL_BROWSE = 30046;
constexpr int IDC_IMGTMPL_MKPLANE = 30085;
constexpr int IDC_IMG2TR_PATH = 31591;
constexpr int IDC_IMG2TR_TYPE = 31592;
constexpr int IDC_IMG2TR_WIDTH = 31593;
constexpr int IDC_IMG2TR_HEIGHT = 31594;
constexpr int IDC_IMG2TR_TRIANGLES = 31596;
constexpr int IDC_BROWSE_BUTTON = 30053;

// The picture to open (its full path), or empty when cancelled; start_folder
// may be empty. The default is the image open dialog ("*.tif", all image files).
using PictureChooser = std::function<std::string(wxWindow* parent, const std::string& start_folder)>;
PictureChooser& picture_chooser();

// "RGB", "Sun", "JPEG", "TIFF", "BMP", "PNG" for kinds 1..6, each followed
// by a tab; any other kind gives `other`.
std::string picture_type_text(int kind, const char* other);

class CImageTemplateDlg : public wxDialog {
 public:
  explicit CImageTemplateDlg(wxWindow* parent);
  ~CImageTemplateDlg() override;
  int DoModal();

  // The fields (the controls' values after DoDataExchange).
  std::string path;
  int show = 0;
  int direction = -1;
  float extent[6] = {0, 0, 0, 0, 0, 0};  // lower X, Y, Z, upper X, Y, Z
  std::string width_text, height_text, type_text;
  // The picture loaded when the dialog opened, for Cancel.
  std::string opened_folder, opened_file;

  void DoDataExchange(bool save);
  void OnInitDialog();
  void OnBrowse();
  void OnDirection(int axis);
  void OnOK();
  void OnCancel();
  void OnMakeObject();

 private:
  void show_facts();
  void enable_extent();
  wxTextCtrl* path_ = nullptr;
  wxCheckBox* use_ = nullptr;
  wxStaticText* width_ = nullptr;
  wxStaticText* height_ = nullptr;
  wxStaticText* type_ = nullptr;
  wxRadioButton* axis_[3] = {nullptr, nullptr, nullptr};
  wxTextCtrl* extent_[6] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  wxButton* make_object_ = nullptr;
  wxGLCanvas* preview_ = nullptr;
};

class CImg2TrDialog : public wxDialog {
 public:
  explicit CImg2TrDialog(wxWindow* parent);
  ~CImg2TrDialog() override;
  int DoModal();
  void OnInitDialog();
  void OnBrowse();
  // The facts as shown: width, height, type and triangle count.
  std::string width_text, height_text, type_text, triangles_text;
  std::string path;

 private:
  void show_facts();
  wxTextCtrl* path_ = nullptr;
  wxStaticText* labels_[4] = {nullptr, nullptr, nullptr, nullptr};
  wxButton* ok_ = nullptr;
  wxGLCanvas* preview_ = nullptr;
};

// View > Image Template... runs CImageTemplateDlg and the toggle of its use
// switches the template's show flag; Faceted > From image ... runs
// CImg2TrDialog before it builds the relief.
void install_image_template_dialogs();
