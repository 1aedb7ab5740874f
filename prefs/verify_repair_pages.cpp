#include "prefs/verify_repair_pages.h"

#include <limits>
#include <string>

#include "app/message_boxes.h"
#include "app/number_fields.h"
#include "app/settings_ids.h"
#include "core/edition.h"
#include "core/shell.h"
#include "curves/triangulation_values.h"
#include "model/front_utils.h"
#include "model/operation_values.h"
#include "model/ops/repair_drivers.h"
#include "model/ops/repair_status.h"
#include "prefs/number_text.h"

using namespace stg;

namespace {

// A skip value no list holds.
const float kNoSkip = std::numeric_limits<float>::quiet_NaN();

RepairPageValues g_repair_page_values;
PageQuestions g_questions;

bool range_check(const std::string& text, int control, double low, double high, double* out,
                 PageCheckError* error) {
  float v = 0.0f;
  if (pref_number_read(text, &v) && v >= low && v <= high) {
    *out = v;
    return true;
  }
  if (error) {
    error->control = control;
    error->message = "Please enter a number between " + pref_number_text(low) + " and " +
                     pref_number_text(high) + ".";
    trim_number_zeros(error->message);
  }
  return false;
}

bool int_range_check(const std::string& text, int control, int low, int high, int* out,
                     PageCheckError* error) {
  float v = 0.0f;
  if (pref_number_read(text, &v) && v >= static_cast<float>(low) &&
      v <= static_cast<float>(high) && v == static_cast<float>(static_cast<int>(v))) {
    *out = static_cast<int>(v);
    return true;
  }
  if (error) {
    error->control = control;
    error->message =
        "Please enter an integer between " + std::to_string(low) + " and " + std::to_string(high) + ".";
  }
  return false;
}

bool unit_check(const std::string& text, int control, int name_id, const char* name, int mode,
                float* out, PageCheckError* error) {
  std::string message;
  if (pref_unit_value(text, name_id, name, mode, out, &message)) return true;
  if (error) *error = {control, message};
  return false;
}

// The separate-faces question when Separate faces is off at OK.
void ask_separate_faces(int& separate_faces) {
  int answer = 0;
  if (g_questions.separate_faces_off) {
    answer = g_questions.separate_faces_off();
  } else {
    const std::string text = interface_text(
        41521,
        "The Advanced options Separate faces setting is off. Command may not\r\ngenerate "
        "sufficient amount of surfaces for painting and texturing\r\nor manual repair "
        "operations.\r\n\r\nTurn Separate faces on?");
    if (IsMvpEdition()) {
      answer = MsgBoxYesNo(text.c_str()) == 1 ? 1 : 0;
    } else {
      const int r = HidableMsgBoxStyle4(text.c_str(), STG_HD_SEPARATE_FACES_OFF);
      answer = r == kHiddenMsgBox ? -1 : r == 1 ? 1 : 0;
    }
  }
  if (answer >= 0) separate_faces = answer;
}

PageNumber number_field_of(float value, int32_t setting, float skip) {
  PageNumber f;
  f.text = pref_number_text(value);
  f.list = pref_recent_texts(field_recent_values(setting), skip);
  return f;
}

}  // namespace

RepairPageValues& repair_page_values() { return g_repair_page_values; }
PageQuestions& page_questions() { return g_questions; }

const char* unit_label(int unit_code) {
  switch (unit_code) {
    case 1: return "micron";
    case 2: return "mil";
    case 3: return "mm";
    case 4: return "cm";
    case 5: return "inch";
    case 6: return "m";
    case 7: return "km";
    default: return "mm";
  }
}

// ---- Verify Shells ----

void verify_page_load(VerifyPageData& d) {
  const RepairValues& rep = operation_values().repair;
  const RepairRunValues& run = repair_run_values();
  d.coherent = rep.verify_coherent;
  d.check_intersections = rep.repair_intersections;
  d.report_gaps = rep.verify_repair_gaps;
  d.separate_parts = 1;
  d.separate_faces = rep.separate_faces;
  d.separate_tol = pref_number_text(rep.separate_faces_angle);
  d.merge_coeff = std::to_string(static_cast<int>(run.error_distance_coeff));
  d.overlap_limit = pref_number_text(run.overlap_normal_limit);
}

