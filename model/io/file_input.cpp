#include "model/io/file_input.h"

#include <algorithm>
#include <strings.h>
#include <sys/stat.h>

#include <vector>

#include "core/alloc.h"
#include "core/entity.h"
#include "core/file_io.h"
#include "core/header_fields.h"
#include "core/msgcat.h"
#include "core/msgout.h"
#include "core/native_file.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tree_edit.h"
#include "core/zero_words.h"
#include "formats/exchange_readers.h"
#include "formats/obj_read.h"
#include "formats/vdafs_import.h"
#include "mesh/mesh_context.h"
#include "mesh/mesh_read.h"
#include "mesh/stl_stream.h"
#include "mesh/tolerance.h"
#include "model/io/cad_converters.h"
#include "model/io/mesh_model_file.h"
#include "model/model_list.h"
#include "model/io/stl_records.h"
#include "vrml/vrml_reader.h"

namespace fs = std::filesystem;

int chosen_file_type = 0;
int model_units = UNIT_MM;
int32_t* last_input_record = nullptr;
int input_stopped = 0;
int guess_stl_units = 1;
SecretText password_text;
StlInputOptions stl_input_options;
SurfaceInputSettings surface_input_settings;
int (*object_units_hook)(int32_t* rec) = nullptr;

namespace {

struct ExtensionRow {
  const char* ext;
  int code;
};

// Searched from the top; the second "prt" row is never reached.
constexpr ExtensionRow kExtensions[] = {
    {"cvl", 25},    {"rv", 1},       {"rve", 2},     {"stl", 5},        {"astl", 5},
    {"ast", 5},
    {"vda", 3},     {"igs", 4},      {"iges", 4},    {"cli", 6},        {"sli", 7},
    {"ssl", 8},     {"slc", 9},      {"par", 10},    {"model", 11},     {"exp", 11},
    {"dlv", 11},    {"dxf", 12},     {"rmo", 19},    {"prt", 13},       {"step", 15},
    {"stp", 15},    {"prt", 14},     {"asm", 14},    {"CATPart", 16},   {"CATProduct", 16},
    {"fif", 17},    {"obj", 18},     {"3dm", 20},    {"xyz", 21},       {"wrl", 22},
    {"qnr", 23},
};
constexpr const char* kNamePrefixes[] = {"geom_", "cobj_"};

// The file progress window around one read.
class FileProgress {
 public:
  FileProgress(const char* title, const char* message) {
    file_progress_reset();
    file_progress_set_title(title);
    file_progress_set_label(message);
    file_progress_show();
  }
  ~FileProgress() { file_progress_hide(); }
};

// What a VDA-FS read passed over: the count and the first one's text.
std::string vdafs_problems_text(const VdafsReadSummary& sum) {
  return std::to_string(sum.problems) + " " + get_msg_current(3058) + " " + sum.first_problem;
}

// The unit code for a model whose largest extent is l.
int unit_from_extent(float l) {
  if (l < 0.254f) return UNIT_M;
  if (l < 10.0f) return UNIT_INCH;
  if (l < 25.4f) return UNIT_CM;
  return UNIT_MM;
}

// A path that names, after its links, a folder, a FIFO or a device: refused
// with one box naming it and its kind.
bool refused_as_no_regular_file(const fs::path& path) {
  struct stat st {};
  const int kind = ::stat(path.c_str(), &st) == 0 ? not_regular_error(st.st_mode) : 0;
  if (kind == 0) return false;
  show_file_message(110, path.string(), file_error_text(kind == EISDIR ? EISDIR : kNotRegularFile));
  return true;
}

int32_t* read_native(const fs::path& path, int type) {
  // A file that does not open is refused with its path and the reason.
  int err = 0;
  if (!open_regular_file(path, nullptr, &err).valid()) {
    show_file_message(110, path.string(), file_error_text(err));
    return nullptr;
  }
  // Plain files are read without the password, sealed ones with it.
  if (type == FT_NATIVE_SEALED || type == FT_NATIVE_SEALED2) {
    if (password_text)
      native_file_password = std::string(*password_text);
    else
      native_file_password = std::nullopt;
  } else {
    native_file_password = std::nullopt;
  }
  int ok = 0;
  {
    FileProgress progress("Tarvolund file input", "Input");
    ok = read_model_file_aux(path) != nullptr;
  }
  native_file_password = std::nullopt;
  if (!ok) return nullptr;
  if (object_units_hook) model_units = object_units_hook(work_buffer);
  return work_buffer;
}

// Facets left out for their coordinates: one notice.
void report_dropped_facets(const fs::path& path, const StlReadFault& fault) {
  if (fault.dropped > 0)
    show_file_message(3055, path.string(),
                      std::to_string(fault.dropped) + " " + get_msg_current(3056));
}

int32_t* read_stl(const fs::path& path, int* result) {
  *result = IR_MESH;
  StlReadFault fault;
  if (stl_input_options.large_file) {
    // Large-STL mode reads facet records straight into the model.
    int err = 0;
    if (!open_regular_file(path, nullptr, &err).valid()) {
      fault.fault = STL_FAULT_SYSTEM;
      fault.err = err;
      report_stl_read_fault(path, fault);
      return nullptr;
    }
    const int ok = read_stl_polyhd(path, is_ascii_stl_file(path) == 1, stl_input_options.colour, &fault);
    // Facets kept before an error stay (message 3047); a file that gave none is refused.
    const bool kept = fault.fault == STL_FAULT_NONE || fault.fault == STL_FAULT_TRUNCATED ||
                      fault.fault == STL_FAULT_BAD_FACET || fault.fault == STL_FAULT_LONG_TOKEN;
    if (!ok || !kept) {
      if (!input_stopped) report_stl_read_fault(path, fault);
      return nullptr;
    }
    report_dropped_facets(path, fault);
    last_input_record = large_stl_read && large_stl_group_offset >= 0
                            ? model_buffer + large_stl_group_offset
                            : work_buffer;
    return last_input_record;
  }
  MeshContext* ctx = nullptr;
  bool read = false;
  {
    FileProgress progress("STL Input", "Input");
    ctx = mesh_context_new();
    if (!ctx) return nullptr;
    // A file that gives no facet is refused as well.
    read = mesh_read_stl_file(path.string(), ctx, stl_input_options.colour,
                              stl_input_options.inverted_rgb, kind_colours[12], &fault) &&
           fault.fault == STL_FAULT_NONE;
    if (!read) {
      mesh_context_free(ctx);
      if (progress_stop_flag) input_stopped = 1;
    }
  }
  // The box comes once the progress window is closed.
  if (!read) {
    if (!input_stopped) report_stl_read_fault(path, fault);
    return nullptr;
  }
  report_dropped_facets(path, fault);
  int32_t* group = mesh_group_in_work_buffer(ctx);
  last_input_record = group;

  model_units = UNIT_MM;
  if (guess_stl_units && ctx->tree) {
    const float* b = ctx->tree->box;
    const float l = std::max({b[3] - b[0], b[4] - b[1], b[5] - b[2]});
    model_units = unit_from_extent(l);
  }
  return group;
}

// The settings step before surface inputs; 0 when cancelled.
int file_input_settings() { return 1; }

// A VDA-FS file read into the model by the surface driver; the temporary
// converter outputs are removed by the caller. The surfaces go into a group
// prepared at the model's end, the curves into a group after it (or, with
// VDASETs read into groups, into the groups of their sets); empty groups go
// again. The first group read is the answer. Boxes name the file as shown
// (the file the user chose, not a converter's output).
int32_t* read_surface_model(const fs::path& path, const fs::path& shown) {
  reserve_model_for_file(path);
  const std::ptrdiff_t at = rec_totlen(model_buffer);
  std::vector<int32_t> group(static_cast<std::size_t>(get_header_length_for_subtype(GROUP)), 0);
  init_record(group.data(), NODE, GROUP);
  if (!lastinsert(model_buffer, model_buffer, group.data())) return nullptr;
  const int sets = surface_input_settings.read_vdasets_as_groups ? kVdafsReadSetGroups : 0;
  const int ok = read_vdafs_file(path, sets, surface_input_settings.units == 1);
  if (ok && sets && !vdafs_last_read().sets_seen) surface_input_settings.read_vdasets_as_groups = 0;
  if (ok && work_buffer && rec_datalen(work_buffer) > 0) {
    std::vector<int32_t> curves(group.size(), 0);
    init_record(curves.data(), NODE, GROUP);
    curves.insert(curves.end(), work_buffer, work_buffer + rec_totlen(work_buffer));
    curves[W_DATALEN] = rec_totlen(work_buffer);
    const std::size_t need = static_cast<std::size_t>(rec_totlen(model_buffer)) + curves.size();
    if (need > model_buffer_capacity) {
      const int32_t* old = model_buffer;
      grow_model_buffer_or_exit(nullptr, &model_buffer, 2 * need);
      if (old != model_buffer) model_list_relocate(old, model_buffer);
    }
    lastinsert(model_buffer, model_buffer, curves.data());
    init_record(work_buffer, NODE, INTERSET3);
    work_buffer[W_DATALEN] = 0;
  }
  if (at < rec_totlen(model_buffer) && rec_datalen(model_buffer + at) == 0)
    delete_record(model_buffer + at, model_buffer);
  // A file that gave nothing is refused, saying why; one that lost elements
  // gives a notice. A failed open showed its box, a stop shows none.
  const VdafsReadSummary& sum = vdafs_last_read();
  if (!ok || at >= rec_totlen(model_buffer)) {
    if (ok && !sum.cancelled)
      show_file_message(313, shown.string(),
                        sum.problems ? vdafs_problems_text(sum) : std::string(get_msg_current(3053)));
    return nullptr;
  }
  if (sum.problems) show_file_message(3055, shown.string(), vdafs_problems_text(sum));
  last_input_record = model_buffer + at;
  return last_input_record;
}

void remove_temp(fs::path& p) {
  if (p.empty()) return;
  std::error_code ec;
  fs::remove(p, ec);
  p.clear();
}

int32_t* read_converted(const fs::path& path, int type, int* result) {
  if (!file_input_settings()) return nullptr;
  fs::path iges, vda;
  int ok = 0;
  switch (type) {
    case FT_IGES: ok = convert_iges_to_vda(path, &vda, 0, 0); break;
    case FT_CATIA: ok = convert_catia_to_vda(path, &vda); break;
    case FT_UG:
      ok = convert_ug_to_iges(path, &iges) && convert_iges_to_vda(iges, &vda, 1, 1);
      break;
    case FT_PROE:
      ok = convert_proe_to_iges(path, &iges) && convert_iges_to_vda(iges, &vda, 0, 0);
      break;
    case FT_STEP:
      ok = convert_step_to_iges(path, &iges) && convert_iges_to_vda(iges, &vda, 0, 0);
      break;
    case FT_CATIA5:
      ok = convert_catiav5_to_iges(path, &iges) && convert_iges_to_vda(iges, &vda, 0, 0);
      break;
    default: break;
  }
  int32_t* records = nullptr;
  if (ok) {
    *result = type == FT_IGES ? IR_IGES : type;
    records = read_surface_model(vda, path);
  }
  remove_temp(iges);
  remove_temp(vda);
  return records;
}

}  // namespace

