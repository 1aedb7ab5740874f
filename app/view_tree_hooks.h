// What the 3D view calls of the model tree and the program: its hook entries
// filled, the view's command ids noted as handled.
#pragma once

void install_view_tree_hooks();
