// Arbitrary bytes as a language file: read into fresh text tables under the
// English code, then every table's and dialog's text looked up as the
// interface looks them up. No kept translation may be longer than the bound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/language.h"
#include "app/language_table.h"
#include "fuzz/folder_file.h"

namespace {

std::size_t g_sink = 0;

void check(const LangRow* row) {
  if (!row) return;
  if (row->translated && row->translated_text.size() > kLanguageTextMaxBytes) std::abort();
  g_sink += std::string(row->text()).size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::FolderFile file;
  static const bool ready = file.create("fuzz_language_file", "english0409.lng");
  if (!ready || !file.fill(data, size)) return 0;
  CLanguageStrings strings;
  strings.ReadLanguageFile(file.path(), "0409");
  for (const BuiltinText& t : builtin_menu_texts()) check(strings.FindMenuRow(t.id));
  for (const BuiltinText& t : builtin_command_texts()) check(strings.FindCommandRowByKey(t.key));
  for (const BuiltinText& t : builtin_message_texts()) check(strings.FindMessageRow(t.id));
  for (const BuiltinDialog& d : builtin_dialogs()) {
    if (const std::vector<LangRow>* items = strings.FindDialogStrings(d.id))
      for (const LangRow& row : *items) check(&row);
  }
  std::string name;
  int id = 0;
  strings.ParseLanguageFileName("german0407.lng", name, id);
  return 0;
}
