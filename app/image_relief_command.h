// "From image..." (ID_IMAGETOTR): a picture chosen in an open dialog becomes
// a relief of triangles in the model (view/image_relief.h), one undo step
// "From Image". Enabled while no operation runs.
#pragma once

#include <functional>
#include <string>

class wxEvtHandler;

// Binds the command and its update rule on the handler and installs the
// view's model-insert hooks. Once, at start-up.
void install_image_relief_command(wxEvtHandler* handler);
// The command's work after the dialog: the picture loaded and its relief
// added. 1 when triangles were added.
int run_image_relief(const std::string& path);
// The picture's dialog the command shows (installed from above): 1 when it
// ended with OK and a picture is loaded (view/image_relief.h). Unset, the
// command asks for a file in an open dialog.
std::function<int()>& image_relief_dialog();
// The relief of the loaded picture added as one undo step (none on an empty
// model). 1 when triangles were added.
int run_loaded_image_relief();
