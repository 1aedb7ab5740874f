// The "Missing Image" question: asks the user for a replacement of an image
// file that a model names but that was not found, offering the answers given
// earlier for the same name. Installed as the shell's ask_missing_image.
#pragma once

#include <wx/dialog.h>

#include <string>
#include <vector>

class wxButton;
class wxComboBox;
class wxStaticText;
class wxTextCtrl;

// The ids of the language files; the toolkit's windows get their own ids
// (it takes none above 32767): CImageBrowseDialog::Item finds them.
constexpr int IDD_IMAGEBROWSQUERY = 10915;
constexpr int IDC_MISSING_NAME = 32809;
constexpr int IDC_DONT_BROWSE = 32812;
constexpr int IDC_MISSING_LIST = 32813;
constexpr int IDC_MISSING_SELECT = 32814;

// One question and its answer (empty when none was given).
struct MissingImageAnswer {
  std::string missing;
  std::string answer;
};

// Every question of the run, in order; it only grows.
std::vector<MissingImageAnswer>& missing_image_answers();

// The non-empty answers recorded for that missing path, each once, in the
// order they were first given.
std::vector<std::string> earlier_image_answers(const std::string& missing);

class CImageBrowseDialog : public wxDialog {
 public:
  explicit CImageBrowseDialog(wxWindow* parent);

  // Set by the caller before DoModal.
  std::string missing;
  // After DoModal: the chosen path (empty for none) and the Skip All flag.
  std::string answer;
  int skip_all = 0;

  // wxID_OK after Select and Browse..., wxID_CANCEL after Skip and Skip All.
  int DoModal() { return ShowModal(); }

  bool TransferDataToWindow() override;

  // The control of a language file id (1 Browse..., 2 Skip); null for others.
  wxWindow* Item(int id) const;

 protected:
  // The image file the user picks, starting from that name; empty when the
  // user cancels.
  virtual std::string BrowseForImage(const std::string& start_name);

 private:
  void OnSelect();
  void OnBrowse();
  void OnSkip(bool all);

  wxTextCtrl* name_ = nullptr;
  wxStaticText* list_label_ = nullptr;
  wxComboBox* list_ = nullptr;
  wxButton* select_ = nullptr;
  wxButton* skip_all_ = nullptr;
};

// The question as the import asks it: when *ask is 1 the dialog runs and its
// path is the result; Skip All sets *ask to 0. Every call, asked or not,
// records the missing path with the result.
std::string query_missing_image(const char* missing, int* ask);

// Makes the shell's ask_missing_image run query_missing_image.
void install_missing_image_service();

// The image open dialog Browse... shows (parent, the start name): the chosen
// path, empty when cancelled. Installed by the render library; the plain
// file dialog while none is.
using ImageOpenHook = std::string (*)(wxWindow* parent, const std::string& start_name);
void set_image_open_hook(ImageOpenHook hook);
