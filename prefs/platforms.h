// Printer platforms: the list of build volumes kept in "RVplatforms" in the
// user's configuration folder, two lines per platform (the name; the shape
// and eight values with six decimals), and the editing the Platforms and
// Platform Settings dialogs do on a copy of the list that only OK stores.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// Shapes.
constexpr int32_t kPlatformBox = 0;
constexpr int32_t kPlatformCylinder = 1;

// Dialog and control ids.
constexpr int IDD_PLATFORM_DIALOG = 10292;
constexpr int IDD_PLATFORM_SETTINGS = 10293;
constexpr int IDC_PLATFORM_LIST = 31085;
constexpr int IDC_PLAFORM_NEW = 30038;
constexpr int IDC_PLATFORM_MODIFY = 30112;
constexpr int IDC_PLATFORM_DELETE = 30096;
constexpr int IDC_PLATFORM_SHOW = 30140;
constexpr int IDC_PLAFORM_HELP = 30077;
constexpr int IDC_PLATFORM_NAME = 31086;
constexpr int IDC_PLATFORM_BOX = 30465;
constexpr int IDC_PLATFORM_CYL = 30505;
constexpr int IDC_PLATFORM_SETTINGS_HELP = 31088;
// The eight value fields, in value order.
constexpr int kPlatformValueIds[8] = {31087, 31065, 31067, 31069, 31071, 31073, 31074, 31076};

struct CPlatform {
  std::string name;
  int32_t shape = kPlatformBox;
  // Box: min x, y, z, max x, y, z; cylinder: origin x, y, z, height, radius,
  // unused; then slice thickness and Z compensation.
  float values[8] = {0, 0, 0, 100, 100, 100, 0.1f, 0.1f};
};

// A new platform: "Undefined", a box 0..100, 0.1 and 0.1.
CPlatform new_platform();

// The program's list and the file's place.
std::vector<CPlatform>& platform_list();
std::filesystem::path platforms_path();

// The file's text for a list, and a list from a text: words separated by
// white space, a name then the shape and up to eight numbers; what a short
// line leaves unread keeps the new-platform values and reading goes on from
// the first word that is no number. Reads in the C locale.
std::string platforms_text(const std::vector<CPlatform>& list);
std::vector<CPlatform> parse_platforms(std::string_view text);

// The file read into list: false (list untouched) when it cannot be read.
bool load_platforms(const std::filesystem::path& path, std::vector<CPlatform>& list);
// Written as a save writes (ReplacementFile: a new file renamed over the old
// one, a link followed, a FIFO, device or folder refused): false with the
// reason (the path and the system's text) when it could not be.
bool save_platforms(const std::filesystem::path& path, const std::vector<CPlatform>& list,
                    std::string* error);

// The current platform (STG_PLATFORM_INDEX into the list), or null.
const CPlatform* current_platform();

// Gives the document (CShellDoc::GetPlatform) the list.
void install_platform_access();

// The Platforms dialog's work: a copy of the list loaded at opening, with
// the current index in range; OK chooses, saves and stores; Cancel drops it.
class PlatformsEdit {
 public:
  // Loads the file (the program's list when it cannot be read).
  explicit PlatformsEdit(const std::filesystem::path& path);
  const std::vector<CPlatform>& List() const { return list_; }
  int Index() const { return index_; }
  void Select(int index);
  // Appends and selects.
  void Add(const CPlatform& platform);
  void Replace(int index, const CPlatform& platform);
  // Removes the platform; the same place stays selected, or the one before
  // when it was the last, -1 when none is left.
  void Delete(int index);
  // Stores the list and the index in the program and writes the file; false
  // with the reason when the file could not be written (the program keeps
  // the list for the run).
  bool Ok(std::string* error);

 private:
  std::filesystem::path path_;
  std::vector<CPlatform> list_;
  int index_ = -1;
};

// The Platform Settings dialog's texts.
struct PlatformSettingsData {
  std::string name;
  int shape = kPlatformBox;
  std::string values[8];
};
PlatformSettingsData platform_settings_new();
PlatformSettingsData platform_settings_of(const CPlatform& platform);
// Takes the texts into the platform: blanks of the name become underscores,
// a value text that is no number keeps the platform's value. An empty name
// is refused (false with the message, platform untouched).
bool platform_settings_store(const PlatformSettingsData& data, CPlatform* platform,
                             std::string* error);
