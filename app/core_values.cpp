#include "app/core_values.h"

#include <cstdlib>
#include <functional>
#include <string>

#include "app/command_line.h"
#include "app/language.h"
#include "app/number_fields.h"
#include "app/settings_ids.h"
#include "app/settings_store.h"
#include "app/shell_values.h"
#include "core/edition.h"
#include "core/folder_registry.h"
#include "core/option_values.h"
#include "core/shell.h"
#include "curves/triangulation_values.h"
#include "formats/export_options.h"
#include "mesh/mesh_state.h"
#include "model/io/file_input.h"
#include "model/operation_values.h"
#include "model/temp_files.h"
#include "texture/marker_values.h"
#include "texture/texture_files.h"
#include "transform/transform_values.h"
#include "view/display_values.h"
#include "vrml/vrml_expansion.h"

using namespace stg;

namespace {

std::vector<CoreValueAccess>* g_trace = nullptr;
ValueExchange g_upper[static_cast<int>(UpperValues::kCount)];

void note(int32_t id, SettingType type, bool write) {
  if (g_trace) g_trace->push_back({id, type, write});
}

// The Morvel Pro forced values of the repair tool.
constexpr int kMvpErrorFilter = 4;
constexpr int kMvpErrorFilterCoeff = 1000;
constexpr int kMvpRepairType = 1;
// Repair type 1: corrections within each shell.
constexpr int kShellRepairType = 1;
constexpr int kRepairMode = 2;
// The notice that the repair type suits one printer maker only.
constexpr int32_t kShellCorrectionMessage = 41522;

// One step of both copies, in copy order. `in` reads the setting into its
// value; `back` writes the value into the setting and is empty for settings
// that are only read.
struct Step {
  std::function<void()> in;
  std::function<void()> back;
};

template <typename T>
Step plain(int32_t id, T& value) {
  return {[id, &value] { core_value_get(id, value); },
          [id, &value] { core_value_set(id, value); }};
}

template <typename T>
Step in_only(int32_t id, T& value) {
  return {[id, &value] { core_value_get(id, value); }, nullptr};
}

// A number field: the value (only one greater than 0 when `positive`) also
// goes first into the field's recent list, unless it equals `skip`.
Step number_field(int32_t id, float& value, bool positive = false, float skip = 0.0f,
                  bool has_skip = false) {
  return {[=, &value] {
            if (positive)
              core_value_get_positive(id, value);
            else
              core_value_get(id, value);
            if (!has_skip || value != skip) push_recent_value(value, field_recent_values(id));
          },
          [id, &value] { core_value_set(id, value); }};
}

Step number_field_unless(int32_t id, float& value, float skip) {
  return number_field(id, value, false, skip, true);
}

Step int_field(int32_t id, int& value) {
  return {[id, &value] {
            core_value_get(id, value);
            push_recent_int(value, field_recent_ints(id));
          },
          [id, &value] { core_value_set(id, value); }};
}

// A value behind a setter and a getter (no getter: copy-in only).
Step int_setter(int32_t id, std::function<void(int)> set, std::function<int()> get) {
  Step s;
  s.in = [id, set] {
    int v = 0;
    if (core_value_get(id, v)) set(v);
  };
  if (get) s.back = [id, get] { core_value_set(id, get()); };
  return s;
}

Step text_setter(int32_t id, int (*set)(const char*), std::string (*get)()) {
  return {[id, set] {
            std::string v;
            if (core_value_get(id, v)) set(v.c_str());
          },
          [id, get] { core_value_set(id, get()); }};
}

// Read and then set to 0, so that every run starts with 0.
Step start_at_zero(int32_t id, int& value) {
  return {[id, &value] {
            core_value_get(id, value);
            value = 0;
          },
          [id, &value] { core_value_set(id, value); }};
}

Step folder(int32_t id, int (*set)(const char*), std::filesystem::path (*get)()) {
  return {[id, set] {
            std::string v;
            if (core_value_get(id, v) && !v.empty()) set(v.c_str());
          },
          [id, get] { core_value_set(id, get().string()); }};
}

Step upper(UpperValues group) {
  const int i = static_cast<int>(group);
  return {[i] {
            if (g_upper[i].copy_in) g_upper[i].copy_in();
          },
          [i] {
            if (g_upper[i].copy_back) g_upper[i].copy_back();
          }};
}

void show_shell_correction_message() {
  MsgBoxOk(GetLangString(kShellCorrectionMessage).c_str());
}

// The error filter, its coefficient and the repair type: forced in the
// Morvel Pro variant, else read; the repair tool gets its own copies.
Step error_filter() {
  return {[] {
            RepairValues& r = operation_values().repair;
            if (IsMvpEdition()) {
              r.error_filter = kMvpErrorFilter;
              r.error_filter_coeff = kMvpErrorFilterCoeff;
              r.repair_type = kMvpRepairType;
            } else {
              core_value_get(STG_ED_ERROR_FILTER, r.error_filter);
              core_value_get(STG_ED_ERROR_FILTER_COEFF, r.error_filter_coeff);
              core_value_get(STG_ED_REPAIR_TYPE, r.repair_type);
              if (r.repair_type == kShellRepairType) show_shell_correction_message();
            }
            r.repair_mode = kRepairMode;
            MeshKernelState& k = mesh_kernel();
            k.STG_ED_ERROR_FILTER = r.error_filter;
            k.STG_ED_ERROR_FILTER_COEFF = r.error_filter_coeff;
            k.STG_ED_REPAIR_TYPE = r.repair_type;
            error_filter_level = r.error_filter;
          },
          [] {
            const RepairValues& r = operation_values().repair;
            core_value_set(STG_ED_ERROR_FILTER, r.error_filter);
            core_value_set(STG_ED_ERROR_FILTER_COEFF, r.error_filter_coeff);
            core_value_set(STG_ED_REPAIR_TYPE, r.repair_type);
            core_value_set(STG_ED_REPAIR_MODE, r.repair_mode);
          }};
}

Step grid_steps() {
  return {[] {
            float minor = 0.0f, major = 0.0f, number = 0.0f;
            get_grid_steps(&minor, &major, &number);
            core_value_get(STG_GRID_MINORSTEP, minor);
            core_value_get(STG_GRID_MAJORSTEP, major);
            core_value_get(STG_GRID_NUMSTEP, number);
            set_grid_steps(&minor, &major, &number);
          },
          [] {
            float minor = 0.0f, major = 0.0f, number = 0.0f;
            get_grid_steps(&minor, &major, &number);
            core_value_set(STG_GRID_MINORSTEP, minor);
            core_value_set(STG_GRID_MAJORSTEP, major);
            core_value_set(STG_GRID_NUMSTEP, number);
          }};
}

Step dxf_options() {
  return {[] {
            int header = 1, tables = 1, arc_lines = 1, all_to_entities = 0, material_layer = 0,
                polyface = 0, store_targets = 0;
            core_value_get(STG_DXF_DOHEADER, header);
            core_value_get(STG_DXF_DOTABLES, tables);
            core_value_get(STG_DXF_SEPARCLINES, arc_lines);
            core_value_get(STG_DXF_ALLTOENT, all_to_entities);
            core_value_get(STG_DXF_MATLAYER, material_layer);
            core_value_get(STG_DXF_PFACEMESH, polyface);
            core_value_get(STG_DXF_STORETGT, store_targets);
            dxf_out_options_set(header, material_layer, all_to_entities, polyface, tables,
                                arc_lines);
            set_dxf_store_targets(store_targets);
          },
          [] {
            int header = 0, tables = 0, arc_lines = 0, all_to_entities = 0, material_layer = 0,
                polyface = 0;
            dxf_out_options_get(&header, &material_layer, &all_to_entities, &polyface, &tables,
                                &arc_lines);
            core_value_set(STG_DXF_DOHEADER, header);
            core_value_set(STG_DXF_DOTABLES, tables);
            core_value_set(STG_DXF_SEPARCLINES, arc_lines);
            core_value_set(STG_DXF_ALLTOENT, all_to_entities);
            core_value_set(STG_DXF_MATLAYER, material_layer);
            core_value_set(STG_DXF_PFACEMESH, polyface);
            core_value_set(STG_DXF_STORETGT, get_dxf_store_targets());
          }};
}

// Every setting after the window's, in copy order.
std::vector<Step> steps() {
  DisplayValues& d = display_values();
  ShellValues& sh = shell_values();
  OperationValues& op = operation_values();
  RepairValues& rep = op.repair;
  ReductionValues& red = op.reduction;
  MeshOperationValues& mo = op.mesh;
  PrintPrepValues& pp = op.print;
  GrooveMeasureValues& gm = op.groove;
  TriangulationValues& tri = triangulation_values();
  SurfaceInputSettings& sin = surface_input_settings;

  std::vector<Step> s = {
      // 3D view display
      in_only(STG_DPY_MODELSHADED, d.model_shaded),
      in_only(STG_DPY_MODELWIREFRAME, d.model_wireframe),
      in_only(STG_DPY_MODELDOUBLESIDE, d.model_double_side),
      in_only(STG_DPY_WFFOGMODE, d.wireframe_fog),
      in_only(STG_DPY_BLINK_WHEN_SEL, d.blink_when_selected),
      int_setter(STG_DPY_SHOWSELBOX, set_show_selection_box, nullptr),
      int_setter(STG_DPY_COMMONSELBOX, set_common_selection_box, nullptr),
      in_only(STG_VIEW_CRV_USEZBUFFER, d.curves_use_zbuffer),
      in_only(STG_VIEW_SHOW_CRVALL, d.show_all_curves),
      in_only(STG_VIEW_SHOW_CRVLOCAL, d.show_local_curves),
      in_only(STG_VIEW_SHOW_FACETED, d.show_faceted),
      in_only(STG_VIEW_SHOW_SURFACES, d.show_surfaces),
      in_only(STG_VIEW_SHADINGACCURACY, d.shading_accuracy),
      in_only(STG_VIEW_USECLIPPING, d.use_clipping),
      in_only(STG_VIEW_USEBOXMODE, d.use_box_mode),
      in_only(STG_VIEW_CLIPPEDINWF, d.clipped_in_wireframe),
      in_only(STG_VIEW_CLIPPEDTRANSP, d.clipped_transparent),
      plain(STG_VIEW_AUTODRAW, d.autodraw),
      {[&d] {
         core_value_get(STG_VIEW_SELHIGHLIGHT, d.selection_highlight);
         set_highlight_percent(d.selection_highlight);
       },
       [&d] { core_value_set(STG_VIEW_SELHIGHLIGHT, d.selection_highlight); }},
      plain(STG_VIEW_OPENMTREE, d.open_model_tree),
      in_only(STG_VIEW_SHOW_TRIMCURVES, d.show_trim_curves),
      upper(UpperValues::kGlobalAmbient),
      {[&d] {
         int mode = 0;
         if (core_value_get(STG_SCNED_MODE, mode)) set_lighting_mode(mode);
         if (IsMvpEdition()) {
           set_lighting_mode(3);
           d.show_texture_images = 1;
           d.stl_colours[0] = 1;
         }
       },
       [] { core_value_set(STG_SCNED_MODE, get_lighting_mode()); }},
      int_setter(STG_VIEWDIRCHANGE_FIT, set_view_setting12, get_view_setting12),
      int_setter(STG_AUTO_TEXTUREMARKER, set_view_setting13, get_view_setting13),
      // text message boxes
      {[] {
         int v = 0;
         if (core_value_get(STG_TXT_MSGBOX_SHOW_CMD_TIPS, v)) SetTxtMessageBoxesEnabled(v);
         if (IsSizvetEdition()) SetTxtMessageBoxesEnabled(0);
       },
       [] { core_value_set(STG_TXT_MSGBOX_SHOW_CMD_TIPS, AreTxtMessageBoxesEnabled()); }},
      upper(UpperValues::kColours),
      upper(UpperValues::kSectionView),
      // grid
      int_setter(STG_VIEW_USEGRID, set_grid_visible, get_grid_visible),
      int_setter(STG_VIEW_SHOWAXES, set_show_axes, get_show_axes),
      int_setter(STG_VIEW_SHOWORIGIN, set_show_origin, get_show_origin),
      int_setter(STG_GRID_TYPE, set_grid_type, get_grid_type),
      grid_steps(),
      text_setter(STG_GRID_EXTENTS, set_grid_extents_text, format_grid_extents_text),
      text_setter(STG_GRID_AXISCOLOR, set_grid_axis_color_text, format_grid_axis_color_text),
      text_setter(STG_GRID_MINORCOLOR, set_grid_minor_color_text, format_grid_minor_color_text),
      text_setter(STG_GRID_MAJORCOLOR, set_grid_major_color_text, format_grid_major_color_text),
      text_setter(STG_GRID_NUMBERCOLOR, set_grid_number_color_text,
                  format_grid_number_color_text),
      text_setter(STG_GRID_BORDERCOLOR, set_grid_border_color_text,
                  format_grid_border_color_text),
      // primitives: the setting is the value plus 1, 0 for none
      {[] {
         int v = 0;
         if (core_value_get(STG_PRIMITIVES_FACETED, v) && v != 0) set_primitive_faceted(v - 1);
       },
       [] { core_value_set(STG_PRIMITIVES_FACETED, get_primitive_faceted() + 1); }},
      // mesh verification and repair
      plain(STG_SEP_FACES, rep.separate_faces),
      plain(STG_SEP_FACES_TOL, rep.separate_faces_angle),
      number_field(STG_ED_REP_TOL, rep.tolerance),
      int_field(STG_ED_INTERS_LIMIT, rep.intersection_limit),
      plain(STG_ED_REP_GAPS, rep.repair_gaps),
      plain(STG_ED_REP_INTERS, rep.repair_intersections),
      plain(STG_ED_VER_COHERENT, rep.verify_coherent),
      plain(STG_ED_VER_SEP_PARTS, rep.verify_separate_parts),
      plain(STG_ED_VER_REP_GAPS, rep.verify_repair_gaps),
      plain(STG_ED_CHECK_THINWALLS, rep.thin_wall_check),
      plain(STG_COLL_ERR_LISTS, rep.collect_error_lists),
      start_at_zero(STG_ED_SEL_COMMAND_TARGET, rep.select_command_target),
      error_filter(),
      start_at_zero(STG_ED_BACKGROUND_MODE, rep.background_mode),
      number_field(STG_ED_GAP_FILL_TOL, rep.gap_fill_tolerance),
      number_field(STG_ED_GAP_STICH_TOL, rep.gap_stitch_tolerance),
      plain(STG_ED_F_GAP_FILL, rep.fix_gap_fill),
      plain(STG_ED_F_GAP_STICH, rep.fix_gap_stitch),
      plain(STG_ED_F_REGEN_TOPO, rep.fix_regenerate_topology),
      plain(STG_ED_F_MINIMIZE, rep.fix_minimize),
      plain(STG_ED_F_REP_INTERS, rep.fix_intersections),
      number_field(STG_ED_FILL_SURF_TOL, rep.fill_surface_tolerance),
      number_field(STG_ED_FILL_SURF_AREA_TOL, rep.fill_surface_area_tolerance),
      plain(STG_ED_F_SURF_FILL, rep.fix_surface_fill),
      plain(STG_ED_TOP_COHERENT, rep.topology_coherent),
      plain(STG_ED_SEP_PARTS, rep.separate_parts),
      // reduction, first part
      number_field(STG_RED_MAX_DIST, red.max_distance),
      number_field(STG_RED_SHARP_CORNER, red.sharp_corner),
      number_field(STG_RED_MIN_ANGLE, red.min_angle),
      plain(STG_RED_MODE, red.mode),
      // surface triangulation
      number_field(STG_F_TC, tri.accuracy, true),
      number_field(STG_F_GAPS, tri.error_tolerance, true),
      number_field(STG_F_DUP, tri.duplicate_tolerance, true),
      plain(STG_F_REP_ERRORS, tri.repair_errors),
      plain(STG_F_REP_DUPS, tri.repair_duplicates),
      number_field_unless(STG_F_TC2, tri.boundary_accuracy, -1.0f),
      number_field_unless(STG_F_GAPS2, tri.triangle_error_tolerance, -1.0f),
      number_field(STG_F_S2T, tri.surface_accuracy, true),
      plain(STG_F_PP_CTRL, tri.pages_control),
      number_field_unless(STG_F_EDGE_LEN, tri.max_edge_length, -2.0f),
      // file input and output
      number_field(STG_FWI_S_APPTOL, sin.tolerance, true),
      plain(STG_FWI_S_UNITS, sin.units),
      plain(STG_FWI_S_REDOTC, sin.recompute),
      plain(STG_FWI_S_CHECK, sin.check),
      plain(STG_FILE_OPEN_FILTER, sh.file_open_filter),
      plain(STG_FILE_SAVE_FILTER, sh.file_save_filter),
      plain(STG_VRML_TRIANGLE_BUDGET, vrml_triangle_budget),
      dxf_options(),
      plain(STG_IGES_OUT_FLAG, iges_out_options().flag),
      plain(STG_IGES_OUT_SURF_REP, iges_out_options().surface_form),
      plain(STG_IGES_OUT_TRIM_REP, iges_out_options().trim_form),
      plain(STG_IGES_OUT_TRIM_TOL, iges_out_options().trim_tolerance),
      plain(STG_STL_ASCII, op.stl_ascii),
      plain(STG_STL_SEPARATE, op.stl_separate),
      plain(STG_TEMP_DIRECTORY, temp_files_state().folder_text),
      // mesh operations
      number_field(STG_PL_DRAFT_ANGLE, mo.draft_angle, true),
      number_field(STG_OF_DIST, mo.offset_distance),
      plain(STG_OF_DIRECTION, mo.offset_direction),
      plain(STG_OF_WIREFRAME, mo.offset_wireframe),
      plain(STG_OF_ROUND, mo.offset_round),
      plain(STG_OF_REP_INTERS, mo.offset_repair_intersections),
      number_field(STG_SH_MINDIST, mo.shell_min_distance),
      number_field_unless(STG_SH_ACCURACY, mo.shell_accuracy, -1.0f),
      plain(STG_SH_DIRECTION, mo.shell_direction),
      plain(STG_DROP_FILL, mo.drop_fill),
      number_field(STG_DROP_LEVEL, mo.drop_level),
      number_field(STG_PF_TOLERANCE, mo.fit_tolerance),
      plain(STG_REF_MODE, mo.refine_mode),
      number_field(STG_REF_EDGE_LEN, mo.refine_edge_length),
      plain(STG_SEP_MODE, mo.separate_mode),
      plain(STG_SEP_RESULT, mo.separate_result),
      number_field(STG_SEP_ATOL, mo.separate_angle),
      plain(STG_ESL_GAPS, mo.slice_repair_gaps),
      plain(STG_ESL_DIST, mo.slice_repair_distance),
      plain(STG_ESL_SMOOTHING, mo.slice_repair_smoothing),
      upper(UpperValues::kSliceRepairFields),
      // operation property sheet
      upper(UpperValues::kPropertySheet),
      // print preparation
      plain(STG_CONNECT_TYPE, pp.connect_type),
      plain(STG_CONNECT_SCALE, pp.connect_scale),
      plain(STG_CONNECT_DIA, pp.connect_diameter),
      plain(STG_CONNECT_LEN, pp.connect_length),
      plain(STG_BOOL_REMOVE, pp.boolean_remove),
      plain(STG_BOOL_TOLERANCE, pp.boolean_tolerance),
      plain(STG_DRAIN_SCALE, pp.drain_scale),
      plain(STG_DRAIN_DIA, pp.drain_diameter),
      plain(STG_DRAIN_THICKNESS, pp.drain_thickness),
      plain(STG_ZCOMPEN_VALUE, pp.z_compensation),
      plain(STG_ZCOMPEN_ANGLE, pp.z_compensation_angle),
      plain(STG_STL_EXTRUDE_DIST, pp.extrude_distance),
      plain(STG_VOLSUPP_TYPE, pp.support_type),
      plain(STG_VOLSUPP_SCALE, pp.support_scale),
      plain(STG_VOLSUPP_BGEN, pp.support_base),
      plain(STG_VOLSUPP_SIZE, pp.support_size),
      plain(STG_VOLSUPP_BBOTTOM, pp.support_base_bottom),
      plain(STG_VOLSUPP_BTOP, pp.support_base_top),
      plain(STG_VOLSUPP_BOFFSET, pp.support_base_offset),
      plain(STG_VOLSUPP_OFFSET, pp.support_offset),
      plain(STG_VOLSUPP_ZCOMP, pp.support_z_compensation),
      plain(STG_STLSLICE_REDUCE, pp.slice_reduce),
      plain(STG_STLSLICE_TOLERANCE, pp.slice_tolerance),
      plain(STG_STLSLICE_THICKNESS, pp.slice_thickness),
      plain(STG_FIX_SLICE_TOL, pp.fix_slice_tolerance),
      plain(STG_PLATFORM_INDEX, pp.platform_index),
      // undo, transforms, measures
      plain(STG_UNDO_ENABLED, sh.undo_enabled),
      plain(STG_UNDO_MAX_LEVEL, sh.undo_max_level),
      plain(STG_STICKY_TRANSFORM, transform_values().sticky_transform),
      plain(STG_STICKY_DIMENSION, d.sticky_dimension),
      upper(UpperValues::kResultFit),
      int_setter(STG_UNDO_RESULT_FIT, pref_value_b_set, pref_value_b_get),
      // folders
      folder(STG_MATLIB_DIRECTORY, set_materials_dir, get_materials_dir),
      folder(STG_TEXLIB_DIRECTORY, set_textures_dir, get_textures_dir),
      folder(STG_PRIMLIB_DIRECTORY, set_primitives_dir, get_primitives_dir),
      folder(STG_OBJLIB_DIRECTORY, set_objlib_dir, get_objlib_dir),
      folder(STG_MACRO_DIRECTORY, set_macros_dir, get_macros_dir),
      // start-up dialogs
      in_only(STG_CHOOSE_UNITS_DLG_SHOW, sh.choose_units_dialog),
      in_only(STG_OPERATION_MODE_DLG_SHOW, sh.operation_mode_dialog),
      in_only(STG_INSTRUCTIONS_DLG_SHOW, sh.instructions_dialog),
      upper(UpperValues::kMedicalTriangulation),
      upper(UpperValues::kDigitizerArm),
      // jewelry: a folder from the command line wins and is saved
      {[] {
         std::filesystem::path& f = g_switches.jewelry_model_folder;
         std::string v;
         if (f.empty() && core_value_get(STG_TK_MODEL_DIRECTORY, v)) f = v;
       },
       [] { core_value_set(STG_TK_MODEL_DIRECTORY, g_switches.jewelry_model_folder.string()); }},
      upper(UpperValues::kCurveEditor),
      {[] {
         int id = 0;
         if (core_value_get(STG_CURR_LANGUAGE, id)) language_strings().LoadLanguage(id);
       },
       nullptr},
      // error display
      {[&d] {
         if (IsMvpEdition())
           d.stl_colours[0] = 1;
         else
           core_value_get(STG_VIEW_SHOW_STL_COLORS, d.stl_colours[0]);
       },
       [&d] { core_value_set(STG_VIEW_SHOW_STL_COLORS, d.stl_colours[0]); }},
      plain(STG_VIEW_INPUT_STL_COLORS, d.stl_colours[1]),
      plain(STG_VIEW_OUTPUT_STL_COLORS, d.stl_colours[2]),
      plain(STG_VIEW_ININV_STL_COLORS, d.stl_colours[3]),
      plain(STG_VIEW_OUTINV_STL_COLORS, d.stl_colours[4]),
      in_only(STG_VIEW_SHOW_OPP_NORMAL_TR, d.show_opposite_normals),
      in_only(STG_VIEW_SHOW_OVERLAPPING_TR, d.show_overlapping),
      in_only(STG_VIEW_SHOW_DUPLICATE_TR, d.show_duplicates),
      in_only(STG_VIEW_SHOW_INTERSECTING_TR, d.show_intersecting),
      in_only(STG_VIEW_SHOW_EDGE_ERR_TR, d.show_edge_errors),
      in_only(STG_VIEW_SHOW_GAPS, d.show_gaps),
      in_only(STG_VIEW_SHOW_THINWALLS, d.show_thin_walls),
      {[&d] {
         if (IsMvpEdition())
           d.show_undercuts = 0;
         else
           core_value_get(STG_VIEW_SHOW_UNDERCUTS, d.show_undercuts);
       },
       nullptr},
      upper(UpperValues::kDrawing2d),
      // groove measure
      plain(STG_GM_PROJ_DIR, gm.projection_direction),
      plain(STG_GM_PROJ_LEN, gm.projection_length),
      plain(STG_GM_CROSS_LEN, gm.cross_length),
      plain(STG_GM_CROSS_DIST, gm.cross_distance),
      plain(STG_GM_SAMPLE_DIST, gm.sample_distance),
      plain(STG_GM_NOF_SAMPLES, gm.sample_count),
      plain(STG_GM_FILENAME, gm.file_name),
      plain(STG_GM_DEPENDENT, gm.dependent),
      // texture markers
      int_setter(STG_PTX_CIRCLE_LINEWIDTH, set_marker_circle_width, nullptr),
      int_setter(STG_PTX_ARROW_LINEWIDTH, set_marker_arrow_width, nullptr),
      int_setter(STG_PTX_ARROWHEAD_LENGTH, set_marker_arrowhead_length, nullptr),
      int_setter(STG_TEXTURE_MAX_SIDE, set_texture_side_limit, nullptr),
      // reduction, the rest at the very end
      plain(STG_RED_METHOD, red.method),
      plain(STG_RED_NOF_TRIANGLES_F, red.use_triangle_count),
      plain(STG_RED_NOF_TRIANGLES, red.triangle_count),
      plain(STG_RED_EDGE_LENGTH_F, red.use_edge_length),
      plain(STG_RED_MIN_EDGE_LEN, red.min_edge_length),
      plain(STG_RED_EDGE_LEN_COEFF, red.edge_length_coeff),
      plain(STG_RED_MAX_DEVIATION_F, red.use_max_deviation),
      plain(STG_RED_MAX_DEVIATION, red.max_deviation),
      plain(STG_RED_KEEP_SURAFCES_F, red.keep_surfaces),
      plain(STG_RED_OPEN_EDGE_ANGLE, red.open_edge_angle),
      plain(STG_RED_KEEP_TEXTURES_F, red.keep_textures),
      plain(STG_RED_TEX_EDGE_ANGLE, red.texture_edge_angle),
      plain(STG_RED_KEEP_COLORS, red.keep_colours),
      plain(STG_RED_COLOR_EDGE_ANGLE, red.colour_edge_angle),
      plain(STG_RED_MAX_NRM_ANGLE_F, red.use_max_normal_angle),
      plain(STG_RED_MAX_NRM_ANGLE, red.max_normal_angle),
  };
  return s;
}

}  // namespace

