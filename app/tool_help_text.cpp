#include "app/tool_help_text.h"

#include "app/tools_window.h"

std::string set_tool_help_text(const std::string& text) {
  return get_operation_mode() == 1 ? tools_set_hint(text) : std::string();
}

std::string push_tool_help_text(const std::string& text) {
  return get_operation_mode() == 1 ? tools_push_hint(text) : std::string();
}

std::string pop_tool_help_text() { return get_operation_mode() == 1 ? tools_pop_hint() : std::string(); }
