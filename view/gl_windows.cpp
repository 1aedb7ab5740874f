#include "view/gl_windows.h"

namespace {

GlWindowNode* g_head = nullptr;
GlWindowNode* g_tail = nullptr;
GlWindowNode* g_current = nullptr;

}  // namespace

GlWindowNode* gl_window_head() { return g_head; }
GlWindowNode* gl_window_tail() { return g_tail; }
GlWindowNode* gl_window_current() { return g_current; }

int gl_window_count() {
  int n = 0;
  for (GlWindowNode* p = g_head; p; p = p->next) ++n;
  return n;
}

GlWindowNode* gl_window_add(GlWindowTarget* window) {
  int passed = 0;
  for (GlWindowNode* p = g_head; p; p = p->next, ++passed) {
    if (p->window == window) {
      g_current = p;
      return p;
    }
  }
  auto* node = new GlWindowNode;
  node->window = window;
  node->ordinal = passed;
  node->prev = g_tail;
  if (g_tail) g_tail->next = node;
  g_tail = node;
  if (!g_head) g_head = node;
  g_current = node;
  return node;
}

bool gl_window_remove(GlWindowTarget* window) {
  GlWindowNode* node = g_head;
  while (node && node->window != window) node = node->next;
  if (!node) return false;
  if (node->prev) node->prev->next = node->next;
  if (node->next) node->next->prev = node->prev;
  if (g_head == node) g_head = node->next;
  if (g_tail == node) g_tail = node->prev;
  if (g_current == node) g_current = g_tail;
  delete node;
  return true;
}
