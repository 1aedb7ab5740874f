// texts_build TABLE ROWS LNG [COMMANDS]: turns the interface-text table into
// the C++ rows of the built-in text tables (ROWS) and the English language
// file (LNG). With the command table, every command's menu text joins the
// menu table under its symbol, unless the text table has that key.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/commands_table.h"
#include "tools/texts_table.h"
#include "tools/tool_main.h"

static int tool_body(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: texts_build TABLE ROWS LNG [COMMANDS]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "texts_build: cannot open %s\n", argv[1]);
    return 1;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    std::fprintf(stderr, "texts_build: cannot read %s\n", argv[1]);
    return 1;
  }
  texts::TextTables tables;
  std::string error;
  if (!texts::parse_text_table(text, tables, error)) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
    return 1;
  }
  if (argc == 5) {
    std::ifstream cin(argv[4], std::ios::binary);
    const std::string ctext((std::istreambuf_iterator<char>(cin)), std::istreambuf_iterator<char>());
    std::vector<commands::CommandRow> rows;
    if (!cin || !commands::parse_command_table(ctext, rows, error)) {
      std::fprintf(stderr, "%s: %s\n", argv[4], cin ? error.c_str() : "cannot read");
      return 1;
    }
    texts::add_command_menu_rows(rows, tables);
  }
  if (!texts::write_file(argv[2], texts::build_cpp_rows(tables), error) ||
      !texts::write_file(argv[3], texts::build_language_file(tables, "0409", "English"), error)) {
    std::fprintf(stderr, "texts_build: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

int main(int argc, char** argv) { return tool_main("texts_build", argc, argv, tool_body); }
