#include "dialogs/boolean_dialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <vector>

#include "app/boolean_dialog.h"
#include "app/main_frame.h"
#include "app/menus.h"
#include "app/undo_history.h"
#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/operation_status.h"
#include "core/records.h"
#include "core/shell.h"
#include "dialogs/parameter_pages.h"
#include "dialogs/placement_dialogs.h"
#include "dialogs/view_corner.h"
#include "model/entity_kinds.h"
#include "model/io/entity_names.h"
#include "model/model_list.h"
#include "model/operation_values.h"
#include "model/ops/boolean_ops.h"
#include "model/ops/connect_pins.h"
#include "model/front_utils.h"
#include "model/ops/repair_drivers.h"
#include "model/ops/repair_status.h"
#include "model/selection.h"
#include "view/redraw.h"

namespace {

constexpr const char* kPleaseSelect = "Please select";
constexpr const char* kEmptySelection = "The selected model has no data.";
constexpr const char* kNotAnStl = "Please select an STL model.";
constexpr const char* kRoot = "Cannot connect root node.";
constexpr const char* kNotOriented = "Some parts may not be oriented correctly.\nDo you want to continue?";
constexpr const char* kCheckResult =
    "Check the consistency and repair any errors with the Boolean result\r\nwith Fix Model/Repair command. ";
constexpr const char* kEmptyResult =
    "Empty boolean result, please make sure that the intersection line between the selected objects\r\n"
    "form a closed edge.";
constexpr const char* kOutOfRange = "Please enter a number between 0 and 10000.";
constexpr const char* kStatus = "Select models and operation with the mouse.";
constexpr const char* kSelectShell = "Please select shell!";
constexpr const char* kConnectStatus = "Select models and connector with the mouse.";
constexpr const char* kNotAPin = "The selected connector is not a Primitive.\r\nDo you want to reselect the model?";
constexpr const char* kEmptyConnect =
    "Empty Connect result, please make sure the connector is on the split surface between two objects.";
constexpr const char* kSelectTwoShells = "Select two or more shells using multiselection.";
constexpr double kMaxTolerance = 10000.0;

std::string g_label[3] = {kPleaseSelect, kPleaseSelect, kPleaseSelect};
bool g_open = false;

std::vector<ModelNode*>& part_list(int part) {
  return part == 0 ? operand_slots().list1 : operand_slots().list2;
}

std::string node_name(ModelNode* node) {
  const int32_t* rec = model_node_entity(node);
  const char* name = rec ? get_record_name(rec) : nullptr;
  if (name && *name) return name;
  return node && node->name ? node->name : "";
}

void paint(ModelNode* node, int part) {
  if (int32_t* rec = model_node_entity(node)) entity_set_color_tree(rec, kBooleanPartColour[part]);
}

// The part's saved appearance back on its node or on every node of its list.
void restore_part(int part) {
  OperandSlot& slot = operand_slots().shell[part];
  if (slot.saved.empty()) return;
  if (int32_t* rec = model_node_entity(slot.node)) entity_apply_appearances(rec, slot.saved);
  for (ModelNode* n : part_list(part))
    if (int32_t* rec = model_node_entity(n)) entity_apply_appearances(rec, slot.saved);
}

// A part takes node: its label, its saved appearance and its colour.
void take_node(int part, ModelNode* node) {
  OperandSlot& slot = operand_slots().shell[part];
  slot.node = node;
  slot.saved.clear();
  g_label[part] = kPleaseSelect;
  if (!node) return;
  g_label[part] = node_name(node);
  if (int32_t* rec = model_node_entity(node)) slot.saved = entity_save_appearances(rec);
  paint(node, part);
}

void drop_list(int part) {
  restore_part(part);
  part_list(part).clear();
  operand_slots().shell[part].saved.clear();
}

// The tree's selected nodes in the order they were selected.
std::vector<ModelNode*> selected_nodes() {
  std::vector<ModelNode*> out;
  for (ModelNode* n = model_list_head; n; n = n->next)
    if (n->selected > 0) out.push_back(n);
  std::stable_sort(out.begin(), out.end(),
                   [](const ModelNode* a, const ModelNode* b) { return a->selected < b->selected; });
  return out;
}

void swap_parts() {
  OperandSlots& s = operand_slots();
  ModelNode* former[2] = {s.shell[0].node, s.shell[1].node};
  operand_slots_restore();
  for (int p = 0; p < 2; ++p) drop_list(p);
  op_buffers_release(0);
  take_node(0, former[1]);
  take_node(1, former[0]);
}

void pick_list(int part) {
  drop_list(part);
  take_node(part, nullptr);
  std::vector<ModelNode*>& list = part_list(part);
  list = selected_nodes();
  if (operand_lists_distinct()) {
    OperandSlot& slot = operand_slots().shell[part];
    g_label[part] = node_name(list.back());
    if (int32_t* rec = model_node_entity(list.back())) slot.saved = entity_save_appearances(rec);
    for (ModelNode* n : list) paint(n, part);
    return;
  }
  MsgBoxOk(kPleaseSelect);
  list.clear();
  selection_clear();
}

void pick_single(int part, ModelNode* node) {
  if (!part_list(part).empty()) drop_list(part);
  if (operand_slots().shell[part].node == node) return;
  restore_part(part);
  take_node(part, node);
}

bool part_set(int part) {
  return model_node_entity(operand_slots().shell[part].node) || !part_list(part).empty();
}

// Whether a node of the list holds an object of kind 2.
bool list_unoriented(const std::vector<ModelNode*>& list) {
  return std::any_of(list.begin(), list.end(), [](ModelNode* n) {
    const int32_t* rec = model_node_entity(n);
    return rec && !entity_has_no_triangle_kind(rec);
  });
}

void end_picking() {
  if (boolean_dialog_hooks().end_picking) boolean_dialog_hooks().end_picking();
}

void end_operation() {
  SetOperationStatus(0, nullptr);
  SetStatusText("");
}

// Cancel's work on the slots and the status.
void cancel_parts() {
  end_picking();
  boolean_forget_parts();
  end_operation();
  redraw_all_views("CBooleanDialog cancel");
}

void show_result(int32_t* result) {
  if (boolean_dialog_hooks().show_result)
    boolean_dialog_hooks().show_result(result);
  else
    selection_rebuild_top_level(result);
  redraw_all_views("CBooleanDialog result");
}


// "Boolean multiple join": whether the parts go once joined.
class CBooleanMultipleDlg : public AcceptDialog {
 public:
  explicit CBooleanMultipleDlg(int remove_parts)
      : AcceptDialog(IDD_BOOLEANDIALOG_MULTIPLE, "Boolean multiple join"), remove(remove_parts ? 1 : 0) {
    box_ = new wxCheckBox(this, IDC_BOOL_REMOVE_ORIG_MUL, "Remove original parts");
    body_->Add(box_, 0, wxALL, 8);
    ButtonRow(true);
    // Wide enough for its caption.
    body_->SetMinSize(wxSize(260, -1));
    EndLayout();
    box_->SetValue(remove != 0);
  }
  int remove;

