#include "commands/connect_commands.h"

#include <wx/app.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "app/command_ids.h"
#include "app/input_lock.h"
#include "app/macros.h"
#include "app/placement_tools.h"
#include "app/rv_tree_ctrl.h"
#include "app/selection_size.h"
#include "app/text_format.h"
#include "app/undo_history.h"
#include "commands/operation_frame.h"
#include "commands/placement_commands.h"
#include "core/alloc.h"
#include "core/entity.h"
#include "core/header_fields.h"
#include "core/operation_status.h"
#include "core/records.h"
#include "core/shell.h"
#include "model/io/entity_names.h"
#include "model/model_buffer.h"
#include "model/model_list.h"
#include "model/operation_values.h"
#include "model/ops/boolean_ops.h"
#include "model/ops/connect_pins.h"
#include "model/ops/op_support.h"
#include "model/ops/repair_status.h"
#include "model/ops/tool_op_helpers.h"
#include "model/selection.h"
#include "model/triangle_topology.h"
#include "transform/drag_modes.h"
#include "transform/fixpoint.h"
#include "transform/placement_modes.h"
#include "transform/transform_state.h"
#include "transform/units.h"
#include "view/interaction_state.h"
#include "view/shell_view.h"

namespace {

constexpr int IDS_UNDO_CONNECT = 40091;
constexpr int IDS_OP_CONNECTED = 40155;
constexpr int IDS_UNDO_CREATE_PIN = 40307;
constexpr int IDS_CONNECT_TO_CONNECTORS = 40308;
constexpr int IDS_PIN_SUFFIX = 40337;
constexpr int IDS_EMPTY_CONNECT = 41425;
constexpr int IDS_SELECT_TWO_SHELLS = 41444;
constexpr int IDS_CONNECT_THREE = 41548;
constexpr int IDS_CONNECT_PAIR_QUESTION = 41549;
constexpr int IDS_NO_CONNECTOR_POSITION = 41550;
constexpr int IDS_PAIR_ONLY_SHELLS = 41551;
constexpr int IDS_PAIR_ONE_SHELL = 41552;
constexpr int IDS_NO_PARTNER = 41714;

constexpr const char* kConnectorsToConnectors =
    "Can not create connectors to connectors.\r\nPlease select a split shell node.";
constexpr const char* kSelectTwoShells =
    "Select two shells using multiselection.\r\n\r\nTip:\r\n- if selected from the Model Tree use CTRL+left "
    "mouse.\r\n- if selected from the graphics area use\r\n  CTRL+left mouse for the first and\r\n  CTRL+left "
    "mouse for the second selection\r\n  in Shell selection mode. ";
constexpr const char* kUnfinished = "Sorry, connect operation unfinished";
constexpr const char* kPinUnfinished = "Sorry, create pin operation unfinished";

// The shell the pins belong to, as a word offset: the model buffer may move.
std::ptrdiff_t g_shell_at = -1;

DocumentServices& doc() { return document_services(); }

std::string text(int id, const char* fallback) { return GetLangTextOr(id, fallback); }

void warn(const std::string& message) {
  if (!macro_hides_dialogs()) MsgBoxWarn(message.c_str());
}

void rebuild_tree(int32_t* from) {
  if (doc().rebuild_model_tree)
    doc().rebuild_model_tree(1, 0, from, 1, 1);
  else
    selection_rebuild_top_level(from);
}

// The first top-level record of the model with the name.
int32_t* record_named(const char* name) {
  int32_t* found = nullptr;
  if (!model_buffer) return nullptr;
  rec_for_each_child(model_buffer, [&](int32_t* c) {
    if (std::strcmp(get_record_name(c), name) == 0) found = c;
    return !found;
  });
  return found;
}

// The first top-level record other than shell with the pairing stamp.
int32_t* partner_of(const int32_t* shell, int32_t stamp) {
  int32_t* found = nullptr;
  rec_for_each_child(model_buffer, [&](int32_t* c) {
    if (c != shell && get_record_listdepth(c) == LEVEL_GROUP && get_group_word74(c) == stamp) found = c;
    return !found;
  });
  return found;
}

// A pairing stamp for every selected triangle shell; the number stamped.
int pair_selection() {
  std::vector<int32_t*> shells;
  for (ModelNode* n = selection_first_node(); n; n = selection_next_node(n))
    if (int32_t* rec = model_node_entity(n); rec && is_mesh_object(rec)) shells.push_back(rec);
  if (shells.size() < 2) return static_cast<int>(shells.size());
  const auto stamp = static_cast<int32_t>(next_modification_stamp(model_buffer, 1));
  for (int32_t* rec : shells) set_group_word74(rec, stamp);
  return static_cast<int>(shells.size());
}

// The connectors group after the shell at g_shell_at, made when there is
// none, as the current node; null when none could be made.
int32_t* connectors_for_shell(const char* work_name) {
  int32_t* shell = model_buffer + g_shell_at;
  int32_t* set = find_connectors_group(shell);
  if (!set) set = connectors_group_create(shell, text(IDS_PIN_SUFFIX, "Pin"));
  if (!set) return nullptr;
  if (work_name) set_record_name(set, work_name);
  rebuild_tree(set);
  if (ModelNode* n = model_node_find(set)) {
    selection_set(n);
    current_node = n;
  }
  return set;
}

// Pins left in the interactive scale go through its end; else finished now.
void pins_placed() {
  if (operation_values().print.connect_scale) {
    start_interactive_scale();
    return;
  }
  FinishConnectorPins();
}

// The clean-up of a Connect that joined nothing: the positions freed and the
// connectors group, if made, removed again.
void connect_clean_up(PlacementToolHooks& h) {
  h.free_positions(kPlaceConnectors);
  if (int32_t* set = record_named(kConnectorsWorkName)) {
    delete_model_record(set);
    rebuild_tree(g_shell_at >= 0 ? model_buffer + g_shell_at : nullptr);
    if (doc().refresh_node_and_fit) doc().refresh_node_and_fit(current_node, 1);
    doc_set_modified(1);
  }
  ResetOperationStatus(1);
  EnableUserInput(1);
}

// The pick loop of the window: every click on the model toggles a position
// until OK or Cancel ends it.
void pick_positions(PlacementToolHooks& h) {
  while (h.end_state(kPlaceConnectors) == kPlacementRunning) {
    const intptr_t quiet = get_pick_quiet();
    set_pick_quiet(1);
    double p[3] = {}, n[3] = {};
    if (pick_model_point(&p[0], &p[1], &p[2], 1, &n[0], &n[1], &n[2]) &&
        h.end_state(kPlaceConnectors) == kPlacementRunning) {
      const double v[6] = {p[0], p[1], p[2], n[0], n[1], n[2]};
      h.toggle_position(kPlaceConnectors, v);
      if (doc().redraw_all_views) doc().redraw_all_views("CShellDoc::OnConnectModels");
    }
    set_pick_quiet(quiet);
    // Without a running loop (no application) nothing can end the window.
    if (!wxTheApp) break;
  }
}

// What the join needs of the operands before they go.
struct Operand {
  std::string file;
  int header_flag = 0;
};

// The results of a successful join: file names and flags carried over,
// connectors removed, each repaired and stamped; the tree, views and
// document updated.
void finish_join(const std::vector<int32_t*>& made, const Operand ops[2], int closed_polygons, int32_t stamp) {
  const int header_flag = ops[0].header_flag || ops[1].header_flag;
  const std::string& file = !ops[0].file.empty() ? ops[0].file : ops[1].file;
  // Word offsets, as the buffer moves with every insertion and repair.
  std::vector<std::ptrdiff_t> at;
  for (int32_t* r : made) at.push_back(r - model_buffer);
  for (std::size_t i = at.size(); i-- > 0;) {
    int32_t* r = model_buffer + at[i];
    if (header_flag) set_record_word22_bit1(r, 1);
    if (!file.empty()) {
      const int32_t before = rec_totlen(r);
      std::size_t inserted = 0;
      add_filename_record(&r, model_buffer, file, &inserted);
      const std::ptrdiff_t grown = rec_totlen(model_buffer + at[i]) - before;
      for (std::size_t j = i + 1; j < at.size(); ++j) at[j] += grown;
    }
  }
  if (int32_t* set = record_named(kConnectorsWorkName)) {
    const std::ptrdiff_t set_at = set - model_buffer;
    const int32_t size = rec_totlen(set);
    delete_model_record(set);
    for (std::ptrdiff_t& a : at)
      if (a > set_at) a -= size;
  }
  // The results waiting for their repair carry a mark of their own.
  const auto pending = static_cast<int32_t>(next_modification_stamp(model_buffer, 1));
  for (std::ptrdiff_t a : at) set_record_word77(model_buffer + a, pending);
  int32_t* last = nullptr;
  for (std::size_t i = 0; i < at.size(); ++i) {
    int32_t* r = nullptr;
    rec_for_each_child(model_buffer, [&](int32_t* c) {
      if (get_record_listdepth(c) == LEVEL_GROUP && get_record_word77(c) == pending) r = c;
      return !r;
    });
    if (!r) break;
    set_record_word77(r, stamp);
    bool stopped = false;
    int32_t* repaired = repair_operation_result(r, closed_polygons, text(IDS_OP_CONNECTED, "Connected").c_str(),
                                                &stopped);
    if (stopped) {
      last = repaired ? repaired : last;
      break;
    }
    if (repaired) {
      set_record_word77(repaired, stamp);
      last = repaired;
    }
  }
  // Results left unrepaired by a stop keep the result stamp.
  rec_for_each_child(model_buffer, [&](int32_t* c) {
    if (get_record_listdepth(c) == LEVEL_GROUP && get_record_word77(c) == pending) set_record_word77(c, stamp);
    return true;
  });
  op_buffers_release(0);
  rebuild_tree(last);
  doc_draw_hold(0);
  if (doc().refresh_node_and_fit) doc().refresh_node_and_fit(current_node, 1);
  doc_set_modified(1);
  ResetOperationStatus(1);
  set_view_state(-1);
  warn_result_errors(nullptr, stamp);
  EndBusyCursor();
  EnableUserInput(1);
}

}  // namespace

