#include "model/ops/auto_repair.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <system_error>

#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tree_edit.h"
#include "mesh/mesh_context.h"
#include "mesh/mesh_results.h"
#include "mesh/stl_stream.h"
#include "mesh/tolerance.h"
#include "mesh/triangles.h"
#include "mesh/trilist_io.h"
#include "mesh/tritri.h"
#include "model/entity_kinds.h"
#include "model/io/entity_names.h"
#include "model/ops/error_sets.h"
#include "model/io/file_input.h"
#include "model/front_utils.h"
#include "model/model_list.h"
#include "model/operation_values.h"
#include "model/selection.h"
#include "model/io/stl_records.h"
#include "model/temp_files.h"
#include "model/ops/tool_op_helpers.h"
#include "model/io/tool_runner.h"
#include "model/io/triangle_collect.h"
#include "model/triangle_topology.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kKindRepaired = 4;
constexpr int32_t kKindExtruded = 71;
constexpr int kNameWidth = 32;

const char* meshmend_name(int operation) {
  switch (operation) {
    case MESHMEND_AUTO_REPAIR: return "Auto Repair";
    case MESHMEND_SURFACE_REPAIR: return "Repair";
    default: return "Z-compensation";
  }
}

bool in_model(const int32_t* rec) {
  if (!model_buffer || !rec) return false;
  std::less<const int32_t*> lt;
  return !lt(rec, model_buffer) && lt(rec, rec_end(model_buffer));
}

std::ptrdiff_t offset_of(const int32_t* rec) { return rec - model_buffer; }

// Inserts a copy of src after the record at anchor_at (the ROOT: as its
// first child); the copy's offset, or -1.
std::ptrdiff_t insert_after_or_first(std::ptrdiff_t anchor_at, const std::vector<int32_t>& src) {
  InsertionPoint point;
  point.after_at = anchor_at > 0 ? anchor_at : -1;
  int32_t* at = insert_after_point(point, src.data());
  return at ? offset_of(at) : -1;
}

// Appends a copy of src as the last child of the record at list_at; the
// copy's offset, or -1.
std::ptrdiff_t append_to(std::ptrdiff_t list_at, const std::vector<int32_t>& src) {
  model_buffer_make_room(src.size(), nullptr);
  int32_t* list = model_buffer + list_at;
  const std::ptrdiff_t end = list_at + rec_totlen(list);
  int32_t* at = lastinsert(list, model_buffer, src.data());
  if (!at) return -1;
  model_nodes_shift_pointers(model_list_head, model_buffer + end,
                             static_cast<std::ptrdiff_t>(src.size()));
  return offset_of(at);
}

// Large-STL mode: the models are plain POLYHD groups read straight into the
// model buffer, and so are the results read back.
bool large_mode() { return stl_input_options.large_file != 0; }

// The FACE records of every POLYHD of the entity (a POLYHD, an object or a
// group holding them) appended to poly.
void append_polyhd_faces(const int32_t* entity, std::vector<int32_t>* poly) {
  auto faces = [&](const int32_t* p) {
    rec_for_each_child(p, [&](const int32_t* f) {
      if (rec_subtype(f) == FACE) poly->insert(poly->end(), f, f + rec_totlen(f));
      return true;
    });
  };
  if (rec_subtype(entity) == POLYHD) {
    faces(entity);
    return;
  }
  rec_for_each_child(entity, [&](const int32_t* c) {
    if (rec_subtype(c) == POLYHD) faces(c);
    return true;
  });
}

// The faces of the model's (or the listed models') POLYHD objects as one
// POLYHD record (no data when there are none).
std::vector<int32_t> large_input_faces(int32_t* model, int32_t* const* list, int count) {
  std::vector<int32_t> poly(static_cast<std::size_t>(get_header_length_for_subtype(POLYHD)));
  init_record(poly.data(), NODE, POLYHD);
  if (list) {
    for (int i = 0; i < count; ++i)
      if (list[i]) append_polyhd_faces(list[i], &poly);
  } else {
    append_polyhd_faces(model, &poly);
  }
  set_record_datalen(poly.data(), static_cast<int32_t>(poly.size()) - rec_headlen(poly.data()));
  return poly;
}

