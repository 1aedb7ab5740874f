#include "app/core_values.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/number_fields.h"
#include "app/settings_catalogue.h"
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
#include "transform/transform_values.h"
#include "view/display_values.h"
#include "view/view_settings.h"
#include "vrml/vrml_expansion.h"

namespace app_core_values_test {

using namespace stg;

namespace {

// Every setting the two copies name, in copy order (the window first, the
// second part of the reduction settings last).
const char* const kCopiedKeys =
    "STG_NT_WINDOW_SIZEX STG_NT_WINDOW_SIZEY STG_NT_WINDOW_POSITIONX STG_NT_WINDOW_POSITIONY "
    "STG_DPY_MODELSHADED STG_DPY_MODELWIREFRAME STG_DPY_MODELDOUBLESIDE STG_DPY_WFFOGMODE "
    "STG_DPY_BLINK_WHEN_SEL STG_DPY_SHOWSELBOX STG_DPY_COMMONSELBOX STG_VIEW_CRV_USEZBUFFER "
    "STG_VIEW_SHOW_CRVALL STG_VIEW_SHOW_CRVLOCAL STG_VIEW_SHOW_FACETED STG_VIEW_SHOW_SURFACES "
    "STG_VIEW_SHADINGACCURACY STG_VIEW_USECLIPPING STG_VIEW_USEBOXMODE STG_VIEW_CLIPPEDINWF "
    "STG_VIEW_CLIPPEDTRANSP STG_VIEW_AUTODRAW STG_VIEW_SELHIGHLIGHT STG_VIEW_OPENMTREE "
    "STG_VIEW_SHOW_TRIMCURVES STG_OPENGL_GLOBAMB STG_SCNED_MODE STG_VIEWDIRCHANGE_FIT "
    "STG_AUTO_TEXTUREMARKER STG_TXT_MSGBOX_SHOW_CMD_TIPS STG_VIEW_SLIDINGBKG STG_DPY_BACKGROUND "
    "STG_DPY_FRONTCOLOR STG_DPY_BACKCOLOR STG_DPY_ERRORS STG_DPY_SUR2 STG_DPY_SUR3 STG_DPY_SUR4 "
    "STG_DPY_PROBLEM STG_VIEW_SHOW_CLIPCURVES STG_VIEW_CLIP_STEP STG_VIEW_USEGRID "
    "STG_VIEW_SHOWAXES STG_VIEW_SHOWORIGIN STG_GRID_TYPE STG_GRID_MINORSTEP STG_GRID_MAJORSTEP "
    "STG_GRID_NUMSTEP STG_GRID_EXTENTS STG_GRID_AXISCOLOR STG_GRID_MINORCOLOR "
    "STG_GRID_MAJORCOLOR STG_GRID_NUMBERCOLOR STG_GRID_BORDERCOLOR STG_PRIMITIVES_FACETED "
    "STG_SEP_FACES STG_SEP_FACES_TOL STG_ED_REP_TOL STG_ED_INTERS_LIMIT STG_ED_REP_GAPS "
    "STG_ED_REP_INTERS STG_ED_VER_COHERENT STG_ED_VER_SEP_PARTS STG_ED_VER_REP_GAPS "
    "STG_ED_CHECK_THINWALLS STG_COLL_ERR_LISTS STG_ED_SEL_COMMAND_TARGET STG_ED_ERROR_FILTER "
    "STG_ED_ERROR_FILTER_COEFF STG_ED_REPAIR_TYPE STG_ED_BACKGROUND_MODE STG_ED_GAP_FILL_TOL "
    "STG_ED_GAP_STICH_TOL STG_ED_F_GAP_FILL STG_ED_F_GAP_STICH STG_ED_F_REGEN_TOPO "
    "STG_ED_F_MINIMIZE STG_ED_F_REP_INTERS STG_ED_FILL_SURF_TOL STG_ED_FILL_SURF_AREA_TOL "
    "STG_ED_F_SURF_FILL STG_ED_TOP_COHERENT STG_ED_SEP_PARTS STG_RED_MAX_DIST "
    "STG_RED_SHARP_CORNER STG_RED_MIN_ANGLE STG_RED_MODE STG_F_TC STG_F_GAPS STG_F_DUP "
    "STG_F_REP_ERRORS STG_F_REP_DUPS STG_F_TC2 STG_F_GAPS2 STG_F_S2T STG_F_PP_CTRL "
    "STG_F_EDGE_LEN STG_FWI_S_APPTOL STG_FWI_S_UNITS STG_FWI_S_REDOTC STG_FWI_S_CHECK "
    "STG_FILE_OPEN_FILTER STG_FILE_SAVE_FILTER STG_VRML_TRIANGLE_BUDGET STG_DXF_DOHEADER STG_DXF_DOTABLES "
    "STG_DXF_SEPARCLINES STG_DXF_ALLTOENT STG_DXF_MATLAYER STG_DXF_PFACEMESH STG_DXF_STORETGT "
    "STG_IGES_OUT_FLAG STG_IGES_OUT_SURF_REP STG_IGES_OUT_TRIM_REP STG_IGES_OUT_TRIM_TOL "
    "STG_STL_ASCII STG_STL_SEPARATE STG_TEMP_DIRECTORY STG_PL_DRAFT_ANGLE STG_OF_DIST "
    "STG_OF_DIRECTION STG_OF_WIREFRAME STG_OF_ROUND STG_OF_REP_INTERS STG_SH_MINDIST "
    "STG_SH_ACCURACY STG_SH_DIRECTION STG_DROP_FILL STG_DROP_LEVEL STG_PF_TOLERANCE "
    "STG_REF_MODE STG_REF_EDGE_LEN STG_SEP_MODE STG_SEP_RESULT STG_SEP_ATOL STG_ESL_GAPS "
    "STG_ESL_DIST STG_ESL_SMOOTHING STG_PP_SHOW_SRF_INPUT STG_PP_SHOW_STL_VERIFY "
    "STG_PP_SHOW_SRF_VERIFY STG_PP_SHOW_STL_REPAIR STG_PP_SHOW_TRIANGULATE "
    "STG_PP_SHOW_DROP_GAP STG_PP_SHOW_FIT_SURFACE STG_PP_SHOW_STL_OFFSET STG_PP_SHOW_STL_SHELL "
    "STG_PP_SHOW_STL_REDUCE STG_PP_SHOW_STL_REFINE STG_PP_SHOW_STL_SEPARATE "
    "STG_PP_SHOW_EOSLICER STG_PP_SHOW_STL_DRAFT STG_CONNECT_TYPE STG_CONNECT_SCALE "
    "STG_CONNECT_DIA STG_CONNECT_LEN STG_BOOL_REMOVE STG_BOOL_TOLERANCE STG_DRAIN_SCALE "
    "STG_DRAIN_DIA STG_DRAIN_THICKNESS STG_ZCOMPEN_VALUE STG_ZCOMPEN_ANGLE "
    "STG_STL_EXTRUDE_DIST STG_VOLSUPP_TYPE STG_VOLSUPP_SCALE STG_VOLSUPP_BGEN "
    "STG_VOLSUPP_SIZE STG_VOLSUPP_BBOTTOM STG_VOLSUPP_BTOP STG_VOLSUPP_BOFFSET "
    "STG_VOLSUPP_OFFSET STG_VOLSUPP_ZCOMP STG_STLSLICE_REDUCE STG_STLSLICE_TOLERANCE "
    "STG_STLSLICE_THICKNESS STG_FIX_SLICE_TOL STG_PLATFORM_INDEX STG_UNDO_ENABLED "
    "STG_UNDO_MAX_LEVEL STG_STICKY_TRANSFORM STG_STICKY_DIMENSION STG_RESULT_FIT "
    "STG_UNDO_RESULT_FIT STG_MATLIB_DIRECTORY STG_TEXLIB_DIRECTORY STG_PRIMLIB_DIRECTORY "
    "STG_OBJLIB_DIRECTORY STG_MACRO_DIRECTORY STG_CHOOSE_UNITS_DLG_SHOW "
    "STG_OPERATION_MODE_DLG_SHOW STG_INSTRUCTIONS_DLG_SHOW STG_MARRANT_FILLGAP "
    "STG_MARRANT_EDGELEN STG_MARRANT_ORIENT STG_MARRANT_TRITOL STG_MARRANT_FILLGAPTOL "
    "STG_MARRANT_EDGELENTOL STG_MSCRIBE_PORTNUM STG_MSCRIBE_BAUDRATE STG_MSCRIBE_AUTOMODE "
    "STG_MSCRIBE_CLOSECURVES STG_MSCRIBE_COORDUNIT STG_TK_MODEL_DIRECTORY "
    "STG_CE_SPLIT_CURVE_TYPE STG_CURR_LANGUAGE STG_VIEW_SHOW_STL_COLORS "
    "STG_VIEW_INPUT_STL_COLORS STG_VIEW_OUTPUT_STL_COLORS STG_VIEW_ININV_STL_COLORS "
    "STG_VIEW_OUTINV_STL_COLORS STG_VIEW_SHOW_OPP_NORMAL_TR STG_VIEW_SHOW_OVERLAPPING_TR "
    "STG_VIEW_SHOW_DUPLICATE_TR STG_VIEW_SHOW_INTERSECTING_TR STG_VIEW_SHOW_EDGE_ERR_TR "
    "STG_VIEW_SHOW_GAPS STG_VIEW_SHOW_THINWALLS STG_VIEW_SHOW_UNDERCUTS "
    "STG_TWO_DDRW_PAPER_SIZE STG_TWO_DDRW_SCALE_TYPE STG_TWO_DDRW_SCALE_BIGSEL "
    "STG_TWO_DDRW_SCALE_SMALLSEL STG_TWO_DDRW_SCALE_NUMERIC STG_TWO_DDRW_LINEWIDTH "
    "STG_TWO_DDRW_SHOW_GRID STG_TWO_DDRW_GRIDSTEP STG_TWO_DDRW_SHOW_HIDDEN "
    "STG_TWO_DDRW_SHOW_HATCH STG_TWO_DDRW_HATCHSTEP STG_TWO_DDRW_HORIZ_MARGIN "
    "STG_TWO_DDRW_VERT_MARGIN STG_TWO_DDRW_VIEW_TYPE STG_TWO_DDRW_CUSTOM_VIEW_0 "
    "STG_TWO_DDRW_CUSTOM_VIEW_1 STG_TWO_DDRW_CUSTOM_VIEW_2 STG_TWO_DDRW_CUSTOM_VIEW_3 "
    "STG_TWO_DDRW_CUSTOM_VIEW_4 STG_TWO_DDRW_CUSTOM_VIEW_5 STG_TWO_DDRW_CUSTOM_VIEW_6 "
    "STG_GM_PROJ_DIR STG_GM_PROJ_LEN STG_GM_CROSS_LEN STG_GM_CROSS_DIST STG_GM_SAMPLE_DIST "
    "STG_GM_NOF_SAMPLES STG_GM_FILENAME STG_GM_DEPENDENT STG_PTX_CIRCLE_LINEWIDTH "
    "STG_PTX_ARROW_LINEWIDTH STG_PTX_ARROWHEAD_LENGTH STG_TEXTURE_MAX_SIDE STG_RED_METHOD "
    "STG_RED_NOF_TRIANGLES_F "
    "STG_RED_NOF_TRIANGLES STG_RED_EDGE_LENGTH_F STG_RED_MIN_EDGE_LEN STG_RED_EDGE_LEN_COEFF "
    "STG_RED_MAX_DEVIATION_F STG_RED_MAX_DEVIATION STG_RED_KEEP_SURAFCES_F "
    "STG_RED_OPEN_EDGE_ANGLE STG_RED_KEEP_TEXTURES_F STG_RED_TEX_EDGE_ANGLE "
    "STG_RED_KEEP_COLORS STG_RED_COLOR_EDGE_ANGLE STG_RED_MAX_NRM_ANGLE_F "
    "STG_RED_MAX_NRM_ANGLE";

// Copied by the libraries above the shell, not by the shell itself.
const char* const kUpperKeys =
    "STG_OPENGL_GLOBAMB STG_VIEW_SLIDINGBKG STG_DPY_BACKGROUND STG_DPY_FRONTCOLOR "
    "STG_DPY_BACKCOLOR STG_DPY_ERRORS STG_DPY_SUR2 STG_DPY_SUR3 STG_DPY_SUR4 STG_DPY_PROBLEM "
    "STG_VIEW_SHOW_CLIPCURVES STG_VIEW_CLIP_STEP STG_PP_SHOW_SRF_INPUT STG_PP_SHOW_STL_VERIFY "
    "STG_PP_SHOW_SRF_VERIFY STG_PP_SHOW_STL_REPAIR STG_PP_SHOW_TRIANGULATE "
    "STG_PP_SHOW_DROP_GAP STG_PP_SHOW_FIT_SURFACE STG_PP_SHOW_STL_OFFSET STG_PP_SHOW_STL_SHELL "
    "STG_PP_SHOW_STL_REDUCE STG_PP_SHOW_STL_REFINE STG_PP_SHOW_STL_SEPARATE "
    "STG_PP_SHOW_EOSLICER STG_PP_SHOW_STL_DRAFT STG_RESULT_FIT STG_MARRANT_FILLGAP "
    "STG_MARRANT_EDGELEN STG_MARRANT_ORIENT STG_MARRANT_TRITOL STG_MARRANT_FILLGAPTOL "
    "STG_MARRANT_EDGELENTOL STG_MSCRIBE_PORTNUM STG_MSCRIBE_BAUDRATE STG_MSCRIBE_AUTOMODE "
    "STG_MSCRIBE_CLOSECURVES STG_MSCRIBE_COORDUNIT STG_CE_SPLIT_CURVE_TYPE "
    "STG_TWO_DDRW_PAPER_SIZE STG_TWO_DDRW_SCALE_TYPE STG_TWO_DDRW_SCALE_BIGSEL "
    "STG_TWO_DDRW_SCALE_SMALLSEL STG_TWO_DDRW_SCALE_NUMERIC STG_TWO_DDRW_LINEWIDTH "
    "STG_TWO_DDRW_SHOW_GRID STG_TWO_DDRW_GRIDSTEP STG_TWO_DDRW_SHOW_HIDDEN "
    "STG_TWO_DDRW_SHOW_HATCH STG_TWO_DDRW_HATCHSTEP STG_TWO_DDRW_HORIZ_MARGIN "
    "STG_TWO_DDRW_VERT_MARGIN STG_TWO_DDRW_VIEW_TYPE STG_TWO_DDRW_CUSTOM_VIEW_0 "
    "STG_TWO_DDRW_CUSTOM_VIEW_1 STG_TWO_DDRW_CUSTOM_VIEW_2 STG_TWO_DDRW_CUSTOM_VIEW_3 "
    "STG_TWO_DDRW_CUSTOM_VIEW_4 STG_TWO_DDRW_CUSTOM_VIEW_5 STG_TWO_DDRW_CUSTOM_VIEW_6";

// Read at start-up, never written back.
const char* const kCopyInOnlyKeys =
    "STG_DPY_MODELSHADED STG_DPY_MODELWIREFRAME STG_DPY_MODELDOUBLESIDE STG_DPY_WFFOGMODE "
    "STG_DPY_BLINK_WHEN_SEL STG_DPY_SHOWSELBOX STG_DPY_COMMONSELBOX STG_VIEW_USECLIPPING "
    "STG_VIEW_USEBOXMODE STG_VIEW_CLIPPEDINWF STG_VIEW_CLIPPEDTRANSP STG_VIEW_SHADINGACCURACY "
    "STG_VIEW_CRV_USEZBUFFER STG_VIEW_SHOW_CRVALL STG_VIEW_SHOW_CRVLOCAL STG_VIEW_SHOW_SURFACES "
    "STG_VIEW_SHOW_FACETED STG_VIEW_SHOW_TRIMCURVES STG_VIEW_SHOW_CLIPCURVES "
    "STG_VIEW_SHOW_OPP_NORMAL_TR STG_VIEW_SHOW_OVERLAPPING_TR STG_VIEW_SHOW_DUPLICATE_TR "
    "STG_VIEW_SHOW_INTERSECTING_TR STG_VIEW_SHOW_EDGE_ERR_TR STG_VIEW_SHOW_GAPS "
    "STG_VIEW_SHOW_THINWALLS STG_VIEW_SHOW_UNDERCUTS STG_CURR_LANGUAGE STG_PTX_CIRCLE_LINEWIDTH "
    "STG_PTX_ARROW_LINEWIDTH STG_PTX_ARROWHEAD_LENGTH STG_TEXTURE_MAX_SIDE "
    "STG_INSTRUCTIONS_DLG_SHOW "
    "STG_CHOOSE_UNITS_DLG_SHOW STG_OPERATION_MODE_DLG_SHOW STG_VIEW_SLIDINGBKG "
    "STG_DPY_BACKGROUND STG_DPY_FRONTCOLOR STG_DPY_BACKCOLOR STG_DPY_ERRORS STG_DPY_SUR2 "
    "STG_DPY_SUR3 STG_DPY_SUR4 STG_DPY_PROBLEM";

std::vector<int32_t> ids_of(const char* keys) {
  std::vector<int32_t> ids;
  std::istringstream in(keys);
  for (std::string k; in >> k;) {
    const int i = settings_find_key(k);
    EXPECT_GE(i, 0) << k;
    if (i >= 0) ids.push_back(settings_table()[static_cast<std::size_t>(i)].id);
  }
  return ids;
}

std::set<int32_t> set_of(const char* keys) {
  const std::vector<int32_t> v = ids_of(keys);
  return {v.begin(), v.end()};
}

const SettingsEntry& entry(int32_t id) {
  return settings_table()[static_cast<std::size_t>(settings_find_id(id))];
}

// Message boxes counted instead of shown.
int g_boxes = 0;
std::string g_box_text;
int count_box(const char* text) {
  ++g_boxes;
  g_box_text = text ? text : "";
  return 1;
}

class CoreValues : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(settings_build(settings_catalogue()), 1);
    edition_reset();
    g_edition.edition = 2;
    g_switches = CommandSwitches{};
    shell_values_reset();
    number_fields_reset();
    display_values_reset();
    transform_values_reset();
    grid_settings_reset();
    operation_values_reset();
    file_input_reset();
    temp_files_reset();
    triangulation_values_reset();
    export_options_reset();
    marker_values_reset();
    mesh_state_reset();
    option_values_reset();
    for (auto set : {set_materials_dir, set_textures_dir, set_primitives_dir, set_objlib_dir,
                     set_macros_dir})
      set(nullptr);
    core_values_uninstall_all();
    ShellServices s = shell_services_headless();
    s.msg_box_ok = count_box;
    shell_services_install(s);
    g_boxes = 0;
    g_box_text.clear();
  }
  void TearDown() override {
    core_values_trace(nullptr);
    core_values_uninstall_all();
    shell_services_reset();
    edition_reset();
    vrml_triangle_budget = kVrmlTriangleBudget;
    g_switches = CommandSwitches{};
  }