 protected:
  bool Accept() override {
    remove = box_->GetValue() ? 1 : 0;
    return true;
  }

 private:
  wxCheckBox* box_ = nullptr;
};

int ask_multiple_remove(int* remove) {
  CBooleanMultipleDlg d(*remove);
  if (d.ShowModal() != wxID_OK) return 0;
  *remove = d.remove;
  return 1;
}

// A "Set ..." button and the part's name label in its colour, added to the
// body; the label.
wxStaticText* part_row(wxWindow* w, wxSizer* body, int button_id, const char* text, int label_id, int part) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(new wxButton(w, button_id, text), 0, wxALL, 4);
  auto* name = new wxStaticText(w, label_id, kPleaseSelect, wxDefaultPosition, wxSize(200, -1));
  const float* c = kBooleanPartColour[part];
  name->SetBackgroundColour(wxColour(static_cast<unsigned char>(c[0] * 255), static_cast<unsigned char>(c[1] * 255),
                                     static_cast<unsigned char>(c[2] * 255)));
  row->Add(name, 1, wxALIGN_CENTER_VERTICAL | wxALL, 4);
  body->Add(row, 0, wxEXPAND);
  return name;
}

// OK, Cancel and Help at the right of the body, Help opening the help file;
// the OK button.
wxButton* button_row(wxWindow* w, wxSizer* body, int ok_id, int cancel_id, int help_id) {
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto* ok = new wxButton(w, ok_id, "OK");
  buttons->Add(ok, 0, wxALL, 4);
  buttons->Add(new wxButton(w, cancel_id, "Cancel"), 0, wxALL, 4);
  buttons->Add(new wxButton(w, help_id, "Help"), 0, wxALL, 4);
  body->Add(buttons, 0, wxALIGN_RIGHT);
  w->Bind(wxEVT_BUTTON, [](wxCommandEvent&) { OpenHelpTopic(); }, help_id);
  return ok;
}