// Writes the triangles of the model (or the listed models) as binary STL: in
// Large-STL mode the faces of their POLYHD objects, else (and for triangle
// models) the triangles of their topology.
bool write_input(int32_t* model, int32_t* const* list, int count, const fs::path& path) {
  if (large_mode()) {
    std::vector<int32_t> poly = large_input_faces(model, list, count);
    if (rec_datalen(poly.data()) > 0) return write_stl_polyhd(poly.data(), path, 0, 2, 0) != 0;
  }
  MeshContext* ctx = mesh_context_new();
  if (!ctx) return false;
  TriCell* tris = nullptr;
  int n = 0;
  bool ok = true;
  if (list) {
    for (int i = 0; i < count && ok; ++i)
      if (list[i]) ok = icktxt_collect_triangles(list[i], &tris, &n, nullptr) != 0;
  } else {
    ok = icktxt_collect_triangles(model, &tris, &n, nullptr) != 0;
  }
  if (ok) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ok = f != nullptr;
    if (f) {
      StlStream* s = stl_stream_new();
      const int format = 2, direction = 2;
      ok = s && stl_stream_set(s, STL_OPT_FILE, f) && stl_stream_set(s, STL_OPT_NAME, "RVrepair") &&
           stl_stream_set(s, STL_OPT_FORMAT, &format) &&
           stl_stream_set(s, STL_OPT_DIRECTION, &direction);
      int err = 0;
      if (ok) ok = trilist_write_stl(tris, nullptr, &err, s) != 0;
      if (s && !stl_stream_close(s)) ok = false;
      if (std::fclose(f) != 0) ok = false;
    }
  }
  trilist_free(&tris, ctx);
  mesh_context_free(ctx);
  return ok;
}

void remove_outputs(const RepairToolPaths& p) {
  std::error_code ec;
  for (const fs::path* f : {&p.input, &p.result, &p.report, &p.errors})
    if (!f->empty()) fs::remove(*f, ec);
  if (p.errors.empty()) return;
  for (int32_t kind : {5, 6, 7, 8, 10, 11, 12, 41, 42, 43, 44}) delete_error_file(p.errors, kind);
}

// Whether an error-triangle file of the kind is absent or reads as STL.
bool error_file_readable(const fs::path& base, int32_t kind) {
  std::string suffix;
  if (!error_file_suffix(kind, &suffix)) return true;
  const fs::path path = error_file_path(base, suffix, "stl");
  std::error_code ec;
  if (!fs::exists(path, ec)) return true;
  int32_t words = 0;
  return stl_read_result(path, &words) != 0;
}

// The error kinds an operation reads, with the flag each sets (-1 none).
struct KindFlag {
  int32_t kind;
  int flag;
};
constexpr KindFlag kAutoRepairKinds[] = {{43, -1}, {44, -1}};
constexpr KindFlag kSurfaceRepairKinds[] = {
    {5, REPAIR_FLAG_INTERSECTING}, {6, -1},  {42, REPAIR_FLAG_OVERLAPPING},
    {7, REPAIR_FLAG_DUPLICATE},    {8, -1},  {10, REPAIR_FLAG_ISOLATED},
    {41, REPAIR_FLAG_MULTI_EDGE},  {11, REPAIR_FLAG_AT_GAPS}, {12, -1},
    {43, -1},                      {44, -1}};

// An STL file of no facet: what the tool writes when the repair kept no
// triangle (binary: the header and a count of 0; ASCII: a solid without a
// facet).
bool stl_without_facets(const fs::path& path) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec || size > 4096) return false;
  std::ifstream in(path, std::ios::binary);
  std::string text(static_cast<std::size_t>(size), '\0');
  if (!in.read(text.data(), static_cast<std::streamsize>(size))) return false;
  if (size == 84) return text.compare(80, 4, std::string(4, '\0')) == 0;
  return text.rfind("solid", 0) == 0 && text.find("facet") == std::string::npos;
}