int file_type_from_name(const std::string& base_name, const std::string& extension) {
  if (chosen_file_type) return chosen_file_type;
  std::string ext = extension;
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  if (!ext.empty())
    for (const ExtensionRow& r : kExtensions)
      if (strcasecmp(r.ext, ext.c_str()) == 0) return r.code;
  if (!base_name.empty())
    for (const char* p : kNamePrefixes)
      if (base_name.size() >= 5 && strncasecmp(base_name.c_str(), p, 5) == 0) return 25;
  return 0;
}

const char* file_extension_for_type(int code) {
  for (const ExtensionRow& r : kExtensions)
    if (r.code == code) return r.ext;
  return nullptr;
}

bool file_type_readable(int type) {
  switch (type) {
    case FT_NATIVE:
    case FT_NATIVE_SEALED:
    case FT_NATIVE_SEALED2:
    case FT_NATIVE_SIBLING:
    case FT_VDA:
    case FT_STL:
    case FT_DXF:
    case FT_QNR:
    case FT_VRML:
    case FT_NASTRAN:
    case FT_XYZ:
    case FT_OBJ:
      return true;
    case FT_IGES:
    case FT_CATIA:
    case FT_UG:
    case FT_PROE:
    case FT_STEP:
    case FT_CATIA5:
      return converters_present(type);
    default:
      return false;
  }
}

