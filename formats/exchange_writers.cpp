#include "formats/exchange_writers.h"

int write_iges_vda_file(const int32_t*, const char*, const std::filesystem::path&, int) {
  return 0;
}

int replace_outside_loop_by_domain_boundary(int32_t**, RecordBuffer*, const int32_t*) { return 0; }