// The sources of a run that go (the listed models or the model), by offset.
std::vector<std::ptrdiff_t> source_offsets(int32_t* model, int delete_source, int32_t* const* list,
                                           int count) {
  std::vector<std::ptrdiff_t> offsets;
  if (!delete_source) return offsets;
  if (list) {
    for (int i = 0; i < count; ++i)
      if (list[i] && in_model(list[i]) && list[i] != model_buffer) offsets.push_back(offset_of(list[i]));
  } else if (model != model_buffer && in_model(model)) {
    offsets.push_back(offset_of(model));
  }
  std::sort(offsets.begin(), offsets.end(), std::greater<>());
  offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
  return offsets;
}

// Removes the record at the offset (a group appended by a read that failed).
void drop_record_at(std::ptrdiff_t at) {
  if (at > 0 && at < rec_totlen(model_buffer)) delete_model_record(model_buffer + at);
}

// Reads an STL file straight into the model (Large-STL mode): the first read
// of a run starts a new group at the model's end, later ones add a POLYHD to
// it. The offset of the POLYHD read, -1 when the file gave none, -2 when the
// read failed.
std::ptrdiff_t read_large_polyhd(const fs::path& path, int first) {
  const std::ptrdiff_t end = rec_totlen(model_buffer);
  large_stl_first = first;
  int32_t words = 0;
  const int ok = stl_read_result(path, &words);
  large_stl_first = 1;
  const std::ptrdiff_t now = rec_totlen(model_buffer);
  if (!ok) return -2;
  if (now == end) return -1;  // no facets: nothing reached the model
  if (first) {
    if (large_stl_group_offset != end) return -2;
    return end + rec_headlen(model_buffer + end);
  }
  return end;
}

// Auto Repair, Z compensation and the triangulated-surface repair in
// Large-STL mode: the result and the error triangles (each file a POLYHD of
// its kind) are read straight into a new group at the model's end, checked,
// and only then the sources go. The new group keeps the look it was read
// with.
int32_t* read_large_results(int32_t* model, int delete_source, int operation,
                            const RepairToolPaths& paths, const std::string& name,
                            const char* name_suffix, int* flags, int32_t* const* list, int count) {
  // Taken before the reads, which may move the model buffer.
  const std::vector<std::ptrdiff_t> sources = source_offsets(model, delete_source, list, count);
  const std::ptrdiff_t group_end = rec_totlen(model_buffer);
  const std::ptrdiff_t result_poly = read_large_polyhd(paths.result, 1);
  if (result_poly < 0) {
    if (result_poly == -1 && !progress_stop_flag) report_file_open_error2(paths.result);
    if (large_stl_group_offset == group_end) drop_record_at(group_end);
    return nullptr;
  }
  std::ptrdiff_t group_at = group_end;
  set_record_word20(model_buffer + result_poly, kKindRepaired);
  std::vector<KindFlag> kinds;
  if (operation == MESHMEND_AUTO_REPAIR) {
    for (int32_t k : {5, 6, 42, 7, 8, 10, 41, 11, 12}) delete_error_file(paths.errors, k);
    kinds.assign(std::begin(kAutoRepairKinds), std::end(kAutoRepairKinds));
  } else if (operation == MESHMEND_SURFACE_REPAIR) {
    kinds.assign(std::begin(kSurfaceRepairKinds), std::end(kSurfaceRepairKinds));
  }
  for (const KindFlag& k : kinds) {
    std::string suffix;
    if (!error_file_suffix(k.kind, &suffix)) continue;
    const fs::path file = error_file_path(paths.errors, suffix, "stl");
    std::error_code ec;
    if (!fs::exists(file, ec)) continue;
    const std::ptrdiff_t poly = read_large_polyhd(file, 0);
    fs::remove(file, ec);
    if (poly == -2) {
      drop_record_at(group_at);
      return nullptr;
    }
    if (poly < 0 || rec_datalen(model_buffer + poly) <= 0) continue;
    set_record_word20(model_buffer + poly, k.kind);
    if (flags && k.flag >= 0) flags[k.flag] = 1;
  }
  // Everything read: the sources go.
  for (std::ptrdiff_t off : sources) {
    int32_t* s = model_buffer + off;
    const int32_t len = rec_totlen(s);
    if (!delete_model_record(s)) continue;
    if (group_at > off) group_at -= len;
  }
  large_stl_group_offset = group_at;
  int32_t* result = model_buffer + group_at;
  std::string full = name;
  set_name_suffix(full, name_suffix ? name_suffix : "", kNameWidth);
  set_record_name(result, full.c_str());
  if (operation == MESHMEND_AUTO_REPAIR || operation == MESHMEND_SURFACE_REPAIR) {
    int swap = 0, holes = 0, gaps = 0;
    std::error_code ec;
    if (fs::exists(paths.report, ec) && fs::file_size(paths.report, ec) > 0)
      read_error_report(paths.report, name.c_str(), &result, &swap, &holes, &gaps,
                        operation == MESHMEND_SURFACE_REPAIR ? 1 : 0);
    group_at = offset_of(result);
    large_stl_group_offset = group_at;
    if (flags && gaps) flags[REPAIR_FLAG_GAP_CURVES] = 1;
    if (flags) flags[REPAIR_FLAG_OPEN_HOLES] = flags[REPAIR_FLAG_NORMAL_SWAP] = 0;
  }
  if (operation == MESHMEND_AUTO_REPAIR) {
    int any = 0;
    for (int i = 0; flags && i < kRepairResultFlags; ++i) any |= flags[i];
    set_group_word20(result, any ? 0 : 1);
  } else if (operation == MESHMEND_Z_COMPENSATION) {
    set_group_word20(result, 0);
  }
  refresh_result_stamps(result);
  return result;
}

}  // namespace

