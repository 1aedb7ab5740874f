#include "app/operation_mode.h"

#include <wx/app.h>

#include <cstring>
#include <vector>

#include "app/auto_repair_verdict.h"
#include "app/hidable_msgbox.h"
#include "app/main_frame.h"
#include "app/message_boxes.h"
#include "app/settings_ids.h"
#include "app/settings_store.h"
#include "app/text_format.h"
#include "app/undo_history.h"
#include "core/alloc.h"
#include "core/edition.h"
#include "core/header_fields.h"
#include "core/operation_status.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "core/shell.h"
#include "model/entity_location.h"
#include "model/model_list.h"
#include "model/operation_values.h"
#include "model/ops/repair_drivers.h"
#include "model/ops/repair_status.h"
#include "model/selection.h"
#include "select/model_status.h"
#include "select/selection_mode.h"
#include "view/display_values.h"
#include "view/redraw.h"
#include "view/repair_colours.h"

int g_repair_question_asked = 0;

namespace {

OperationModeHooks g_hooks;

constexpr int IDS_VERIFY_OPEN_TREE = 40055;
constexpr int IDS_VERIFY_ERRORS_FOUND = 40056;
constexpr int IDS_VERIFY_CORRECT = 40058;
constexpr int IDS_OP_REPAIRED = 40141;
constexpr int IDS_UNDO_AUTO_REPAIR = 40110;
constexpr int IDS_ASK_REPAIR_COLOURS = 41486;
constexpr int IDS_ALL_ERRORS_ON = 41487;
constexpr int IDS_OPMODE_STOPPED = 41700;
constexpr int IDS_ASK_FIX_MODEL_MODE = 41701;
constexpr int IDS_MODEL_CORRECT = 41702;
constexpr int IDS_ASK_AUTO_REPAIR = 41703;
constexpr int IDS_ASK_PRINTER_COLOURS = 41704;
constexpr int IDS_REPORT_AUTO_REPAIR = 41705;
constexpr int IDS_REPORT_VERIFY = 41706;
constexpr int IDS_REPORT_SELECT_SHELLS = 41707;
constexpr int IDS_REPORT_COLOUR_TIP = 41708;
constexpr int IDS_REPORT_FIT_TIP = 41709;
constexpr int IDS_REPORT_SELECT_TIP = 41710;
constexpr int IDS_REPORT_GAPS_TIP = 41711;

constexpr int kPrinterColourMode = 3;

void redraw(const char* reason) { redraw_all_views(reason); }

// A Yes/No question: a plain box in the full-product edition, else the
// hidable box, which counts as No while hidden.
bool ask(int text_id, int32_t hide_setting, const std::string& prefix = {}) {
  const std::string text = prefix + GetLangText(text_id);
  if (IsMvpEdition()) return MsgBoxYesNo(text.c_str()) != 0;
  return HidableMsgBoxStyle4(text.c_str(), hide_setting) == 1;
}

void notice(int text_id, int32_t hide_setting) {
  const std::string text = GetLangText(text_id);
  if (IsMvpEdition()) {
    MsgBoxOk(text.c_str());
  } else {
    HidableMsgBoxStyle1(text.c_str(), hide_setting);
  }
}

void show_tool_set(int mode) {
  if (g_hooks.show_tool_set) {
    g_hooks.show_tool_set(mode);
    return;
  }
  // The paint and print-preparation sets come with the tools window's modes.
  if (mode != 1 || !g_main_frame) return;
  g_main_frame->ShowModelTreeBar();
  g_main_frame->ShowToolsWindow();
}

ModelStatusTexts status_texts() {
  return {GetLangText(IDS_VERIFY_ERRORS_FOUND), GetLangText(IDS_VERIFY_OPEN_TREE),
          GetLangText(IDS_VERIFY_CORRECT)};
}

std::string model_status() { return get_model_status_text(model_buffer, 3, status_texts()); }

int root_child_count() { return count_child_records(model_buffer); }

bool is_special_record(const int32_t* rec) {
  const char* n = get_record_name(rec);
  return n && (!std::strcmp(n, "MAT") || !std::strcmp(n, "SCENE") || !std::strcmp(n, "DIMENS"));
}

// The shells among the ROOT's children from index first on: the records of
// materials, the scene and dimensions (which answers to questions on the
// way may add) are none.
int shells_from(int first) {
  int n = 0, at = 0;
  rec_for_each_child(model_buffer, [&](int32_t* c) {
    if (at++ >= first && !is_special_record(c)) ++n;
    return true;
  });
  return n;
}

bool root_has_child(const char* name) {
  bool found = false;
  rec_for_each_child(model_buffer, [&](int32_t* c) {
    found = std::strcmp(get_record_name(c), name) == 0;
    return !found;
  });
  return found;
}

// The group nodes of the model tree.
std::vector<ModelNode*> group_nodes() {
  std::vector<ModelNode*> out;
  for (ModelNode* n = model_list_head; n; n = n->next) {
    const int32_t* rec = model_node_entity(n);
    if (rec && rec != model_buffer && group_is_listed(rec)) out.push_back(n);
  }
  return out;
}

void select_root() {
  selection_clear();
  if (!model_list_head) return;
  selection_add(model_list_head);
  current_node = model_list_head;
}

// Program-wide options forced for one run, back to the user's values when it ends.
class ForcedOptions {
 public:
  ForcedOptions() = default;
  ForcedOptions(const ForcedOptions&) = delete;
  ForcedOptions& operator=(const ForcedOptions&) = delete;
  ~ForcedOptions() {
    for (auto it = ints_.rbegin(); it != ints_.rend(); ++it) *it->first = it->second;
    for (auto it = floats_.rbegin(); it != floats_.rend(); ++it) *it->first = it->second;
  }
  void set(int& v, int value) {
    ints_.emplace_back(&v, v);
    v = value;
  }
  void set(float& v, float value) {
    floats_.emplace_back(&v, v);
    v = value;
  }

