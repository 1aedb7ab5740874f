#include "prefs/operation_pages.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include "app/message_boxes.h"
#include "app/number_fields.h"
#include "app/selection_size.h"
#include "app/settings_ids.h"
#include "core/edition.h"
#include "core/geometry.h"
#include "core/shell.h"
#include "model/front_utils.h"
#include "model/io/file_input.h"
#include "model/io/model_walk.h"
#include "model/model_list.h"
#include "model/operation_values.h"
#include "model/selection.h"
#include "prefs/number_text.h"
#include "transform/fixpoint.h"
#include "transform/units.h"

using namespace stg;

namespace {

const float kNoSkip = std::numeric_limits<float>::quiet_NaN();
constexpr int IDS_OFFSET_TOL_WARN = 41496;

OperationPageValues g_values;

// The recent list of a value that no setting keeps, for the run.
RecentValues& run_list(int which) {
  static RecentValues lists[2];
  return lists[which];
}

bool checked(const std::string& text, int control, const char* name, float* out,
             PageCheckError* error) {
  return page_unit_check(text, control, 0, name, 2, out, error);
}

int split_curve_type() {
  return g_values.get_split_curve_type ? g_values.get_split_curve_type() : g_values.split_curve_type;
}

}  // namespace

OperationPageValues& operation_page_values() { return g_values; }

PageNumber page_number_of(float value, int32_t setting) {
  return {pref_number_text(value), pref_recent_texts(field_recent_values(setting), kNoSkip)};
}

bool page_unit_check(const std::string& text, int control, int name_id, const char* name, int mode,
                     float* out, PageCheckError* error) {
  std::string message;
  if (pref_unit_value(text, name_id, name, mode, out, &message)) return true;
  if (error) *error = {control, message};
  return false;
}

void separate_page_load(SeparatePageData& d) {
  const MeshOperationValues& mv = operation_values().mesh;
  d.mode = std::clamp(mv.separate_mode, 0, 4);
  d.result = mv.separate_result ? 1 : 0;
  d.angle = page_number_of(mv.separate_angle, STG_SEP_ATOL);
  d.faces_angle = {pref_number_text(g_values.sep_faces_angle), pref_recent_texts(run_list(0), kNoSkip)};
  d.faces_deviation = {pref_number_text(g_values.sep_faces_deviation),
                       pref_recent_texts(run_list(1), kNoSkip)};
}

bool separate_field_enabled(int mode, int control) {
  if (control == IDC_SEP_ATOL) return mode == 3;
  return mode == 4 && (control == IDC_SEP_FACES_ANGLE || control == IDC_SEP_FACES_DEVIATION);
}

bool separate_page_store(SeparatePageData& d, PageCheckError* error) {
  float angle = 0.0f, faces_angle = 0.0f, deviation = 0.0f;
  if (!checked(d.angle.text, IDC_SEP_ATOL, "minimum angle", &angle, error) ||
      !checked(d.faces_angle.text, IDC_SEP_FACES_ANGLE, "faces angle", &faces_angle, error) ||
      !checked(d.faces_deviation.text, IDC_SEP_FACES_DEVIATION, "maximum deviation", &deviation,
               error))
    return false;
  MeshOperationValues& mv = operation_values().mesh;
  mv.separate_mode = d.mode;
  mv.separate_result = d.result;
  mv.separate_angle = angle;
  push_recent_value(angle, field_recent_values(STG_SEP_ATOL));
  g_values.sep_faces_angle = faces_angle;
  push_recent_value(faces_angle, run_list(0));
  g_values.sep_faces_deviation = deviation;
  push_recent_value(deviation, run_list(1));
  return true;
}

void drop_gap_page_load(DropGapPageData& d) {
  const MeshOperationValues& mv = operation_values().mesh;
  d.level = page_number_of(mv.drop_level, STG_DROP_LEVEL);
  d.fill = mv.drop_fill ? 1 : 0;
  d.axis = std::clamp(g_values.drop_gap_axis, 0, 2);
}

