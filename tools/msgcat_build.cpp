// msgcat_build TABLE OUTDIR: turns the message table into "msg.str" and
// "msg.inx" in OUTDIR.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/msgcat_table.h"
#include "tools/tool_main.h"

static int tool_body(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: msgcat_build TABLE OUTDIR\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "msgcat_build: cannot open %s\n", argv[1]);
    return 1;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    std::fprintf(stderr, "msgcat_build: cannot read %s\n", argv[1]);
    return 1;
  }
  msgcat::MessageTable table;
  std::string error;
  if (!msgcat::parse_message_table(text, table, error)) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
    return 1;
  }
  if (!msgcat::write_catalogue(msgcat::build_catalogue(table), argv[2], error)) {
    std::fprintf(stderr, "msgcat_build: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

int main(int argc, char** argv) { return tool_main("msgcat_build", argc, argv, tool_body); }