int core_value_get(int32_t id, int& out) {
  note(id, kSettingInt, false);
  return settings_get_int(id, out);
}

int core_value_get(int32_t id, float& out) {
  note(id, kSettingFloat, false);
  return settings_get_float(id, out);
}

int core_value_get(int32_t id, double& out) {
  note(id, kSettingDouble, false);
  return settings_get_double(id, out);
}

int core_value_get(int32_t id, std::string& out) {
  note(id, kSettingString, false);
  return settings_get_string(id, out);
}

int core_value_get_positive(int32_t id, float& out) {
  note(id, kSettingFloat, false);
  return settings_get_positive_float(id, out);
}

int core_value_set(int32_t id, int value) {
  note(id, kSettingInt, true);
  return settings_set_int(id, value);
}

int core_value_set(int32_t id, float value) {
  note(id, kSettingFloat, true);
  return settings_set_float(id, value);
}

int core_value_set(int32_t id, double value) {
  note(id, kSettingDouble, true);
  return settings_set_double(id, value);
}

int core_value_set(int32_t id, const std::string& value) {
  note(id, kSettingString, true);
  return settings_set_string(id, value);
}

void core_values_trace(std::vector<CoreValueAccess>* trace) { g_trace = trace; }

void core_values_install(UpperValues group, ValueExchange exchange) {
  const int i = static_cast<int>(group);
  if (i >= 0 && i < static_cast<int>(UpperValues::kCount)) g_upper[i] = exchange;
}