  static std::vector<CoreValueAccess> traced(void (*run)()) {
    std::vector<CoreValueAccess> trace;
    core_values_trace(&trace);
    run();
    core_values_trace(nullptr);
    return trace;
  }

  static void copy_back_with_frame() {
    const FramePlacement frame{10, 20, 809, 619, false};
    copy_core_values_to_settings(&frame);
  }
};

// The first access of each id, in order.
std::vector<int32_t> first_ids(const std::vector<CoreValueAccess>& trace, bool write) {
  std::vector<int32_t> ids;
  std::set<int32_t> seen;
  for (const CoreValueAccess& a : trace)
    if (a.write == write && seen.insert(a.id).second) ids.push_back(a.id);
  return ids;
}

TEST_F(CoreValues, CopyInReadsEveryListedSettingInOrderWithItsType) {
  const std::vector<CoreValueAccess> trace = traced(settings_copy_to_core);
  const std::set<int32_t> upper = set_of(kUpperKeys);
  std::vector<int32_t> expected;
  for (int32_t id : ids_of(kCopiedKeys))
    if (!upper.count(id)) expected.push_back(id);
  EXPECT_EQ(first_ids(trace, false), expected);
  for (const CoreValueAccess& a : trace) {
    SCOPED_TRACE(entry(a.id).key);
    EXPECT_FALSE(a.write);
    EXPECT_EQ(a.type, entry(a.id).type);
  }
}