// A tool window shown 2 pixels inside the 3D view's top left, with its
// status text.
void show_tool_window(wxWindow* w, const char* status) {
  SetStatusText(status);
  place_at_view_corner(w);
}

class CBooleanDialog;
CBooleanDialog* g_dialog = nullptr;
int g_radio = 0;  // kept between uses

class CBooleanDialog : public wxDialog {
 public:
  CBooleanDialog()
      : wxDialog(nullptr, IDD_BOOLEANDIALOG, "Boolean parameters", wxDefaultPosition, wxDefaultSize,
                 wxCAPTION | wxSYSTEM_MENU) {
    auto* body = new wxBoxSizer(wxVERTICAL);
    name_[0] = part_row(this, body, IDC_BOOL_PART1, "Set shell 1", IDC_BOOL_NAME1, 0);
    name_[1] = part_row(this, body, IDC_BOOL_PART2, "Set shell 2", IDC_BOOL_NAME2, 1);
    static constexpr int kRadioIds[kBooleanRadios] = {IDC_BOOL_ADD, IDC_BOOL_DELETE, IDC_BOOL_INTERSECT,
                                                      IDC_BOOL_CUT_FACES, IDC_BOOL_MERGE_FACES};
    static constexpr const char* kRadioTexts[kBooleanRadios] = {
        "Join (+) Shells", "Remove (-) Shells", "Intersect Shells", "Cut 1st with 2nd", "Merge Surfaces"};
    for (int i = 0; i < kBooleanRadios; ++i) {
      radio_[i] = new wxRadioButton(this, kRadioIds[i], kRadioTexts[i], wxDefaultPosition, wxDefaultSize,
                                    i == 0 ? wxRB_GROUP : 0);
      body->Add(radio_[i], 0, wxLEFT | wxRIGHT | wxTOP, 4);
      Bind(wxEVT_RADIOBUTTON, [this, i](wxCommandEvent&) { SetRadio(i); }, kRadioIds[i]);
    }
    remove_ = new wxCheckBox(this, IDC_BOOL_REMOVE_ORIG, "Remove original objects");
    body->Add(remove_, 0, wxALL, 4);
    auto* tol = new wxBoxSizer(wxHORIZONTAL);
    tolerance_ = new wxTextCtrl(this, IDC_BOOL_TOLERANCE, "", wxDefaultPosition, wxSize(90, -1));
    tolerance_label_ = new wxStaticText(this, IDC_BOOL_TOLERANCE_STATIC, "units, maximum distance");
    tol->Add(tolerance_, 0, wxALL, 4);
    tol->Add(tolerance_label_, 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
    body->Add(tol, 0);
    ok_ = button_row(this, body, IDC_BOOL_OK, IDC_BOOL_CANCEL, ID_BOOL_HELP);
    SetSizerAndFit(body);

    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SetShell(0); }, IDC_BOOL_PART1);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SetShell(1); }, IDC_BOOL_PART2);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBoolOk(); }, IDC_BOOL_OK);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBoolCancel(); }, IDC_BOOL_CANCEL);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnBoolCancel(); });

    const PrintPrepValues& pp = operation_values().print;
    remove_->SetValue(pp.boolean_remove != 0);
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(pp.boolean_tolerance));
    tolerance_->SetValue(text);
    g_label[0] = g_label[1] = kPleaseSelect;
    radio_[g_radio]->SetValue(true);
    SetRadio(g_radio);
    ShowLabels();
  }

  void Open() {
    if (!current_node) return;
    show_tool_window(this, kStatus);
    g_open = true;
    Show();
    redraw_all_views("CBooleanDialog open");
  }

  void EnableOk(bool on) { ok_->Enable(on); }

  void Close_() {
    g_open = false;
    g_dialog = nullptr;
    Hide();
    Destroy();
  }

 private:
  void SetRadio(int radio) {
    g_radio = radio;
    const bool on = boolean_tolerance_enabled(radio);
    tolerance_->Enable(on);
    tolerance_label_->Enable(on);
  }

  void ShowLabels() {
    for (int p = 0; p < 2; ++p) name_[p]->SetLabel(wxString::FromUTF8(g_label[p]));
  }

  void SetShell(int part) {
    boolean_set_shell(part);
    ShowLabels();
    if (boolean_parts_set()) ok_->Enable(true);
    redraw_all_views("CBooleanDialog pick");
  }

  void OnBoolOk() {
    double tolerance = -1;
    const std::string text = tolerance_->GetValue().ToStdString();
    const char* b = text.data();
    while (b < text.data() + text.size() && *b == ' ') ++b;
    std::from_chars(b, text.data() + text.size(), tolerance);
    const int outcome = boolean_dialog_run(g_radio, remove_->GetValue() ? 1 : 0, tolerance);
    if (outcome == kBooleanOutOfRange) return;
    Close_();
  }

  void OnBoolCancel() {
    Close_();
    cancel_parts();
  }

  wxStaticText* name_[2] = {};
  wxRadioButton* radio_[kBooleanRadios] = {};
  wxCheckBox* remove_ = nullptr;
  wxTextCtrl* tolerance_ = nullptr;
  wxStaticText* tolerance_label_ = nullptr;
  wxButton* ok_ = nullptr;
};

}  // namespace