void drop_gap_axis_clicked(DropGapPageData& d, int axis) {
  d.axis = std::clamp(axis, 0, 2);
  g_values.drop_gap_axis = d.axis;
}

void drop_gap_page_store(DropGapPageData& d) {
  MeshOperationValues& mv = operation_values().mesh;
  mv.drop_fill = d.fill;
  float level = mv.drop_level;
  if (pref_number_read(d.level.text, &level)) {
    mv.drop_level = level;
    push_recent_value(level, field_recent_values(STG_DROP_LEVEL));
  }
}

void offset_page_load(OffsetPageData& d) {
  const MeshOperationValues& mv = operation_values().mesh;
  d.extents = selection_size_text(&d.largest);
  d.thickness = page_number_of(d.largest / 100.0f, STG_OF_DIST);
  d.back_faces = mv.offset_direction != 1 ? 1 : 0;
  d.round = mv.offset_round ? 1 : 0;
  d.check_intersections = mv.offset_repair_intersections ? 1 : 0;
  d.wireframe = 0;
}

bool offset_thickness_check(const std::string& text) {
  float thickness = 0.0f;
  if (!model_list_head || !pref_number_read(text, &thickness)) return false;
  float box[6];
  const ModelNode* first = model_list_head;
  if (first->box_min[0] <= first->box_max[0]) {
    for (int a = 0; a < 3; ++a) {
      box[a] = first->box_min[a];
      box[a + 3] = first->box_max[a];
    }
  } else if (!get_node_box(model_list_head, box)) {
    return false;
  }
  const float largest = std::max({box[3] - box[0], box[4] - box[1], box[5] - box[2]});
  if (!(thickness > largest / 100.0f)) return false;
  const std::string warning = interface_text(
      IDS_OFFSET_TOL_WARN,
      "Larger than default offset distance used and may cause defects in the offset result. "
      "\r\nUse smallest possible offset distance to avoid problems in the result.  ");
  if (g_values.warn_offset)
    g_values.warn_offset(warning);
  else if (IsMvpEdition())
    MsgBoxOk(warning.c_str());
  else
    HidableMsgBoxStyle1(warning.c_str(), STG_HD_OFFSET_TOL_WARN);
  return true;
}

bool offset_page_store(OffsetPageData& d, PageCheckError* error) {
  float thickness = 0.0f;
  std::string message;
  if (!pref_unit_value(d.thickness.text, 40024, "offset distance", 2, &thickness, &message)) {
    if (error) *error = {IDC_OFFSET_THICKNESS, message};
    return false;
  }
  MeshOperationValues& mv = operation_values().mesh;
  mv.offset_direction = d.back_faces ? 2 : 1;
  mv.offset_round = d.round;
  mv.offset_repair_intersections = d.check_intersections;
  mv.offset_wireframe = d.wireframe;
  mv.offset_distance = thickness;
  push_recent_value(thickness, field_recent_values(STG_OF_DIST));
  return true;
}

void split_page_load(SplitPageData& d) {
  float largest = 0.0f;
  d.extents = selection_size_text(&largest);
  d.planar = g_values.split_planar_allowed != 0;
  d.method = std::clamp(split_curve_type(), 0, 3);
  if (!d.planar && d.method >= 2) d.method = 0;
  d.coordinate = pref_number_text(g_values.split_coordinate);
  d.axis_label = std::string(1, g_values.split_axis) + " :";
}

bool split_page_store(SplitPageData& d, PageCheckError* error) {
  float coordinate = static_cast<float>(g_values.split_coordinate);
  if (!pref_number_read(d.coordinate, &coordinate) || !(std::fabs(coordinate) <= 1e9f)) {
    if (error) *error = {IDC_SPLIT_CVALUE_EDIT, "Please enter a number between -1e+09 and 1e+09."};
    return false;
  }
  if (g_values.set_split_curve_type)
    g_values.set_split_curve_type(d.method);
  else
    g_values.split_curve_type = d.method;
  g_values.split_coordinate = coordinate;
  return true;
}
