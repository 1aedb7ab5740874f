#include "app/primitive_commands.h"

#include <wx/event.h>

#include <string>

#include "app/command_ids.h"
#include "app/macros.h"
#include "app/main_frame.h"
#include "app/menus.h"
#include "app/shell_doc.h"
#include "app/undo_history.h"
#include "core/alloc.h"
#include "core/edition.h"
#include "core/operation_status.h"
#include "core/shell.h"
#include "core/tree_edit.h"
#include "model/io/stl_records.h"
#include "model/model_list.h"
#include "model/selection.h"
#include "model/ops/support_ops.h"
#include "model/ops/transform_hooks.h"
#include "transform/mesh_op_hooks.h"
#include "transform/operations.h"
#include "transform/platform_shapes.h"
#include "transform/primitive_params.h"
#include "transform/primitive_shells.h"
#include "transform/transform_state.h"
#include "transform/transform_values.h"
#include "view/display_values.h"
#include "view/object_display.h"

namespace {

PrimitiveDialogHooks g_hooks;

int g_adding_objects = 0;

constexpr int kCommands[] = {ID_MARRANT_PLANE, ID_MARRANT_BOX, ID_MARRANT_SPHERE,
                             ID_MARRANT_CYLINDER, ID_MARRANT_CONE, ID_MARRANT_TORUS};

constexpr int kLargeModeExit = 40463;  // IDS_LARGE_MODE_EXIT

// In Large-STL mode: whether the user leaves it to go on.
bool leave_large_mode() {
  if (!large_stl_read) return true;
  const std::string text = GetLangTextOr(
      kLargeModeExit, "Large STL model handling not yet implemented.\nExit large mode and continue?");
  if (MsgBoxYesNoCancel(text.c_str()) != 1) return false;
  reset_operation_state();
  return true;
}

int type_of(int command) {
  for (int i = 0; i < 6; ++i)
    if (kCommands[i] == command) return i;
  return -1;
}

// A support's box or cylinder through the stored blocks, which are put back
// afterwards; the new shell as the current object.
int32_t* make_support_primitive(const SupportPrimitive& p) {
  if (p.box) {
    BoxParams b;
    get_box_params(&b);
    b.x_length = p.extent[0], b.y_length = p.extent[1], b.z_length = p.extent[2];
    b.x = p.centre[0], b.y = p.centre[1], b.z = p.centre[2];
    b.placement = 1;
    b.hollow = 0;
    return create_box_primitive(b);
  }
  CylinderParams c;
  get_cylinder_params(&c);
  c.height = p.extent[2];
  c.radius = p.extent[0] / 2;
  c.x = p.centre[0], c.y = p.centre[1], c.z = p.centre[2];
  c.placement = 1;
  c.direction = 2;
  c.hollow = 0;
  return create_cylinder_primitive(c);
}

}  // namespace

void record_create_primitive_step() {
  // Supports, drain holes and pins make their primitives in a loop under
  // their own step.
  const PlacementFlags& f = placement_flags();
  if (f.volume_support || f.drain_scale || f.pin_scale || f.connector_pin || model_is_empty()) return;
  undo_history().RecordStep(GetLangTextOr(40725, "Create Primitive").c_str(), undo_model_snapshot);
}

void add_primitive_to_model(int32_t* rec) {
  g_adding_objects = 1;
  // The model's first object: no current node, or no node beside the ROOT's.
  const bool first = current_node == nullptr || model_list_head == nullptr || model_list_head->next == nullptr;
  if (CShellDoc* doc = current_document()) doc->RebuildModelTree(1, 0, rec, 1, 1);
  // The model's first object: every pane on the scene; a later one: the
  // active pane on the current node.
  if (first) {
    CShellDoc::FitPanesToNode(nullptr, 1);
  } else if (current_node) {
    CShellDoc::FitPanesToNode(current_node, 0);
  }
  TransformServices& t = transform_services();
  if (t.redraw_all_views) t.redraw_all_views("CShellDoc::AddPrimitiveToModel");
  g_adding_objects = 0;
}

int adding_objects() { return g_adding_objects; }

PrimitiveDialogHooks& primitive_dialog_hooks() { return g_hooks; }
void primitive_dialog_hooks_reset() { g_hooks = PrimitiveDialogHooks{}; }

bool primitive_commands_enabled() {
  const int e = g_edition.edition;
  return g_hooks.run && (e == 2 || e == 4 || e == 5) && GetOperationStatus() == 0 && selection_count() <= 1 &&
         macro_recording == 0;
}

int create_primitive() {
  if (!g_hooks.run || !leave_large_mode()) return 0;
  const int made = g_hooks.run();
  if (g_main_frame) {
    g_main_frame->ShowModelTreeBar(0);
    if (g_edition.edition != 4) g_main_frame->ShowToolsWindow(0);
  }
  return made;
}

void CShellDoc::CreatePrimitive() { create_primitive(); }

int run_primitive_command(int command) {
  const int type = type_of(command);
  if (type < 0 || !primitive_commands_enabled()) return 0;
  if (IsMvpEdition()) set_primitive_faceted(1);
  set_primitive_type(type);
  return create_primitive();
}

int show_platform_shape(const char* name, int shape, const float values[6]) {
  if (GetOperationStatus() != 0) return 0;
  record_create_primitive_step();
  PrimitiveServices& s = primitive_services();
  void (*undo)() = s.record_undo;
  s.record_undo = nullptr;  // the step above covers the group too
  int32_t* group = platform_group_create(name);
  const std::ptrdiff_t at = group ? group - model_buffer : -1;
  int32_t* holder = group ? platform_shape_create(shape, values) : nullptr;
  s.record_undo = undo;
  if (holder) return 1;
  // No shape: the empty group goes again.
  if (at >= 0) {
    current_node = nullptr;
    delete_record(model_buffer + at, model_buffer);
    if (CShellDoc* doc = current_document()) doc->RebuildModelTree(1, 0, nullptr, 1, 1);
  }
  return 0;
}

void install_primitive_services() {
  PrimitiveServices& s = primitive_services();
  s.record_undo = record_create_primitive_step;
  s.add_to_model = add_primitive_to_model;
  s.front_colour = [](float rgb[3]) {
    for (int k = 0; k < 3; ++k) rgb[k] = display_values().front()[static_cast<std::size_t>(k)];
  };
  set_support_primitive_maker(make_support_primitive);
  install_mesh_op_transform_hooks();
  const RgbColour& pin = display_values().surface4();
  for (std::size_t k = 0; k < 3; ++k) mesh_op_colours().connector[k] = pin[k];
}

void install_primitive_commands(wxEvtHandler* handler) {
  install_primitive_services();
  for (int id : kCommands) {
    handler->Bind(wxEVT_MENU, [id](wxCommandEvent&) { run_primitive_command(id); }, id);
    handler->Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(primitive_commands_enabled()); }, id);
    note_command_handler(id);
  }
}