std::vector<std::string> meshmend_external_argv(int32_t* model, const RepairToolPaths& paths,
                                                int operation, int32_t* const* list, int count) {
  if (operation < MESHMEND_AUTO_REPAIR || operation > MESHMEND_GAP_EXTRUSION) return {};
  int found = 0;
  if (list) {
    float largest = 0.0f;
    for (int i = 0; i < count; ++i) {
      if (!list[i] || !set_model_size_tolerance(list[i])) continue;
      found = 1;
      largest = std::max(largest, model_size);
    }
    if (found) model_size = largest;
  } else {
    found = set_model_size_tolerance(model);
  }
  const double tol = point_tolerance;
  const OperationValues& ov = operation_values();
  std::vector<std::string> v{"meshmend"};
  auto add = [&](const char* option, const std::string& value) {
    v.emplace_back(option);
    v.push_back(value);
  };
  // A run that writes the report and the error-triangle files.
  auto add_report_run = [&] {
    add("-h", paths.report.string());
    add("-o", paths.result.string());
    add("-f", paths.input.string());
    v.emplace_back("-I0");
    add("-p", paths.errors.string());
    v.emplace_back("-P1");
  };
  switch (operation) {
    case MESHMEND_AUTO_REPAIR: {
      const double size = found ? static_cast<double>(model_size) : 10000000.0;
      add_report_run();
      add("-g", fixed6(size));
      add("-G", "0.0");
      add("-b", fixed6(0.01));
      v.emplace_back("-u1");
      break;
    }
    case MESHMEND_Z_COMPENSATION:
      add("-o", paths.result.string());
      add("-f", paths.input.string());
      add("-z", fixed6(ov.print.z_compensation));
      add("-v", fixed6(ov.print.z_compensation_angle));
      break;
    case MESHMEND_SURFACE_REPAIR:
      add_report_run();
      v.emplace_back("-u0");
      break;
    default:
      add("-o", paths.result.string());
      add("-f", paths.input.string());
      add("-e", fixed6(ov.print.extrude_distance));
      break;
  }
  add("-m", fixed6(tol));
  error_distance = static_cast<float>(ov.repair.error_filter_coeff * tol);
  tool_env_set("RV_MESHMEND", meshmend_name(operation));
  return v;
}