int boolean_operation_code(int radio) {
  static constexpr int kCodes[kBooleanRadios] = {BOOLEAN_UNION, BOOLEAN_DIFFERENCE, BOOLEAN_INTERSECT,
                                                 BOOLEAN_CUT, BOOLEAN_MERGE_SURFACES};
  return radio >= 0 && radio < kBooleanRadios ? kCodes[radio] : BOOLEAN_UNION;
}

bool boolean_tolerance_enabled(int radio) { return radio == 3; }

int boolean_part_check(const int32_t* rec, const int32_t* other, bool explain) {
  if (!rec || rec_datalen(rec) <= 0) {
    if (explain) MsgBoxWarn(kEmptySelection);
    return 3;
  }
  if (get_record_listdepth(rec) != LEVEL_ROOT && !entity_has_polyhd(rec)) {
    if (explain) MsgBoxWarn(kNotAnStl);
    return 3;
  }
  const int relation = get_record_listdepth(rec) == LEVEL_ROOT ? 1 : record_relation(rec, other);
  if (relation == 1 && explain) MsgBoxWarn(kRoot);
  return relation;
}

void boolean_set_shell(int part) {
  if (part < 0 || part > 1 || !current_node) return;
  const int32_t* other = model_node_entity(operand_slots().shell[1 - part].node);
  const int check = boolean_part_check(model_node_entity(current_node), other, true);
  if (check == 1 || check == 3) return;
  if (check == 2)
    swap_parts();
  else if (selection_count() > 1)
    pick_list(part);
  else
    pick_single(part, current_node);
}

std::string boolean_shell_label(int part) { return part == 0 || part == 1 ? g_label[part] : ""; }

bool boolean_parts_set() { return part_set(0) && part_set(1); }

void boolean_forget_parts() {
  operand_slots_restore();
  op_buffers_release(1);
  operand_slots().list1.clear();
  operand_slots().list2.clear();
  g_label[0] = g_label[1] = kPleaseSelect;
}

