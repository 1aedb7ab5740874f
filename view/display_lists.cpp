#include "view/display_lists.h"

#include <GL/gl.h>

#include <utility>

#include "view/view_hooks.h"

namespace {

std::vector<std::pair<unsigned, int>> g_lists;
int g_armed = 0;
CapturedImage g_capture;

void no_dirty(int) {}
void none() {}
void no_view_state(int) {}

ViewHooks g_hooks{no_dirty, none, none, no_view_state};

}  // namespace

ViewHooks& view_hooks() { return g_hooks; }
void view_hooks_reset() { g_hooks = ViewHooks{no_dirty, none, none, no_view_state}; }

void register_display_lists(unsigned first, int count) {
  if (first && count > 0) g_lists.emplace_back(first, count);
}

int display_list_count() {
  int n = 0;
  for (const auto& l : g_lists) n += l.second;
  return n;
}

void free_display_lists() {
  for (const auto& [first, count] : g_lists) glDeleteLists(first, count);
  g_lists.clear();
}

int gl_capture_frame(int kind) {
  switch (kind) {
    case 1:
      g_armed = 1;
      return 1;
    case 2:
      if (!g_armed) return 0;
      g_armed = 0;
      return 1;
    case 0: {
      if (!g_armed) return 0;
      GLint vp[4] = {0, 0, 0, 0};
      glGetIntegerv(GL_VIEWPORT, vp);
      if (vp[2] <= 0 || vp[3] <= 0) return 0;
      const std::size_t row = (static_cast<std::size_t>(vp[2]) * 3 + 3) & ~std::size_t{3};
      g_capture.width = vp[2];
      g_capture.height = vp[3];
      g_capture.rows.assign(row * static_cast<std::size_t>(vp[3]), 0);
      glPixelStorei(GL_PACK_ALIGNMENT, 4);
      glReadBuffer(GL_FRONT);  // the frame was swapped to the front
      glReadPixels(vp[0], vp[1], vp[2], vp[3], GL_RGB, GL_UNSIGNED_BYTE, g_capture.rows.data());
      return 1;
    }
    default:
      return 0;
  }
}

void gl_capture_release() {
  g_armed = 0;
  g_capture = CapturedImage{};
}

int gl_capture_armed() { return g_armed; }

const CapturedImage& capture_image() { return g_capture; }
