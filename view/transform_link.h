// The view's side of the interactive transforms: the panes, overlay lines,
// clips and interaction states that the transforms read and ask for, and
// the Transform state's entries of the interaction-state hooks.
#pragma once

// Installs the services (transform/view_link.h) and the hooks; called when
// the view starts.
void transform_link_install();

// The pick modes' modal bracket: begin raises the pick capture, updates the
// cursor, disables the other input with the text "Sorry, transformation
// operation unfinished" and sets the frame's accelerators aside; end enables
// the input again, drops the capture, restores the accelerators, pops the
// interaction state and releases the mouse.
void begin_interactive_operation();
void end_interactive_operation();
// end_interactive_operation without the pop: for a
// state that its owner has already popped.
void end_interactive_input();