 private:
  std::vector<std::pair<int*, int>> ints_;
  std::vector<std::pair<float*, float>> floats_;
};

void force_face_separation(ForcedOptions& f, RepairValues& rv) {
  f.set(rv.separate_faces, 1);
  f.set(rv.separate_faces_angle, 15.0f);
}

bool stopped_report() {
  if (!progress_stop_flag) return false;
  MsgBoxOk(GetLangText(IDS_OPMODE_STOPPED).c_str());
  progress_stop_flag = 0;
  return true;
}

// Auto Repair of the groups from child number base on, newest first, under
// an undo step of its own, judged by Verify's checks (*verdict). 1 done.
int auto_repair(int base, AutoRepairVerdict* verdict) {
  if (!g_repair_question_asked &&
      !(g_hooks.repair_question_asked && g_hooks.repair_question_asked())) {
    if (g_hooks.ask_repair_question) g_hooks.ask_repair_question();
    g_repair_question_asked = 1;
  }
  selection_clear();
  const bool step = current_node && !model_is_empty() &&
                    undo_history().RecordStep(GetLangText(IDS_UNDO_AUTO_REPAIR),
                                              undo_model_snapshot) == 1;
  ModelBeforeRun before_run(step, current_node ? model_node_entity(current_node) : nullptr);
  const int children = root_child_count();
  int replaced = 0;
  VerifyCounts before = model_verify_counts();
  const std::string suffix = GetLangText(IDS_OP_REPAIRED);
  int32_t* result = nullptr;
  {
    RepairValues& rv = operation_values().repair;
    ForcedOptions forced;
    forced.set(rv.fix_intersections, 1);
    forced.set(rv.fix_gap_fill, 1);
    forced.set(rv.gap_fill_tolerance, -3.0f);
    forced.set(rv.fix_gap_stitch, 1);
    forced.set(rv.fix_minimize, 0);
    forced.set(rv.fix_regenerate_topology, 0);
    forced.set(rv.topology_coherent, 0);
    forced.set(rv.separate_parts, 1);
    force_face_separation(forced, rv);
    double size = 0;
    int32_t* current = current_node ? model_node_entity(current_node) : nullptr;
    if (current && selection_mesh_size(current, &size) && size > 0)
      forced.set(rv.gap_stitch_tolerance, static_cast<float>(size));
    int32_t* first = nullptr;
    rec_for_each_child(model_buffer, [&](int32_t* c) {
      first = c;
      return false;
    });
    result = repair_result_groups(first, suffix.c_str(), base, &replaced);
  }
  // The results (the last children) are judged by the checks Verify runs
  // with the user's settings, with the groups left as they were that Verify
  // has counted (it counts shells against each other); the groups left that
  // Verify did not count are not judged.
  const bool judged = result && !progress_stop_flag;
  if (judged) {
    const int left = children - replaced;
    std::vector<int32_t*> beside;
    for (int32_t* g : model_mesh_groups(0, left)) {
      if (verified_by_verify(g)) {
        beside.push_back(g);
      } else {
        const VerifyCounts own = verify_counts(std::vector<int32_t*>{g});
        for (int k = 0; k < kVerifyKinds; ++k) before.n[k] -= own.n[k];
      }
    }
    *verdict = judge_auto_repair(before, model_mesh_groups(left), beside, before_run, suffix.c_str());
  }
  // The check replaced the results (or the model went back): the tree is
  // rebuilt from the ROOT then.
  if (g_hooks.rebuild_model_tree) g_hooks.rebuild_model_tree(result && !judged ? result : model_buffer);
  return result && verdict->ran && !progress_stop_flag ? 1 : 0;
}

}  // namespace

