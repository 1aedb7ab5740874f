#include "formats/exchange_writers.h"

#include "formats/vdafs_write.h"

int write_iges_vda_file(const int32_t* records, const char* creator,
                        const std::filesystem::path& path, int iges) {
  if (iges) return 0;
  return write_vdafs_file(records, creator ? creator : "", path);
}

int replace_outside_loop_by_domain_boundary(int32_t**, RecordBuffer*, const int32_t*) { return 0; }
