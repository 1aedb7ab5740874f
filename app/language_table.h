// The program's built-in interface texts with their English defaults,
// generated from data/texts.tsv: menu captions, command prompts ("prompt",
// a line feed, "tooltip"), dialog texts and messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

struct BuiltinText {
  int32_t id;
  const char* key;
  const char* text;
};

// A dialog's rows in builtin_dialog_items(): `count` rows from `first`; the
// first row carries the dialog's own id and key and its title.
struct BuiltinDialog {
  int32_t id;
  const char* key;
  std::size_t first;
  std::size_t count;
};

std::span<const BuiltinText> builtin_menu_texts();
std::span<const BuiltinText> builtin_command_texts();
std::span<const BuiltinText> builtin_message_texts();
std::span<const BuiltinDialog> builtin_dialogs();
std::span<const BuiltinText> builtin_dialog_items();
