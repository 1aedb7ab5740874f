// The modal dialogs of the join, extrusion, thin-wall, basket and
// reinforcement commands, reached through hooks that the dialogs install.
// A command whose dialog is not installed is disabled.
#pragma once

struct FixDialogHooks {
  // "Extrude distance" (CStlExtrudeDlg): edits *distance; 1 OK, 0 Cancel.
  int (*stl_extrude)(float* distance) = nullptr;
  // "Allowed minimum wall thickness:" (CStlThinwallDlg); 1 OK, 0 Cancel.
  int (*thin_wall)(float* thickness) = nullptr;
  // The extrude dialog of a shell or surface (CExtrudeICSurfDialog): the
  // direction (0 to 5 the axes -X, +X, -Y, +Y, -Z, +Z, 6 the mean normal, 7
  // the reversed mean normal), the thickness and "Yes, create solid".
  int (*extrude_surface)(int* direction, float* thickness, int* solid) = nullptr;
  // "Create Basket" (CCreateBasketDlg): the wireframe thickness in units and
  // the part inside the surfaces in %.
  int (*create_basket)(float* thickness, float* inside) = nullptr;
  // "Internal Support" (CInternalSupport): the reinforcement settings, edited
  // in place on OK.
  int (*internal_support)(double* z_move, int* copy_mode, double* z_level,
                          double* z_distance) = nullptr;
};
FixDialogHooks& fix_dialog_hooks();
void fix_dialog_hooks_reset();