void verify_page_defaults(VerifyPageData& d) {
  d.coherent = 0;
  d.check_intersections = 1;
  d.report_gaps = 1;
  d.separate_parts = 1;
  d.separate_faces = 1;
  d.separate_tol = pref_number_text(15.0);
}

bool verify_page_store(VerifyPageData& d, PageCheckError* error) {
  double separate_tol = 0.0, overlap = 0.0;
  int coeff = 0;
  if (!range_check(d.separate_tol, IDC_STL_SEPARATE_TOL, 0, 90, &separate_tol, error) ||
      !range_check(d.overlap_limit, IDC_STL_EQUAL_NORMAL, 0, 20, &overlap, error) ||
      !int_range_check(d.merge_coeff, IDC_STL_MERGE_COEFF, 0, 1000000, &coeff, error))
    return false;
  RepairValues& rep = operation_values().repair;
  RepairRunValues& run = repair_run_values();
  rep.repair_intersections = d.check_intersections;
  rep.verify_repair_gaps = d.report_gaps;
  rep.verify_coherent = d.check_intersections ? d.coherent : 0;
  rep.verify_separate_parts = d.separate_parts;
  rep.separate_faces = d.separate_faces;
  rep.separate_faces_angle = static_cast<float>(separate_tol);
  if (d.check_intersections) {
    run.error_distance_coeff = coeff;
    run.overlap_normal_limit = overlap;
  }
  if (!rep.separate_faces) ask_separate_faces(rep.separate_faces);
  return true;
}

// ---- Repair Shells ----

namespace {

std::vector<std::string> fill_list() {
  std::vector<std::string> list{pref_all_text()};
  for (std::string& t : pref_recent_texts(field_recent_values(STG_ED_GAP_FILL_TOL), kFillAllGaps))
    list.push_back(std::move(t));
  return list;
}

std::string fill_text(float value) {
  return value == kFillAllGaps ? pref_all_text() : pref_number_text(value);
}

}  // namespace

void repair_page_load(RepairPageData& d) {
  const RepairValues& rep = operation_values().repair;
  const RepairRunValues& run = repair_run_values();
  d.fill = rep.fix_gap_fill;
  d.stitch = rep.fix_gap_stitch;
  d.coherent = rep.topology_coherent;
  d.separate_parts = rep.separate_parts;
  d.check_intersections = rep.fix_intersections;
  d.separate_faces = rep.separate_faces;
  d.separate_tol = pref_number_text(rep.separate_faces_angle);
  d.merge_coeff = std::to_string(static_cast<int>(run.error_distance_coeff));
  d.overlap_limit = pref_number_text(run.overlap_normal_limit);
  d.fill_texture = repair_page_values().fill_without_texture ? 0 : 1;
  d.cut_intersections = run.cut_self_intersections;
  d.repair_flat_open = 1;
  d.minimize = 0;
  d.fill_size.text = fill_text(rep.gap_fill_tolerance);
  d.fill_size.list = fill_list();
  d.stitch_tol = number_field_of(rep.gap_stitch_tolerance, STG_ED_GAP_STICH_TOL, kNoSkip);
}

void repair_page_defaults(RepairPageData& d) {
  d.fill = 1;
  d.stitch = 1;
  d.coherent = 0;
  d.separate_parts = 0;
  d.repair_flat_open = 1;
  d.check_intersections = 1;
  d.separate_faces = 1;
  d.separate_tol = pref_number_text(15.0);
  d.fill_size.text = pref_all_text();
  d.stitch_tol.text = pref_number_text(0.1);
}

