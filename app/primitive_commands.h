// The Create Geometry primitive commands (Plane, Box, Sphere, Cylinder,
// Cone, Torus) and the document's services of the primitive shells. The
// primitive dialog lives above the shell: the program installs it here at
// start-up; without it the commands stay disabled.
#pragma once

#include <cstdint>

class wxEvtHandler;

struct PrimitiveDialogHooks {
  // Runs the primitive dialog on the stored type's page; OK creates the
  // primitive. 1 for OK, 0 for Cancel.
  int (*run)() = nullptr;
};
PrimitiveDialogHooks& primitive_dialog_hooks();
void primitive_dialog_hooks_reset();

// Whether the primitive commands may run now: a dialog installed, an edition
// of 2, 4 or 5, at most one tree item selected, no macro recorded, no
// operation running.
bool primitive_commands_enabled();

// Primitive...: in Large-STL mode the question whether to leave it (nothing
// unless Yes), then the dialog on the stored type's page; the model tree bar
// and (but in edition 4) the tools window shown after. 1 for OK.
int create_primitive();

// The design commands: the faceted choice (on in the built edition), the
// type of the command, then create_primitive.
int run_primitive_command(int command);

// The undo step before a new primitive: none while supports, drain holes or
// pins are placed (they loop under their own step) nor in an empty model.
void record_create_primitive_step();

// 1 while add_primitive_to_model adds an object.
int adding_objects();

// The printer platform's Show: one undo step, the platform's group and its
// box (shape 0) or cylinder (1) from the six values (transform/platform_shapes.h),
// the tree rebuilt and the views redrawn. 1 when the shape was made.
int show_platform_shape(const char* name, int shape, const float values[6]);

// A new object of the model into the model tree, selected; the view fitted
// (the model's first object: every pane to the scene; a later one: the
// active pane to the current node) and redrawn.
void add_primitive_to_model(int32_t* rec);

// The shells' undo step, document hand-over and front colour, and the
// support commands' box and cylinder maker.
void install_primitive_services();

// Binds the commands on the handler and notes them for the menus; installs
// the services. Once, at start-up.
void install_primitive_commands(wxEvtHandler* handler);
