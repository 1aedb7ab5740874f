// The page groups of the preference sheet: which pages a group shows as tabs,
// in which order, with which tab texts and icons, under which title, and on
// which tab the sheet opens. The state the sheet, its pages and the
// operations that open one page before they run share lives here too.
#pragma once

#include <array>
#include <string>
#include <vector>

// The groups' commands (ID_FILE_CUSTOMIZE, ID_SUPPORTS_SETTINGS, ...).
#include "app/command_symbols.h"

constexpr int kPrefGroups = 13;  // group codes 0 to 12
constexpr int kPrefSlots = 11;

// The sheet's string ids.
constexpr int IDS_PROPSHT_CAPTION1 = 40003;
constexpr int IDS_IN_COMMAND = 40868;
constexpr int IDC_PREF_DEFAULTS = 32481;
constexpr int IDC_PREF_HELP = 32765;

// Every page class of the sheet.
enum class PrefPage {
  kVerifyNew, kSrfVerify, kRepairNew, kParting, kSrfInput, kReduce, kSeparate, kRefine,
  kTriang, kShelling, kOffset, kSplitStl, kZcompen, kDropGap, kPatchFit, kDraft,
  kSplitParting, kStlSlice, kSliceSurf, kSuppGen, kSuppWeb, kSuppEdge, kSuppPoint,
  kSuppGusset, kSupAdvanced, kSuppVolume, kConnect, kMarrantTriangulate,
};

// The page's template id and its English title.
int pref_page_template(PrefPage page);
const char* pref_page_title(PrefPage page);

struct PreferenceGroupState {
  int currentGroup = 0;
  std::array<int, kPrefGroups> groupSlot{};
  std::array<std::array<int, kPrefSlots>, kPrefGroups> slotTab{};
  int onlySlot = -1;
  void* openSheet = nullptr;
};
PreferenceGroupState& preference_group_state();
// Start of a run: slot 0 everywhere, no tabs, onlySlot -1, no sheet.
void preference_group_state_reset();

// Whether an operation shows the page of the group and slot before it runs:
// the fourteen stored flags of the settings, 1 for every other page.
int pref_show_in_command(int group, int slot);

struct SheetTab {
  int slot = 0;
  PrefPage page = PrefPage::kVerifyNew;
  std::string caption;
  int icon = -1;  // index into the group's bitmaps, -1 for none
};

struct SheetPlan {
  int group = 0;
  std::string title;
  std::vector<SheetTab> tabs;
  std::vector<int> bitmaps;  // the group's image list, in order
  int start_tab = 0;
  // Whether the sheet puts the icons and tab texts on its tabs itself.
  bool sets_tabs = false;
};

// Builds the group's plan for the running edition as the sheet's constructor
// does: sets currentGroup and the group's slotTab entries, honours onlySlot
// and sets it back to -1.
SheetPlan plan_preference_group(int group);

// Which of the two pages with Defaults and Help is active: 1 the verify
// page, 2 the repair page, 0 neither.
int pref_defaults_page(int group, int slot);
