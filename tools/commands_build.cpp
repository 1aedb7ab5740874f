// commands_build TABLE HEADER ROWS: turns the command table into the header
// of the command symbols (HEADER) and the C++ rows of the command table
// (ROWS). A file whose bytes would not change is left alone, so that its
// users are not rebuilt.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/whole_file.h"
#include "tools/commands_table.h"
#include "tools/tool_main.h"

namespace {

bool read_all(const char* path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool update(const std::filesystem::path& target, const std::string& bytes, std::string& error) {
  std::string old;
  if (read_all(target.c_str(), old) && old == bytes) return true;
  std::error_code ec;
  std::filesystem::create_directories(target.parent_path(), ec);
  return replace_whole_file(target, bytes, error);
}

}  // namespace

static int tool_body(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: commands_build TABLE HEADER ROWS\n");
    return 2;
  }
  std::string text;
  if (!read_all(argv[1], text)) {
    std::fprintf(stderr, "commands_build: cannot read %s\n", argv[1]);
    return 1;
  }
  std::vector<commands::CommandRow> rows;
  std::string error;
  if (!commands::parse_command_table(text, rows, error)) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
    return 1;
  }
  if (!update(argv[2], commands::build_symbols_header(rows), error) ||
      !update(argv[3], commands::build_cpp_rows(rows), error)) {
    std::fprintf(stderr, "commands_build: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

int main(int argc, char** argv) { return tool_main("commands_build", argc, argv, tool_body); }