TEST_F(CoreValues, CopyBackWritesWhatCameInButTheCopyInOnlyOnes) {
  settings_copy_to_core();
  const std::vector<CoreValueAccess> trace = traced(copy_back_with_frame);
  const std::set<int32_t> upper = set_of(kUpperKeys);
  const std::set<int32_t> in_only = set_of(kCopyInOnlyKeys);
  std::vector<int32_t> expected;
  for (int32_t id : ids_of(kCopiedKeys)) {
    if (upper.count(id) || in_only.count(id)) continue;
    expected.push_back(id);
    if (id == STG_ED_REPAIR_TYPE) expected.push_back(STG_ED_REPAIR_MODE);
  }
  // The frame's place comes first.
  std::rotate(expected.begin(), expected.begin() + 2, expected.begin() + 4);
  EXPECT_EQ(first_ids(trace, true), expected);
  for (const CoreValueAccess& a : trace) {
    SCOPED_TRACE(entry(a.id).key);
    EXPECT_TRUE(a.write);
    EXPECT_EQ(a.type, entry(a.id).type);
  }
}

// Settings that come back changed by design.
const std::set<int32_t>& changed_on_the_way() {
  static const std::set<int32_t> ids = {STG_ED_SEL_COMMAND_TARGET, STG_ED_BACKGROUND_MODE,
                                        STG_ED_REPAIR_MODE};
  return ids;
}

