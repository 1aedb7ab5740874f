// The pictures, tooltips and status-bar prompts of the toolbar buttons.
#pragma once

#include <wx/bmpbndl.h>

#include <cstdint>
#include <string>
#include <string_view>

// A toolbar command's picture: the desktop icon theme's name for the common
// commands (empty for the program's own) and the built-in SVG picture's
// name, which stands in when the theme has none.
struct ToolPicture {
  int32_t command;
  const char* theme_name;
  const char* picture;
};

// The command's row, or null when it has none.
const ToolPicture* tool_picture(int32_t command);
// The built-in SVG text of the picture of that name, or null.
const char* builtin_picture_svg(std::string_view name);

// The button picture at that size (16x16 on the bars) and its multiples for
// HiDPI: the theme's icon for a common command, else the built-in picture;
// an empty bundle for a command without a row.
wxBitmapBundle toolbar_picture(int32_t command, const wxSize& size);

// The command's menu caption without "&", the accelerator label and a
// trailing "...": the current language's menu text, else the built-in one.
std::string menu_caption_text(int32_t command);
// The button's tooltip: the text table's tip, else the menu caption.
std::string toolbar_tip(int32_t command);
// The button's status-bar prompt: the text table's prompt, else the tip.
std::string toolbar_prompt(int32_t command);
