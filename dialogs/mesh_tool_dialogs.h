// The dialogs of the triangle-mesh tools: the edge reduction's parameters
// ("Edge Reduce"), the edge bits of a picked triangle edge and of its
// neighbour (a modeless window of the edge-bit mode) and the options of
// selecting objects by a drawn polygon ("Selection options").
#pragma once

#include <wx/dialog.h>

#include <string>

#include "dialogs/parameter_pages.h"
#include "model/operation_values.h"

class wxCheckBox;
class wxRadioButton;
class wxStaticText;
class wxTextCtrl;

constexpr int IDD_EDGE_REDUCE = 10922;
// Window ids; the toolkit takes none above 32767, so the template's ids
// above it are taken less 2000.
constexpr int IDC_RED_NOF_TRIANGLES_F = 32551;
constexpr int IDC_RED_NOF_TRIANGLES = 30885;
constexpr int IDC_RED_EDGE_LENGTH_F = 32424;
constexpr int IDC_RED_MIN_EDGE_LEN = 30881;
constexpr int IDC_RED_EDGE_LEN_COEFF = 30883;
constexpr int IDC_RED_METHOD_EDGE = 30456;
constexpr int IDC_RED_METHOD_TRIANGLES = 30574;
constexpr int IDC_RED_METHOD_DEVIATION = 30575;
constexpr int IDC_RED_MAX_DEVIATION_F = 30908;
constexpr int IDC_RED_MAX_DEVIATION = 30906;
constexpr int IDC_RED_KEEP_SURFACES = 30889;
constexpr int IDC_RED_KEEP_TEXTURES = 30900;
constexpr int IDC_RED_KEEP_COLORS = 30901;
constexpr int IDC_RED_MAX_NRM_ANGLE_F = 30897;
constexpr int IDC_RED_MAX_NRM_ANGLE = 30898;
constexpr int IDC_RED_OPEN_EDGE_ANGLE = 30909;
constexpr int IDC_RED_TEX_EDGE_ANGLE = 30902;
constexpr int IDC_RED_COLOR_EDGE_ANGLE = 30904;
constexpr int IDC_RED_DEFAULTS = 30913;

// The reduction's parameters. The caller sets `values` before ShowModal and
// reads them after OK; the values the dialog does not show pass through.
class CEdgeReduceDlg : public AcceptDialog {
 public:
  CEdgeReduceDlg();
  int ShowModal() override;

  ReductionValues values;

  // The steps of the method buttons (0 minimum edge length, 1 maximum number
  // of triangles, 2 maximum deviation) and of "Defaults", on the controls.
  void OnMethod(int method);
  void OnDefaults();
  // The controls written from the values and enabled by the method.
  void LoadControls();

 private:
  bool Accept() override;
  bool ReadControls();
  void EnableByMethod();

  wxRadioButton* method_[3] = {};
  wxCheckBox* use_count_ = nullptr;
  wxTextCtrl* count_ = nullptr;
  wxCheckBox* use_length_ = nullptr;
  wxTextCtrl* min_length_ = nullptr;
  wxTextCtrl* coeff_ = nullptr;
  wxCheckBox* use_deviation_ = nullptr;
  wxTextCtrl* deviation_ = nullptr;
  wxCheckBox* keep_surfaces_ = nullptr;
  wxCheckBox* keep_textures_ = nullptr;
  wxCheckBox* keep_colours_ = nullptr;
  wxCheckBox* use_normal_ = nullptr;
  wxTextCtrl* normal_ = nullptr;
  wxTextCtrl* open_angle_ = nullptr;
  wxTextCtrl* texture_angle_ = nullptr;
  wxTextCtrl* colour_angle_ = nullptr;
};

// The reduction's values as "Defaults" sets them (those the dialog shows;
// the others of `v` are kept).
void reduction_dialog_defaults(ReductionValues* v);

