// The image file dialogs: CImageOpen_Dialog, the toolkit's file dialog with a
// preview panel beside its list ("Preview" box, a line of image facts and the
// picture, following the selected file), open_image_file on it, and
// C3DImageDlg, the "JPG quality" question of the ray-trace window's save
// dialog. Images are read with the texture readers
// (texture/texture_files.h). The missing-image question's Browse... opens
// CImageOpen_Dialog through the hook install_image_dialogs sets. UI thread.
#pragma once

#include <wx/dialog.h>
#include <wx/filedlg.h>

#include <cstdint>
#include <string>
#include <vector>

class wxCheckBox;
class wxTextCtrl;
class wxWindow;

constexpr int IDC_IMAGEOPEN_PREVIEW = 32460;
constexpr int IDD_JPG_QUALITY = 10440;

// Where an image of width x height goes in a client area: the largest
// centred square, the longer side filling it and the shorter centred.
struct ImageFit {
  int x = 0, y = 0, width = 0, height = 0;  // y from the top
};
ImageFit fit_image_in_square(int image_width, int image_height, int client_width, int client_height);

// "Type: %s\nWidth: %d pixels\nHeight: %d pixels" for the format code.
std::string image_facts_text(int32_t code, int width, int height);

class CImageOpen_Dialog : public wxFileDialog {
 public:
  // open: an open dialog (else save); default_extension like "*.tif";
  // filter in the "description|patterns|...||" form.
  CImageOpen_Dialog(bool open, const std::string& default_extension, const std::string& initial_name, long flags,
                    const std::string& filter, wxWindow* parent);
  ~CImageOpen_Dialog() override;
  int DoModal() { return ShowModal(); }
  // The chosen path (UTF-8) after OK.
  std::string chosen_path() const;

  // The preview's state: the last image read (its pixels kept, 3 or 4
  // bytes a pixel) and the facts shown.
  void OnFileNameChange(const std::string& path);
  const std::vector<uint8_t>& pixels() const { return pixels_; }
  int image_width() const { return width_; }
  int image_height() const { return height_; }
  int bytes_per_pixel() const { return bpp_; }
  const std::string& facts() const { return facts_; }
  bool preview_on() const { return preview_; }
  void set_preview(bool on);

  // The extra panel registers itself.
  class Panel;
  void attach(Panel* panel) { panel_ = panel; }
  void detach(Panel* panel) {
    if (panel_ == panel) panel_ = nullptr;
  }

 private:
  std::vector<uint8_t> pixels_;
  int width_ = 0, height_ = 0, bpp_ = 0;
  std::string facts_;
  bool preview_ = true;
  Panel* panel_ = nullptr;
};

// The image to open: CImageOpen_Dialog with "*.tif", no initial name and
// the filter with "All image files". The path in a program-wide text, or
// null when cancelled.
const char* open_image_file(bool open);

class C3DImageDlg : public wxDialog {
 public:
  explicit C3DImageDlg(wxWindow* parent);
  int quality = 50;  // 0..100
  int DoModal();
  // False (the dialog stays open) for a quality that is no number in 0..100.
  bool Validate() override;
  bool TransferDataFromWindow() override;
  wxTextCtrl* field() const { return field_; }

 private:
  wxTextCtrl* field_ = nullptr;
};

// Makes the missing-image question's Browse... use CImageOpen_Dialog.
void install_image_dialogs();
