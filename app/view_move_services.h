// Fills the view's hooks for moving the view and notes its commands as handled.
#pragma once

void install_view_move_services();