int32_t* repair_via_tool(int32_t* model, int delete_source, int operation,
                         const char* name_suffix, int* flags, int32_t* const* list, int count) {
  if (!model || !model_buffer) return nullptr;
  if (operation < MESHMEND_AUTO_REPAIR || operation > MESHMEND_GAP_EXTRUSION) return nullptr;
  const std::string name = entity_display_name(model);
  const fs::path& temp = get_temp_dir();
  RepairToolPaths p;
  p.input = make_numbered_path(temp, "RVrepair1", "stl");
  p.result = make_numbered_path(temp, "RVrepair2", "stl");
  p.report = make_numbered_path(temp, "RVrepair3", "vda");
  p.errors = make_numbered_path(temp, "RVrepair4", "stl");
  int32_t* result = nullptr;
  if (p.input.empty() || p.result.empty() || p.report.empty() || p.errors.empty()) {
    report_save_error((temp / "RVrepair1").string());
  } else if (!write_input(model, list, count, p.input)) {
    report_save_error(p.input.string());
  } else {
    // The outputs the program did not write stay absent, so that a missing
    // result is told from an empty one.
    std::error_code ec;
    for (const fs::path* f : {&p.result, &p.report, &p.errors}) fs::remove(*f, ec);
    const std::vector<std::string> argv = meshmend_external_argv(model, p, operation, list, count);
    if (spawn_tool("meshmend", argv))
      result = repair_read_results(model, delete_source, operation, p, name, name_suffix, flags,
                                   list, count);
  }
  remove_outputs(p);
  return result;
}

