// The data of the support pages of the preference sheet: the six pages of
// the support generator's parameter block (All Supports, Web, Chain, Point,
// Gusset, Advanced) described by one table each, and the Volume Support page
// of the volume-support settings. Pages load when made and store on OK.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "mesh/slice/support_params.h"
#include "prefs/preference_groups.h"

// Control ids of the block pages' radios, checks and buttons.
constexpr int IDC_SUPP_WEB_SUPP = 30685;
constexpr int IDC_SUPP_NO_WEB_SUPP = 30704;
constexpr int IDC_SUP_WEB_PROFILE = 30968;
constexpr int IDC_SUPP_WEB_DASH_UP = 30970;
constexpr int IDC_SUPP_WEB_DASH_DOWN = 30969;
constexpr int IDC_SUPP_EDGE_SUPP = 30972;
constexpr int IDC_SUPP_NO_EDGE_SUPP = 30973;
constexpr int IDC_SUPP_EDGE_DASH_UP = 30983;
constexpr int IDC_SUPP_EDGE_DASH_DOWN = 30981;
constexpr int IDC_SUPP_POINT_SUPP = 31001;
constexpr int IDC_SUPP_NO_POINT_SUPP = 31011;
constexpr int IDC_SUPP_GUSSET_SUPP = 31002;
constexpr int IDC_SUPP_NO_GUSSET_SUPP = 31003;
constexpr int IDC_SUPP_TYPE = 31019;
constexpr int IDC_SUPP_OUTPUT_TYPE = 31023;
constexpr int IDC_SUPP_CHAIN_ENFO = 31013;
constexpr int IDC_SUPP_PARAM_FILE = 30963;
constexpr int IDC_SUPP_PARAM_BROWSE = 30965;
constexpr int IDC_SUPP_PARAM_SAVE = 30967;

// A number field of a block page: its control, its label and the parameter
// codes it fills (the teeth fields fill an up and a down code).
struct SupportField {
  int control;
  int label_id;
  const char* label;
  int code;
  int second_code = -1;
  // Enabled only while Generate is Yes and one of the teeth checks is on.
  bool teeth = false;
  // Enabled only while this check box is on (0: no such rule).
  int needs_check = 0;
};

struct SupportCheck {
  int control;
  const char* label;
  int code;
};

struct SupportPageSpec {
  PrefPage page;
  int template_id;
  int slot;
  // The Generate radio pair and its parameter (code -1: the page has none).
  int generate_code = -1;
  int yes_id = 0;
  int no_id = 0;
  std::vector<SupportCheck> checks = {};
  std::vector<SupportField> fields = {};
  // The teeth checks (both 0 when the page has no teeth).
  int teeth_up = 0;
  int teeth_down = 0;
};

// The tables of the six block pages; null for another page.
const SupportPageSpec* support_page_spec(PrefPage page);

struct SupportPageData {
  int generate = 0;                    // 1 Yes, 0 No
  std::map<int, int> checks;           // by control
  std::map<int, std::string> texts;    // by control
};

// Fields from the block: reals "%f" with the trailing zeros cut, integers
// "%d"; Generate Yes when its parameter is not 0.
SupportPageData support_page_load(const SupportPageSpec& spec, const SupportParams& block);
// Fields into the block: integers take the leading digits (0 for none), a
// real text that is no number keeps the parameter's value.
void support_page_store(const SupportPageSpec& spec, const SupportPageData& data,
                        SupportParams& block);
// Whether the control is enabled by the page's rules.
bool support_control_enabled(const SupportPageSpec& spec, const SupportPageData& data,
                             int control);

// The parameter file name the All Supports page starts with.
std::string support_file_default_name();
// Open...: the block read from the file (cleared first); false when the
// file could not be read.
bool support_open_file(const std::filesystem::path& path);
// Save...: the block with the edits of the given pages, written to the file;
// the program's block is not changed (OK stores the edits).
bool support_save_file(const std::filesystem::path& path,
                       const std::vector<std::pair<const SupportPageSpec*, SupportPageData>>& pages);

// ---- Volume Support ----

constexpr int IDD_PREFPG_SUPP_VOLUME = 10272;
constexpr int IDC_SUPP_CYL_SUPP = 31034;
constexpr int IDC_SUPP_BOX_SUPP = 31035;
constexpr int IDC_SUPP_VOLUME_SCALE = 31083;
constexpr int IDC_SUPP_VOLUME_BASE_PLATE = 31038;

struct VolumeField {
  int control;
  int label_id;
  const char* label;
};
// Size, Part separation, Part intersection, Offset, Top, Bottom.
const std::vector<VolumeField>& volume_fields();

struct VolumePageData {
  int cylinder = 0;
  int scale = 0;
  int base_plate = 1;
  std::map<int, std::string> texts;                // by control
  std::map<int, std::vector<std::string>> lists;   // by control
};
// The settings; Bottom proposes the current platform's level when there is
// one (stored on OK only).
VolumePageData volume_page_load();
// Stores type, scale, base plate and the six numbers (a text that is no
// number keeps its setting) and puts each number first in its list.
void volume_page_store(const VolumePageData& data);
