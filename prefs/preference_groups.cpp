#include "prefs/preference_groups.h"

#include "app/command_line.h"
#include "app/language.h"
#include "core/edition.h"
#include "model/front_utils.h"
#include "prefs/pref_values.h"

namespace {

PreferenceGroupState start_state() {
  PreferenceGroupState s;
  for (auto& group : s.slotTab) group.fill(-1);
  return s;
}

PreferenceGroupState g_state = start_state();

struct PageInfo {
  int template_id;
  const char* title;
};

PageInfo page_info(PrefPage page) {
  switch (page) {
    case PrefPage::kVerifyNew: return {10531, "Verify Shells"};
    case PrefPage::kSrfVerify: return {10085, "Verify Surfaces"};
    case PrefPage::kRepairNew: return {10532, "Repair Shells"};
    case PrefPage::kParting: return {10086, "Check Draft Angle"};
    case PrefPage::kSrfInput: return {10087, "Surface Input"};
    case PrefPage::kReduce: return {10103, "Reduce STL"};
    case PrefPage::kSeparate: return {10170, "Separate"};
    case PrefPage::kRefine: return {10115, "Refine STL"};
    case PrefPage::kTriang: return {10104, "Triangulate"};
    case PrefPage::kShelling: return {10075, "Hollow"};
    case PrefPage::kOffset: return {10114, "Offset STL"};
    case PrefPage::kSplitStl: return {10406, "Split STL"};
    case PrefPage::kZcompen: return {10219, "Z-compensation"};
    case PrefPage::kDropGap: return {10176, "Extrude Gap"};
    case PrefPage::kPatchFit: return {10188, "Fit to Curves"};
    case PrefPage::kDraft: return {10216, "Draft STL"};
    case PrefPage::kSplitParting: return {10236, "Separate"};
    case PrefPage::kStlSlice: return {10237, "Slice STL"};
    case PrefPage::kSliceSurf: return {10247, "Slice surface"};
    case PrefPage::kSuppGen: return {10248, "All Supports"};
    case PrefPage::kSuppWeb: return {10249, "Web"};
    case PrefPage::kSuppEdge: return {10250, "Chain"};
    case PrefPage::kSuppPoint: return {10252, "Point"};
    case PrefPage::kSuppGusset: return {10254, "Gusset"};
    case PrefPage::kSupAdvanced: return {10256, "Advanced"};
    case PrefPage::kSuppVolume: return {10272, "Volume Support"};
    case PrefPage::kConnect: return {10280, "Connect Pins"};
    case PrefPage::kMarrantTriangulate: return {10359, "Triangulate"};
  }
  return {0, ""};
}

// Edition sets.
constexpr unsigned kAll = 0x3e;  // editions 1 to 5
constexpr unsigned k245 = (1u << 2) | (1u << 4) | (1u << 5);
constexpr unsigned k24 = (1u << 2) | (1u << 4);

struct Row {
  int slot;
  PrefPage page;
  unsigned editions;
  int caption_id;        // 0: the template's title
  const char* caption;   // English text of caption_id
  int bitmap;            // 0: no icon
};

struct Group {
  std::vector<Row> rows;
  std::vector<int> bitmaps;
};

const Group& group_rows(int group) {
  using P = PrefPage;
  static const Group g1{{{0, P::kSrfInput, kAll, 0, nullptr, 0}}, {}};
  static const Group g3{{{0, P::kSuppGen, k245, 0, nullptr, 0},
                         {1, P::kSuppWeb, k245, 0, nullptr, 0},
                         {2, P::kSuppEdge, k245, 0, nullptr, 0},
                         {3, P::kSuppPoint, k245, 0, nullptr, 0},
                         {4, P::kSuppGusset, k245, 0, nullptr, 0},
                         {5, P::kSupAdvanced, k245, 0, nullptr, 0},
                         {6, P::kSuppVolume, k245, 0, nullptr, 0}},
                        {}};
  static const Group g4{{{2, P::kZcompen, k245, 0, nullptr, 0},
                         {0, P::kStlSlice, k245, 0, nullptr, 0},
                         {1, P::kSliceSurf, k245, 0, nullptr, 0}},
                        {}};
  static const Group g5{{{0, P::kVerifyNew, kAll, 0, nullptr, 0},
                         {2, P::kRepairNew, k245, 0, nullptr, 0},
                         {1, P::kSrfVerify, kAll, 0, nullptr, 0},
                         {3, P::kTriang, k245, 0, nullptr, 0},
                         {4, P::kDropGap, k245, 0, nullptr, 0},
                         {5, P::kPatchFit, k245, 0, nullptr, 0}},
                        {10050}};
  static const Group g6{{{4, P::kSeparate, k245, 0, nullptr, 0},
                         {2, P::kReduce, k245, 0, nullptr, 0},
                         {3, P::kRefine, k245, 0, nullptr, 0},
                         {1, P::kShelling, k245, 0, nullptr, 0},
                         {0, P::kOffset, k245, 0, nullptr, 0},
                         {6, P::kSplitStl, k245, 0, nullptr, 0}},
                        {10156}};
  // Slots 1 and 2 also need edition 2 with -dt (checked in the builder).
  static const Group g7{{{0, P::kParting, kAll, 0, nullptr, 10026},
                         {1, P::kDraft, 1u << 2, 0, nullptr, 0},
                         {2, P::kSplitParting, 1u << 2, 0, nullptr, 0}},
                        {10026}};
  static const Group g8{{{0, P::kMarrantTriangulate, k245, 0, nullptr, 10050},
                         {1, P::kVerifyNew, kAll, 0, nullptr, 10025},
                         {2, P::kSrfVerify, kAll, 0, nullptr, 10025},
                         {3, P::kRepairNew, k245, 0, nullptr, 10029},
                         {4, P::kDropGap, k24, 0, nullptr, 0},
                         {5, P::kOffset, k24, 0, nullptr, 10155},
                         {6, P::kShelling, k24, 0, nullptr, 10038},
                         {7, P::kRefine, k245, 0, nullptr, 0},
                         {8, P::kReduce, k245, 0, nullptr, 10156},
                         {9, P::kSeparate, k245, 0, nullptr, 0},
                         {10, P::kSplitStl, k245, 0, nullptr, 0}},
                        {10025, 10029, 10050, 10155, 10156, 10038}};
  static const Group g9{{{0, P::kConnect, k245, 0, nullptr, 0}}, {}};
  static const Group g10{{{1, P::kDropGap, k245, 41404, "Extrude Gap", 10603}}, {10603}};
  static const Group g11{{{0, P::kVerifyNew, kAll, 41407, "Verify Shells", 10025},
                          {1, P::kRepairNew, k245, 41409, "Repair Shells", 10029}},
                         {10025, 10029}};
  static const Group g12{{{0, P::kSplitStl, k245, 41411, "Split", 10601},
                          {1, P::kShelling, k245, 41412, "Hollow", 10600},
                          {2, P::kOffset, k245, 41413, "Offset", 10155}},
                         {10601, 10600, 10155}};
  static const Group none{{}, {}};
  switch (group) {
    case 1: return g1;
    case 3: return g3;
    case 4: return g4;
    case 5: return g5;
    case 6: return g6;
    case 7: return g7;
    case 8: return g8;
    case 9: return g9;
    case 10: return g10;
    case 11: return g11;
    case 12: return g12;
    default: return none;
  }
}

// A template's translated title, else its English one.
std::string template_title(PrefPage page) {
  const PageInfo info = page_info(page);
  if (const std::vector<LangRow>* items = language_strings().FindDialogStrings(info.template_id))
    if (const LangRow* row = CLanguageStrings::FindDialogItem(*items, info.template_id)) {
      std::string text = row->translated ? row->translated_text : std::string(row->default_text);
      if (!text.empty()) return text;
    }
  return info.title;
}

std::string sheet_caption() { return interface_text(IDS_PROPSHT_CAPTION1, "Preferences"); }

// The menu text of a command without its "&" and accelerator label; the
// sheet's caption when the menu table has none.
std::string menu_title(int command) {
  std::string text = GetLangString(command, 3);
  if (const auto tab = text.find('\t'); tab != std::string::npos) text.resize(tab);
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size() && text[i + 1] != '&') continue;
    out += text[i];
  }
  return out.empty() ? sheet_caption() : out;
}

