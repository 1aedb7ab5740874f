#include "app/placement_tools.h"

namespace {

PlacementToolHooks g_hooks;

}  // namespace

PlacementToolHooks& placement_tool_hooks() { return g_hooks; }
void placement_tool_hooks_reset() { g_hooks = PlacementToolHooks{}; }

bool placement_dialogs_available() {
  return g_hooks.create && g_hooks.toggle_position && g_hooks.first_position && g_hooks.free_positions &&
         g_hooks.end_state && g_hooks.destroy;
}

bool split_tool_available() {
  return g_hooks.start_split && g_hooks.straight_line_split && g_hooks.value_split && g_hooks.split_running;
}
