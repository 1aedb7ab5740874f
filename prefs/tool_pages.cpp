#include "prefs/tool_pages.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

#include "app/core_values.h"
#include "app/number_fields.h"
#include "app/settings_ids.h"
#include "core/edition.h"
#include "core/finders.h"
#include "core/shell.h"
#include "curves/triangulation_values.h"
#include "model/front_utils.h"
#include "model/io/entity_names.h"
#include "model/model_list.h"
#include "model/operation_values.h"
#include "model/ops/fit_to_curves.h"
#include "model/ops/slicing_ops.h"
#include "model/ops/support_ops.h"
#include "model/selection.h"
#include "prefs/number_text.h"
#include "prefs/operation_pages.h"
#include "prefs/platforms.h"

using namespace stg;

namespace {

const float kNoSkip = std::numeric_limits<float>::quiet_NaN();
constexpr float kFitMinimum = 0.002f;
constexpr int IDS_UNTITLED = 41085;

ToolPageValues g_values;

// The recent lists of the slicing pages: the run's only, each starting with
// the value's default.
enum RunList { kSliceThickness, kSliceTolerance, kZDistance, kZAngle, kRunLists };

RecentValues& run_list(RunList which) {
  struct Lists {
    RecentValues l[kRunLists];
    Lists() {
      const PrintPrepValues d;
      push_recent_value(d.slice_thickness, l[kSliceThickness]);
      push_recent_value(d.slice_tolerance, l[kSliceTolerance]);
      push_recent_value(d.z_compensation, l[kZDistance]);
      push_recent_value(d.z_compensation_angle, l[kZAngle]);
    }
  };
  static Lists lists;
  return lists.l[which];
}

PageNumber run_number(float value, RunList which) {
  return {pref_number_text(value), pref_recent_texts(run_list(which), kNoSkip)};
}

// A value shown as a word when it is the special value; the list begins
// with the word.
PageNumber special_number(float value, float special, int32_t setting, const std::string& word) {
  PageNumber n;
  FormatSpecialValue(n.text, value, special);
  n.list.push_back(word);
  for (std::string& s : pref_recent_texts(field_recent_values(setting), special))
    n.list.push_back(std::move(s));
  return n;
}

// A field that also takes the word: the word, or a number by the mode.
bool special_check(const std::string& text, const std::string& word, int control, int name_id,
                   const char* name, int mode, PageCheckError* error) {
  if (same_text_ignoring_case(text, word)) return true;
  float ignored = 0.0f;
  return page_unit_check(text, control, name_id, name, mode, &ignored, error);
}

// Reads a word or a number into the value; the number goes first into the
// recent list.
void special_store(const std::string& text, float* value, float special, int32_t setting) {
  if (ParseSpecialValue(text, value, special)) push_recent_value(*value, field_recent_values(setting));
}

std::string not_defined() { return "Not defined"; }

const char* const kSliceSuffixes[4] = {"cli", "sli", "ssl", "slc"};

const char* slice_suffix(int format) {
  return kSliceSuffixes[format >= 6 && format <= 9 ? format - 6 : 0];
}

// The name with its extension replaced by the part's (".cli") or the
// support's ("_s.cli", "_v.cli") suffix.
std::string slice_name(const std::string& base, const StlSlicePageData& d, bool support) {
  std::filesystem::path p(base);
  p.replace_extension();
  std::string name = p.string();
  if (support) name += d.tagged_support ? "_s" : "_v";
  return name + "." + slice_suffix(d.format);
}

}  // namespace

ToolPageValues& tool_page_values() { return g_values; }

std::string file_name_stem(const std::string& name) {
  const std::size_t cut = name.find_last_of("_\\/");
  std::string stem = cut == std::string::npos ? name : name.substr(cut + 1);
  if (const std::size_t dot = stem.rfind('.'); dot != std::string::npos) stem.resize(dot);
  return stem;
}

void stl_slice_page_load(StlSlicePageData& d) {
  const SlicingValues& sv = slicing_values();
  const PrintPrepValues& pp = operation_values().print;
  float thickness = pp.slice_thickness;
  if (const CPlatform* p = current_platform()) thickness = p->values[6];
  d.thickness = run_number(thickness, kSliceThickness);
  d.reduce = pp.slice_reduce ? 1 : 0;
  d.tolerance = run_number(pp.slice_tolerance, kSliceTolerance);
  d.on_disk = sv.to_disk ? 1 : 0;
  d.format = sv.format >= 6 && sv.format <= 9 ? sv.format : 6;
  int32_t* part = g_values.slice_part ? g_values.slice_part() : nullptr;
  int32_t* support = g_values.slice_support ? g_values.slice_support() : nullptr;
  d.has_part = part != nullptr;
  d.has_support = support != nullptr;
  d.tagged_support = !support || group_has_generated_supports(support) != 0;
  std::string base;
  if (int32_t* rec = current_node ? model_node_entity(current_node) : nullptr) {
    base = record_name(rec);
    strip_paren_suffix(base);
  } else {
    base = interface_text(IDS_UNTITLED, "Untitled");
  }
  d.part_file = d.has_part ? slice_name(base, d, false) : not_defined();
  d.support_file = d.has_support ? slice_name(base, d, true) : not_defined();
}

