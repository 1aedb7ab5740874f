// The dialogs of the mesh tools live above the shell: the program installs
// them here at start-up and the commands reach them through this table.
// The modal ones answer 1 for OK (values written back) and 0 for Cancel
// (nothing written); a command whose dialog is missing is disabled.
#pragma once

struct ReductionValues;

// Polygon selection flags: how an object's window box must meet the
// polygon, which objects take part and what happens to the old selection.
constexpr int kPolySelectTouching = 0x01;
constexpr int kPolySelectInside = 0x02;
constexpr int kPolySelectOutside = 0x04;
constexpr int kPolySelectAllActive = 0x08;
constexpr int kPolySelectFourViews = 0x10;
constexpr int kPolySelectInvert = 0x20;
constexpr int kPolySelectKeepOld = 0x40;
constexpr int kPolySelectRemove = 0x80;

struct MeshToolDialogHooks {
  // "Edge Reduce" (CEdgeReduceDlg): the reduction values edited in place.
  int (*edge_reduce)(ReductionValues* values) = nullptr;
  // "Selection options" (PolySelectionDlg): the polygon selection flags out;
  // four_panes tells whether the view shows four panes.
  int (*poly_selection)(int* flags, bool four_panes) = nullptr;
  // The edge-bit mode's steps behind the "Triangle edge bits" window: the
  // picked edge's Edge, Start and End bits, whether a neighbour edge is
  // there and its three bits (0 without one) applied; the mode ended.
  void (*edgeline_set_edge_bits)(const int picked[3], int has_neighbour, const int neighbour[3]) = nullptr;
  void (*edgeline_end_edge_bits)() = nullptr;
};
MeshToolDialogHooks& mesh_tool_dialog_hooks();
void mesh_tool_dialog_hooks_reset();