OperationModeHooks& operation_mode_hooks() { return g_hooks; }
void operation_mode_hooks_reset() { g_hooks = OperationModeHooks{}; }

bool all_error_kinds_displayed() {
  const DisplayValues& d = display_values();
  return d.show_intersecting && d.show_overlapping && d.show_duplicates && d.show_edge_errors &&
         d.show_opposite_normals && d.show_thin_walls && d.show_gaps &&
         (IsMvpEdition() || d.show_undercuts);
}

void InitDisplayTrAllErrors() {
  BeginBusyCursor();
  DisplayValues& d = display_values();
  const std::pair<int*, int32_t> shown[] = {
      {&d.show_intersecting, stg::STG_VIEW_SHOW_INTERSECTING_TR},
      {&d.show_overlapping, stg::STG_VIEW_SHOW_OVERLAPPING_TR},
      {&d.show_duplicates, stg::STG_VIEW_SHOW_DUPLICATE_TR},
      {&d.show_edge_errors, stg::STG_VIEW_SHOW_EDGE_ERR_TR},
      {&d.show_opposite_normals, stg::STG_VIEW_SHOW_OPP_NORMAL_TR},
      {&d.show_thin_walls, stg::STG_VIEW_SHOW_THINWALLS},
      {&d.show_gaps, stg::STG_VIEW_SHOW_GAPS}};
  for (const auto& [flag, id] : shown) {
    *flag = 1;
    settings_set_int(id, 1);
  }
  if (IsMvpEdition()) {
    d.show_undercuts = 0;
  } else {
    d.show_undercuts = 1;
    settings_set_int(stg::STG_VIEW_SHOW_UNDERCUTS, 1);
  }
  if (g_hooks.rebuild_display_lists) g_hooks.rebuild_display_lists();
  if (g_hooks.refresh_error_locator) g_hooks.refresh_error_locator();
  EndBusyCursor();
  redraw("InitDisplayTrAllErrors");
}