std::string group_title(int group, int edition, int only_slot) {
  const std::string in_command = interface_text(IDS_IN_COMMAND, "In Command");
  switch (group) {
    case 1: return in_command;
    case 10: return interface_text(41402, "Modify Geometry Settings");
    case 11: return interface_text(41405, "Fix Model Settings");
    case 12: return interface_text(41410, "Print Preparation Settings");
    default: break;
  }
  if (group == 5 && (edition == 4 || edition == 5)) return "Fit to Curves";
  if (only_slot != -1 && group >= 3 && group <= 9) return in_command;
  switch (group) {
    case 3: return menu_title(ID_SUPPORTS_SETTINGS);
    case 4: return menu_title(ID_RP_SETTINGS);
    case 5: return menu_title(ID_EDIT_SO_PREFERENCES);
    case 7: return menu_title(ID_MOLD_SETTINGS);
    case 8: return menu_title(ID_EDIT_FA_PREFERENCES);
    case 9: return menu_title(ID_EDIT_CONNECT_PREFERENCES);
    default: return sheet_caption();
  }
}

bool row_wanted(int group, const Row& row, int edition, int only_slot) {
  if (!(row.editions & (1u << edition))) return false;
  if (group == 7 && row.slot != 0 && !g_switches.draft_pages_flag) return false;
  if (group == 1) return true;
  if (group == 3) return row.slot == 6 ? (only_slot == -1 || only_slot == 6) : only_slot != 6;
  return only_slot == -1 || only_slot == row.slot;
}

}  // namespace