TEST_F(CoreValues, PlainValuesComeBackUnchanged) {
  // A value per setting unlike its default, valid for the setters that check.
  std::map<int32_t, SettingsEntry> given;
  for (const SettingsEntry& e : settings_table()) {
    SettingsEntry v = e;
    v.int_value = 2 + e.id % 5;
    v.float_value = static_cast<float>(e.id % 97) / 8.0f + 0.5f;
    v.double_value = e.id / 4.0 + 0.25;
    v.string_value = "/folder/s" + std::to_string(e.id);
    given[e.id] = v;
  }
  given[STG_GRID_TYPE].int_value = 1;
  // Grid switches are bits.
  for (int32_t id : {STG_VIEW_USEGRID, STG_VIEW_SHOWAXES, STG_VIEW_SHOWORIGIN})
    given[id].int_value = 1;
  given[STG_SCNED_MODE].int_value = 2;
  given[STG_GRID_EXTENTS].string_value = "-1.5 2.5 -3.5 4.5 -5.5 6.5";
  for (int32_t id : {STG_GRID_AXISCOLOR, STG_GRID_MINORCOLOR, STG_GRID_MAJORCOLOR,
                     STG_GRID_NUMBERCOLOR, STG_GRID_BORDERCOLOR})
    given[id].string_value = "0.1 0.5 0.9";
  for (const auto& [id, v] : given) {
    settings_set_int(id, v.int_value);
    settings_set_float(id, v.float_value);
    settings_set_double(id, v.double_value);
    settings_set_string(id, v.string_value);
  }
  settings_copy_to_core();
  ASSERT_EQ(settings_build(settings_catalogue()), 1);
  const std::vector<CoreValueAccess> trace = traced(copy_back_with_frame);
  const std::set<int32_t> window = {STG_NT_WINDOW_POSITIONX, STG_NT_WINDOW_POSITIONY,
                                    STG_NT_WINDOW_SIZEX, STG_NT_WINDOW_SIZEY};
  int checked = 0;
  for (int32_t id : first_ids(trace, true)) {
    if (window.count(id) || changed_on_the_way().count(id)) continue;
    const SettingsEntry& got = entry(id);
    const SettingsEntry& want = given[id];
    SCOPED_TRACE(got.key);
    switch (got.type) {
      case kSettingString:
        EXPECT_EQ(got.string_value, want.string_value);
        break;
      case kSettingFloat:
        EXPECT_EQ(got.float_value, want.float_value);
        break;
      case kSettingDouble:
        EXPECT_EQ(got.double_value, want.double_value);
        break;
      default:
        EXPECT_EQ(got.int_value, want.int_value);
    }
    ++checked;
  }
  EXPECT_GT(checked, 150);
}

