// sliceconv: the converter between CLI and SLI slice files. The SLI layout is
// not known here, so every call fails: exit status 1 with one line on stderr.
#include <cstdio>

int main() {
  std::fprintf(stderr, "sliceconv: converter not available\n");
  return 1;
}
