#include "formats/exchange_readers.h"

#include <string>

#include "core/shell.h"
#include "formats/dxf_read.h"

namespace {

int not_available(const char* format) {
  const std::string text = std::string("Reading ") + format + " files is not available.";
  MsgBoxWarn(text.c_str());
  return 0;
}

}  // namespace

int read_dxf_file(const std::filesystem::path& path) {
  return read_dxf_model(path.stem().string().substr(0, 31), path, nullptr);
}
int read_nastran_file(const std::filesystem::path&) { return not_available("Nastran"); }
int read_obj_file(const std::filesystem::path&) { return not_available("OBJ"); }
int read_xyz_file(const std::filesystem::path&) { return not_available("XYZ"); }
int read_qnr_model(const std::filesystem::path&) { return not_available("QNR"); }
void qnr_conversion_reset(int) {}
int qnr_unit_code() { return 0; }