int boolean_dialog_run(int radio, int remove, double tolerance) {
  if (!(tolerance >= 0 && tolerance <= kMaxTolerance)) {
    MsgBoxWarn(kOutOfRange);
    return kBooleanOutOfRange;
  }
  end_picking();
  OperandSlots& s = operand_slots();
  for (int p = 0; p < 2; ++p) {
    const int32_t* rec = model_node_entity(s.shell[p].node);
    if (rec && !entity_has_no_triangle_kind(rec) && !MsgBoxYesNo(kNotOriented)) {
      cancel_parts();
      return kBooleanDeclined;
    }
    if (!part_list(p).empty()) s.shell[p].node = part_list(p).back();
  }
  for (int p = 0; p < 2; ++p)
    if (list_unoriented(part_list(p)) && !MsgBoxYesNo(kNotOriented)) {
      cancel_parts();
      return kBooleanDeclined;
    }
  operand_slots_restore();
  redraw_all_views("CBooleanDialog run");
  if (!model_is_empty()) undo_history().RecordStep("Boolean", undo_model_snapshot);

  int32_t* a = model_node_entity(s.shell[0].node);
  int32_t* b = model_node_entity(s.shell[1].node);
  const bool flagged = (a && get_record_word22_bit0(a)) || (b && get_record_word22_bit0(b));
  PrintPrepValues& pp = operation_values().print;
  pp.boolean_remove = remove;
  pp.boolean_tolerance = static_cast<float>(tolerance);
  BooleanOperands ops;
  ops.a = a;
  ops.b = b;
  ops.list1 = s.list1.empty() ? nullptr : s.list1.data();
  ops.count1 = static_cast<int>(s.list1.size());
  ops.list2 = s.list2.empty() ? nullptr : s.list2.data();
  ops.count2 = static_cast<int>(s.list2.size());
  BeginBusyCursor();
  const int code = boolean_operation_code(radio);
  int32_t* result = boolean_run(code, remove, 1, ops, "Boolean", nullptr);
  // The operands may be gone: the slots must not restore into them.
  op_buffers_release(1);
  s.list1.clear();
  s.list2.clear();
  g_label[0] = g_label[1] = kPleaseSelect;
  if (result && code != BOOLEAN_INTERSECT) {
    if (code == BOOLEAN_CUT || code == BOOLEAN_MERGE_SURFACES) {
      MsgBoxOk(kCheckResult);
    } else if (int32_t* repaired = boolean_repair_result(result)) {
      result = repaired;
    }
    if (flagged) set_record_word22_bit0(result, 1);
  }
  EndBusyCursor();
  if (!result) {
    MsgBoxOk(kEmptyResult);
    cancel_parts();
    return kBooleanEmpty;
  }
  show_result(result);
  end_operation();
  return kBooleanRan;
}

int (*&boolean_multiple_question())(int*) {
  static int (*ask)(int*) = ask_multiple_remove;
  return ask;
}

int boolean_multiple_join_run() {
  std::vector<const int32_t*> records;
  bool asked = false;
  for (ModelNode* n : selected_nodes()) {
    const int32_t* rec = model_node_entity(n);
    if (!rec) continue;
    if (boolean_part_check(rec, nullptr, false) != 0) {
      MsgBoxOk(kSelectShell);
      return 0;
    }
    if (!asked && !entity_has_no_triangle_kind(rec)) {
      asked = true;
      if (!MsgBoxYesNo(kNotOriented)) return 0;
    }
    records.push_back(rec);
  }
  if (records.size() < 2) {
    MsgBoxWarn(kSelectTwoShells);
    return 0;
  }
  int closed = 0;
  for (const int32_t* rec : records) closed += count_closed_polygons(rec);
  redraw_all_views("OnBooleanMultiple");
  PrintPrepValues& pp = operation_values().print;
  int remove = pp.boolean_remove;
  if (!boolean_multiple_question()(&remove)) return 0;
  pp.boolean_remove = remove;
  if (!model_is_empty()) undo_history().RecordStep("Boolean", undo_model_snapshot);
  BeginBusyCursor();
  SetOperationStatus(kOperationBusy, "Sorry, Boolean operation unfinished");
  int32_t* result = boolean_multiple_join(BOOLEAN_UNION, remove, 1, "Boolean");
  if (result) {
    if (int32_t* repaired = boolean_repair_result(result, closed)) result = repaired;
  }
  EndBusyCursor();
  end_operation();
  if (!result) {
    MsgBoxOk(kEmptyResult);
    return 0;
  }
  show_result(result);
  return 1;
}

// ---- The connect window ----

namespace {

bool g_connect_open = false;

bool is_pin_record(const int32_t* rec) {
  const auto pin = [](const int32_t* r) {
    const int32_t k = get_record_word20(r);
    return k >= 57 && k <= 68;
  };
  if (pin(rec)) return true;
  bool found = false;
  rec_for_each_child(rec, [&](const int32_t* c) {
    found = pin(c);
    return !found;
  });
  return found;
}

void forget_connect_parts() {
  operand_slots_restore();
  op_buffers_release(1);
  for (std::string& l : g_label) l = kPleaseSelect;
}

class CConnectDialog;
CConnectDialog* g_connect = nullptr;

}  // namespace

int connect_pick_part(int part, bool explain) {
  if (part < 0 || part > 1 || !current_node) return 3;
  const int32_t* other = model_node_entity(operand_slots().shell[1 - part].node);
  const int check = boolean_part_check(model_node_entity(current_node), other, explain);
  if (check == 1 || check == 3) return check;
  if (check == 2) {
    OperandSlots& s = operand_slots();
    ModelNode* former[2] = {s.shell[0].node, s.shell[1].node};
    for (int p = 0; p < 2; ++p) restore_part(p);
    take_node(0, former[1]);
    take_node(1, former[0]);
  } else {
    pick_single(part, current_node);
  }
  return check;
}

