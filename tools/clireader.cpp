// clireader: the converter between CLI and SSL or SLC slice files. Those
// layouts are not known here, so every call fails: exit status 1 with one
// line on stderr.
#include <cstdio>

int main() {
  std::fprintf(stderr, "clireader: converter not available\n");
  return 1;
}
