// The program MorvelPro: the application object of app/shell_app.h, with the
// value exchanges of the libraries above the shell installed before start-up
// copies the settings in, and the texture cache given to the QNR reader.
#include "app/about_box.h"
#include "app/instructions_window.h"
#include "app/tip_dialog.h"
#include "app/window_polygon_select.h"
#include "app/txt_message_box.h"
#include "app/macro_commands.h"
#include "app/placement_tools.h"
#include "app/primitive_commands.h"
#include "app/image_relief_command.h"
#include "app/shell_app.h"
#include "app/view_tree_hooks.h"
#include "commands/command_handlers.h"
#include "commands/curve_creation.h"
#include "commands/document_wiring.h"
#include "commands/groove_command.h"
#include "commands/hollow_command.h"
#include "commands/texture_restore_command.h"
#include "commands/operation_frame.h"
#include "commands/pick_loop.h"
#include "commands/stl_file_commands.h"
#include "commands/stl_texture_dialog.h"
#include "commands/texture_apply_commands.h"
#include "commands/texture_form_commands.h"
#include "commands/printer_commands.h"
#include "commands/ring_cnc_command.h"
#include "curveedit/curve_dialogs.h"
#include "curveedit/curve_input_commands.h"
#include "curveedit/curveedit_values.h"
#include "curveedit/editor_host.h"
#include "dialogs/boolean_dialog.h"
#include "dialogs/placement_dialogs.h"
#include "dialogs/split_tool.h"
#include "dialogs/component_window.h"
#include "dialogs/corner_rule_dialog.h"
#include "dialogs/jewelry_dialogs.h"
#include "dialogs/microscribe_dialog.h"
#include "dialogs/curve_dialogs.h"
#include "dialogs/extrude_object_dialog.h"
#include "dialogs/file_output_options.h"
#include "dialogs/operation_param_pages.h"
#include "dialogs/primitive_pages.h"
#include "dialogs/rotate_plane_bars.h"
#include "dialogs/surface_dialogs.h"
#include "dialogs/transform_dialogs.h"
#include "dialogs/trim_dialogs.h"
#include "dialogs/trim_editor_window.h"
#include "dialogs/slice_dialog.h"
#include "dialogs/small_input_dialogs.h"
#include "dialogs/value_dialogs.h"
#include "dialogs/array_unit_dialogs.h"
#include "dialogs/mesh_tool_dialogs.h"
#include "drawing2d/drawing2d_settings.h"
#include "drawing2d/drawing_editor.h"
#include "prefs/display_pages.h"
#include "prefs/grid_settings_dialog.h"
#include "prefs/operation_pages.h"
#include "prefs/tool_pages.h"
#include "prefs/pref_values.h"
#include "prefs/preferences_dialog.h"
#include "prefs/platform_dialogs.h"
#include "prefs/preference_sheet.h"
#include "render/embedded_image.h"
#include "render/render_commands.h"
#include "render/render_values.h"
#include "render/light_page.h"
#include "render/texture_page.h"
#include "render/render_sheet.h"
#include "texture/texture_cache.h"
#include "view/curve_edit.h"
#include "view/display_values.h"
#include "vrml/vrml_import.h"

