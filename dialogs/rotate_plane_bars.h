// The small modeless windows beside the view while a plane rotation waits
// for its picks: "Rotate triangle-to-plane" (one triangle) and "Rotate
// plane-to-plane" (three points). Their radio buttons set the work plane
// (transform/user_plane.h) at once, "User" only while a user plane is
// defined; Cancel ends the running mode as Esc does, which erases the
// picked points' markers and hides the window. Each window is made when its
// mode starts (without a parent) and destroyed when the mode ends.
#pragma once

class wxDialog;

// The radio index (0 XY, 1 YZ, 2 ZX, 3 Viewing, 4 User) of a work plane
// code, and the code a radio index sets.
int rotate_bar_index_of_plane(int plane);
int rotate_bar_plane_of_index(int index);

// The open window of the transform state (11 plane-to-plane, 19
// triangle-to-plane), null while none is open.
wxDialog* rotate_plane_bar(int state);

// The show and hide entries of each bar.
void rotonfa_bar_show();
void rotonfa_bar_hide();
void rotontr_bar_show();
void rotontr_bar_hide();

// Installs the bars behind the plane rotations' hooks (app/rotate_bars.h).
void install_rotate_plane_bars();
