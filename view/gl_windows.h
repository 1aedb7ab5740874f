// The program-wide list of the view's OpenGL windows: one node per view
// window that has a rendering context, with head, tail and current node. The
// current node names the active view.
#pragma once

class CShellView;

// A GL window as the list and the redraw see it.
class GlWindowTarget {
 public:
  virtual ~GlWindowTarget() = default;
  // Makes the window's rendering context current on it; false on failure.
  virtual bool MakeCurrent() = 0;
  // Swaps its front and back buffers; false on failure.
  virtual bool SwapBuffers() = 0;
  // Its client size in pixels.
  virtual void ClientSize(int& width, int& height) const = 0;
  // The view the window belongs to (null for a window of no view).
  virtual CShellView* View() const = 0;
};

struct GlWindowNode {
  GlWindowTarget* window = nullptr;
  int ordinal = 0;  // nodes in the list when this one was added
  GlWindowNode* prev = nullptr;
  GlWindowNode* next = nullptr;
};

GlWindowNode* gl_window_head();
GlWindowNode* gl_window_tail();
GlWindowNode* gl_window_current();
int gl_window_count();

// Finds the window's node, or appends a new one at the tail; either becomes
// the current node. Returns the node.
GlWindowNode* gl_window_add(GlWindowTarget* window);
// Unlinks and frees the window's node (a current node that was this one
// becomes the tail). false when the window has no node.
bool gl_window_remove(GlWindowTarget* window);
