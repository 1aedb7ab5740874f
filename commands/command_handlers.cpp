#include "commands/command_handlers.h"

#include <wx/app.h>
#include <wx/event.h>
#include <wx/toplevel.h>

#include "app/arm_input.h"
#include "app/boolean_dialog.h"
#include "app/command_ids.h"
#include "app/frame_commands.h"
#include "app/macros.h"
#include "app/main_frame.h"
#include "app/menus.h"
#include "app/primitive_commands.h"
#include "app/rp_batch_process.h"
#include "app/shell_doc.h"
#include "app/shortcut_dialogs.h"
#include "app/view_print_commands.h"
#include "core/edition.h"
#include "commands/bounding_surface_commands.h"
#include "commands/clip_curve_commands.h"
#include "commands/curve_commands.h"
#include "commands/curve_creation.h"
#include "commands/curve_edit_commands.h"
#include "commands/curve_pick.h"
#include "commands/curve_support_command.h"
#include "commands/edgeline_commands.h"
#include "commands/error_commands.h"
#include "commands/fix_mode_commands.h"
#include "commands/group_commands.h"
#include "commands/hollow_command.h"
#include "commands/jewelry_commands.h"
#include "commands/library_commands.h"
#include "commands/mesh_modify.h"
#include "commands/normal_commands.h"
#include "commands/operation_frame.h"
#include "commands/paint_commands.h"
#include "commands/pick_loop.h"
#include "commands/connect_commands.h"
#include "commands/placement_commands.h"
#include "commands/selection_box_commands.h"
#include "commands/small_dialog_commands.h"
#include "commands/stl_file_commands.h"
#include "commands/support_commands.h"
#include "commands/surface_combine_commands.h"
#include "commands/surface_copy_commands.h"
#include "commands/surface_deform_commands.h"
#include "commands/surface_orientation_commands.h"
#include "commands/surface_paste_commands.h"
#include "commands/surface_reshape_commands.h"
#include "commands/stl_texture_dialog.h"
#include "commands/surface_shell_commands.h"
#include "commands/surface_triangulate_commands.h"
#include "commands/surface_variant_commands.h"
#include "commands/texture_apply_commands.h"
#include "commands/texture_delete_command.h"
#include "commands/texture_form_commands.h"
#include "commands/texture_options_dialog.h"
#include "commands/tooling_commands.h"
#include "commands/text_commands.h"
#include "commands/transform_numeric_commands.h"
#include "commands/triangle_edit_bar.h"
#include "commands/trim_edit_command.h"
#include "commands/verify_repair.h"
#include "commands/vr_export_command.h"
#include "model/ops/support_ops.h"
#include "model/selection.h"
#include "model/io/tool_runner.h"
#include "view/redraw.h"
#include "view/shell_view.h"
#include "view/view_hooks.h"