int SetOperationTabs(int mode, int from_button) {
  if (model_is_empty()) {
    show_tool_set(mode);
    return 1;
  }
  int unverified = 0;
  int errors = model_check_status(&unverified);
  int meshes = 0;
  int base = 0;
  // The ROOT's children from this index on are the shells the run made.
  int first_made = 0;
  int selected = 0;
  bool verify = false;
  if (unverified > 0) {
    selection_clear();
    for (ModelNode* n : group_nodes()) {
      int32_t* rec = model_node_entity(n);
      if (entity_has_check_flags(rec)) continue;
      selection_add(n);
      ++selected;
      current_node = n;
      if (rec_subtype(rec) == ICKTXT || entity_is_triangle_model(rec) ||
          record_contains_surface(rec))
        ++meshes;
    }
    verify = true;
  } else if (!from_button) {
    base = 1 + (root_has_child("MAT") ? 1 : 0) + (root_has_child("SCENE") ? 1 : 0) +
           (root_has_child("DIMENS") ? 1 : 0);
    selection_clear();
    for (ModelNode* n : group_nodes()) {
      selection_add(n);
      current_node = n;
    }
  }
  if (verify) {
    RepairValues& rv = operation_values().repair;
    ForcedOptions forced;
    forced.set(rv.repair_intersections, 1);
    forced.set(rv.verify_repair_gaps, 1);
    forced.set(rv.verify_coherent, 0);
    forced.set(rv.verify_separate_parts, 0);
    force_face_separation(forced, rv);
    base = root_child_count();
    first_made = base - selected;
    if (g_hooks.verify_selection) g_hooks.verify_selection();
    if (stopped_report()) return 0;
    errors = model_check_status(&unverified);
  }
  redraw("SetOperationTabs:1");

  const bool verified = unverified == 0;
  const bool open_errors = !from_button && verified && errors;
  bool fix_model = false;
  if (open_errors) {
    const std::string status = model_status();
    if (mode == 1) {
      MsgBoxOk(status.c_str());
    } else {
      fix_model = ask(IDS_ASK_FIX_MODEL_MODE, stg::STG_HD_RUN_FIX_MODEL_MODE, status + "\n\n");
    }
  }
  const bool correct = !from_button && verified && !errors && meshes > 0;
  const std::string congratulation = GetLangText(IDS_MODEL_CORRECT);

  if ((from_button && mode == 1) || (!from_button && (mode == 1 || fix_model))) {
    if (correct) MsgBoxOk(congratulation.c_str());
    show_tool_set(1);
    bool repaired = false;
    if (open_errors && MsgBoxYesNo(GetLangText(IDS_ASK_AUTO_REPAIR).c_str()) != 0) {
      redraw("SetOperationTabs:2");
      AutoRepairVerdict verdict;
      const int done = auto_repair(base, &verdict);
      // A repair taken back leaves the shells of the Verify.
      repaired = verdict.applied;
      if (!done) {
        stopped_report();
        select_root();
        redraw("SetOperationTabs:3");
        return 0;
      }
      select_root();
      errors = model_check_status(&unverified);
      // What Verify finds in the result, or why the model is as it was.
      MsgBoxOk(verdict.text.c_str());
      redraw("SetOperationTabs:3");
    }
    redraw("SetOperationTabs:2");
    if (!from_button) select_root();
    if (get_colour_display_mode() != kRepairColourMode) {
      if (ask(IDS_ASK_REPAIR_COLOURS, stg::STG_HD_DISPLAY_MODE_REPAIR_4)) {
        set_colour_display_mode(kRepairColourMode);
        set_scene_repair_colours(1);
      }
      redraw("SetOperationTabs:5");
    }
    if (!all_error_kinds_displayed()) {
      notice(IDS_ALL_ERRORS_ON, stg::STG_HD_DISPLAY_ALL_ERRORS);
      redraw("SetOperationTabs:6");
      InitDisplayTrAllErrors();
      redraw("SetOperationTabs:7");
    }
    if (!from_button) {
      int instructions = 1;
      settings_get_int(stg::STG_INSTRUCTIONS_DLG_SHOW, instructions);
      if (IsMvpEdition() && instructions && g_hooks.show_instructions) g_hooks.show_instructions();
      MsgBoxOk(model_status().c_str());
      redraw("SetOperationTabs:8");
      ShowInputReport(repaired ? 1 : 0, shells_from(first_made));
    }
  } else if (mode == 2) {
    select_root();
    if (correct) MsgBoxOk(congratulation.c_str());
    show_tool_set(2);
    if (get_colour_display_mode() != kPrinterColourMode &&
        ask(IDS_ASK_PRINTER_COLOURS, stg::STG_HD_3DCP_DISPLAY_MODE)) {
      set_colour_display_mode(kPrinterColourMode);
      set_scene_repair_colours(0);
    }
    redraw("SetOperationTabs:9");
  } else if (mode == 3) {
    select_root();
    if (correct) MsgBoxOk(congratulation.c_str());
    redraw("SetOperationTabs:9");
    show_tool_set(3);
  }
  return 1;
}

std::string input_report_text(int auto_repair_ran, int new_shells) {
  std::string tips = GetLangText(IDS_REPORT_COLOUR_TIP);
  const std::string product = "Morvel Pro";
  if (wxTheApp) {
    const std::string name = wxTheApp->GetAppDisplayName().utf8_string();
    for (std::size_t at = tips.find(product); !name.empty() && at != std::string::npos;
         at = tips.find(product, at + name.size()))
      tips.replace(at, product.size(), name);
  }
  const std::string first = format_inserts(
      GetLangText(auto_repair_ran ? IDS_REPORT_AUTO_REPAIR : IDS_REPORT_VERIFY),
      {static_cast<long long>(new_shells)});
  return first + "\n\n" + GetLangText(IDS_REPORT_SELECT_SHELLS) + "\n\n" + tips + "\n\n" +
         GetLangText(IDS_REPORT_FIT_TIP) + "\n\n" + GetLangText(IDS_REPORT_SELECT_TIP) + "\n\n" +
         GetLangText(IDS_REPORT_GAPS_TIP);
}

void ShowInputReport(int auto_repair_ran, int new_shells) {
  const std::string text = input_report_text(auto_repair_ran, new_shells);
  MsgBoxOk(text.c_str());
}