namespace {

// The commands' settings sheets are the preference sheet; what its repair
// page keeps outside the settings goes to the commands after OK.
int run_settings_sheet(int kind) {
  const int stores = repair_page_values().stores;
  const int ok = run_preference_sheet(kind, operation_frame().in_command_page);
  if (ok && repair_page_values().stores != stores) {
    OperationFrameState& f = operation_frame();
    const RepairPageValues& v = repair_page_values();
    f.leave_flat_open_shells = v.skip_flat_open_shells;
    for (int i = 0; i < 6; ++i) f.repair_delete[i] = v.auto_delete[i];
  }
  return ok;
}

// The stored show-in-command flags of the pages, once the settings are in.
void copy_show_in_command() {
  OperationFrameState& f = operation_frame();
  for (int g = 1; g <= kSheetKinds; ++g)
    for (int s = 0; s < kSheetPages; ++s)
      f.show_before[static_cast<std::size_t>(g)][static_cast<std::size_t>(s)] =
          pref_show_in_command(g, s);
}

class MorvelProApp : public CShellApp {
 public:
  bool OnInit() override {
    render_values_install();
    render_view_hooks_install();
    install_view_tree_hooks();
    prefs_values_install();
    install_display_pages();
    curveedit_values_install();
    curveedit_install_hooks();
    curveedit_install_dialogs();
    // The Split STL page shows and stores the editor's split method.
    operation_page_values().get_split_curve_type = get_split_curve_type;
    operation_page_values().set_split_curve_type = set_split_curve_type;
    // Slice STL names the slice files of the models chosen in "Slice nodes".
    tool_page_values().slice_part = slice_chosen_part;
    tool_page_values().slice_support = slice_chosen_support;
    // A curve drawn in the view becomes a curve of the model.
    curve_edit_services().create_curve_object = [](int spline, int closed, int subtype, const float* points,
                                                   int count) {
      return create_prim(closed ? kPrimClosedChain : kPrimOpenChain, subtype, points, 0, count, spline, 0);
    };
    drawing2d_values_install();
    texture_cache_install();
    // Primitives of VRML files without material take the front-face colour.
    vrml_import_hooks().front_colour = [](float rgb[3]) {
      for (int k = 0; k < 3; ++k) rgb[k] = display_values().front()[static_cast<std::size_t>(k)];
    };
    const auto choose_image = [](std::filesystem::path* path) {
      std::filesystem::path folder;
      std::string file;
      if (!choose_texture_image_file(&folder, &file)) return 0;
      *path = folder / file;
      return 1;
    };
    texture_apply_command_hooks().choose_image = choose_image;
    texture_form_command_hooks().choose_image = choose_image;
    stl_texture_dialog_hooks().choose_image = choose_image;
    install_operation_commands(this);
    install_hollow_command();
    install_curve_input_commands(this);
    install_macro_commands(this);
    install_platform_command(this);
    install_ring_cnc_command(this);
    install_about_command(this);
    install_instructions_command(this);
    install_tip_of_the_day_command(this);
    install_command_tips_command(this);
    install_groove_command(this);
    install_texture_restore_command(this);
    install_printer_commands(this);
    install_render_sheet_commands(this);
    install_preferences_command(this);
    install_render_commands(this);
    install_document_services();
    install_file_output_options();
    install_curve_dialogs();
    install_primitive_commands(this);
    install_image_relief_command(this);
    install_drawing2d_commands(this);
    install_primitive_dialog();
    install_trim_dialogs();
    install_trim_editor();
    install_corner_rule_dialog();
    install_microscribe_dialog();
    install_transform_dialogs();
    install_surface_dialogs();
    install_operation_param_dialogs();
    install_value_dialogs();
    install_slice_dialog();
    install_boolean_dialog();
    install_extrude_object_dialog();
    install_placement_dialogs();
    install_split_tool();
    install_rotate_plane_bars();
    install_grid_settings_dialog();
    install_small_input_dialogs();
    // Reduce File and STL Chop ask for their slabs, Restore VRML Textures
    // for its tolerance, in the small dialogs.
    stl_file_command_hooks().slab_dialog = [](SlabDialogValues* v) {
      return ask_reduce_stl_file(v->file, v->triangles, v->extents, &v->axis, &v->splits) != 0;
    };
    texture_restore_hooks().run_dialog = ask_restore_vrml_tolerance;
    install_jewelry_dialogs();
    install_component_window(this);
    groove_dialog_hooks().run_dialog = run_groove_measure_dialog;
    ring_cnc_hooks().run_dialog = [](RingCncParams* p) {
      return run_ring_cnc_dialog(&p->kind, &p->output_type, &p->points_per_segment, &p->step_angle);
    };
    install_array_unit_dialogs();
    install_mesh_tool_dialogs();
    install_window_polygon_select();
    // The placement and split windows end the one pick loop and wait in it.
    placement_tool_hooks().end_picking = cancel_pick_loop;
    placement_tool_hooks().pick_point = [](int* x, int* y) { return pick_point(x, y, 0); };
    placement_tool_hooks().changes_to_model_tree = doc_changes_to_model_tree;
    install_file_settings_sheet();
    document_services().run_settings_sheet = run_settings_sheet;
    const bool started = CShellApp::OnInit();
    copy_show_in_command();
    if (started) render_start_up();
    return started;
  }
};

}  // namespace

// A test probe includes this file and makes its own application from it.
#ifndef RV_PROGRAM_APP_ELSEWHERE
wxIMPLEMENT_APP(MorvelProApp);
#endif
