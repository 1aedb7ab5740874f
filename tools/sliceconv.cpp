// sliceconv: the converter between CLI and SLI slice files. The SLI layout is
// not known here, so every call fails: exit status 1 with one line on stderr.
#include <cstdio>

#include "tools/tool_main.h"

static int tool_body(int, char**) {
  std::fprintf(stderr, "sliceconv: converter not available\n");
  return 1;
}

int main(int argc, char** argv) { return tool_main("sliceconv", argc, argv, tool_body); }
