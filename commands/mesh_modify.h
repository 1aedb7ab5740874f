// The mesh modification commands of the document: Reduce, Refine, Offset,
// Triangulate, Check Draft Angle, Boolean and Separate. Their cores are the
// entries of model/ops/mesh_modify_cores.h and surfaces/surface_triangulation.h;
// Boolean opens the main frame's Boolean dialog (app/boolean_dialog.h).
#pragma once

// What the commands ask of the main frame; null entries answer 0.
struct MeshModifyServices {
  // The user mode: 2 Expert Mode, 1 Prompted Mode, 0 before either.
  int (*user_mode)() = nullptr;
};
MeshModifyServices& mesh_modify_services();

// Start state: no services, Offset's colour question not yet asked.
void mesh_modify_reset();

// Whether the command's core is installed: the entry of mesh_modify_cores()
// for Reduce, Refine, Offset and Check Draft Angle, the triangulation hook
// for Triangulate, the Boolean dialog for Boolean; Separate has none yet.
// Other commands: true.
bool mesh_modify_core_present(int command);

// The draft check, with (full 1) or without (0) its checks, parameters and
// undo step.
void CheckDraftAngle(int full);

// The command handlers.
void OnReduce();
// Modify > Reduce...: the in-process reducer with the reduce settings.
void OnEdgeReduce();
void OnRefine();
void OnOffset();
void OnTriangulate();
void OnParting();
void OnBoolean();
// Multiple Join: the selected shells (every model when the root alone is
// selected) joined into one through the multiple join of
// app/boolean_dialog.h; greyed without it.
void OnBooleanMultiple();
void OnSeparate();

// Create Basket: no symbol in the command table.
inline constexpr int kIdCreateBasket = 20908;
// Check Thin Walls: the thin-wall triangles of the selected shells (every
// model when the root alone is selected) marked after the thickness dialog.
void OnFixmodelCheckthinwalls();
// Extrude from surface: a shell or one of its faces extruded after the
// extrude dialog, then verified and repaired. Also the tools window's.
void DoExtrudeIcsurf();
void OnExtrudeIcsurf();
// Create Basket: wireframe baskets of the selected shells after the basket
// dialog.
void OnCreateBasket();
// Start state of the run's once-asked questions (tests).
void extrude_commands_reset();