bool repair_page_store(RepairPageData& d, int selected_items, PageCheckError* error) {
  double separate_tol = 0.0, overlap = 0.0;
  int coeff = 0;
  float stitch = 0.0f;
  if (!range_check(d.separate_tol, IDC_STL_SEPARATE_TOL, 0, 90, &separate_tol, error) ||
      !range_check(d.overlap_limit, IDC_EQUAL_NORMAL, 0, 20, &overlap, error) ||
      !int_range_check(d.merge_coeff, IDC_MERGE_COEFF, 0, 1000000, &coeff, error) ||
      !unit_check(d.stitch_tol.text, IDC_STICHGAPTOL, 40050, "stich gap tolerance", 2, &stitch,
                  error))
    return false;
  RepairValues& rep = operation_values().repair;
  RepairRunValues& run = repair_run_values();
  RepairPageValues& extra = repair_page_values();
  rep.fix_intersections = d.check_intersections;
  rep.fix_gap_fill = d.fill;
  rep.fix_gap_stitch = d.stitch;
  rep.topology_coherent = d.check_intersections ? d.coherent : 0;
  rep.fix_minimize = d.check_intersections ? d.minimize : 0;
  if (d.check_intersections) {
    run.error_distance_coeff = coeff;
    run.overlap_normal_limit = overlap;
  }
  rep.separate_faces = d.separate_faces;
  rep.separate_faces_angle = static_cast<float>(separate_tol);
  rep.separate_parts = d.separate_parts;
  run.cut_self_intersections = d.cut_intersections;
  rep.fix_regenerate_topology = 0;
  for (int& flag : extra.auto_delete) flag = 0;
  rep.gap_stitch_tolerance = stitch;
  push_recent_value(stitch, field_recent_values(STG_ED_GAP_STICH_TOL));
  if (pref_is_special_word(d.fill_size.text)) {
    rep.gap_fill_tolerance = kFillAllGaps;
  } else {
    float fill = 0.0f;
    if (pref_number_read(d.fill_size.text, &fill)) {
      rep.gap_fill_tolerance = fill;
      push_recent_value(fill, field_recent_values(STG_ED_GAP_FILL_TOL));
    }
  }
  if (!IsMvpEdition()) {
    extra.skip_flat_open_shells = d.repair_flat_open ? 0 : 1;
  } else {
    extra.skip_flat_open_shells = 0;
    const bool flat_open = g_questions.selection_has_flat_open
                               ? g_questions.selection_has_flat_open() != 0
                               : selected_flat_open_count() > 0;
    if (rep.gap_fill_tolerance == kFillAllGaps && selected_items > 1 && flat_open) {
      int leave = 0;
      if (g_questions.leave_flat_open) {
        leave = g_questions.leave_flat_open();
      } else {
        const std::string text = interface_text(
            41520,
            "The selection contains flat/open shells which are not repaired with Auto "
            "Repair\r\nbecause they may be better to Offset to create a solid.\r\n\r\nLeave "
            "flat/open shells unrepaired?");
        leave = MsgBoxYesNo(text.c_str()) == 1 ? 1 : 0;
      }
      extra.skip_flat_open_shells = leave;
    }
  }
  if (!rep.separate_faces) ask_separate_faces(rep.separate_faces);
  extra.fill_without_texture = d.fill_texture ? 0 : 1;
  ++extra.stores;
  return true;
}

// ---- Verify Surfaces ----

void surface_verify_page_load(SurfaceVerifyPageData& d) {
  const TriangulationValues& tri = triangulation_values();
  d.report_errors = tri.repair_errors;
  d.report_duplicates = tri.repair_duplicates;
  d.duplicate_tol = number_field_of(tri.duplicate_tolerance, STG_F_DUP, kNoSkip);
  d.error_tol = number_field_of(tri.error_tolerance, STG_F_GAPS, kNoSkip);
  d.accuracy = number_field_of(tri.accuracy, STG_F_TC, kNoSkip);
}

bool surface_verify_page_store(SurfaceVerifyPageData& d, PageCheckError* error) {
  float error_tol = 0.0f, accuracy = 0.0f, duplicate = 0.0f;
  if (!unit_check(d.error_tol.text, IDC_SRF_ERROR_TOL, 40045, "error tolerance", 1, &error_tol,
                  error) ||
      !unit_check(d.accuracy.text, IDC_SRF_ACCURACY, 40043, "accuracy", 2, &accuracy, error) ||
      !unit_check(d.duplicate_tol.text, IDC_SRF_DUPLICATE_TOL, 40044, "duplicate tolerance", 2,
                  &duplicate, error))
    return false;
  TriangulationValues& tri = triangulation_values();
  tri.repair_errors = d.report_errors;
  tri.repair_duplicates = d.report_duplicates;
  tri.duplicate_tolerance = duplicate;
  tri.error_tolerance = error_tol;
  tri.accuracy = accuracy;
  push_recent_value(error_tol, field_recent_values(STG_F_GAPS));
  push_recent_value(duplicate, field_recent_values(STG_F_DUP));
  push_recent_value(accuracy, field_recent_values(STG_F_TC));
  return true;
}
