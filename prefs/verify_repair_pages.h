// The data of the Verify Shells, Repair Shells and Verify Surfaces pages:
// what each page loads when its window is made, what Defaults puts back and
// what OK stores, in the pages' order. The windows (prefs/preference_sheet.h)
// exchange their controls with these members.
#pragma once

#include <string>
#include <vector>

// Control ids of the pages.
constexpr int IDD_PREFPG_VERIFY_NEW = 10531;
constexpr int IDD_PREFPG_REPAIR_NEW = 10532;
constexpr int IDD_PREFPG_SRF_VERIFY = 10085;
constexpr int IDC_STL_CHECK_INTERSECTIONS = 32330;
constexpr int IDC_STL_REPORT_GAPS = 32333;
constexpr int IDC_STL_SEPARATE_PARTS = 32334;
constexpr int IDC_STL_SEPARATE_FACES = 32329;
constexpr int IDC_STL_SEPARATE_TOL = 32336;
constexpr int IDC_STL_CHECK_COHERENT = 32331;
constexpr int IDC_STL_EQUAL_NORMAL = 32353;
constexpr int IDC_STL_MERGE_COEFF = 32355;
constexpr int IDC_BUTTON_MORE_VERIFY = 32799;
constexpr int IDC_REPAIR_INTER = 30724;
constexpr int IDC_STL_REP_SEPARATE_PARTS = 30726;
constexpr int IDC_REPAIR_FLAT_OPEN = 32917;
constexpr int IDC_STICHGAP = 30280;
constexpr int IDC_STICHGAPTOL = 30283;
constexpr int IDC_FILLGAP = 30277;
constexpr int IDC_FILLGAPTOL = 30282;
constexpr int IDC_FILL_TEXTURE = 32918;
constexpr int IDC_REPAIR_CUT_INTER = 32361;
constexpr int IDC_REPAIR_COHERENT = 30725;
constexpr int IDC_MINIMIZE_OFFEND2 = 32363;
constexpr int IDC_EQUAL_NORMAL = 32357;
constexpr int IDC_MERGE_COEFF = 32359;
constexpr int IDC_BUTTON_MORE_REPAIR = 32800;
constexpr int IDC_SRF_ERRORS = 30272;
constexpr int IDC_SRF_ERROR_TOL = 30275;
constexpr int IDC_SRF_ACCURACY = 30278;
constexpr int IDC_CHECK_DUPLICATES = 30317;
constexpr int IDC_SRF_DUPLICATE_TOL = 30281;

constexpr float kFillAllGaps = -3.0f;

// Values of the repair runs that no setting keeps (start values at every
// program start); the program hands them to the commands after OK.
struct RepairPageValues {
  int skip_flat_open_shells = 1;
  int fill_without_texture = 1;
  int auto_delete[6] = {0, 0, 0, 0, 0, 0};  // floating, intersecting, overlapping,
                                            // multiple, multi-edge, at gap
  int stores = 0;  // how often the repair page stored its values
};
RepairPageValues& repair_page_values();

// The questions the pages ask at OK; tests put answers in. Null: the boxes.
struct PageQuestions {
  // The separate-faces question: 1 turns Separate faces on, 0 leaves it
  // off, -1 when the hidden box was not shown (nothing changes).
  int (*separate_faces_off)() = nullptr;
  // The flat/open question of the full product: 1 leaves such shells alone.
  int (*leave_flat_open)() = nullptr;
  // Whether a selected model's last verification found flat or open shells
  // without thin shells (null: the selection's repair status says).
  int (*selection_has_flat_open)() = nullptr;
};
PageQuestions& page_questions();

// A number field of a page: its text and its drop-down list.
struct PageNumber {
  std::string text;
  std::vector<std::string> list;
};

// A failed check: the control to go back to and the message.
struct PageCheckError {
  int control = 0;
  std::string message;
};

struct VerifyPageData {
  int check_intersections = 1;  // 32330
  int report_gaps = 1;          // 32333
  int separate_parts = 1;       // 32334, checked at every opening
  int separate_faces = 1;       // 32329
  std::string separate_tol;     // 32336
  int coherent = 0;             // 32331
  std::string overlap_limit;    // 32353
  std::string merge_coeff;      // 32355
};
void verify_page_load(VerifyPageData& d);
void verify_page_defaults(VerifyPageData& d);
// Checks and stores; false with the error and nothing stored on a bad field.
bool verify_page_store(VerifyPageData& d, PageCheckError* error);

struct RepairPageData {
  int check_intersections = 1;  // 30724
  int separate_parts = 0;       // 30726
  int repair_flat_open = 1;     // 32917, checked at every opening
  int stitch = 1;               // 30280
  PageNumber stitch_tol;        // 30283
  int fill = 1;                 // 30277
  PageNumber fill_size;         // 30282: "All" and the recent sizes
  int fill_texture = 0;         // 32918
  int cut_intersections = 0;    // 32361
  int separate_faces = 1;       // 32329
  std::string separate_tol;     // 32336
  int coherent = 0;             // 30725
  int minimize = 0;             // 32363, unchecked at every opening
  std::string overlap_limit;    // 32357
  std::string merge_coeff;      // 32359
};
void repair_page_load(RepairPageData& d);
void repair_page_defaults(RepairPageData& d);
bool repair_page_store(RepairPageData& d, int selected_items, PageCheckError* error);

struct SurfaceVerifyPageData {
  int report_errors = 1;   // 30272
  PageNumber error_tol;    // 30275
  PageNumber accuracy;     // 30278
  int report_duplicates = 1;  // 30317
  PageNumber duplicate_tol;   // 30281
};
void surface_verify_page_load(SurfaceVerifyPageData& d);
bool surface_verify_page_store(SurfaceVerifyPageData& d, PageCheckError* error);

// The unit name of a model unit code ("mm" for an unknown code).
const char* unit_label(int unit_code);