int connect_pick_connector() {
  const int32_t* rec = current_node ? model_node_entity(current_node) : nullptr;
  if (!rec || rec_datalen(rec) <= 0) {
    MsgBoxWarn(kEmptySelection);
    return 3;
  }
  if (!entity_has_polyhd(rec)) {
    MsgBoxWarn(kNotAnStl);
    return 3;
  }
  if (!is_pin_record(rec)) {
    // 1 Yes (pick again), 0 No (take it), 2 Cancel.
    const int answer = MsgBoxYesNoCancel(kNotAPin);
    if (answer == 1) return 3;
    if (answer != 0) return 4;
  }
  pick_single(2, current_node);
  return 0;
}

bool connect_parts_set() {
  for (const OperandSlot& slot : operand_slots().shell)
    if (!model_node_entity(slot.node)) return false;
  return true;
}

std::string connect_part_label(int part) { return part >= 0 && part < 3 ? g_label[part] : ""; }

void connect_forget_parts() { forget_connect_parts(); }

int connect_dialog_run(float hole_scale) {
  end_picking();
  OperandSlots& s = operand_slots();
  for (const OperandSlot& slot : s.shell) {
    const int32_t* rec = model_node_entity(slot.node);
    if (rec && !entity_has_no_triangle_kind(rec) && !MsgBoxYesNo(kNotOriented)) {
      forget_connect_parts();
      end_operation();
      return 0;
    }
  }
  connect_hole_scale() = hole_scale;
  operand_slots_restore();
  redraw_all_views("CConnectDialog run");
  if (!model_is_empty()) undo_history().RecordStep("Connect", undo_model_snapshot);
  int32_t* a = model_node_entity(s.shell[0].node);
  int32_t* b = model_node_entity(s.shell[1].node);
  int32_t* pins = model_node_entity(s.shell[2].node);
  const bool flagged = (a && get_record_word22_bit0(a)) || (b && get_record_word22_bit0(b));
  BeginBusyCursor();
  std::vector<int32_t*> made;
  int32_t* result = a && b && pins ? connect_models_with_pins(1, a, b, pins, "Connected", &made) : nullptr;
  op_buffers_release(1);
  for (std::string& l : g_label) l = kPleaseSelect;
  if (flagged)
    for (int32_t* r : made) set_record_word22_bit0(r, 1);
  EndBusyCursor();
  if (!result) {
    MsgBoxOk(kEmptyConnect);
    forget_connect_parts();
    end_operation();
    return 0;
  }
  show_result(result);
  end_operation();
  return 1;
}

