// Output options of the STL, DXF and IGES writers as the save dialog's
// Properties button offers them: each dialog loads the program-wide options
// when it opens and stores them on OK only; its public members hold the
// choice for the caller.
#pragma once

#include <string>
#include <vector>

#include <wx/dialog.h>

#include "app/number_fields.h"
#include "app/output_options_hooks.h"

constexpr int IDD_FILE_OUTPUT_IGES = 10370;
constexpr int IDD_FILE_OUTPUT_STL = 10371;
constexpr int IDD_FILE_OUTPUT_DXF = 10372;
constexpr int IDC_STLFORMAT_ASCII = 31054;
constexpr int IDC_STLFORMAT_SEPARATE = 31055;
constexpr int IDC_STLFORMAT_COLORS = 31414;
constexpr int IDC_STLFORMAT_COLORS_INVRGB = 31420;
constexpr int IDC_DXF_DOHEADER = 31060;
constexpr int IDC_DXF_DOTABLES = 31062;
constexpr int IDC_DXF_LAYERS_ELEM = 30715;
constexpr int IDC_DXF_LAYERS_MATER = 30717;
constexpr int IDC_DXF_ALLTOENT = 31417;
constexpr int IDC_DXF_SEPARCLINES = 31415;
constexpr int IDC_DXF_FACETED_3DFACE = 30706;
constexpr int IDC_DXF_FACETED_POLYFMESH = 30713;
constexpr int IDC_IGES_DEFAULT = 31444;
constexpr int IDC_IGES_EXPLICIT = 31445;
constexpr int IDC_IGES_PARAM_SPLINES = 31446;
constexpr int IDC_IGES_RAT_BSPLINES = 31447;
constexpr int IDC_IGES_TRIM_POLYLINES = 31448;
constexpr int IDC_IGES_TRIM_SPLINES = 31449;
constexpr int IDC_IGES_TRIM_TOL = 31450;

// ---- The options without windows ----

struct StlOutputChoice {
  int separate_files = 0;
  int text_format = 0;
  int colours = 0;
  int inverted_rgb = 0;
};
StlOutputChoice stl_output_load();
void stl_output_store(const StlOutputChoice& c);

struct DxfOutputChoice {
  int header = 1;
  int layers_by_materials = 0;
  int all_to_entities = 0;
  int polyface_mesh = 0;
  int tables = 1;
  int separate_arcs_lines = 1;
};
DxfOutputChoice dxf_output_load();
void dxf_output_store(const DxfOutputChoice& c);

struct IgesOutputChoice {
  int flags = 0;
  int surface_form = 1;
  int trim_form = 0;
  std::string tolerance_text;
  std::vector<std::string> tolerance_list;
  float tolerance = 0.0f;
};
// The trim tolerances used in this run, newest first; starts with 0.
RecentValues& iges_trim_tolerances();
IgesOutputChoice iges_output_load();
// A tolerance text that is no number keeps the stored tolerance; the
// tolerance stored goes first in the recent list.
void iges_output_store(IgesOutputChoice& c);

// ---- The dialogs ----

class CFileOutSTL : public wxDialog {
 public:
  explicit CFileOutSTL(wxWindow* parent);
  StlOutputChoice choice;
};

class CFileOutDxf : public wxDialog {
 public:
  explicit CFileOutDxf(wxWindow* parent);
  DxfOutputChoice choice;
};

class CFileOutIges : public wxDialog {
 public:
  explicit CFileOutIges(wxWindow* parent);
  IgesOutputChoice choice;
};

// Runs the dialog of the file type (FT_STL, FT_DXF, FT_IGES) modally over
// the parent; true for OK. Other types: false.
bool run_file_output_options(int file_type, wxWindow* parent);
// Puts run_file_output_options behind the save dialog's "Properties".
void install_file_output_options();