TEST_F(CoreValues, GridColourComesBackWithOneDecimal) {
  settings_set_string(STG_GRID_MAJORCOLOR, "0.66 0.66 0.66");
  settings_set_string(STG_GRID_EXTENTS, "-400.04 400.06 -1 1 -2 2");
  settings_copy_to_core();
  copy_core_values_to_settings(nullptr);
  std::string text;
  settings_get_string(STG_GRID_MAJORCOLOR, text);
  EXPECT_EQ(text, "0.7 0.7 0.7");
  settings_get_string(STG_GRID_EXTENTS, text);
  EXPECT_EQ(text, "-400.0 400.1 -1.0 1.0 -2.0 2.0");
}

TEST_F(CoreValues, PositiveOnlyFloatsLeaveTheCoreValue) {
  const float initial = triangulation_values().accuracy;
  settings_set_float(STG_F_TC, -1.0f);
  settings_set_float(STG_PL_DRAFT_ANGLE, 0.0f);
  settings_copy_to_core();
  EXPECT_EQ(triangulation_values().accuracy, initial);
  EXPECT_EQ(operation_values().mesh.draft_angle, 1.0f);
  // The field's recent list still starts with the value in force.
  EXPECT_EQ(field_recent_values(STG_F_TC).count, 1);
  EXPECT_EQ(field_recent_values(STG_F_TC).values[0], initial);

  settings_set_float(STG_F_TC, 0.25f);
  settings_copy_to_core();
  EXPECT_EQ(triangulation_values().accuracy, 0.25f);
  EXPECT_EQ(field_recent_values(STG_F_TC).values[0], 0.25f);
}

