// The data of the Check Draft Angle, Draft STL, Separate (split at the
// parting line), Connect Pins, Surface Input and Triangulate pages: what a
// page shows when its window is made and what OK stores. Opening a page
// changes no value, except that Surface Input turns a stored unit code above
// 2 into 2 at once; Connect Pins' "Scale" is stored when it is clicked, so
// Cancel keeps it. Texts that are not numbers leave unvalidated values as
// they were. The windows (prefs/preference_sheet.cpp) exchange their
// controls with these.
#pragma once

#include "prefs/verify_repair_pages.h"

// The pages' control ids (some names are used by other windows too).
namespace tooling_ids {
constexpr int IDD_PREFPG_PARTING = 10086;
constexpr int IDD_PREFPG_DRAFT = 10216;
constexpr int IDD_PREFPG_SPLIT_PARTING = 10236;
constexpr int IDD_PREFPG_CONNECT = 10280;
constexpr int IDD_PREFPG_SRF_INPUT = 10087;
constexpr int IDD_MARRANT_TRIANGULATE = 10359;

constexpr int IDC_PL_DRAFT_ANGLE = 30312;
constexpr int IDS_DRAFT_ANGLE = 40046;

constexpr int IDC_DAFT_INTERACTIVE = 30877;
// The draft page's number fields in their order on the page.
constexpr int kDraftFields[9] = {30878, 30879, 30880, 30882, 30884, 30886, 30888, 30890, 30894};

constexpr int IDC_SPLIT_AT_TOP = 30914;
constexpr int IDC_SPLIT_AT_BOTTOM = 30915;
constexpr int IDC_SPLIT_VERTICAL_TOL = 30917;

constexpr int IDC_CONNECT_CYL = 31046;
constexpr int IDC_CONNECT_CONE = 31047;
constexpr int IDC_CONNECT_SPHERE = 31051;
constexpr int IDC_CONNECT_SIZE = 31048;
constexpr int IDC_CONNECT_LENGTH = 31050;
constexpr int IDC_CONNECT_SCALE = 30871;

constexpr int IDC_SRF_INPUT_TOL = 30313;
constexpr int IDS_CONVERSION_TOL = 40042;
constexpr int IDC_UNITS_MM = 30571;
constexpr int IDC_UNITS_INC = 30630;
constexpr int IDC_UNITS_AS_IS = 30697;
constexpr int IDC_SRF_INPUT_ADVANCED = 30034;
constexpr int IDC_SRF_INPUT_RECOMPUTE = 30804;
constexpr int IDC_SRF_INPUT_CHECK = 30861;
constexpr int IDC_SRF_INPUT_VDASET = 30862;

constexpr int IDC_MARRANT_FILLGAP = 31269;
constexpr int IDC_MARRANT_EDGELEN = 31270;
constexpr int IDC_MARRANT_ORIENT = 31271;
constexpr int IDC_MARRANT_TRITOL = 31266;
constexpr int IDC_MARRANT_FILLGAPTOL = 31267;
constexpr int IDC_MARRANT_EDGELENTOL = 31268;
}  // namespace tooling_ids

// Check Draft Angle: the angle, 0 or more.
struct PartingPageData {
  PageNumber angle;
};
void parting_page_load(PartingPageData& d);
bool parting_page_store(PartingPageData& d, PageCheckError* error);

// The draft parameters of the run; only the draft command's Interactive
// switch (operation_values().mesh.draft_interactive) is read elsewhere.
struct DraftPageValues {
  float angle_w = 1.0f;
  float profile_p = 0.08f;
  int min_triangles_m = 0;
  float thinness_c = 0.079f;
  float verticality_n = 0.05f;
  int max_degree_l = 20;
  float area_ratio_r = 0.0001f;
  float curvature_u = 0.0001f;
  float distance_e = 0.0f;
};
DraftPageValues& draft_page_values();

struct DraftPageData {
  int interactive = 0;
  PageNumber numbers[9];  // in the order of tooling_ids::kDraftFields
};
void draft_page_load(DraftPageData& d);
void draft_page_store(DraftPageData& d);

// Separate at the parting line: the side and the vertical area tolerance
// (more than 0). OK also sets the separation method to parallel areas.
struct SplitPartingPageData {
  int top = 0;  // 1 "top", 0 "bottom"
  PageNumber tolerance;
};
void split_parting_page_load(SplitPartingPageData& d);
bool split_parting_page_store(SplitPartingPageData& d, PageCheckError* error);

// Connect Pins. The shape is the radio (ConnectorType, model/operation_values.h);
// a stored type that is none of 3, 4 and 2 shows Cone. The length is free
// unless the sphere is chosen (connector_length_enabled).
struct ConnectPageData {
  int shape = 1;
  int scale = 0;
  PageNumber diameter, length;
};
void connect_page_load(ConnectPageData& d);
// "Scale" clicked: stored at once.
void connect_scale_clicked(ConnectPageData& d, int on);
void connect_page_store(ConnectPageData& d);

// Surface Input. The radio index: 0 MM, 1 Inches, 2 As Is (unit codes 2, 1
// and 0).
struct SurfaceInputPageData {
  int units = 2;
  PageNumber tolerance;  // more than 0
  int recompute = 0;
  int check = 1;
  int vdasets = 0;
};
void surface_input_page_load(SurfaceInputPageData& d);
bool surface_input_page_store(SurfaceInputPageData& d, PageCheckError* error);
// Whether the page shows its advanced checks; hidden at start, kept for the
// run.
bool& surface_input_advanced();

// Triangulate (the medical triangulation's options).
struct MarrantTriangulatePageData {
  int fill_gaps = 0;
  int limit_edge_length = 0;
  int orient = 0;
  PageNumber accuracy, gap_size, max_size;
};
void marrant_triangulate_page_load(MarrantTriangulatePageData& d);
void marrant_triangulate_page_store(MarrantTriangulatePageData& d);