namespace {

class CConnectDialog : public wxDialog {
 public:
  CConnectDialog()
      : wxDialog(nullptr, IDD_CONNECT_DIALOG, "Connect models", wxDefaultPosition, wxDefaultSize,
                 wxCAPTION | wxSYSTEM_MENU) {
    auto* body = new wxBoxSizer(wxVERTICAL);
    static constexpr int kButtons[3] = {IDC_CONNECT_PART1, IDC_CONNECT_PART2, IDC_CONNECT_PIN};
    static constexpr int kLabels[3] = {IDC_CONNECT_NAME1, IDC_CONNECT_NAME2, IDC_CONNECT_NAME3};
    static constexpr const char* kTexts[3] = {"Add connector", "Add hole", "Connector"};
    for (int p = 0; p < 3; ++p) {
      name_[p] = part_row(this, body, kButtons[p], kTexts[p], kLabels[p], p);
      Bind(wxEVT_BUTTON, [this, p](wxCommandEvent&) { Pick(p, true); }, kButtons[p]);
    }
    auto* scale_row = new wxBoxSizer(wxHORIZONTAL);
    scale_row->Add(new wxStaticText(this, 31666, "Scale hole :"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
    scale_ = new wxTextCtrl(this, IDC_CONNECT_SCALE, "", wxDefaultPosition, wxSize(90, -1));
    scale_row->Add(scale_, 0, wxALL, 4);
    body->Add(scale_row, 0);
    ok_ = button_row(this, body, IDC_CONNECT_OK, IDC_CONNECT_CANCEL, IDC_CONNECT_HELP);
    SetSizerAndFit(body);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnConnectOk(); }, IDC_CONNECT_OK);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnConnectCancel(); }, IDC_CONNECT_CANCEL);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnConnectCancel(); });
    scale_->SetValue(wxString::FromUTF8(fixed_number_text(connect_hole_scale(), 6)));
    forget_connect_parts();
    ok_->Enable(false);
  }

  void Open() {
    if (!current_node) return;
    show_tool_window(this, kConnectStatus);
    g_connect_open = true;
    // The current node quietly as the connector model, and the model's first
    // pin as the connector.
    connect_pick_part(0, false);
    ModelNode* kept = current_node;
    for (ModelNode* n = model_list_head; n; n = n->next) {
      const int32_t* rec = model_node_entity(n);
      if (n == kept || !rec || get_record_listdepth(rec) == LEVEL_ROOT || !is_pin_record(rec)) continue;
      current_node = n;
      connect_pick_connector();
      break;
    }
    current_node = kept;
    ShowLabels();
    Show();
    redraw_all_views("CConnectDialog open");
  }

  void Close_() {
    g_connect_open = false;
    g_connect = nullptr;
    Hide();
    Destroy();
  }

  // Picks part p from the current node; false when the window went.
  bool Pick(int p, bool explain) {
    const int r = p == 2 ? connect_pick_connector() : connect_pick_part(p, explain);
    if (r == 4) {
      OnConnectCancel();
      return false;
    }
    ShowLabels();
    if (connect_parts_set()) ok_->Enable(true);
    redraw_all_views("CConnectDialog pick");
    return true;
  }

 private:
  void ShowLabels() {
    for (int p = 0; p < 3; ++p) name_[p]->SetLabel(wxString::FromUTF8(g_label[p]));
  }

  void OnConnectOk() {
    float scale = connect_hole_scale();
    dialog_number_read(std::string(scale_->GetValue().utf8_str()), &scale);
    Close_();
    connect_dialog_run(scale);
  }

  void OnConnectCancel() {
    Close_();
    end_picking();
    forget_connect_parts();
    end_operation();
    redraw_all_views("CConnectDialog cancel");
  }

  wxStaticText* name_[3] = {};
  wxTextCtrl* scale_ = nullptr;
  wxButton* ok_ = nullptr;
};

}  // namespace

bool IsConnectDialogOpen() { return g_connect_open; }

void ConnectDialogTreeChanged() {
  if (!g_connect || !g_connect_open) return;
  if (model_node_entity(operand_slots().shell[0].node)) return;
  g_connect->Pick(0, true);
}

int32_t* boolean_repair_result(int32_t* result, int closed) {
  // The gap settings go back as they were on every way out.
  const RepairGapSettingsKept kept;
  RepairValues& rv = operation_values().repair;
  const float stitch = rv.gap_stitch_tolerance;
  set_join_gap_settings(result, closed != 0);
  // The stitch tolerance follows the result's size for the multiple join only.
  if (closed < 0) rv.gap_stitch_tolerance = stitch;
  RepairRunRequest req;
  req.entity = result;
  req.delete_sources = 1;
  req.mode = 1;
  req.refresh_tree = 1;
  req.name_suffix = "";
  int32_t* repaired = verify_repair_shells(req);
  return repaired && repaired != model_buffer ? repaired : nullptr;
}

bool IsBooleanDialogOpen() { return g_open; }

void install_boolean_dialog() {
  BooleanDialogHooks& h = boolean_dialog_hooks();
  h.exists = [] { return g_dialog != nullptr; };
  h.create = [] {
    if (!g_dialog) {
      g_dialog = new CBooleanDialog();
      boolean_forget_parts();
    }
    return true;
  };
  h.picking_step = [] { return 0; };
  h.destroy = [] {
    if (g_dialog) g_dialog->Close_();
  };
  h.enable_ok = [](bool on) {
    if (g_dialog) g_dialog->EnableOk(on);
  };
  h.show = [] {
    if (g_dialog) g_dialog->Open();
  };
  h.multiple_join = boolean_multiple_join_run;
  ConnectDialogHooks& c = connect_dialog_hooks();
  c.exists = [] { return g_connect != nullptr; };
  c.create = [] {
    if (!g_connect) g_connect = new CConnectDialog();
    return true;
  };
  c.show = [] {
    if (g_connect) g_connect->Open();
  };
  c.destroy = [] {
    if (g_connect) g_connect->Close_();
  };
  c.is_open = IsConnectDialogOpen;
  c.tree_changed = ConnectDialogTreeChanged;
}