TEST_F(CoreValues, RecentListsSkipTheDefaultWords) {
  struct Case {
    int32_t id;
    float value;
    int pushed;
  };
  const Case cases[] = {
      {STG_F_TC2, -1.0f, 0},      {STG_F_TC2, 0.5f, 1},   {STG_F_GAPS2, -1.0f, 0},
      {STG_SH_ACCURACY, -1.0f, 0}, {STG_SH_ACCURACY, -2.0f, 1},
      {STG_F_EDGE_LEN, -2.0f, 0}, {STG_F_EDGE_LEN, -1.0f, 1}, {STG_ED_REP_TOL, -1.0f, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(entry(c.id).key + " " + std::to_string(c.value));
    number_fields_reset();
    settings_set_float(c.id, c.value);
    settings_copy_to_core();
    EXPECT_EQ(field_recent_values(c.id).count, c.pushed);
  }
  settings_set_int(STG_ED_INTERS_LIMIT, 1234);
  settings_copy_to_core();
  EXPECT_EQ(operation_values().repair.intersection_limit, 1234);
  EXPECT_EQ(field_recent_ints(STG_ED_INTERS_LIMIT).values[0], 1234);
}

TEST_F(CoreValues, MorvelProForcesTheRepairToolWithoutTheNotice) {
  g_edition.mvp_flag = 1;
  settings_set_int(STG_ED_ERROR_FILTER, 2);
  settings_set_int(STG_ED_ERROR_FILTER_COEFF, 100);
  settings_set_int(STG_ED_REPAIR_TYPE, 2);
  settings_set_int(STG_SCNED_MODE, 1);
  settings_set_int(STG_VIEW_SHOW_STL_COLORS, 0);
  settings_set_int(STG_VIEW_SHOW_UNDERCUTS, 1);
  settings_copy_to_core();
  const RepairValues& r = operation_values().repair;
  EXPECT_EQ(r.error_filter, 4);
  EXPECT_EQ(r.error_filter_coeff, 1000);
  EXPECT_EQ(r.repair_type, 1);
  EXPECT_EQ(r.repair_mode, 2);
  EXPECT_EQ(mesh_kernel().STG_ED_ERROR_FILTER, 4);
  EXPECT_EQ(mesh_kernel().STG_ED_ERROR_FILTER_COEFF, 1000);
  EXPECT_EQ(mesh_kernel().STG_ED_REPAIR_TYPE, 1);
  EXPECT_EQ(error_filter_level, 4);
  EXPECT_EQ(g_boxes, 0);
  EXPECT_EQ(get_lighting_mode(), 3);
  EXPECT_EQ(display_values().show_texture_images, 1);
  EXPECT_EQ(display_values().stl_colours[0], 1);
  EXPECT_EQ(display_values().show_undercuts, 0);

  // The forced values reach the user's file.
  copy_core_values_to_settings(nullptr);
  int v = 0;
  settings_get_int(STG_ED_ERROR_FILTER, v);
  EXPECT_EQ(v, 4);
  settings_get_int(STG_ED_ERROR_FILTER_COEFF, v);
  EXPECT_EQ(v, 1000);
  settings_get_int(STG_ED_REPAIR_TYPE, v);
  EXPECT_EQ(v, 1);
  settings_get_int(STG_SCNED_MODE, v);
  EXPECT_EQ(v, 3);
}

TEST_F(CoreValues, ShellRepairTypeShowsTheNoticeOnce) {
  struct Case {
    int repair_type;
    int boxes;
  };
  for (const Case c : {Case{1, 1}, Case{2, 0}, Case{0, 0}}) {
    SCOPED_TRACE(c.repair_type);
    g_boxes = 0;
    settings_set_int(STG_ED_ERROR_FILTER, 3);
    settings_set_int(STG_ED_ERROR_FILTER_COEFF, 50);
    settings_set_int(STG_ED_REPAIR_TYPE, c.repair_type);
    settings_copy_to_core();
    EXPECT_EQ(g_boxes, c.boxes);
    const RepairValues& r = operation_values().repair;
    EXPECT_EQ(r.error_filter, 3);
    EXPECT_EQ(r.error_filter_coeff, 50);
    EXPECT_EQ(r.repair_type, c.repair_type);
    EXPECT_EQ(r.repair_mode, 2);
    EXPECT_EQ(mesh_kernel().STG_ED_ERROR_FILTER, 3);
    EXPECT_EQ(mesh_kernel().STG_ED_ERROR_FILTER_COEFF, 50);
    EXPECT_EQ(mesh_kernel().STG_ED_REPAIR_TYPE, c.repair_type);
  }
  settings_set_int(STG_ED_REPAIR_TYPE, 1);
  g_boxes = 0;
  settings_copy_to_core();
  EXPECT_EQ(g_boxes, 1);
  EXPECT_EQ(g_box_text,
            "The 'Required correction' setting is in 'Shell' mode,\n"
            "which is mostly suitable for Quendle 3D Printers.\n"
            "For other 3D printers or simulation use set \n"
            "to 'Part' correction mode through the \n"
            "Edit>Preferences>File Fixing Tab.");
}

TEST_F(CoreValues, WindowSizeMinusOneMakesBothMinusOne) {
  struct Case {
    int width, height, want_width, want_height;
  };
  for (const Case c : {Case{-1, 500, -1, -1}, Case{700, -1, -1, -1}, Case{-1200, 900, -1200, 900},
                       Case{1024, 768, 1024, 768}}) {
    settings_set_int(STG_NT_WINDOW_SIZEX, c.width);
    settings_set_int(STG_NT_WINDOW_SIZEY, c.height);
    settings_set_int(STG_NT_WINDOW_POSITIONX, -20);
    settings_set_int(STG_NT_WINDOW_POSITIONY, 33);
    settings_copy_to_core();
    EXPECT_EQ(shell_values().window_width, c.want_width);
    EXPECT_EQ(shell_values().window_height, c.want_height);
    EXPECT_EQ(shell_values().window_x, -20);
    EXPECT_EQ(shell_values().window_y, 33);
  }
}

TEST_F(CoreValues, FramePlacementGoesBackUnlessARemoteSizeIsInForce) {
  struct Case {
    bool maximised;
    int remote;
    int want_width, want_height;
  };
  for (const Case c : {Case{false, 0, 800, 600}, Case{true, 0, -800, 600},
                       Case{false, 1, 11, 12}}) {
    settings_set_int(STG_NT_WINDOW_SIZEX, 11);
    settings_set_int(STG_NT_WINDOW_SIZEY, 12);
    g_switches.remote_size_flag = c.remote;
    const FramePlacement frame{-4, 7, 795, 606, c.maximised};
    copy_core_values_to_settings(&frame);
    int v = 0;
    settings_get_int(STG_NT_WINDOW_POSITIONX, v);
    EXPECT_EQ(v, -4);
    settings_get_int(STG_NT_WINDOW_POSITIONY, v);
    EXPECT_EQ(v, 7);
    settings_get_int(STG_NT_WINDOW_SIZEX, v);
    EXPECT_EQ(v, c.want_width);
    settings_get_int(STG_NT_WINDOW_SIZEY, v);
    EXPECT_EQ(v, c.want_height);
  }
}

TEST_F(CoreValues, WorkAreaGivesTheFirstWindowSize) {
  struct Case {
    int width, height, want_width, want_height;
  };
  for (const Case c : {Case{1280, 1024, 1280, 1024}, Case{100, 100000, 800, 600},
                       Case{101, 99999, 101, 99999}, Case{-5, 0, 800, 600}}) {
    const WorkArea area{c.width, c.height};
    default_window_size_from_work_area(&area);
    int v = 0;
    settings_get_int(STG_NT_WINDOW_SIZEX, v);
    EXPECT_EQ(v, c.want_width);
    settings_get_int(STG_NT_WINDOW_SIZEY, v);
    EXPECT_EQ(v, c.want_height);
    EXPECT_EQ(shell_values().window_width, c.want_width);
    EXPECT_EQ(shell_values().window_height, c.want_height);
  }
  settings_set_int(STG_NT_WINDOW_SIZEX, 5);
  shell_values().window_width = 6;
  default_window_size_from_work_area(nullptr);
  int v = 0;
  settings_get_int(STG_NT_WINDOW_SIZEX, v);
  EXPECT_EQ(v, 5);
  EXPECT_EQ(shell_values().window_width, 6);
}

TEST_F(CoreValues, MissingIdsLeaveTheValues) {
  static const SettingsDefaultRow rows[] = {
      {9999, "K_UNRELATED", kSettingInt, 5, 0.0f, 0.0, ""},
      {-1, nullptr, 0, 0, 0.0f, 0.0, nullptr},
  };
  static const SettingsDefaultSet sets[] = {{rows, "ONLY"}, {nullptr, "END_SETS"}};
  ASSERT_EQ(settings_build(sets), 1);
  set_grid_major_color_text("0.2 0.3 0.4");
  operation_values().repair.tolerance = 7.0f;
  operation_values().repair.select_command_target = 1;
  dxf_out_options_set(0, 1, 1, 1, 0, 0);
  set_primitive_faceted(5);
  settings_copy_to_core();
  EXPECT_EQ(format_grid_major_color_text(), "0.2 0.3 0.4");
  EXPECT_EQ(operation_values().repair.tolerance, 7.0f);
  EXPECT_EQ(get_primitive_faceted(), 5);
  EXPECT_EQ(shell_values().window_width, 800);
  EXPECT_EQ(g_boxes, 0);
  // Forced values are forced even so; the DXF options start from their own values.
  EXPECT_EQ(operation_values().repair.select_command_target, 0);
  int o[6];
  dxf_out_options_get(&o[0], &o[1], &o[2], &o[3], &o[4], &o[5]);
  EXPECT_EQ(std::vector<int>(o, o + 6), (std::vector<int>{1, 0, 0, 0, 1, 1}));
  copy_core_values_to_settings(nullptr);
  int v = 0;
  EXPECT_EQ(settings_get_int(9999, v), 1);
  EXPECT_EQ(v, 5);
}

TEST_F(CoreValues, DxfOptionsKeepTheirMeaning) {
  const std::pair<int32_t, int> given[] = {
      {STG_DXF_DOHEADER, 11},  {STG_DXF_DOTABLES, 12},  {STG_DXF_SEPARCLINES, 13},
      {STG_DXF_ALLTOENT, 14},  {STG_DXF_MATLAYER, 15},  {STG_DXF_PFACEMESH, 16},
      {STG_DXF_STORETGT, 17}};
  for (const auto& [id, v] : given) settings_set_int(id, v);
  settings_copy_to_core();
  int header, material, all, polyface, tables, arcs;
  dxf_out_options_get(&header, &material, &all, &polyface, &tables, &arcs);
  EXPECT_EQ(header, 11);
  EXPECT_EQ(tables, 12);
  EXPECT_EQ(arcs, 13);
  EXPECT_EQ(all, 14);
  EXPECT_EQ(material, 15);
  EXPECT_EQ(polyface, 16);
  EXPECT_EQ(get_dxf_store_targets(), 17);
}

TEST_F(CoreValues, SpecialCasesOfTheCopyIn) {
  settings_set_float(STG_VIEW_SELHIGHLIGHT, -1.0f);
  settings_set_int(STG_SCNED_MODE, 7);
  settings_set_int(STG_PRIMITIVES_FACETED, 0);
  settings_set_int(STG_ED_SEL_COMMAND_TARGET, 1);
  settings_set_int(STG_ED_BACKGROUND_MODE, 1);
  settings_set_int(STG_DPY_SHOWSELBOX, 0);
  settings_set_int(STG_DPY_COMMONSELBOX, 1);
  settings_set_int(STG_PTX_CIRCLE_LINEWIDTH, 3);
  settings_set_int(STG_VIEW_USEGRID, 1);
  settings_set_int(STG_VIEW_SHOWAXES, 1);
  settings_set_float(STG_GRID_NUMSTEP, 25.0f);
  set_primitive_faceted(1);
  settings_copy_to_core();
  EXPECT_FLOAT_EQ(get_highlight_factor(), 0.3f);
  EXPECT_EQ(get_lighting_mode(), 1);
  EXPECT_EQ(get_primitive_faceted(), 1);
  EXPECT_EQ(operation_values().repair.select_command_target, 0);
  EXPECT_EQ(operation_values().repair.background_mode, 0);
  EXPECT_EQ(transform_values().show_selection_box, 0);
  EXPECT_EQ(transform_values().common_selection_box, 1);
  EXPECT_EQ(marker_values().circle_width, 3);
  EXPECT_EQ(get_grid_visible(), 1);
  EXPECT_EQ(get_show_axes(), 1);
  EXPECT_EQ(get_show_origin(), 0);
  float minor = 0, major = 0, number = 0;
  get_grid_steps(&minor, &major, &number);
  EXPECT_EQ(minor, 10.0f);
  EXPECT_EQ(number, 25.0f);

  settings_set_float(STG_VIEW_SELHIGHLIGHT, 50.0f);
  settings_set_int(STG_SCNED_MODE, 2);
  settings_set_int(STG_PRIMITIVES_FACETED, 3);
  settings_copy_to_core();
  EXPECT_FLOAT_EQ(get_highlight_factor(), 0.5f);
  EXPECT_EQ(get_lighting_mode(), 2);
  EXPECT_EQ(get_primitive_faceted(), 2);
  copy_core_values_to_settings(nullptr);
  int v = 0;
  settings_get_int(STG_PRIMITIVES_FACETED, v);
  EXPECT_EQ(v, 3);
  settings_get_int(STG_ED_SEL_COMMAND_TARGET, v);
  EXPECT_EQ(v, 0);
}

TEST_F(CoreValues, VariantsForceTheirValues) {
  struct Case {
    int sizvet, prinzo, tips;
  };
  for (const Case c : {Case{0, 0, 1}, Case{1, 0, 0}, Case{0, 1, 1}}) {
    g_edition.sizvet_flag = c.sizvet;
    g_edition.prinzo_flag = c.prinzo;
    settings_set_int(STG_TXT_MSGBOX_SHOW_CMD_TIPS, 1);
    settings_copy_to_core();
    EXPECT_EQ(AreTxtMessageBoxesEnabled(), c.tips);
  }
}

TEST_F(CoreValues, FoldersAndTheJewelryFolder) {
  settings_set_string(STG_MATLIB_DIRECTORY, "/m");
  settings_set_string(STG_TEXLIB_DIRECTORY, "");
  set_textures_dir("/kept");
  settings_set_string(STG_TK_MODEL_DIRECTORY, "/jewels/stored");
  settings_copy_to_core();
  EXPECT_EQ(get_materials_dir(), "/m");
  EXPECT_EQ(get_textures_dir(), "/kept");
  EXPECT_EQ(g_switches.jewelry_model_folder, "/jewels/stored");

  // Start-up replaces the folders; the replacements reach the file.
  set_materials_dir("/program/materials");
  g_switches.jewelry_model_folder = "/jewels/from-command-line";
  copy_core_values_to_settings(nullptr);
  std::string text;
  settings_get_string(STG_MATLIB_DIRECTORY, text);
  EXPECT_EQ(text, "/program/materials");
  settings_get_string(STG_TEXLIB_DIRECTORY, text);
  EXPECT_EQ(text, "/kept");
  settings_get_string(STG_TK_MODEL_DIRECTORY, text);
  EXPECT_EQ(text, "/jewels/from-command-line");

  // A folder from the command line wins over the setting.
  settings_set_string(STG_TK_MODEL_DIRECTORY, "/jewels/stored");
  settings_copy_to_core();
  EXPECT_EQ(g_switches.jewelry_model_folder, "/jewels/from-command-line");
}

// Exchanges of the libraries above, recorded by the test.
std::vector<std::string> g_calls;

TEST_F(CoreValues, UpperGroupsRunInTheirPlaceWhenInstalled) {
  g_calls.clear();
  core_values_install(UpperValues::kGlobalAmbient,
                      {[] {
                         g_calls.push_back("ambient in, autodraw " +
                                           std::to_string(display_values().autodraw));
                       },
                       [] { g_calls.push_back("ambient back"); }});
  core_values_install(UpperValues::kSliceRepairFields,
                      {[] {
                         g_calls.push_back("slice in " + std::to_string(static_cast<int>(
                                               operation_values().mesh.slice_repair_gaps)));
                       },
                       nullptr});
  settings_set_int(STG_VIEW_AUTODRAW, 0);
  settings_set_float(STG_ESL_GAPS, 3.0f);
  settings_copy_to_core();
  copy_core_values_to_settings(nullptr);
  EXPECT_EQ(g_calls,
            (std::vector<std::string>{"ambient in, autodraw 0", "slice in 3", "ambient back"}));

  g_calls.clear();
  core_values_uninstall_all();
  settings_copy_to_core();
  copy_core_values_to_settings(nullptr);
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(CoreValues, SpecialValueTextsAreReadyForTheFields) {
  settings_copy_to_core();
  EXPECT_EQ(special_value_default().value, -1.0f);
  EXPECT_EQ(special_value_default().text, "default");
  EXPECT_EQ(special_value_exact().value, -2.0f);
  EXPECT_EQ(special_value_exact().text, "exact");
}

// RV_SYSTEM set or unset for the life of the object.
class RvSystem {
 public:
  explicit RvSystem(const char* value) {
    if (const char* old = std::getenv("RV_SYSTEM")) old_ = old;
    if (value)
      ::setenv("RV_SYSTEM", value, 1);
    else
      ::unsetenv("RV_SYSTEM");
  }
  RvSystem(const RvSystem&) = delete;
  RvSystem& operator=(const RvSystem&) = delete;
  ~RvSystem() {
    if (old_)
      ::setenv("RV_SYSTEM", old_->c_str(), 1);
    else
      ::unsetenv("RV_SYSTEM");
  }

 private:
  std::optional<std::string> old_;
};

TEST(RvSystemDefault, SetValueStays) {
  RvSystem env("/opt/elsewhere");
  EXPECT_EQ(set_rv_system_default("/opt/morvel"), 1);
  EXPECT_STREQ(std::getenv("RV_SYSTEM"), "/opt/elsewhere");
}

TEST(RvSystemDefault, MissingValueBecomesTheProgramFolder) {
  RvSystem env(nullptr);
  EXPECT_EQ(set_rv_system_default("/opt/morvel"), 1);
  EXPECT_STREQ(std::getenv("RV_SYSTEM"), "/opt/morvel");
}

}  // namespace

}  // namespace app_core_values_test