int32_t* processfile(const fs::path& path, int* result, std::string* short_name,
                     std::string* base_name, int32_t** records) {
  int dummy = 0;
  if (!result) result = &dummy;
  *result = IR_NONE;
  const std::string base = path.stem().string();
  const std::string ext = path.has_extension() ? path.extension().string() : "";
  if (short_name) *short_name = base.substr(0, 31);
  if (base_name) *base_name = base;
  if (!model_buffer) model_block_init();
  point_tolerance = 1e-6f;
  model_units = UNIT_MM;
  qnr_conversion_reset(0);
  input_stopped = 0;

  const int type = file_type_from_name(base, ext);
  int32_t* out = nullptr;
  // What is, after its links, a folder, a FIFO or a device is refused for
  // every reader alike; a missing file is left to the reader.
  const bool refused = file_type_readable(type) && refused_as_no_regular_file(path);
  switch (refused ? FT_NONE : type) {
    case FT_NATIVE:
    case FT_NATIVE_SEALED:
    case FT_NATIVE_SEALED2:
    case FT_NATIVE_SIBLING:
      *result = IR_NATIVE;
      out = read_native(path, type);
      if (records && out) *records = out;
      break;
    case FT_VDA:
      *result = IR_VDA;
      if (file_input_settings()) out = read_surface_model(path, path);
      break;
    case FT_IGES:
    case FT_CATIA:
    case FT_UG:
    case FT_PROE:
    case FT_STEP:
    case FT_CATIA5:
      out = read_converted(path, type, result);
      break;
    case FT_STL:
      out = read_stl(path, result);
      if (records && out) *records = out;
      break;
    case FT_CLI:
    case FT_SLI:
    case FT_SSL:
    case FT_SLC:
      input_not_available("slice");
      break;
    case FT_DXF: {
      // The reader appends its groups behind the model's records.
      *result = IR_DXF;
      const int32_t end = rec_totlen(model_buffer);
      if (read_dxf_file(path) && rec_totlen(model_buffer) > end)
        out = last_input_record = model_buffer + end;
      break;
    }
    case FT_NASTRAN:
      *result = IR_MESH;
      if (read_nastran_file(path)) out = work_buffer;
      if (records && out) *records = out;
      break;
    case FT_OBJ:
      *result = IR_MESH;
      if (read_obj_file(path)) out = work_buffer;
      if (records) *records = out;
      break;
    case FT_XYZ:
      if (read_xyz_file(path)) out = work_buffer;
      if (records && out) *records = out;
      break;
    case FT_VRML:
      *result = IR_VRML;
      if (read_vrml_file(path)) {
        out = work_buffer;
        model_units = UNIT_M;
      }
      if (records && out) *records = out;
      break;
    case FT_QNR:
      *result = IR_QNR;
      if (read_qnr_model(path)) {
        out = work_buffer;
        model_units = get_record_word71(work_buffer);
      }
      if (records && out) *records = out;
      break;
    default:
      if (!refused) MsgBoxWarn("Internal error: no reader for this file type.");
      break;
  }
  password_text = std::nullopt;
  // A failed read may leave a partial image behind: the work buffer holds an
  // empty tree again, so that nothing sizes or walks by its lengths.
  if (!out && work_buffer) {
    init_record(work_buffer, NODE, ROOT);
    work_buffer[W_DATALEN] = 0;
  }
  return out;
}

