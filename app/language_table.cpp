#include "app/language_table.h"

namespace {

#include "texts_rows.inc"

// The generated tables end with a row of id -1, which the spans leave out.
template <typename T, std::size_t N>
std::span<const T> rows(const T (&table)[N]) {
  return {table, N - 1};
}

}  // namespace

std::span<const BuiltinText> builtin_menu_texts() { return rows(kMenuTexts); }
std::span<const BuiltinText> builtin_command_texts() { return rows(kCommandTexts); }
std::span<const BuiltinText> builtin_message_texts() { return rows(kMessageTexts); }
std::span<const BuiltinDialog> builtin_dialogs() { return rows(kDialogTexts); }
std::span<const BuiltinText> builtin_dialog_items() { return rows(kDialogItemTexts); }