namespace {

// The target pick in the one pick loop: Escape cancels it, the right mouse
// button accepts it; both are kept from the windows.
int target_pick_filter(const wxEvent& event) {
  OperationFrameState& f = operation_frame();
  if (!f.pick_active) return 1;
  const wxEventType t = event.GetEventType();
  if (t == wxEVT_KEY_DOWN || t == wxEVT_CHAR_HOOK) {
    if (static_cast<const wxKeyEvent&>(event).GetKeyCode() == WXK_ESCAPE) {
      cancel_pick_loop();
      return 0;
    }
  } else if (t == wxEVT_RIGHT_DOWN) {
    const wxMouseEvent& m = static_cast<const wxMouseEvent&>(event);
    set_pick_result(m.GetX(), m.GetY());
    return 0;
  }
  return 1;
}

// Runs the pick loop until the target pick is accepted or cancelled (a quit
// cancels it).
void run_target_pick() {
  set_pick_message_filter(target_pick_filter);
  int x = 0, y = 0;
  OperationFrameState& f = operation_frame();
  if (run_pick_loop_unbracketed(&x, &y))
    f.pick_accepted = 1;
  else
    f.pick_cancelled = 1;
  clear_pick_message_filter();
}

// The surface slice and parting line: reached from Slices... and Split at
// Parting Line for a surface model, no rows of their own.
constexpr int kIdSurfaceSlice = 20397;
constexpr int kIdSurfacePartingLine = 20374;
// The four side block and the ruler block: no menu rows.
constexpr int kIdFourSideBlock = 20376;
constexpr int kIdRulerBlock = 20375;
// The view's full pixel-format report: no menu row.
constexpr int kIdPixelFormatReport = 20155;

void OnPixelFormatReport() {
  if (CShellView* view = get_active_view()) view->ShowPixelFormatReport();
}

// The digitizer arm's loops: only with a device, in editions 2 and 4, while
// no loop runs and no operation either.
bool arm_input_enabled() {
  return arm_available() && (g_edition.edition == 2 || g_edition.edition == 4) &&
         arm_loop_running() == ArmLoop::kNone && update_rule_enabled(UpdateRule::kIdle);
}
bool arm_settings_enabled() {
  return arm_available() && arm_loop_running() == ArmLoop::kNone && arm_settings_dialog() != nullptr;
}
void OnMicroscribeInput() {
  redraw_all_views("OnMicroscribeInput");
  start_arm_curve_input();
}
void OnMicroscribeWorkarea() { start_arm_workarea_input(); }

// The operation-mode chooser: no menu row, the small mode window's button.
constexpr int kIdChooseOperationMode = 20849;
bool idle_not_recording() { return macro_recording == 0 && update_rule_enabled(UpdateRule::kIdle); }
void OnMicroscribeSettings() {
  if (arm_settings_dialog()) arm_settings_dialog()();
}

bool texturing_mode_hidden() { return !texturing_mode_shown(); }
// The error triangle commands by their rows.
template <int Command>
void run_error_command() {
  RunErrorTriangleCommand(Command);
}
// The located error selected in the tree: no menu row.
constexpr int kIdLocateSelectCurrent = 20782;
void OnLocateerrorsSelectCurrent() { CShellDoc::SelectLocatedErrorInTree(); }

// Multiple Join: the row's rule and the join installed.
bool boolean_multiple_enabled() {
  return update_rule_enabled(UpdateRule::kCommonNotRecording) && boolean_multiple_available();
}

struct CommandBinding {
  int id;
  void (*run)();
  UpdateRule rule;
  bool (*enabled)() = nullptr;  // in place of the rule when set
  bool (*checked)() = nullptr;  // the check mark of a checkable item
};

// A row run by the document's transform commands, with their update rule and
// check mark.
template <int Id>
constexpr CommandBinding transform_row() {
  return {Id, run_transform<Id>, UpdateRule::kCommon, transform_enabled<Id>, transform_checked<Id>};
}

const CommandBinding kBindings[] = {
    {ID_VERIFY, OnVerify, UpdateRule::kCommon},
    {ID_SHELL, OnShell, UpdateRule::kCommon, shell_command_enabled},
    {ID_EDIT_SHORTCUTS, OnEditShortcuts, UpdateRule::kIdle},
    {ID_CURVE_CIRCLE, OnCurveCircle, UpdateRule::kIdle},
    {ID_NSIDED_POLYGON, OnNsidedPolygon, UpdateRule::kIdle},
    {ID_CURVE_SPIRAL, OnCurveSpiral, UpdateRule::kIdle},
    {ID_CURVE_ARC, OnCurveArc, UpdateRule::kIdle},
    {ID_TRUETYPE_TEXT, OnTruetypeText, UpdateRule::kIdle, truetype_text_enabled},
    {ID_CURVE_JOINTWO, OnJoinTwo, UpdateRule::kCommonSingleNotRecording, join_two_enabled},
    {ID_CURVE_JOINALL, OnJoinPolygons, UpdateRule::kCommonSingle, join_all_enabled},
    {ID_CURVE_CURVESET, OnCreateCurveSet, UpdateRule::kCommonSingleNotRecording},
    {ID_CURVE_OPENCLOSE, OnCurveOpenClose, UpdateRule::kCommonSingle, open_close_enabled},
    {ID_CURVE_CHANGEDIRECTION, OnCurveChangeDirection, UpdateRule::kCommonSingleNotRecording,
     plain_single_curve_enabled},
    {ID_CURVE_REVOLVE, OnCurveRevolve, UpdateRule::kCommonSingleNotRecording, plain_single_curve_enabled},
    {ID_CURVE_SPLITINTWO, OnSplitInTwo, UpdateRule::kCommonSingleNotRecording, single_curve_enabled},
    {ID_CURVES_TYPE, OnChangeCurveType, UpdateRule::kCommonSingleNotRecording, curve_edit_enabled},
    {ID_CURVE_CUTTWO, OnCurveCutTwo, UpdateRule::kCommonSingleNotRecording, curve_edit_enabled},
    {ID_CURVE_CUTALL, OnCurveCutAll, UpdateRule::kCommonSingleNotRecording, curve_edit_enabled},
    {ID_CURVE_CUTONEALL, OnCurveCutOneAll, UpdateRule::kCommonSingleNotRecording, curve_edit_enabled},
    {ID_CURVE_OFFSET, OnCurveOffset, UpdateRule::kCommonSingle, offset_enabled},
    {ID_CURVE_PROJECT, OnCurveProject, UpdateRule::kCommonNotRecording, curve_project_enabled},
    {ID_CURVEUSABLE, OnCurveUsable, UpdateRule::kCommonSingleNotRecording, curve_usable_enabled},
    {ID_CURVEEDITABLE, OnCurveEditable, UpdateRule::kCommonSingleNotRecording, curve_editable_enabled},
    {ID_CURVE_APPROXIMATE, OnCurveApproximate, UpdateRule::kCommonSingleNotRecording,
     curve_usable_enabled},
    {ID_CURVE_REPRESENTATION, OnCurveRepresentation, UpdateRule::kCommonSingleNotRecording,
     curve_representation_enabled},
    {ID_CURVE_REPRESENTATION_CVL, OnCurveRepresentation, UpdateRule::kCommonSingleNotRecording,
     curve_representation_enabled},
    {ID_SURFACE_ORIENT, OnSurfaceOrient, UpdateRule::kCommonSingle, surface_orient_enabled},
    {ID_SURFACE_ORIENTALL, OnSurfaceOrientAll, UpdateRule::kCommonSingle, surface_orient_enabled},
    {ID_FIT_TO_CURVES, OnFitToCurves, UpdateRule::kCommon, fit_to_curves_enabled},
    {ID_PROJECT_SURFACE, OnProjectSurface, UpdateRule::kCommon, project_surface_enabled},
    {ID_PASTE_TO_SURFACE, OnPasteToSurface, UpdateRule::kCommon, paste_to_surface_enabled},
    {ID_TRANSFORM_SPACECURVE, OnPasteAlongSurfaceCurve, UpdateRule::kCommonSingleNotRecording,
     paste_along_curve_enabled},
    {ID_SURFACE_EXTRUDE, OnSurfaceExtrude, UpdateRule::kCommonSingleNotRecording, surface_extrude_enabled},
    {ID_SURFACE_ROTATE, OnSurfaceRotate, UpdateRule::kCommonSingleNotRecording, surface_rotate_enabled},
    {ID_SURFACE_SKIN, OnSurfaceSkin, UpdateRule::kCommonSingleNotRecording, surface_skin_enabled},
    {ID_SECTION_PARAMS, OnSectionParameters, UpdateRule::kCommonSingleNotRecording, section_params_enabled},
    {ID_SURFACE_BUILD, OnSurfaceBuild, UpdateRule::kCommonSingleNotRecording, surface_build_enabled},
    {ID_CREATE_SILHOUETTE, OnCreateSilhouette, UpdateRule::kCommonSingleNotRecording, create_silhouette_enabled},
    {ID_APPLY_SILHOUETTE, OnApplySilhouette, UpdateRule::kCommonSingleNotRecording, apply_silhouette_enabled},
    {ID_COPY_SURF, OnCopySurf, UpdateRule::kCommonSingleNotRecording, copy_surf_enabled},
    {ID_COPY_SURF_VIS, OnCopySurfVis, UpdateRule::kCommonNotRecording, copy_surf_vis_enabled},
    {ID_SURFACE_BEND_NUMERIC, OnSurfaceBendNumeric, UpdateRule::kCommonSingleNotRecording,
     surface_deform_enabled},
    {ID_SURFACE_TWIST_NUMERIC, OnSurfaceTwistNumeric, UpdateRule::kCommonSingleNotRecording,
     surface_deform_enabled},
    {ID_SURFACE_BEND, OnSurfaceBend, UpdateRule::kCommonSingleNotRecording, surface_deform_enabled},
    {ID_SURFACE_STRETCH, OnSurfaceStretch, UpdateRule::kCommonSingleNotRecording, surface_deform_enabled},
    {ID_SURFACE_TWIST, OnSurfaceTwist, UpdateRule::kCommonSingleNotRecording, surface_deform_enabled},
    {ID_SURFACE_TAPER, OnSurfaceTaper, UpdateRule::kCommonSingleNotRecording, surface_deform_enabled},
    {ID_SURFACE_TAPER_NUMERIC, OnSurfaceTaperNumeric, UpdateRule::kCommonSingleNotRecording,
     surface_deform_enabled},
    {ID_SURFACE_STRETCH_NUMERIC, OnSurfaceStretchNumeric, UpdateRule::kCommonSingleNotRecording,
     surface_deform_enabled},
    {ID_SURFACE_TOP_BOTTOM, OnSurfaceTopBottom, UpdateRule::kCommonSingleNotRecording, surface_flip_enabled},
    {ID_SURFACE_CROSS_LENGTH, OnSurfaceCrossLength, UpdateRule::kCommonSingleNotRecording,
     surface_flip_enabled},
    {ID_SURFACE_OFFSET, OnSurfaceOffset, UpdateRule::kCommonSingleNotRecording, surface_reshape_enabled},
    {ID_SURFACE_EXTEND, OnSurfaceExtend, UpdateRule::kCommonSingleNotRecording, surface_reshape_enabled},
    {ID_SURFACE_REFINE, OnSurfaceRefine, UpdateRule::kCommonSingleNotRecording, surface_reshape_enabled},
    {ID_SURFACE_FILLET, OnSurfaceFillet, UpdateRule::kCommonSingleNotRecording, surface_reshape_enabled},
    {ID_SURFACE_SPLIT, OnSurfaceSplit, UpdateRule::kCommonSingleNotRecording, surface_reshape_enabled},
    {ID_CURVE_SURF_SPIRAL, OnCurveSurfSpiral, UpdateRule::kCommonSingleNotRecording, surface_reshape_enabled},
    {ID_SURFACE_TOUCHING_TRIMS, OnSurfaceTouchingTrims, UpdateRule::kCommonSingleNotRecording},
    {ID_SURFACE_STL, OnSurfaceStl, UpdateRule::kCommonSingleNotRecording},
    {ID_MARRANT_TRIANGULATE, OnMarrantTriangulate, UpdateRule::kCommonSingle},
    {ID_RESHAPE_BLEND, OnReshapeBlend, UpdateRule::kCommonSingleNotRecording, reshape_blend_enabled},
    {ID_EMPTY_BLOCK, OnEmptyBlock, UpdateRule::kCommonSingleNotRecording, surface_reshape_enabled},
    {kIdSurfaceSlice, OnSurfaceSlice, UpdateRule::kCommonSingleNotRecording},
    {kIdSurfacePartingLine, OnSurfacePartingLine, UpdateRule::kCommonSingleNotRecording},
    {kIdFourSideBlock, OnFourSideBlock, UpdateRule::kCommonSingleNotRecording},
    {kIdRulerBlock, OnRulerBlock, UpdateRule::kCommonSingleNotRecording},
    {frame_ids::ID_SURFACE_SOLIDSPLIT, OnSurfaceSolidSplit, UpdateRule::kCommonSingleNotRecording},
    {ID_SURFACE_OPTIMIZE, OnSurfaceOptimize, UpdateRule::kCommonSingleNotRecording, surface_optimize_enabled},
    {ID_PICK_CURVES, OnPickCurves, UpdateRule::kCommonSingleNotRecording, pick_curves_enabled},
    {ID_PICK_CURVES_CVL, OnPickCurves, UpdateRule::kCommonSingleNotRecording, pick_curves_enabled},
    {ID_REPAIR, OnRepair, UpdateRule::kCommon},
    {ID_EASY_REPAIR, OnAutoRepair, UpdateRule::kCommonSingle},
    {ID_FILL_GAP, OnFillGap, UpdateRule::kCommonSingle},
    {ID_DROP_GAP, OnDropGap, UpdateRule::kCommonSingle},
    {ID_REDUCE, OnReduce, UpdateRule::kCommonSingle},
    {ID_REDUCE_TRIANGLES, OnEdgeReduce, UpdateRule::kCommonNotRecording},
    {ID_REDUCE_STL_FILE, OnReduceStlFile, UpdateRule::kIdle, stl_file_commands_enabled},
    {ID_STL_CHOP, OnStlChop, UpdateRule::kIdle, stl_file_commands_enabled},
    {ID_REFINE, OnRefine, UpdateRule::kCommonSingle},
    {ID_OFFSET, OnOffset, UpdateRule::kCommon},
    {ID_TRIANGULATE, OnTriangulate, UpdateRule::kCommonSingle},
    {ID_PARTING, OnParting, UpdateRule::kCommonSingle},
    {ID_BOOLEAN, OnBoolean, UpdateRule::kCommonNotRecording},
    {ID_BOOLEAN_MULTIPLE, OnBooleanMultiple, UpdateRule::kCommonNotRecording, boolean_multiple_enabled},
    {ID_SEPARATE, OnSeparate, UpdateRule::kCommonSingle},
    {ID_MOLD_SPLIT, OnMoldSplit, UpdateRule::kCommonSingleNotRecording},
    {ID_SLICE, OnSlice, UpdateRule::kCommonSingle, slice_enabled},
    {ID_SLICE_GENERATE, OnSliceGenerate, UpdateRule::kCommonSingleNotRecording},
    {ID_SUPPORTS_GENERATE, OnSupportsGenerate, UpdateRule::kCommonSingleNotRecording},
    {ID_SLICE_FIX, OnSliceFix, UpdateRule::kCommonSingleNotRecording, slice_fix_enabled},
    {ID_VOLUME_SUPPORT, OnVolumeSupport, UpdateRule::kCommonSingleNotRecording, volume_support_enabled},
    {ID_STL_ZCOMPEN, OnStlZcompen, UpdateRule::kCommonSingleNotRecording, zcompen_enabled},
    {frame_ids::ID_MOLD_DRAFT, OnMoldDraft, UpdateRule::kCommonSingleNotRecording, mold_draft_enabled},
    {ID_FIXNORMALS_BYTRIANGLE, OnFixnormalsBytriangle, UpdateRule::kCommonSingleNotRecording},
    {ID_TEXTURE_APPLYTEXTUREMAP, OnTextureApplyTextureMap, UpdateRule::kCommonNotRecording,
     texture_apply_enabled},
    {ID_TEXTURE_APPLYTEXT, OnTextureApplyText, UpdateRule::kCommonNotRecording, texture_text_enabled},
    {ID_TEXTURE_APPLYTEMPLATE, OnTextureApplyTemplate, UpdateRule::kCommonNotRecording, texture_text_enabled},
    {ID_TEXTURE_APPLYCIRCLE, OnTextureApplyCircle, UpdateRule::kCommonNotRecording, texture_form_enabled},
    {ID_TEXTURE_APPLYARROW, OnTextureApplyArrow, UpdateRule::kCommonNotRecording, texture_form_enabled},
    {ID_TEXTURE_DELETETEXTURE, OnTextureDeleteTexture, UpdateRule::kCommonNotRecording, texture_form_enabled},
    {ID_TEXTURE_REPLACETEXTURE, OnTextureReplaceTexture, UpdateRule::kCommonNotRecording,
     texture_replace_enabled},
    {ID_TEXTURE_STL, OnTextureStl, UpdateRule::kCommonNotRecording},
    {ID_PAINT_PART, OnPaintPart, UpdateRule::kCommonNotRecording, paint_commands_enabled},
    {ID_PAINT_SHELL, OnPaintShell, UpdateRule::kCommonNotRecording, paint_commands_enabled},
    {ID_PAINT_SURFACE, OnPaintSurface, UpdateRule::kCommonNotRecording, paint_commands_enabled},
    {ID_PAINT_TRIANGLE, OnPaintTriangle, UpdateRule::kCommonNotRecording, paint_commands_enabled},
    {ID_PAINT_PAINTBYCOLOR, OnPaintByColour, UpdateRule::kCommonNotRecording,
     paint_commands_enabled},
    {ID_BOUND_OBJ_DEFINE, OnBoundingObjectDefine, UpdateRule::kCommonSingleNotRecording,
     bounding_define_find_enabled},
    {ID_BOUND_OBJ_FIND, OnBoundingObjectFind, UpdateRule::kCommonSingleNotRecording,
     bounding_define_find_enabled},
    {ID_BOUND_OBJ_ASSIGN, OnBoundingObjectAssign, UpdateRule::kCommonSingleNotRecording,
     bounding_assign_enabled},
    {ID_EDIT_TRIMCURVES, OnEditTrimcurves, UpdateRule::kCommonSingleNotRecording, edit_trimcurves_enabled},
    {ID_TRIMSURFSURF, OnTrimSurfSurf, UpdateRule::kCommonSingleNotRecording, surface_pair_enabled},
    {ID_TRIMSURFALL, OnTrimSurfAll, UpdateRule::kCommonSingleNotRecording, surface_pair_enabled},
    {ID_ROLLINGBALL, OnRollingBall, UpdateRule::kCommonSingleNotRecording, surface_pair_enabled},
    {ID_TRIM_VARIABLE, OnTrimVariable, UpdateRule::kCommonSingleNotRecording, surface_pair_enabled},
    {ID_FREEFORM_BLEND, OnFreeformBlend, UpdateRule::kCommonSingleNotRecording, freeform_blend_enabled},
    {ID_SURFACE_UNIONALL, OnSurfaceUnionAll, UpdateRule::kCommonSingleNotRecording, union_all_enabled},
    {ID_SURFACE_INVERTCUT, OnSurfaceInvertCut, UpdateRule::kCommonSingle, invert_cut_enabled},
    {ID_SURFACE_UNTRIM, OnSurfaceUnTrim, UpdateRule::kCommonSingle, untrim_enabled},
    {ID_MULTIPLE_BLEND, OnMultipleBlend, UpdateRule::kCommonSingleNotRecording, multiple_blend_enabled},
    {ID_TRIMCURVESURF, OnTrimCurveSurf, UpdateRule::kCommonSingleNotRecording, trim_curve_surf_enabled},
    {ID_COMBINE_SETTINGS, OnCombineSettings, UpdateRule::kIdle, combine_settings_enabled},
    {ID_RP_BATCH_PROCESS, OnRpBatchProcess, UpdateRule::kIdle, rp_batch_process_enabled},
    {ID_FILE_PRINT, OnFilePrint, UpdateRule::kIdle, print_view_enabled},
    {ID_FILE_PRINT_PREVIEW, OnFilePrintPreview, UpdateRule::kIdle, print_view_enabled},
    {ID_POPUP_COPYIMAGE, OnCopyImage, UpdateRule::kCommonNotRecording, copy_image_enabled},
    {ID_PRINT_CURVES, OnPrintCurves, UpdateRule::kCommonNotRecording, print_curves_enabled},
    {ID_TEXTURES_DELETE, OnTexturesDelete, UpdateRule::kCommonNotRecording, textures_delete_enabled},
    {kIdPixelFormatReport, OnPixelFormatReport, UpdateRule::kAlways},
    {ID_VRDIALOG, OnVRDialog, UpdateRule::kCommonSingleNotRecording, vr_export_enabled},
    {ID_TRANS_MOVE_EDITPT, OnTransMoveEditpt, UpdateRule::kCommon, transform_enabled<ID_TRANS_MOVE_EDITPT>,
     trans_move_editpt_checked},
    {ID_TRANS_SCALE_NUMERIC, OnTransScaleNumeric, UpdateRule::kCommon, transform_enabled<ID_TRANS_SCALE_NUMERIC>},
    {ID_TRANS_ROTATE_NUMERIC, OnTransRotateNumeric, UpdateRule::kCommon, transform_enabled<ID_TRANS_ROTATE_NUMERIC>,
     trans_rotate_numeric_checked},
    {ID_TRANS_MIRROR_NUMERIC, OnTransMirrorNumeric, UpdateRule::kCommon, transform_enabled<ID_TRANS_MIRROR_NUMERIC>},
    {ID_TRANS_MOVE_TO_ORIGIN, run_transform<ID_TRANS_MOVE_TO_ORIGIN>, UpdateRule::kCommonNotRecording,
     transform_enabled<ID_TRANS_MOVE_TO_ORIGIN>},
    {ID_TRANS_MOVE, run_transform<ID_TRANS_MOVE>, UpdateRule::kCommonSingleNotRecording,
     transform_enabled<ID_TRANS_MOVE>},
    {ID_TRANS_SCALE, run_transform<ID_TRANS_SCALE>, UpdateRule::kCommon, transform_enabled<ID_TRANS_SCALE>},
    {ID_TRANS_ROTATE, run_transform<ID_TRANS_ROTATE>, UpdateRule::kCommon, transform_enabled<ID_TRANS_ROTATE>},
    {ID_TRANS_MIRROR, run_transform<ID_TRANS_MIRROR>, UpdateRule::kCommon, transform_enabled<ID_TRANS_MIRROR>},
    {ID_TRANS_MOVEPT, run_transform<ID_TRANS_MOVEPT>, UpdateRule::kCommon, transform_enabled<ID_TRANS_MOVEPT>},
    {ID_TRANS_SCAMMINCH, run_transform<ID_TRANS_SCAMMINCH>, UpdateRule::kCommon,
     transform_enabled<ID_TRANS_SCAMMINCH>},
    {ID_DRAIN_HOLE, OnDrainHole, UpdateRule::kCommonNotRecording, drain_hole_enabled},
    {ID_CURVE_CUTTER, OnCurveCutter, UpdateRule::kCommonNotRecording, curve_cutter_enabled},
    {ID_EDIT_ADD, OnEditAdd, UpdateRule::kIdle},
    // The digitizer arm.
    {ID_MICROSCRIBE_INPUT, OnMicroscribeInput, UpdateRule::kIdle, arm_input_enabled},
    {ID_MICROSCRIBE_WORKAREA, OnMicroscribeWorkarea, UpdateRule::kIdle, arm_input_enabled},
    {ID_MICROSCRIBE_SETTINGS, OnMicroscribeSettings, UpdateRule::kIdle, arm_settings_enabled},
    // The clip curves of the clipping page, and the visible models sliced.
    {ID_EDIT_SAVE_CLIPDATA, OnEditSaveClipdata, UpdateRule::kIdle, save_clip_curves_enabled},
    {ID_SLICE_DIRECT, OnSliceDirect, UpdateRule::kCommon},
    // Curve support from a profile curve and a drawn shape.
    {ID_FFCURVE_SUPPORT, OnFfcurveSupport, UpdateRule::kIdle, curve_support_enabled},
    // Connect and pins.
    {ID_CONNECT_MODELS, OnConnectModels, UpdateRule::kCommonNotRecording, connect_models_enabled},
    {ID_PAIR_FOR_CONNECT, OnPairForConnect, UpdateRule::kIdle, pair_for_connect_enabled},
    {ID_CREATE_PIN, OnCreatePin, UpdateRule::kCommonSingleNotRecording, create_pin_enabled},
    // Groups and selection modes, fix modes and help, normals and edge lines.
    {ID_GROUP_SELECTGROUP, OnGroupSelectgroup, UpdateRule::kCommonNotRecording, select_group_enabled},
    {ID_GROUP_CREATEGROUP, OnGroupCreategroup, UpdateRule::kCommonNotRecording, create_group_enabled},
    {ID_GROUP_ADDTOGROUP, OnGroupAddtogroup, UpdateRule::kCommonNotRecording, add_to_group_enabled},
    {ID_GROUP_DELETEFROMGROUP, OnGroupDeletefromgroup, UpdateRule::kCommonNotRecording,
     delete_from_group_enabled},
    {ID_SELECTIONMODE_PART, OnSelectionmodePart, UpdateRule::kAlways, nullptr, selection_mode_part_checked},
    {ID_SELECTIONMODE_SHELL, OnSelectionmodeShell, UpdateRule::kAlways, nullptr, selection_mode_shell_checked},
    {ID_SELECTIONMODE_SURFACE, OnSelectionmodeSurface, UpdateRule::kAlways, nullptr,
     selection_mode_surface_checked},
    {ID_SELECTIONMODE_GAP, OnSelectionmodeGap, UpdateRule::kAlways, nullptr, selection_mode_gap_checked},
    {ID_PROMPTED_MODE, OnPromptedMode, UpdateRule::kIdle, prompted_mode_enabled, prompted_mode_checked},
    {ID_EXPERT_MODE, OnExpertMode, UpdateRule::kIdle, expert_mode_enabled, expert_mode_checked},
    {kIdChooseOperationMode, OnChooseOperationMode, UpdateRule::kCommonSingleNotRecording},
    {ID_SOLID_AUTOREPAIR, OnSolidAutorepair, UpdateRule::kCommonSingleNotRecording},
    {ID_TRIANGLE_SKIN, OnTriangleSkin, UpdateRule::kCommonSingleNotRecording},
    {ID_SHOW_HIDDEN_MSGBOXES, OnShowHiddenMessageBoxes, UpdateRule::kAlways},
    {ID_SHOW_TUTORIALS, OnShowTutorials, UpdateRule::kAlways},
    {ID_FIXNORMALS_AUTO, OnFixnormalsAuto, UpdateRule::kCommonNotRecording},
    {ID_FLIPSELECTIONNORMALS, OnFlipSelectionNormals, UpdateRule::kCommonNotRecording},
    {ID_FIXNORMALS_BYPART, OnFixNormalsByPart, UpdateRule::kIdle, idle_not_recording},
    {ID_FIXNORMALS_BYSHELL, OnFixNormalsByShell, UpdateRule::kCommonNotRecording},
    {ID_FIXNORMALS_BYSURFACE, OnFixNormalsBySurface, UpdateRule::kCommonNotRecording},
    {ID_EDITSURFACES_AUTOEDGELINEDETECTION, OnEditsurfacesAutoedgelinedetection, UpdateRule::kAlways, nullptr,
     edge_lines_shown},
    {ID_EDITSURFACES_PICKEDGELINE, OnEdgeLinePick, UpdateRule::kCommonSingleNotRecording},
    {ID_EDITSURFACES_ADDEDGELINE, OnEdgeLineAdd, UpdateRule::kCommonSingleNotRecording},
    {ID_EDITSURFACES_ADD_EDGEL_SEG, OnEdgeLineAddSegment, UpdateRule::kCommonSingleNotRecording},
    {ID_EDITSURFACES_DELETEEDGELINE, OnEdgeLineDelete, UpdateRule::kCommonSingleNotRecording},
    {ID_EDITSURFACES_DELETE_EDGEL_SEG, OnEdgeLineDeleteSegment, UpdateRule::kCommonSingleNotRecording},
    {ID_EDITSURFACES_SPLITEDGELINE, OnEdgeLineSplit, UpdateRule::kCommonSingleNotRecording},
    {ID_EDITSURFACES_MERGEEDGELINE, OnEdgeLineMerge, UpdateRule::kCommonSingleNotRecording},
    {ID_EDITSURFACES_SKETCHEDGELINE, OnEditsurfacesSketchedgeline, UpdateRule::kCommonSingleNotRecording},
    {ID_EDITSURFACES_EDITSURFACEEDGES, OnEditsurfacesEditsurfaceedges, UpdateRule::kCommonSingleNotRecording},
    // Joins, extrusions, thin walls, basket, support marks and reinforcement.
    {ID_SOLID_JOINGAPS, OnSolidJoingaps, UpdateRule::kCommonNotRecording},
    {ID_SOLID_MERGEPARTS, OnSolidMergeParts, UpdateRule::kIdle, idle_not_recording},
    {ID_SOLID_REMOVESELF, OnSolidRemoveself, UpdateRule::kCommon},
    {ID_STL_EXTRUDE, OnStlExtrude, UpdateRule::kCommonNotRecording},
    {ID_EXTRUDE_ICSURF, OnExtrudeIcsurf, UpdateRule::kCommonNotRecording},
    {ID_FIXMODEL_CHECKTHINWALLS, OnFixmodelCheckthinwalls, UpdateRule::kCommonNotRecording},
    {kIdCreateBasket, OnCreateBasket, UpdateRule::kCommonSingleNotRecording},
    {ID_SUPPORT_MARK, OnSupportMark, UpdateRule::kCommonSingleNotRecording},
    {ID_GEN_INTERNAL_SUPPORT, OnGenInternalSupport, UpdateRule::kCommonSingleNotRecording},
    // Commands of one small dialog, each disabled until its dialog is installed.
    {ID_INTERNAL_SUPPORT, OnInternalSupport, UpdateRule::kCommonSingleNotRecording, internal_support_enabled},
    {ID_TEXTURE_ARROWOPTIONS, OnTextureArrowOptions, UpdateRule::kAlways, form_options_enabled},
    {ID_TEXTURE_CIRCLEOPTIONS, OnTextureCircleOptions, UpdateRule::kAlways, form_options_enabled},
    {ID_TEXTURINGMODE_ON, OnTexturingmodeOn, UpdateRule::kAlways, texturing_mode_hidden,
     texturing_mode_shown},
    {ID_TEXTURINGMODE_OFF, OnTexturingmodeOff, UpdateRule::kAlways, texturing_mode_shown,
     texturing_mode_hidden},
    {ID_COLOR_AND_TEXTURE_MODE, OnColorAndTextureMode, UpdateRule::kAlways, nullptr,
     texturing_mode_shown},
    // Error triangles and the error locator.
    {ID_DEL_STL_INTERS, run_error_command<ID_DEL_STL_INTERS>, UpdateRule::kCommonNotRecording},
    {ID_DEL_STL_DUPL, run_error_command<ID_DEL_STL_DUPL>, UpdateRule::kCommonNotRecording},
    {ID_DEL_STL_OLAPS, run_error_command<ID_DEL_STL_OLAPS>, UpdateRule::kCommonNotRecording},
    {ID_DEL_STL_3EDGE, run_error_command<ID_DEL_STL_3EDGE>, UpdateRule::kCommonNotRecording},
    {ID_DEL_STL_INV_NRM, run_error_command<ID_DEL_STL_INV_NRM>, UpdateRule::kCommonNotRecording},
    {ID_DEL_STL_ALL, run_error_command<ID_DEL_STL_ALL>, UpdateRule::kCommonNotRecording},
    {ID_SEP_STL_INTERS, run_error_command<ID_SEP_STL_INTERS>, UpdateRule::kCommonNotRecording},
    {ID_SEP_STL_DUPL, run_error_command<ID_SEP_STL_DUPL>, UpdateRule::kCommonNotRecording},
    {ID_SEP_STL_OLAPS, run_error_command<ID_SEP_STL_OLAPS>, UpdateRule::kCommonNotRecording},
    {ID_SEP_STL_3EDGE, run_error_command<ID_SEP_STL_3EDGE>, UpdateRule::kCommonNotRecording},
    {ID_SEP_STL_ALL, run_error_command<ID_SEP_STL_ALL>, UpdateRule::kCommonNotRecording},
    {ID_SEP_STL_COLLECT, OnSepStlCollect, UpdateRule::kAlways, sep_stl_collect_enabled,
     sep_stl_collect_checked},
    {ID_LOCATEERRORS_ACTIVE, DoLocateerrorsActive, UpdateRule::kAlways, locator_toggle_enabled,
     locate_active_checked},
    {ID_LOCATEERRORS_NEXTERROR, DoLocateerrorsNexterror, UpdateRule::kIdle, idle_not_recording},
    {ID_LOCATEERRORS_PREVIOUSERROR, DoLocateerrorsPreviouserror, UpdateRule::kIdle, idle_not_recording},
    {ID_LOCATEERRORS_SELECT_IN_TREE, DoLocateerrorsSelectInTree, UpdateRule::kAlways,
     locator_toggle_enabled, locate_select_in_tree_checked},
    {kIdLocateSelectCurrent, OnLocateerrorsSelectCurrent, UpdateRule::kIdle, idle_not_recording},
    {ID_LOCATEERRORS_SHOWTHROUG, DoLocateerrorsShowthrough, UpdateRule::kAlways, locator_toggle_enabled,
     locate_show_through_checked},
    // Curve commands: Refine... and Offset&Edit.
    {ID_CURVE_CURVEREFINE, OnRefineCurve, UpdateRule::kCommonSingleNotRecording, single_curve_enabled},
    {ID_CURVE_OFFSEDIT, OnCurveOffsEdit, UpdateRule::kCommonSingle, offset_enabled},
    // Platform placement and unit conversion.
    {ID_MOVE_POSITIVE, run_transform<ID_MOVE_POSITIVE>, UpdateRule::kCommonSingle, transform_enabled<ID_MOVE_POSITIVE>},
    {ID_MOVE_CENTER, run_transform<ID_MOVE_CENTER>, UpdateRule::kCommonSingle, transform_enabled<ID_MOVE_CENTER>},
    {ID_MOVE_LEVEL, run_transform<ID_MOVE_LEVEL>, UpdateRule::kCommonSingle, transform_enabled<ID_MOVE_LEVEL>},
    {ID_TRANS_SCALE_CONVERTUNIT, run_transform<ID_TRANS_SCALE_CONVERTUNIT>, UpdateRule::kCommonSingleNotRecording,
     transform_enabled<ID_TRANS_SCALE_CONVERTUNIT>},
    // Fix points, user planes and the moves in the viewing plane.
    transform_row<ID_TRANS_FIXP_CENTER>(),
    transform_row<ID_TRANS_FIXP_BBMIN>(),
    transform_row<ID_TRANS_FIXP_BBMAX>(),
    transform_row<ID_TRANS_MOVFIXP_CENTER>(),
    transform_row<ID_TRANS_MOVFIXP_BBMIN>(),
    transform_row<ID_TRANS_MOVFIXP_BBMAX>(),
    transform_row<ID_TRANS_SCAFIXP_CENTER>(),
    transform_row<ID_TRANS_SCAFIXP_BBMIN>(),
    transform_row<ID_TRANS_SCAFIXP_BBMAX>(),
    transform_row<ID_TRANS_ROTFIXP_CENTER>(),
    transform_row<ID_TRANS_ROTFIXP_BBMIN>(),
    transform_row<ID_TRANS_ROTFIXP_BBMAX>(),
    transform_row<ID_TRANS_FIXP_SELECT>(),
    transform_row<ID_TRANS_FIXP_ORIGIN>(),
    transform_row<ID_TRANS_REFPL_XYPLANE>(),
    transform_row<ID_TRANS_REFPL_ZXPLANE>(),
    transform_row<ID_TRANS_REFPL_YZPLANE>(),
    transform_row<ID_TRANS_MOVE_UP>(),
    transform_row<ID_TRANS_MOVE_SIDEW>(),
    {ID_TRANS_UNDO, OnTransUndo, UpdateRule::kNone},
    transform_row<ID_TRANS_FIXPOINT>(),
    transform_row<ID_TRANS_REFPLANE>(),
    // The object library.
    {ID_OPENOBJECTLIBRARY, OnOpenobjectlibrary, UpdateRule::kIdle, open_object_library_enabled},
    {ID_SAVEOBJECTLIBRARY, OnSaveobjectlibrary, UpdateRule::kIdle, save_object_library_enabled},
    // The Jewelry menu.
    {ID_JEWELRY_BUILD, OnJewelryBuild, UpdateRule::kIdle, jewelry_build_enabled},
    {ID_JEWELRY_SAVE, OnJewelrySave, UpdateRule::kCommonSingleNotRecording, jewelry_save_enabled},
    {ID_JEWELRY_DELETE, OnJewelryDelete, UpdateRule::kIdle, jewelry_idle_enabled},
    {ID_JEWELRY_ORDER, OnJewelryOrder, UpdateRule::kIdle, jewelry_order_enabled},
    {ID_JEWELRY_SHANK, OnJewelryShank, UpdateRule::kIdle, jewelry_select_enabled},
    {ID_JEWELRY_SETTING, OnJewelrySetting, UpdateRule::kIdle, jewelry_select_enabled},
    {ID_JEWELRY_STONE, OnJewelryStone, UpdateRule::kIdle, jewelry_select_enabled},
    {ID_JEWELRY_OTHER, OnJewelryOther, UpdateRule::kIdle, jewelry_select_enabled},
    {ID_JEWELRY_START, OnJewelryStart, UpdateRule::kIdle, jewelry_idle_enabled},
    {ID_JEWELRY_FINISH, OnJewelryFinish, UpdateRule::kIdle, jewelry_idle_enabled},
    // Primitives.
    {ID_CREATE_PRIMITIVE, CShellDoc::CreatePrimitive, UpdateRule::kIdle, primitive_commands_enabled},
    // The surface edition's variants, the macro's selection step, Show
    // Triangular, Volume... and Paste to Array.
    {frame_ids::ID_CREATE_PRIMITIVE_CVL, CShellDoc::CreatePrimitive, UpdateRule::kIdle, primitive_commands_enabled},
    {ID_SURFACE_EXTRUDE_CVL, OnSurfaceExtrudeCvl, UpdateRule::kCommonSingleNotRecording},
    {ID_SURFACE_ROTATE_CVL, OnSurfaceRotateCvl, UpdateRule::kCommonSingleNotRecording},
    {ID_SURFACE_SKIN_CVL, OnSurfaceSkinCvl, UpdateRule::kCommonSingleNotRecording, surface_skin_cvl_enabled},
    {ID_SURFACE_REFINE_CVL, OnSurfaceRefineCvl, UpdateRule::kCommonSingleNotRecording, cvl_rule_a},
    {frame_ids::ID_SURFACE_PIPE_CVL, OnSurfacePipeCvl, UpdateRule::kCommonSingleNotRecording, cvl_rule_b},
    {kIdSurfacePipe2, OnSurfacePipeCvl, UpdateRule::kCommonSingleNotRecording, cvl_rule_b},
    {ID_MACRO_SEL_CHANGE, OnMacroSelChange, UpdateRule::kIdle},
    {ID_SURFACE_TRIANGULAR, OnSurfaceTriangular, UpdateRule::kCommonSingleNotRecording, surface_triangular_enabled},
    {ID_TRANS_SCALE_VOLUME, OnTransScaleVolume, UpdateRule::kCommonSingleNotRecording, trans_scale_volume_enabled},
    {ID_SURF_CREATE_ARRAY, OnSurfCreateArray, UpdateRule::kCommonSingleNotRecording, surf_create_array_enabled},
    // The selection's bounding box and Invert Selection.
    {ID_SHOW_SEL_BBOX, OnShowSelBbox, UpdateRule::kNone, show_sel_bbox_enabled, show_sel_bbox_checked},
    {ID_EDIT_INVERT_SELECTION, OnEditInvertSelection, UpdateRule::kNone, invert_selection_enabled},
};

struct SheetBinding {
  int id;
  int kind;
  const char* cancel_reason;
  // Connect Settings: enabled while at most one tree item is selected and no
  // macro is being recorded; the others always.
  bool single_not_recording = false;
};

const SheetBinding kSheets[] = {
    {ID_SUPPORTS_SETTINGS, 3, "OnSupportsSettings Cancel"},
    {ID_RP_SETTINGS, 4, "OnRpSettings Cancel"},
    {ID_EDIT_SO_PREFERENCES, 5, "OnEditSoPreferences Cancel"},
    {ID_EDIT_MO_PREFERENCES, 6, "OnEditMoPreferences Cancel"},
    {ID_MOLD_SETTINGS, 7, "OnRpSettings Cancel"},
    {ID_EDIT_FA_PREFERENCES, 8, "OnEditFaPreferences Cancel"},
    {ID_EDIT_CONNECT_PREFERENCES, 9, "OnEditConnectPreferences Cancel", true},
    {ID_REFINE_PREFERENCES, 10, "OnRefinePreferences Cancel"},
    {ID_FIXMODEL_PREFERENCES, 11, "OnFixModelPreferences Cancel"},
    {ID_PRINTPREP_PREFERENCES, 12, "OnPrintPrepPreferences Cancel"},
};

}  // namespace

