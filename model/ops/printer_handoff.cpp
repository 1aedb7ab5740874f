#include "model/ops/printer_handoff.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <vector>

#include "core/entity.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "mesh/mesh_context.h"
#include "model/io/direct_output.h"
#include "model/io/entity_names.h"
#include "model/io/file_output.h"
#include "model/io/slice_output.h"
#include "model/io/stl_records.h"
#include "model/ops/tool_op_helpers.h"
#include "model/temp_files.h"
#include "model/io/tool_runner.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxStem = 31;

int write_qnr(int32_t* group, const fs::path& path) {
  return output_qnr_file(group, path, kOutputCreator, OUT_DXF_CURRENT);
}

int write_slc(int32_t* group, const fs::path& path) {
  return write_slice_output(group, path, SLICE_SLC);
}

int write_qnr_model(int32_t* root, const fs::path& path) {
  return output_qnr_file(root, path, kOutputCreator, OUT_DXF);
}

PrinterHandoffWriters g_writers{write_qnr, write_slc, write_qnr_model};

bool stem_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

bool holds_triangle_model(const int32_t* group) {
  bool found = false;
  rec_for_each_child(group, [&](const int32_t* c) {
    found = is_triangle_object_kind(c);
    return !found;
  });
  return found;
}

// The group as binary STL; 1 written, 0 failed, -1 nothing to write.
int write_stl(int32_t* group, const fs::path& path) { return write_mesh_stl(group, path); }

}  // namespace

PrinterHandoffWriters& printer_handoff_writers() { return g_writers; }

void printer_handoff_reset() {
  g_writers = PrinterHandoffWriters{write_qnr, write_slc, write_qnr_model};
}

bool printer_program_usable(const fs::path& program) {
  if (program.empty() || !program.is_absolute()) return false;
  struct stat st {};
  return ::stat(program.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         ::access(program.c_str(), X_OK) == 0;
}

std::string printing_program_caller_error(int pid) {
  if (pid <= 0) return "no calling program";
  if (pid != static_cast<int>(::getppid())) return "the calling program is not this program's parent";
  return {};
}

std::string notify_printing_program(int pid, int value) {
  if (std::string error = printing_program_caller_error(pid); !error.empty()) return error;
  sigval v{};
  v.sival_int = value;
  if (::sigqueue(pid, SIGUSR1, v) != 0) {
    const int e = errno;
    return "signal failed, error=" + std::to_string(e) + " (" + std::strerror(e) + ")";
  }
  return {};
}

std::string printer_file_stem(const int32_t* group) {
  std::string name = entity_display_name(group);
  strip_paren_suffix(name);
  if (name.size() > kMaxStem) name.resize(kMaxStem);
  for (char& c : name)
    if (!stem_char(c)) c = '_';
  return name;
}

int printer_program_argv(const fs::path& program, const std::string& option,
                         const fs::path& file) {
  const std::string p = program.string();
  const std::size_t cut = p.find_last_of("/\\:");
  const std::string name = cut == std::string::npos ? p : p.substr(cut + 1);
  return spawn_program(program, {name, option, file.string()});
}

int send_to_printer_program(const fs::path& program, const std::string& option, int file_kind,
                            int32_t* group) {
  if (!group || listdepth_of_subtype(rec_subtype(group)) != LEVEL_GROUP) return 0;
  const std::string stem = printer_file_stem(group);
  const bool mesh = holds_triangle_model(group);
  if (!mesh && !is_large_interset3_group(group)) return 0;

  const char* extension = !mesh ? "slc" : file_kind == kHandoffQnr ? "qnr" : "stl";
  const fs::path file = make_numbered_path({}, stem, extension);
  if (file.empty()) {
    report_save_error((get_temp_dir() / (stem + "." + extension)).string());
    return 1;
  }
  int written = 0;
  if (!mesh)
    written = g_writers.slc(group, file);
  else if (file_kind == kHandoffQnr)
    written = g_writers.qnr(group, file);
  else
    written = write_stl(group, file);
  if (written > 0)
    printer_program_argv(program, option, file);
  else if (written == 0)
    report_save_error(file.string());
  ::unlink(file.c_str());
  return 1;
}