bool connect_models_enabled() {
  if (!update_rule_enabled(UpdateRule::kCommonNotRecording) || !placement_dialogs_available()) return false;
  const int32_t* rec = current_record();
  return rec && get_record_listdepth(rec) == LEVEL_GROUP;
}
bool pair_for_connect_enabled() { return update_rule_enabled(UpdateRule::kIdle) && macro_recording == 0; }
bool create_pin_enabled() {
  return update_rule_enabled(UpdateRule::kCommonSingleNotRecording) && pick_hooks().pick_surface_point_normal;
}

// ---- Pair for Connect ----

void OnPairForConnect() {
  if (selection_count() < 2) {
    warn(text(IDS_SELECT_TWO_SHELLS, kSelectTwoShells));
    return;
  }
  for (ModelNode* n = selection_first_node(); n; n = selection_next_node(n)) {
    const int32_t* rec = model_node_entity(n);
    if (!rec || get_record_listdepth(rec) != LEVEL_GROUP) {
      warn(text(IDS_PAIR_ONLY_SHELLS, "Only shells can be paired for the Connect command."));
      return;
    }
  }
  if (pair_selection() < 2) warn(text(IDS_PAIR_ONE_SHELL, "Only one shell found in the selected objects."));
}

// ---- Connect ----

void OnConnectModels() {
  PlacementToolHooks& h = placement_tool_hooks();
  if (!placement_dialogs_available()) {
    command_not_available("Connect");
    return;
  }
  const auto stamp = static_cast<int32_t>(next_modification_stamp(model_buffer, 1));
  if (!large_model_question()) return;
  if (!current_node || GetOperationStatus() != 0) return;
  if (!SuggestGroupLevel(IDS_UNDO_CREATE_PIN, 1)) return;
  if (doc().check_orientation && !doc().check_orientation(1, 0, ID_CONNECT_MODELS)) return;
  int32_t* shell = current_record();
  if (!shell || shell == model_buffer) return;
  if (is_connectors_group(shell)) {
    warn(text(IDS_CONNECT_TO_CONNECTORS, kConnectorsToConnectors));
    return;
  }
  g_shell_at = shell - model_buffer;
  const int selected = selection_count();
  if (selected >= 3) {
    warn(text(IDS_CONNECT_THREE, "Please select a split shell or two shells to connect and restart the command."));
    return;
  }
  if (selected == 2) {
    const std::string q = text(IDS_CONNECT_PAIR_QUESTION,
                               "The two selected shells will be paired for connection and connected.\r\n\r\n"
                               "Continue?");
    if (!MsgBoxYesNo(q.c_str())) return;
    pair_selection();
  }
  const int32_t pair = get_group_word74(shell);
  if (pair == 0 || !partner_of(shell, pair)) {
    const std::string t = text(IDS_NO_PARTNER,
                               "Target shell '%1!s!' has no split shell to connect to. Select a split shell or use "
                               "multi selection to select two shells\r\nto connect from the Model Tree and restart "
                               "the command.");
    warn(format_inserts(t, {std::string(get_record_name(shell))}));
    return;
  }

  // The window proposes a tenth of the shell's largest extent.
  float box[6] = {0, 0, 0, 0, 0, 0};
  get_node_box(current_node, box);
  float largest = 0.0f;
  const std::string size = extents_size_text(box, box + 3, get_object_units(shell), &largest);
  if (h.set_size_text) h.set_size_text(kPlaceConnectors, size);
  if (h.propose_size) h.propose_size(kPlaceConnectors, largest / 10.0f);
  if (!h.create(kPlaceConnectors)) return;
  SetOperationStatus(255, kUnfinished);
  EnableUserInput(1);
  pick_positions(h);
  const int end = h.end_state(kPlaceConnectors);
  EnableUserInput(0);
  // The positions outlive the window, which frees its own when it goes.
  std::vector<std::array<double, 6>> positions;
  for (const PlacementPosition* q = h.first_position(kPlaceConnectors); q; q = q->next.get())
    positions.push_back({q->v[0], q->v[1], q->v[2], q->v[3], q->v[4], q->v[5]});
  h.destroy(kPlaceConnectors);
  if (end != kPlacementOk) {
    connect_clean_up(h);
    return;
  }
  if (positions.empty()) {
    warn(text(IDS_NO_CONNECTOR_POSITION, "No connector position selected."));
    connect_clean_up(h);
    return;
  }
  BeginBusyCursor();
  doc_update_error_locator();
  if (!model_is_empty()) undo_history().RecordStep(text(IDS_UNDO_CONNECT, "Connect"), undo_model_snapshot);
  if (!connectors_for_shell(kConnectorsWorkName)) {
    EndBusyCursor();
    connect_clean_up(h);
    return;
  }
  const PrintPrepValues& pp = operation_values().print;
  placement_flags().connector_pin = 1;
  for (const std::array<double, 6>& v : positions) {
    const float point[3] = {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
    const float normal[3] = {static_cast<float>(v[3]), static_cast<float>(v[4]), static_cast<float>(v[5])};
    // Each pin goes into the connectors group.
    if (int32_t* set = record_named(kConnectorsWorkName))
      if (ModelNode* n = model_node_find(set)) current_node = n;
    pin_create(pp.connect_type, pp.connect_diameter, pp.connect_length, point, normal, 1, 0);
  }
  placement_flags().connector_pin = 0;
  h.free_positions(kPlaceConnectors);
  pins_placed();

  int32_t* first = model_buffer + g_shell_at;
  int32_t* second = partner_of(first, get_group_word74(first));
  int32_t* set = record_named(kConnectorsWorkName);
  if (!second || !set) {
    EndBusyCursor();
    connect_clean_up(h);
    return;
  }
  Operand ops[2];
  int32_t* shells[2] = {first, second};
  for (int i = 0; i < 2; ++i) {
    ops[i].file = entity_get_filename(shells[i]);
    ops[i].header_flag = get_record_word22_bit1(shells[i]);
  }
  const int closed = count_closed_polygons(first) + count_closed_polygons(second);
  doc_draw_hold(1);
  std::vector<int32_t*> made;
  const std::string suffix = text(IDS_OP_CONNECTED, "Connected");
  if (!connect_models_with_pins(1, first, second, set, suffix.c_str(), &made)) {
    if (int32_t* left = record_named(kConnectorsWorkName)) delete_model_record(left);
    rebuild_tree(model_buffer + g_shell_at);
    doc_draw_hold(0);
    if (doc().refresh_node_and_fit) doc().refresh_node_and_fit(current_node, 1);
    doc_set_modified(1);
    ResetOperationStatus(1);
    set_view_state(-1);
    EndBusyCursor();
    EnableUserInput(1);
    warn(text(IDS_EMPTY_CONNECT,
              "Empty Connect result, please make sure the connector is on the split surface between two objects."));
    g_shell_at = -1;
    return;
  }
  finish_join(made, ops, closed, stamp);
  g_shell_at = -1;
}

// ---- Create Pin ----

void OnCreatePin() {
  if (!large_model_question()) return;
  if (!SuggestGroupLevel(IDS_UNDO_CREATE_PIN, 1)) return;
  if (doc().check_orientation && !doc().check_orientation(1, 0, ID_CREATE_PIN)) return;
  int32_t* shell = current_record();
  if (!shell || shell == model_buffer) return;
  if (is_connectors_group(shell)) {
    warn(text(IDS_CONNECT_TO_CONNECTORS, kConnectorsToConnectors));
    return;
  }
  if (!ShowOperationSettings(9, 0)) return;
  g_shell_at = shell - model_buffer;
  BeginBusyCursor();
  if (doc().redraw_all_views) doc().redraw_all_views("CShellDoc::OnCreatePin");
  if (!model_is_empty()) undo_history().RecordStep(text(IDS_UNDO_CREATE_PIN, "Create Pin"), undo_model_snapshot);
  EndBusyCursor();
  int32_t* set = connectors_for_shell(nullptr);
  if (!set) {
    EnableUserInput(1);
    return;
  }
  const std::ptrdiff_t set_at = set - model_buffer;
  SetOperationStatus(255, kPinUnfinished);
  double p[3] = {}, n[3] = {};
  const int picked = pick_model_point(&p[0], &p[1], &p[2], 1, &n[0], &n[1], &n[2]);
  SetOperationStatus(0, nullptr);
  if (!picked) {
    EnableUserInput(1);
    return;
  }
  set_pin_scale_mode(1);
  if (ModelNode* node = model_node_find(model_buffer + set_at)) current_node = node;
  const PrintPrepValues& pp = operation_values().print;
  const float point[3] = {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
  const float normal[3] = {static_cast<float>(n[0]), static_cast<float>(n[1]), static_cast<float>(n[2])};
  placement_flags().connector_pin = 1;
  pin_create(pp.connect_type, pp.connect_diameter, pp.connect_length, point, normal, 1, 0);
  placement_flags().connector_pin = 0;
  pins_placed();
}

void FinishConnectorPins() {
  set_pin_scale_mode(0);
  if (view_state_stack().GetState() == STATE_TRANSFORM) pop_view_state();
  EnableUserInput(1);
  int32_t* shell = nullptr;
  connectors_owner_record(&shell);
  if (!shell) return;
  rebuild_tree(shell);
  if (CRVTreeCtrl* tree = model_tree_ctrl()) tree->FitIt(nullptr);
  if (CShellView* view = get_active_view()) view->ViewChanged();
  doc_set_modified(1);
}

void install_connect_commands() {
  DragModeServices& d = drag_mode_services();
  if (!d.pin_continue) d.pin_continue = FinishConnectorPins;
}
