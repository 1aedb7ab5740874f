// The tools window's help text as short interactions use it: set a text,
// or put one over the shown text and take it back afterwards. The three
// entries act only in operation mode 1 (the model tree with the tools
// window); in any other mode, and while no tools window exists, they change
// nothing and answer an empty text. Each answers the text shown before.
#pragma once

#include <string>

// The help text becomes the text; the saved texts are dropped.
std::string set_tool_help_text(const std::string& text);
// The shown text is saved, then the text is shown.
std::string push_tool_help_text(const std::string& text);
// The last saved text is shown again (nothing when none is saved).
std::string pop_tool_help_text();