int32_t* repair_read_results(int32_t* model, int delete_source, int operation,
                             const RepairToolPaths& paths, const std::string& model_name,
                             const char* name_suffix, int* flags, int32_t* const* list, int count) {
  if (!model || !model_buffer) return nullptr;
  // Appearance of the source and its name without a "(...)" ending.
  const int32_t model_level = get_record_listdepth(model);
  int32_t* look = model_level == LEVEL_OBJECT ? model_object_group(model) : model;
  Appearance saved;
  int saved_flags = 0;
  if (look) entity_get_appearance(look, saved.rgb, &saved_flags);
  std::string name = model_name;
  strip_paren_suffix(name);

  // The result, checked before anything in the model changes.
  std::error_code ec;
  int32_t words = 0;
  if (!fs::exists(paths.result, ec)) {
    if (!progress_stop_flag) report_file_open_error2(paths.result);
    return nullptr;
  }
  // The sources to delete, the last first.
  const std::vector<std::ptrdiff_t> sources = source_offsets(model, delete_source, list, count);
  // The repair kept none of the triangles (all floating): the sources go and
  // nothing takes their place.
  if (operation == MESHMEND_AUTO_REPAIR && delete_source && stl_without_facets(paths.result)) {
    for (std::ptrdiff_t off : sources) delete_model_record(model_buffer + off);
    return model_buffer;
  }
  if (large_mode() && operation != MESHMEND_GAP_EXTRUSION)
    return read_large_results(model, delete_source, operation, paths, name, name_suffix, flags,
                              list, count);
  if (!stl_read_result(paths.result, &words)) return nullptr;
  // The read object is a triangle model's face.
  if (work_buffer && rec_datalen(work_buffer) > 0)
    set_record_word20(work_buffer + rec_headlen(work_buffer), kKindRepaired);
  std::vector<int32_t> group;
  if (!work_buffer || rec_datalen(work_buffer) <= 0 ||
      !convert_to_icktxt(work_buffer, &group, ICKTXT_DEFAULT_COLOUR) || group.empty() ||
      icktxt_triangle_count(group.data()) == 0) {
    if (!group.empty()) release_group_mesh_topology(group.data());
    if (!progress_stop_flag) report_file_open_error2(paths.result);
    return nullptr;
  }
  const auto& kinds_read = operation == MESHMEND_SURFACE_REPAIR
                               ? std::vector<KindFlag>(std::begin(kSurfaceRepairKinds),
                                                       std::end(kSurfaceRepairKinds))
                           : operation == MESHMEND_AUTO_REPAIR
                               ? std::vector<KindFlag>(std::begin(kAutoRepairKinds),
                                                       std::end(kAutoRepairKinds))
                               : std::vector<KindFlag>{};
  for (const KindFlag& k : kinds_read)
    if (!error_file_readable(paths.errors, k.kind)) {
      release_group_mesh_topology(group.data());
      return nullptr;
    }

  // The anchor of the result: before the sources.
  auto inside_source = [&](const int32_t* rec) {
    for (std::ptrdiff_t off : sources)
      if (rec >= model_buffer + off && rec < rec_end(model_buffer + off)) return true;
    return false;
  };
  int32_t* anchor = list && count > 0 && list[count - 1] ? model_object_group(list[count - 1]) : model;
  if (model_level == LEVEL_OBJECT && !list) anchor = model_object_group(model);
  if (!anchor) anchor = model_buffer;
  while (anchor != model_buffer && inside_source(anchor)) {
    int32_t* prev = entity_previous_or_parent(anchor, 1);
    if (prev == anchor) {
      anchor = model_buffer;
      break;
    }
    anchor = prev;
  }
  std::ptrdiff_t anchor_at = offset_of(anchor);
  std::ptrdiff_t group_at = model_level == LEVEL_OBJECT && model_object_group(model)
                                ? offset_of(model_object_group(model))
                                : -1;
  const bool model_was_group = model_level == LEVEL_GROUP;

  // Sources out (the last first), then the result in.
  for (std::ptrdiff_t off : sources) {
    int32_t* s = model_buffer + off;
    const int32_t len = rec_totlen(s);
    if (!delete_model_record(s)) continue;
    if (anchor_at > off) anchor_at -= len;
    if (group_at > off) group_at -= len;
  }

  std::ptrdiff_t result_at = -1;
  int32_t kind = kKindRepaired;
  bool set_name = true;
  bool inserted_group = true;
  if (operation == MESHMEND_GAP_EXTRUSION) {
    kind = kKindExtruded;
    if (list) {
      if (anchor_at <= 0) {
        result_at = append_to(0, group);
      } else {
        std::vector<int32_t> object(group.begin() + rec_headlen(group.data()), group.end());
        release_group_mesh_topology(group.data());
        result_at = append_to(anchor_at, object);
        inserted_group = false;
        set_name = false;
      }
    } else if (model_was_group || group_at < 0) {
      result_at = insert_after_or_first(anchor_at, group);
    } else {
      // A new face of the model's group.
      const int32_t* first = group.data() + rec_headlen(group.data());
      std::vector<int32_t> object(first, first + rec_totlen(first));
      release_group_mesh_topology(group.data());
      std::ptrdiff_t obj_at = append_to(group_at, object);
      if (obj_at < 0) return nullptr;
      set_record_word20(model_buffer + obj_at, kKindExtruded);
      if (!ensure_icktxt(model_buffer + obj_at, model_buffer + group_at, ICKTXT_DEFAULT_COLOUR, 1))
        return nullptr;
      result_at = group_at;
      inserted_group = false;
      set_name = false;
    }
  } else {
    result_at = insert_after_or_first(anchor_at, group);
  }
  if (result_at < 0) {
    if (inserted_group) release_group_mesh_topology(group.data());
    return nullptr;
  }
  int32_t* result = model_buffer + result_at;
  int32_t* object = inserted_group && rec_datalen(result) > 0 ? result + rec_headlen(result) : nullptr;
  if (object) set_record_word20(object, kind);

  // The error triangles (checked above).
  if (operation == MESHMEND_AUTO_REPAIR) {
    for (int32_t k : {5, 6, 42, 7, 8, 10, 41, 11, 12}) delete_error_file(paths.errors, k);
    for (const KindFlag& k : kAutoRepairKinds)
      if (!read_error_triangles(result, &result, 0, paths.errors, k.kind, k.flag, flags))
        return nullptr;
  } else if (operation == MESHMEND_SURFACE_REPAIR) {
    for (const KindFlag& k : kSurfaceRepairKinds)
      if (!read_error_triangles(result, &result, 1, paths.errors, k.kind, k.flag, flags))
        return nullptr;
  }
  result_at = offset_of(result);

  if (set_name) {
    std::string full = name;
    set_name_suffix(full, name_suffix ? name_suffix : "", kNameWidth);
    set_record_name(model_buffer + result_at, full.c_str());
  }
  if (operation == MESHMEND_AUTO_REPAIR || operation == MESHMEND_SURFACE_REPAIR) {
    int swap = 0, holes = 0, gaps = 0;
    std::error_code e2;
    if (fs::exists(paths.report, e2) && fs::file_size(paths.report, e2) > 0)
      read_error_report(paths.report, name.c_str(), &result, &swap, &holes, &gaps,
                        operation == MESHMEND_SURFACE_REPAIR ? 1 : 0);
    result_at = offset_of(result);
    if (flags && gaps) flags[REPAIR_FLAG_GAP_CURVES] = 1;
    if (flags) flags[REPAIR_FLAG_OPEN_HOLES] = flags[REPAIR_FLAG_NORMAL_SWAP] = 0;
  }
  result = model_buffer + result_at;
  if (operation == MESHMEND_AUTO_REPAIR) {
    int any = 0;
    for (int i = 0; flags && i < kRepairResultFlags; ++i) any |= flags[i];
    set_group_word20(result, any ? 0 : 1);
  } else if (operation == MESHMEND_Z_COMPENSATION || (operation == MESHMEND_GAP_EXTRUSION &&
                                                      set_name)) {
    set_group_word20(result, 0);
  }

  // Appearance, stamps and display lists.
  if (get_record_listdepth(result) == LEVEL_GROUP && inserted_group) {
    entity_set_appearance(result, saved.rgb, saved_flags);
  } else if (!inserted_group && !set_name && result_at != group_at) {
    entity_set_color_index(kKindExtruded, result);
  }
  refresh_result_stamps(result);
  return model_buffer + result_at;
}