void reserve_model_for_file(const fs::path& path) {
  if (!model_buffer) model_block_init();
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec) return;
  const std::size_t need = static_cast<std::size_t>(rec_totlen(model_buffer)) + size / 2;
  if (need > model_buffer_capacity) grow_model_buffer_or_exit(nullptr, &model_buffer, need);
}

int32_t* model_buffer_new_root() {
  if (!model_buffer) model_block_init();
  // The mesh contexts of the old model's groups go with it.
  model_release_meshes();
  // The list's nodes name records of the old model.
  model_list_free();
  // Cleared without touching the room a big file's reserve left unused.
  zero_words(model_buffer, model_buffer_capacity);
  init_record(model_buffer, NODE, ROOT);
  model_buffer[W_DATALEN] = 0;
  entity_set_color(model_buffer, kind_colours[0]);
  last_input_record = model_buffer;
  return model_buffer;
}

void report_stl_read_fault(const fs::path& path, const StlReadFault& fault) {
  std::string reason;
  switch (fault.fault) {
    case STL_FAULT_SYSTEM:
      show_file_message(110, path.string(), file_error_text(fault.err));
      return;
    case STL_FAULT_EMPTY: reason = get_msg_current(3048); break;
    case STL_FAULT_NOT_STL: reason = get_msg_current(3049); break;
    case STL_FAULT_TRUNCATED: reason = std::string(get_msg_current(3050)) + " " + std::to_string(fault.facet); break;
    case STL_FAULT_BAD_FACET: reason = std::string(get_msg_current(3051)) + " " + std::to_string(fault.facet); break;
    case STL_FAULT_LONG_TOKEN:
      reason = std::string(get_msg_current(3059)) + " " + std::to_string(fault.line) + ", " +
               std::to_string(kStlTokenMax) + " " + get_msg_current(3060);
      break;
    default: break;
  }
  show_file_message(313, path.string(), reason);
}

int report_file_open_error(const fs::path& path, int value, int err) {
  const std::string text = "Unable to open the file '" + path.string() +
                           "'.\nThe system reported the following error:" +
                           (err ? file_error_text(err) : std::string("unknown error code"));
  MsgBoxOk(text.c_str());
  return value;
}

void report_file_open_error2(const fs::path& path) {
  const std::string text = "Unable to open the file '" + path.string() + "'.";
  MsgBoxOk(text.c_str());
}

int input_not_available(const char* what) {
  const std::string text = std::string("Reading ") + what + " files is not available.";
  MsgBoxWarn(text.c_str());
  return 0;
}

void file_input_reset() {
  chosen_file_type = 0;
  model_units = UNIT_MM;
  last_input_record = nullptr;
  input_stopped = 0;
  guess_stl_units = 1;
  password_text = std::nullopt;
  stl_input_options = StlInputOptions{};
  surface_input_settings = SurfaceInputSettings{};
}
