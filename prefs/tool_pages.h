// The data of the Slice STL, Z-compensation, Reduce STL, Refine STL, Hollow,
// Triangulate and Fit to Curves pages: what a page shows when its window is
// made and what OK stores. Opening a page never changes a stored value: the
// platform's slice thickness, the slice file names and Hollow's wall
// thickness (the largest selected extent / 20) are proposals shown in their
// fields and stored on OK. Fields that take a word ("default", "not
// restricted") show and read it with FormatSpecialValue/ParseSpecialValue.
// The windows (prefs/preference_sheet.cpp) exchange their controls with these.
#pragma once

#include <cstdint>
#include <string>

#include "prefs/verify_repair_pages.h"

constexpr int IDC_STL_SLICE_THICK = 30919;
constexpr int IDC_SLICE_REDUCTION = 30932;
constexpr int IDC_STL_SLICE_TOL = 30922;
constexpr int IDC_STL_SLICE_PART = 30926;
constexpr int IDC_STL_SLICE_SUPP = 30928;
constexpr int IDC_SLICE_ON_DISK = 30934;
constexpr int IDC_SLICE_BROWSE = 30924;
constexpr int IDC_ZCOMP_DIST = 30889;
constexpr int IDC_ZCOMP_VANGLE = 30891;
constexpr int IDC_REDU_ALL_TRIANGLES = 30459;
constexpr int IDC_REDU_THIN_TRIANGLES = 30576;
constexpr int IDC_REDU_MAX_DIST = 30276;
constexpr int IDC_REDU_PRESERVE = 30279;
constexpr int IDC_REDU_NEWANGLE = 30453;
constexpr int IDC_REFINE_AVG = 30733;
constexpr int IDC_REFINE_ELEN = 30734;
constexpr int IDC_REFINE_EDGE_LEN = 30735;
constexpr int IDC_SHELL_EXTENTS = 32596;
constexpr int IDC_SHELL_MINDIST = 30665;
constexpr int IDC_SHELL_ACCURACY = 30666;
constexpr int IDC_SHELL_MORE = 30248;
constexpr int IDC_VOXEL_INSIDE = 30228;
constexpr int IDC_VOXEL_OUTSIDE = 30229;
constexpr int IDC_TRI_S2T = 30631;
constexpr int IDC_TRI_TC2 = 30633;
constexpr int IDC_TRI_GAPS2 = 30632;
constexpr int IDC_TRI_EDGE_LEN = 30643;
constexpr int IDC_TRI_PP_CTRL = 30634;
constexpr int IDC_TRIANG_QUICK = 31549;
constexpr int IDC_TRIANG_MORE = 30635;
constexpr int IDC_FIT_TOLERANCE = 30867;
constexpr int IDC_FIT_SURFACE = 30872;

// Values of these pages that no setting keeps, and what the pages ask of
// the program (null: as stated).
struct ToolPageValues {
  int quick_triangulation = 0;
  int slice_filter_index = 1;  // the Browse filter chosen last, from 1
  std::string slice_folder;    // the folder chosen last in Browse
  // The part and the support model chosen for slicing; null: none.
  int32_t* (*slice_part)() = nullptr;
  int32_t* (*slice_support)() = nullptr;
  // The fit tolerance message; null: the message box.
  void (*tell)(const std::string& text) = nullptr;
};
ToolPageValues& tool_page_values();

// The name of a file without its folder (up to the last "_", "\" or "/")
// and without its extension.
std::string file_name_stem(const std::string& name);

struct StlSlicePageData {
  PageNumber thickness;  // the platform's slice thickness when one is current
  int reduce = 0;
  PageNumber tolerance;
  int on_disk = 1;
  bool has_part = false, has_support = false;
  bool tagged_support = false;  // the support names end in "_s"
  std::string part_file;        // "Not defined" without a part
  std::string support_file;     // "Not defined" without a support
  int format = 6;               // 6 CLI, 7 SLI, 8 SSL, 9 SLC
};
void stl_slice_page_load(StlSlicePageData& d);
// Whether a control of the page is enabled for the page's state.
bool stl_slice_enabled(const StlSlicePageData& d, int control);
void stl_slice_page_store(StlSlicePageData& d);
// The Browse filter: the slice formats' filter texts joined by "|".
std::string slice_browse_filter();
// The folder of the slice files: the one chosen last in Browse, else the
// setting STG_SLICE_DIRECTORY.
std::string stl_slice_folder();
// A folder chosen in Browse, kept for the run and in the setting.
void stl_slice_folder_chosen(const std::string& folder);
// A name chosen in Browse (without its folder) with the filter index (from
// 1): the names with the format's suffix and the format. False when the
// index names no format (nothing changes).
bool stl_slice_browsed(StlSlicePageData& d, const std::string& name, int filter_index);

struct ZcompenPageData {
  PageNumber distance;
  PageNumber angle;
};
void zcompen_page_load(ZcompenPageData& d);
void zcompen_page_store(ZcompenPageData& d);

struct ReducePageData {
  int mode = 0;  // 0 all triangles, 1 thin triangles
  PageNumber max_distance, sharp_corner, min_angle;
};
void reduce_page_load(ReducePageData& d);
// "Preserve corners less than" only for all triangles.
bool reduce_corner_enabled(int mode);
bool reduce_page_store(ReducePageData& d, PageCheckError* error);

struct RefinePageData {
  int choice = 0;  // radio index: 0 average edge length (mode 1), 1 edge length (mode 0)
  PageNumber edge_length;
};
void refine_page_load(RefinePageData& d);
void refine_page_store(RefinePageData& d);

struct HollowPageData {
  std::string extents;
  PageNumber min_distance;  // the proposal: largest / 20; the stored value without a selection
  PageNumber accuracy;      // "default" for -1
  int inside = 1, outside = 0;
  bool advanced_shown = true;  // the edition shows the accuracy and direction
};
void hollow_page_load(HollowPageData& d);
bool hollow_page_store(HollowPageData& d, PageCheckError* error);

struct TriangulatePageData {
  PageNumber surface_accuracy;
  PageNumber boundary_accuracy;  // "default" for -1
  PageNumber repair_tolerance;   // "default" for -1
  PageNumber max_edge;           // "not restricted" for -2
  int repair = 1;                // 0 do not repair, 1 repair always
  int quick = 0;
  std::string repair_items[2];
};
void triangulate_page_load(TriangulatePageData& d);
bool triangulate_page_store(TriangulatePageData& d, PageCheckError* error);

struct FitPageData {
  int surface = 0;  // 0 curved, 1 plane, 2 ruled
  PageNumber tolerance;
};
void fit_page_load(FitPageData& d);
// A tolerance below 0.002 becomes 0.002 with its message.
void fit_page_store(FitPageData& d);