int pref_page_template(PrefPage page) { return page_info(page).template_id; }
const char* pref_page_title(PrefPage page) { return page_info(page).title; }

PreferenceGroupState& preference_group_state() { return g_state; }

void preference_group_state_reset() {
  g_state = start_state();
}

int pref_show_in_command(int group, int slot) {
  const PropertySheetValues& v = property_sheet_values();
  switch (group * 100 + slot) {
    case 100: return v.show_surface_input;
    case 403: return v.show_slicer;
    case 500: return v.show_stl_verify;
    case 501: return v.show_surface_verify;
    case 502: return v.show_stl_repair;
    case 503: return v.show_triangulate;
    case 504: return v.show_drop_gap;
    case 505: return v.show_fit_surface;
    case 600: return v.show_stl_offset;
    case 601: return v.show_stl_shell;
    case 602: return v.show_stl_reduce;
    case 603: return v.show_stl_refine;
    case 604: return v.show_stl_separate;
    case 700: return v.show_stl_draft;
    default: return 1;
  }
}

SheetPlan plan_preference_group(int group) {
  PreferenceGroupState& s = g_state;
  const int edition = g_edition.edition;
  const int only = s.onlySlot;
  SheetPlan plan;
  plan.group = group;
  s.currentGroup = group;
  plan.title = group_title(group, edition, only);
  const Group& g = group_rows(group);
  plan.bitmaps = g.bitmaps;
  plan.sets_tabs = group != 3 && group != 4 && group != 9;
  const bool in_range = group >= 0 && group < kPrefGroups;
  if (in_range) s.slotTab[static_cast<std::size_t>(group)].fill(-1);
  for (const Row& row : g.rows) {
    if (!row_wanted(group, row, edition, only)) continue;
    SheetTab tab;
    tab.slot = row.slot;
    tab.page = row.page;
    tab.caption = row.caption_id ? interface_text(row.caption_id, row.caption)
                                 : template_title(row.page);
    if (row.bitmap && (only == -1 || only == row.slot))
      for (std::size_t i = 0; i < g.bitmaps.size(); ++i)
        if (g.bitmaps[i] == row.bitmap) tab.icon = static_cast<int>(i);
    if (in_range)
      s.slotTab[static_cast<std::size_t>(group)][static_cast<std::size_t>(row.slot)] =
          static_cast<int>(plan.tabs.size());
    plan.tabs.push_back(tab);
  }
  if (in_range) {
    const int slot = s.groupSlot[static_cast<std::size_t>(group)];
    const int tab = slot >= 0 && slot < kPrefSlots
                        ? s.slotTab[static_cast<std::size_t>(group)][static_cast<std::size_t>(slot)]
                        : -1;
    plan.start_tab = tab >= 0 ? tab : 0;
  }
  s.onlySlot = -1;
  return plan;
}

int pref_defaults_page(int group, int slot) {
  if (group == 5) return slot == 0 ? 1 : slot == 2 ? 2 : 0;
  if (group == 8) return slot == 1 ? 1 : slot == 3 ? 2 : 0;
  if (group == 11) return slot == 0 ? 1 : slot == 1 ? 2 : 0;
  return 0;
}
