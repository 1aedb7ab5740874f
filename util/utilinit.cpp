// Start-up records of the utility library's modules.
#include "util/utilinit.h"

#include <cstdio>

namespace {

UtilBuildRecord g_own;
bool g_own_filled = false;

}  // namespace

int util_check_build_options(const UtilBuildRecord* record, UtilBuildRecord* own_out, UtilTrap* trap) {
  if (!g_own_filled) {
    g_own = UtilBuildRecord{1, 15, "Util/utilinit"};
    g_own_filled = true;
  }
  if (record && record->precision != g_own.precision) {
    const char* other = record->source ? record->source : "";
    std::fputs("?Fatal error detected initializing Util:\n", stderr);
    std::fprintf(stderr, "Incompatible compilation options %s vs %s\n", g_own.source, other);
    std::fprintf(stderr, "%s was compiled with -DDOUBLE\n", (g_own.precision & 1) ? g_own.source : other);
    if (trap) util_raise(trap, UTIL_CODE_BUILD_OPTIONS);
    return 0;
  }
  if (own_out) *own_out = g_own;
  return 1;
}

void reset_util_check() { g_own_filled = false; }