bool stl_slice_enabled(const StlSlicePageData& d, int control) {
  switch (control) {
    case IDC_SLICE_BROWSE: return d.on_disk != 0;
    case IDC_STL_SLICE_TOL: return d.reduce != 0;
    case IDC_STL_SLICE_PART: return d.has_part && d.on_disk;
    case IDC_STL_SLICE_SUPP: return d.has_support && d.on_disk;
    default: return true;
  }
}

void stl_slice_page_store(StlSlicePageData& d) {
  PrintPrepValues& pp = operation_values().print;
  SlicingValues& sv = slicing_values();
  pp.slice_reduce = d.reduce;
  pref_number_read_pushed(d.thickness.text, &pp.slice_thickness, run_list(kSliceThickness));
  pref_number_read_pushed(d.tolerance.text, &pp.slice_tolerance, run_list(kSliceTolerance));
  sv.thickness = pp.slice_thickness;
  sv.reduce = pp.slice_reduce;
  sv.tolerance = pp.slice_tolerance;
  sv.to_disk = d.on_disk;
  sv.format = d.format;
  // The slicer writes into the slice folder; a name that stands for no
  // model is none.
  const std::string folder = stl_slice_folder();
  const auto target = [&](const std::string& name) -> std::string {
    if (name.empty() || name == not_defined()) return {};
    return folder.empty() ? name : (std::filesystem::path(folder) / name).string();
  };
  sv.part_file = target(d.part_file);
  sv.support_file = target(d.support_file);
}

std::string stl_slice_folder() {
  std::string folder = g_values.slice_folder;
  if (folder.empty()) core_value_get(STG_SLICE_DIRECTORY, folder);
  return folder;
}

void stl_slice_folder_chosen(const std::string& folder) {
  g_values.slice_folder = folder;
  core_value_set(STG_SLICE_DIRECTORY, folder);
}

std::string slice_browse_filter() {
  std::string filter;
  for (const char* s : {"CLI (.cli)|*.cli", "SLI (.sli)|*.sli", "SSL (.ssl)|*.ssl", "SLC (.slc)|*.slc"})
    filter += (filter.empty() ? "" : "|") + std::string(s);
  return filter;
}

bool stl_slice_browsed(StlSlicePageData& d, const std::string& name, int filter_index) {
  if (filter_index < 1 || filter_index > 4 || name.empty()) return false;
  g_values.slice_filter_index = filter_index;
  d.format = 5 + filter_index;
  d.part_file = slice_name(name, d, false);
  d.support_file = slice_name(name, d, true);
  return true;
}

void zcompen_page_load(ZcompenPageData& d) {
  const PrintPrepValues& pp = operation_values().print;
  d.distance = run_number(pp.z_compensation, kZDistance);
  d.angle = run_number(pp.z_compensation_angle, kZAngle);
}

void zcompen_page_store(ZcompenPageData& d) {
  PrintPrepValues& pp = operation_values().print;
  pref_number_read_pushed(d.distance.text, &pp.z_compensation, run_list(kZDistance));
  pref_number_read_pushed(d.angle.text, &pp.z_compensation_angle, run_list(kZAngle));
}

void reduce_page_load(ReducePageData& d) {
  const ReductionValues& rv = operation_values().reduction;
  d.mode = rv.mode == 1 ? 1 : 0;
  d.max_distance = page_number_of(rv.max_distance, STG_RED_MAX_DIST);
  d.sharp_corner = page_number_of(rv.sharp_corner, STG_RED_SHARP_CORNER);
  d.min_angle = page_number_of(rv.min_angle, STG_RED_MIN_ANGLE);
}

bool reduce_corner_enabled(int mode) { return mode == 0; }

bool reduce_page_store(ReducePageData& d, PageCheckError* error) {
  float dist = 0.0f, corner = 0.0f, angle = 0.0f;
  if (!page_unit_check(d.max_distance.text, IDC_REDU_MAX_DIST, 0,
                       "maximum distance from original", 2, &dist, error) ||
      !page_unit_check(d.sharp_corner.text, IDC_REDU_PRESERVE, 0, "angle defining sharp corners",
                       2, &corner, error) ||
      !page_unit_check(d.min_angle.text, IDC_REDU_NEWANGLE, 0, "minimum angle for new triangles",
                       2, &angle, error))
    return false;
  ReductionValues& rv = operation_values().reduction;
  rv.mode = d.mode;
  rv.max_distance = dist;
  rv.sharp_corner = corner;
  rv.min_angle = angle;
  push_recent_value(dist, field_recent_values(STG_RED_MAX_DIST));
  push_recent_value(corner, field_recent_values(STG_RED_SHARP_CORNER));
  push_recent_value(angle, field_recent_values(STG_RED_MIN_ANGLE));
  return true;
}

void refine_page_load(RefinePageData& d) {
  const MeshOperationValues& mv = operation_values().mesh;
  d.choice = mv.refine_mode == 0 ? 1 : 0;
  d.edge_length = page_number_of(mv.refine_edge_length, STG_REF_EDGE_LEN);
}

