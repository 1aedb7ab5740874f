#include "curveedit/editor_input.h"

namespace {

EditorInputHost g_host{};
// The event being handled (its keys answer editor_keys).
const EditorEvent* g_event = nullptr;

}  // namespace

EditorInputHost& editor_input_host() { return g_host; }
void editor_input_host_reset() { g_host = EditorInputHost{}; }

uint32_t editor_keys() {
  uint32_t keys = g_event ? g_event->modifiers : g_host.key_state ? g_host.key_state() : 0;
  if (keys & kEditorSuper) keys |= kEditorAlt;
  return keys;
}

EditorEventScope::EditorEventScope(const EditorEvent& event) : previous_(g_event) { g_event = &event; }
EditorEventScope::~EditorEventScope() { g_event = previous_; }