int tool_reports_silenced() { return macro_hides_dialogs() ? 1 : 0; }

bool command_core_present(int command) {
  if (command == ID_CURVE_CIRCLE || command == ID_NSIDED_POLYGON || command == ID_CURVE_SPIRAL ||
      command == ID_CURVE_ARC)
    return curve_creation_core_present();
  if (!curve_command_core_present(command)) return false;
  if (command == ID_EDIT_TRIMCURVES) return edit_trimcurves_core_present();
  // The ruler block has no core.
  if (command == kIdRulerBlock) return false;
  return mesh_modify_core_present(command) && repair_core_present(command) &&
         edgeline_core_present(command) && surface_triangulate_core_present(command);
}

void install_operation_commands(wxEvtHandler* handler) {
  set_tool_report_silence_hook(tool_reports_silenced);
  if (!document_services().run_pick_loop) document_services().run_pick_loop = run_target_pick;
  // The view's point picks in the Locpoint states end the pick loop.
  view_hooks().locpoint_take_point = set_pick_result;
  install_paint_services();
  set_support_mark_question(support_mark_question);
  install_texture_apply_commands();
  install_curve_op_hooks();
  install_edgeline_commands();
  install_triangle_edit_bar(handler);
  install_transform_numeric_commands();
  install_placement_commands();
  install_connect_commands();
  install_volume_support();
  install_group_commands();
  install_error_commands();
  // The curve support's edits come back to its callbacks.
  support_offset_done() = SupportOffsetDone;
  set_support_tree_hook(doc_changes_to_model_tree);
  FrameServices& frame = frame_services();
  frame.command_core_present = [](int command) { return command_core_present(command) ? 1 : 0; };
  frame.command_needs_target = [](int command) { return CommandNeedsTarget(command); };
  frame.select_command_target = [](int command) { return SelectCommandTarget(command); };
  frame.set_command_selection_level = [](int command) { return SetCommandSelectionLevel(command); };
  mesh_modify_services().user_mode = [] { return g_main_frame ? g_main_frame->prompted_mode() : 0; };
  if (!handler) return;
  // The options window lives hidden beside the frame and goes with it.
  if (auto* frame = dynamic_cast<wxTopLevelWindow*>(handler); frame && wxTheApp) {
    create_texture_options_dialog();
    frame->Bind(wxEVT_DESTROY, [frame](wxWindowDestroyEvent& e) {
      if (e.GetEventObject() == frame) destroy_texture_options_dialog();
      e.Skip();
    });
  }
  for (const CommandBinding& b : kBindings) {
    auto bind = [&](int id) {
      handler->Bind(wxEVT_MENU, [run = b.run](wxCommandEvent&) { run(); }, id);
      handler->Bind(
          wxEVT_UPDATE_UI,
          [id = b.id, rule = b.rule, enabled = b.enabled, checked = b.checked](wxUpdateUIEvent& e) {
            e.Enable((enabled ? enabled() : update_rule_enabled(rule)) && command_core_present(id));
            if (checked && e.IsCheckable()) e.Check(checked());
          },
          id);
    };
    const int item = menu_item_id(b.id);
    bind(item);
    // A command above the menu items' range comes relayed from its item,
    // under its own id.
    if (item != b.id) bind(b.id);
    note_command_handler(b.id);
  }
  for (const SheetBinding& s : kSheets) {
    const int item = menu_item_id(s.id);
    handler->Bind(
        wxEVT_MENU,
        [kind = s.kind, reason = s.cancel_reason](wxCommandEvent&) {
          RunSettingsSheetCommand(kind, reason);
        },
        item);
    handler->Bind(
        wxEVT_UPDATE_UI,
        [single = s.single_not_recording](wxUpdateUIEvent& e) {
          e.Enable(!single || (selection_count() <= 1 && macro_recording == 0));
        },
        item);
    note_command_handler(s.id);
  }
}