constexpr int IDD_EDGELINE_BITS_DLG = 10811;
constexpr int IDC_ELB_E_EDGE_CHECK = 32424;
constexpr int IDC_ELB_E_START_CHECK = 32425;
constexpr int IDC_ELB_E_END_CHECK = 32428;
constexpr int IDC_ELB_N_EDGE_CHECK = 32427;
constexpr int IDC_ELB_N_START_CHECK = 32426;
constexpr int IDC_ELB_N_END_CHECK = 32429;
constexpr int IDC_ELB_E_TR_VALUE = 32557;
constexpr int IDC_ELB_E_NUM_VALUE = 32558;
constexpr int IDC_ELB_N_TR_VALUE = 32561;
constexpr int IDC_ELB_N_NUM_VALUE = 32563;
constexpr int IDC_ELB_SET_VALUES = 32568;
constexpr int IDC_ELB_QUIT = 32567;

// "Triangle edge bits": the bits Edge, Start and End of the picked edge and
// of its neighbour edge. One window for the program, made on demand.
class CEdgelineBitsDlg : public wxDialog {
 public:
  CEdgelineBitsDlg();

  int edge[3] = {0, 0, 0};
  int has_neighbour = 0;
  int neighbour[3] = {0, 0, 0};
  std::string edge_triangle, edge_number, neighbour_triangle, neighbour_number;

  // The members into the controls, the boxes enabled for what is there.
  void LoadControls();
  // "Set Values": the controls read and handed to the edge-bit mode.
  void OnSetValues();

 private:
  wxCheckBox* edge_box_[3] = {};
  wxCheckBox* neighbour_box_[3] = {};
  wxStaticText* texts_[4] = {};
};

// The edge-bit mode's entry points. show makes the window when there is none
// and shows it; set_values does nothing without a window, else stores the
// picked edge (and its neighbour's, cleared when has_neighbour is 0) and
// shows them; hide destroys the window.
void edge_bits_window_show();
void edge_bits_window_set_values(const char* edge_triangle, const char* edge_number, int* edge_bit,
                                 int* start_bit, int* end_bit, int has_neighbour,
                                 const char* neighbour_triangle, const char* neighbour_number,
                                 int* neighbour_edge_bit, int* neighbour_start_bit, int* neighbour_end_bit);
void edge_bits_window_hide();
// The window, null when there is none.
CEdgelineBitsDlg* edge_bits_window();

constexpr int IDD_POLYSELECTION_DIALOG = 10391;
constexpr int IDC_SELECT_REMOVE = 31535;
constexpr int IDC_SELECT_KEEPOLD = 31532;
constexpr int IDC_SELECT_INVERT = 31533;
constexpr int IDC_SELECT_FOURVIEWS = 31537;
constexpr int IDC_SELECT_INSIDE = 30485;
constexpr int IDC_SELECT_OUTSIDE = 30486;
constexpr int IDC_SELECT_TOUCHING = 30487;
constexpr int IDC_SELECT_ONLYVISIBLE = 30593;
constexpr int IDC_SELECT_ALLACTIVE = 30594;

// "Selection options": after OK `flags` holds the polygon selection flags
// (app/mesh_tool_dialog_hooks.h).
class PolySelectionDlg : public AcceptDialog {
 public:
  explicit PolySelectionDlg(bool four_panes = false);

  int flags = 0;
  int position = 0;  // 0 completely inside, 1 completely outside, 2 touching
  int source = 0;    // 0 only visible objects, 1 all active objects

 private:
  bool Accept() override;
  bool four_panes_;
  wxRadioButton* position_[3] = {};
  wxRadioButton* source_[2] = {};
  wxCheckBox* remove_ = nullptr;
  wxCheckBox* keep_old_ = nullptr;
  wxCheckBox* invert_ = nullptr;
  wxCheckBox* four_views_ = nullptr;
};

// The flags of the dialog's choices.
int poly_selection_flags(int position, int source, bool keep_old, bool invert, bool four_views,
                         bool four_panes, bool remove);

// Fills the mesh tool entries of the hook table.
void install_mesh_tool_dialogs();