std::string job_path_escape(const std::string& path) {
  std::string out;
  for (char c : path) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return {};
    if (c == '%')
      out += "%25";
    else if (c == ' ')
      out += "%20";
    else
      out += c;
  }
  return out;
}

int write_repair_job_file(const fs::path& job, const fs::path& input, const fs::path& output) {
  const std::string in = job_path_escape(input.string());
  const std::string out = job_path_escape(output.string());
  fs::path report = output, errors = output;
  report.replace_extension(".vda");
  errors.replace_extension();
  errors += "2.stl";
  const std::string rep = job_path_escape(report.string());
  const std::string err = job_path_escape(errors.string());
  if (in.empty() || out.empty() || rep.empty() || err.empty()) return 0;

  const RepairValues& rv = operation_values().repair;
  const double tol = point_tolerance;
  std::vector<std::string> lines{"meshmend", "-h", rep, "-o", out, "-f", in, "-I0"};
  if (rv.fix_intersections) lines.emplace_back("-Cv");
  lines.insert(lines.end(), {"-p", err, "-P1"});
  if (rv.fix_regenerate_topology) lines.emplace_back("-3");
  if (rv.fix_gap_fill)
    lines.insert(lines.end(), {"-g", fixed6(rv.gap_fill_tolerance == -3.0f ? 1e9 : rv.gap_fill_tolerance),
                               "-G", "0.0"});
  if (rv.fix_gap_stitch) lines.insert(lines.end(), {"-b", fixed6(rv.gap_stitch_tolerance)});
  if (rv.fix_surface_fill)
    lines.insert(lines.end(), {"-x", fixed6(rv.fill_surface_tolerance), "-y",
                               fixed6(rv.fill_surface_area_tolerance)});
  if (rv.fix_minimize) lines.emplace_back("-d1");
  lines.emplace_back("-u0");
  lines.insert(lines.end(), {"-m", fixed6(tol)});
  error_distance = static_cast<float>(rv.error_filter_coeff * tol);

  std::FILE* f = std::fopen(job.c_str(), "w");
  if (!f) return 0;
  bool ok = true;
  for (const std::string& l : lines) ok = ok && std::fprintf(f, "%s\n", l.c_str()) >= 0;
  if (std::fclose(f) != 0) ok = false;
  if (!ok) {
    std::error_code ec;
    fs::remove(job, ec);
  }
  return ok ? 1 : 0;
}

int32_t* add_record_to_model(const int32_t* record) {
  if (!record || !model_buffer) return nullptr;
  const std::vector<int32_t> copy(record, record + rec_totlen(record));
  model_buffer_make_room(copy.size(), nullptr);
  return lastinsert(nullptr, model_buffer, copy.data());
}