void core_values_uninstall_all() {
  for (ValueExchange& e : g_upper) e = ValueExchange{};
}

void settings_copy_to_core() {
  init_special_value_texts();

  ShellValues& sh = shell_values();
  core_value_get(STG_NT_WINDOW_SIZEX, sh.window_width);
  core_value_get(STG_NT_WINDOW_SIZEY, sh.window_height);
  if (sh.window_width == -1 || sh.window_height == -1) {
    sh.window_width = -1;
    sh.window_height = -1;
  }
  core_value_get(STG_NT_WINDOW_POSITIONX, sh.window_x);
  core_value_get(STG_NT_WINDOW_POSITIONY, sh.window_y);

  for (const Step& s : steps()) s.in();
}

void copy_core_values_to_settings(const FramePlacement* frame) {
  if (frame) {
    core_value_set(STG_NT_WINDOW_POSITIONX, frame->left);
    core_value_set(STG_NT_WINDOW_POSITIONY, frame->top);
    if (!g_switches.remote_size_flag) {
      const int width = frame->right - frame->left + 1;
      core_value_set(STG_NT_WINDOW_SIZEX, frame->maximised ? -width : width);
      core_value_set(STG_NT_WINDOW_SIZEY, frame->bottom - frame->top + 1);
    }
  }
  for (const Step& s : steps())
    if (s.back) s.back();
}

void default_window_size_from_work_area(const WorkArea* area) {
  if (!area) return;
  const auto fits = [](int v) { return v > 100 && v < 100000; };
  const int width = fits(area->width) ? area->width : 800;
  const int height = fits(area->height) ? area->height : 600;
  core_value_set(STG_NT_WINDOW_SIZEX, width);
  core_value_set(STG_NT_WINDOW_SIZEY, height);
  shell_values().window_width = width;
  shell_values().window_height = height;
}

int set_rv_system_default(const std::filesystem::path& program_folder) {
  if (std::getenv("RV_SYSTEM")) return 1;
  return ::setenv("RV_SYSTEM", program_folder.c_str(), 0) == 0 ? 1 : 0;
}
