#include "dialogs/view_corner.h"

#include <wx/glcanvas.h>
#include <wx/window.h>

#include "app/main_frame.h"

namespace {

// The 3D view: the first shown GL window inside the main frame.
wxWindow* view_window(wxWindow* under) {
  if (!under) return nullptr;
  for (wxWindow* child : under->GetChildren()) {
    if (child->IsKindOf(wxCLASSINFO(wxGLCanvas)) && child->IsShown()) return child;
    if (wxWindow* found = view_window(child)) return found;
  }
  return nullptr;
}

}  // namespace

void place_at_view_corner(wxWindow* window) {
  wxWindow* view = view_window(g_main_frame);
  wxWindow* corner = view ? view : g_main_frame;
  if (window && corner) window->Move(corner->ClientToScreen(wxPoint(2, 2)));
}
