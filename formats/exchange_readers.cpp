#include "formats/exchange_readers.h"

#include <string>

#include "core/shell.h"
#include "formats/dxf_read.h"
#include "formats/obj_read.h"
#include "formats/point_readers.h"
#include "formats/qnr_arrays.h"
#include "formats/qnr_reader.h"

int read_dxf_file(const std::filesystem::path& path) {
  return read_dxf_model(path.stem().string().substr(0, 31), path, nullptr);
}
int read_nastran_file(const std::filesystem::path& path) { return read_nastran_deck(path); }
int read_obj_file(const std::filesystem::path& path) { return read_obj_model(path); }
int read_xyz_file(const std::filesystem::path& path) { return read_xyz_list(path); }
void qnr_conversion_reset(int keep_table) {
  const int keep = keep_table || qnr_insert_reading;
  qnr_arrays_free(keep ? 0 : 1);
  if (!keep) qnr_clear_kept_scale();
}
int qnr_unit_code() { return qnr_get_units(); }
