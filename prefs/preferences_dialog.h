// Edit > Preferences...: the modal dialog of program-wide values. Its pages
// (General, Viewing, Colors, File fixing, System directories, Library
// paths) sit in a book behind the list on the left; the group box caption
// names the page and the page shown last is shown first at the next opening
// of the run. Nothing reaches the core before OK except a colour picked with
// a colour button; Cancel reloads the palette from the settings.
#pragma once

#include <wx/dialog.h>

#include <array>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

class wxEvtHandler;
class wxSizer;
class wxListBox;
class wxSimplebook;
class wxStaticBox;

constexpr int IDD_EDIT_CUSTOMIZE = 10343;

// The dialog's values, taken from the core at opening and written back at OK.
struct PreferenceValues {
  int undo_enabled = 1;
  int undo_max_level = 20;
  int sticky_transform = 1;
  int sticky_dimension = 0;
  int show_units_dialog = 1;
  int show_operation_mode_dialog = 1;
  std::vector<int> checks;  // one per display_checks() entry
  int display_mode = 0;     // 0 shaded, 1 wireframe, 2 both
  int shading_accuracy = 1;
  int result_fit = 0;
  int undo_result_fit = 1;
  int viewdir_fit = 0;
  int auto_texture_marker = 1;
  int colour_radio_at_open = 1;  // 0 3D color printer, 1 Repair, 2 Render
  int colour_radio = 1;
  int slide = 1;
  int texture_markers = 1;
  int texture_images = 0;
  int error_filter = 2;      // 1 Strict .. 4 Orvaset
  int error_filter_coeff = 100;
  int repair_type = 2;       // 1 Shell, 2 Part
  bool part_enabled = true;  // the "Part" radio
  std::filesystem::path temp_dir;
  // The languages listed: names and language ids at the same positions; the
  // position picked (-1 while the list was not touched) and the current id.
  std::vector<std::string> language_names;
  std::vector<int> language_ids;
  int language_pick = -1;
  int language = 1033;
  // The folder registry's macros, materials, textures, primitives and object
  // library folders (kPreferenceFolders order).
  std::array<std::filesystem::path, 5> folders;
};

// The longest folder the registry folders' fields take.
constexpr std::size_t kPreferenceFolderMax = 255;

PreferenceValues read_preference_values();
// Fills the language list from the ".lng" files of the folder: a file whose
// name yields a language name adds it with its id.
void fill_preference_languages(PreferenceValues& v, const std::filesystem::path& folder);
// The language id OK loads: the picked row's, else the current one.
int chosen_language(const PreferenceValues& v);
// The first folder field longer than kPreferenceFolderMax, or -1.
int overlong_folder(const PreferenceValues& v);

// The File fixing slider at position 1..4: coefficient 10, 100, 1000, 1000;
// position 4 forces Shell and greys Part.
void preferences_slider(PreferenceValues& v, int position);
// The product edition's presets: "Normal mode" level 2, coefficient 100;
// "Orvaset mode" level 4, coefficient 1000; correction Shell in both.
void preferences_filter_mode(PreferenceValues& v, bool orvaset);
// Applies the values in the dialog's OK order; the number of colour display
// mode changes made (0 or 1).
int apply_preference_values(const PreferenceValues& v);
// The language files of a folder ("*.lng", any case), sorted; empty without
// the folder.
std::vector<std::filesystem::path> language_files(const std::filesystem::path& folder);

class customizeDialog : public wxDialog {
 public:
  explicit customizeDialog(wxWindow* parent);
  PreferenceValues& values() { return values_; }
  int page() const;
  void ShowPage(int index);
  // OK: checks the fields (false keeps the dialog open), then applies.
  bool Accept();
  void Reject();

 private:
  wxWindow* MakeGeneral(wxWindow* book);
  wxWindow* MakeViewing(wxWindow* book);
  wxWindow* MakeColors(wxWindow* book);
  wxWindow* MakeFileFixing(wxWindow* book);
  wxWindow* MakeFolders(wxWindow* book);
  wxWindow* MakeLibraries(wxWindow* book);
  // A read-only folder field with its "Browse" button, which edits folder.
  void AddFolderRow(wxWindow* page, wxSizer* sizer, int field_id, int button_id, const char* label,
                    std::filesystem::path& folder);
  // The rows of the registry folders first to end (kPreferenceFolders order).
  void AddFolders(wxWindow* page, wxSizer* sizer, std::size_t first, std::size_t end);

  PreferenceValues values_;
  wxListBox* list_ = nullptr;
  wxSimplebook* book_ = nullptr;
  wxStaticBox* group_ = nullptr;
};

// The page index the dialog opens on (the last one shown in this run).
int preferences_last_page();
// Preferences is enabled while no macro is recorded and no operation runs.
bool preferences_command_enabled();
// Binds Edit > Preferences... (ID_EDIT_CUSTOMIZE) on the handler.
void install_preferences_command(wxEvtHandler* handler);