void refine_page_store(RefinePageData& d) {
  MeshOperationValues& mv = operation_values().mesh;
  mv.refine_mode = d.choice == 1 ? 0 : 1;
  pref_number_read_pushed(d.edge_length.text, &mv.refine_edge_length, field_recent_values(STG_REF_EDGE_LEN));
}

void hollow_page_load(HollowPageData& d) {
  const MeshOperationValues& mv = operation_values().mesh;
  float largest = 0.0f;
  d.extents = selection_size_text(&largest);
  // Without a selection (or of no size) the field keeps the stored value.
  const float proposal = selection_count() > 0 && largest > 0.0f ? largest / 20.0f : mv.shell_min_distance;
  d.min_distance = page_number_of(proposal, STG_SH_MINDIST);
  d.accuracy = special_number(mv.shell_accuracy, -1.0f, STG_SH_ACCURACY, special_word_default());
  d.advanced_shown = !IsMvpEdition();
  d.inside = d.advanced_shown ? (mv.shell_direction & 1) != 0 : 1;
  d.outside = d.advanced_shown ? (mv.shell_direction & 2) != 0 : 0;
}

bool hollow_page_store(HollowPageData& d, PageCheckError* error) {
  float distance = 0.0f;
  if (!page_unit_check(d.min_distance.text, IDC_SHELL_MINDIST, 0, "minimum distance", 2, &distance,
                       error) ||
      !special_check(d.accuracy.text, special_word_default(), IDC_SHELL_ACCURACY, 0, "accuracy", 2,
                     error))
    return false;
  MeshOperationValues& mv = operation_values().mesh;
  mv.shell_direction = (d.inside ? 1 : 0) + (d.outside ? 2 : 0);
  special_store(d.accuracy.text, &mv.shell_accuracy, -1.0f, STG_SH_ACCURACY);
  mv.shell_min_distance = distance;
  push_recent_value(distance, field_recent_values(STG_SH_MINDIST));
  return true;
}

void triangulate_page_load(TriangulatePageData& d) {
  const TriangulationValues& tv = triangulation_values();
  g_values.quick_triangulation = 0;
  d.quick = 0;
  d.repair_items[0] = interface_text(0, "Do not repair");
  d.repair_items[1] = interface_text(0, "Repair always");
  d.repair = tv.pages_control == 0 ? 0 : 1;
  d.surface_accuracy = page_number_of(tv.surface_accuracy, STG_F_S2T);
  d.boundary_accuracy = special_number(tv.boundary_accuracy, -1.0f, STG_F_TC2, special_word_default());
  d.repair_tolerance =
      special_number(tv.triangle_error_tolerance, -1.0f, STG_F_GAPS2, special_word_default());
  d.max_edge = special_number(tv.max_edge_length, -2.0f, STG_F_EDGE_LEN, special_word_not_restricted());
}

bool triangulate_page_store(TriangulatePageData& d, PageCheckError* error) {
  float surface = 0.0f;
  if (!page_unit_check(d.surface_accuracy.text, IDC_TRI_S2T, 0, "accuracy", 2, &surface, error) ||
      !special_check(d.boundary_accuracy.text, special_word_default(), IDC_TRI_TC2, 0,
                     "accuracy for the boundaries", 2, error) ||
      !special_check(d.repair_tolerance.text, special_word_default(), IDC_TRI_GAPS2, 0,
                     "error tolerance", 1, error))
    return false;
  TriangulationValues& tv = triangulation_values();
  g_values.quick_triangulation = d.quick;
  tv.pages_control = d.repair;
  special_store(d.boundary_accuracy.text, &tv.boundary_accuracy, -1.0f, STG_F_TC2);
  special_store(d.repair_tolerance.text, &tv.triangle_error_tolerance, -1.0f, STG_F_GAPS2);
  special_store(d.max_edge.text, &tv.max_edge_length, -2.0f, STG_F_EDGE_LEN);
  tv.surface_accuracy = surface;
  push_recent_value(surface, field_recent_values(STG_F_S2T));
  return true;
}

void fit_page_load(FitPageData& d) {
  d.surface = std::clamp(fit_to_curves_settings().surface_mode, 0, 2);
  d.tolerance = page_number_of(operation_values().mesh.fit_tolerance, STG_PF_TOLERANCE);
}

void fit_page_store(FitPageData& d) {
  MeshOperationValues& mv = operation_values().mesh;
  fit_to_curves_settings().surface_mode = d.surface;
  pref_number_read(d.tolerance.text, &mv.fit_tolerance);
  if (!(mv.fit_tolerance >= kFitMinimum)) {
    const std::string text = interface_text(
        0, "Fit surface tolerance too small, set to minimum value 0.002 units.");
    if (g_values.tell)
      g_values.tell(text);
    else
      MsgBoxOk(text.c_str());
    mv.fit_tolerance = kFitMinimum;
  }
  fit_to_curves_settings().tolerance = mv.fit_tolerance;
  push_recent_value(mv.fit_tolerance, field_recent_values(STG_PF_TOLERANCE));
}
