#include "model/ops/tool_op_helpers.h"

#include <charconv>
#include <cstddef>
#include <cstdio>
#include <system_error>
#include <vector>

#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "mesh/mesh_context.h"
#include "mesh/mesh_results.h"
#include "mesh/stl_stream.h"
#include "mesh/trilist_io.h"
#include "model/io/entity_names.h"
#include "model/io/file_output.h"
#include "model/io/stl_records.h"
#include "model/model_list.h"
#include "model/triangle_topology.h"

std::string fixed6(double v) {
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
  return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0.000000");
}

void remove_file_quietly(const std::filesystem::path& p) {
  std::error_code ec;
  if (!p.empty()) std::filesystem::remove(p, ec);
}

int32_t* model_object_group(int32_t* rec) {
  if (!rec || !model_buffer) return nullptr;
  if (get_record_listdepth(rec) == LEVEL_OBJECT) return find_parent_record(rec, model_buffer);
  return rec;
}

bool delete_model_record(int32_t* rec) {
  release_group_mesh_topology(rec);
  // A listed record goes with the nodes inside it (and a face's triangles
  // with it from its group's topology).
  if (ModelNode* n = model_node_find(rec)) return model_list_delete(n) != 0;
  const std::ptrdiff_t end = (rec - model_buffer) + rec_totlen(rec);
  const int32_t len = rec_totlen(rec);
  if (!delete_record(rec, model_buffer)) return false;
  model_nodes_shift_pointers(model_list_head, model_buffer + end, -len);
  return true;
}

int32_t* model_insert_after(std::ptrdiff_t rec_at, const int32_t* src) {
  if (!model_buffer || !src || rec_at <= 0) return nullptr;
  const std::size_t len = static_cast<std::size_t>(rec_totlen(src));
  model_buffer_make_room(len, nullptr);
  int32_t* rec = model_buffer + rec_at;
  const std::ptrdiff_t end = rec_at + rec_totlen(rec);
  int32_t* at = nextinsert(rec, model_buffer, src);
  if (at)
    model_nodes_shift_pointers(model_list_head, model_buffer + end,
                               static_cast<std::ptrdiff_t>(len));
  return at;
}

InsertionPoint insertion_point_for(int32_t* model, int replace) {
  InsertionPoint p;
  if (!model_buffer || !model || model <= model_buffer || model >= rec_end(model_buffer)) return p;
  int32_t* parent = find_parent_record(model, model_buffer);
  if (!parent) return p;
  p.parent_at = parent - model_buffer;
  if (!replace) {
    p.after_at = model - model_buffer;
    return p;
  }
  int32_t* before = nullptr;
  rec_for_each_child(parent, [&](int32_t* c) {
    if (c == model) return false;
    before = c;
    return true;
  });
  p.after_at = before ? before - model_buffer : -1;
  return p;
}

int32_t* insert_after_point(const InsertionPoint& point, const int32_t* src) {
  if (!model_buffer || !src || point.parent_at < 0) return nullptr;
  if (point.after_at > 0) return model_insert_after(point.after_at, src);
  model_buffer_make_room(static_cast<std::size_t>(rec_totlen(src)), nullptr);
  int32_t* parent = model_buffer + point.parent_at;
  const std::ptrdiff_t end = point.parent_at + rec_headlen(parent);
  int32_t* at = firstinsert(parent, model_buffer, src);
  if (at)
    model_nodes_shift_pointers(model_list_head, model_buffer + end,
                               static_cast<std::ptrdiff_t>(rec_totlen(at)));
  return at;
}

std::ptrdiff_t append_child_at(std::ptrdiff_t list_at, const int32_t* src) {
  if (!model_buffer || !src || list_at < 0) return -1;
  const std::size_t len = static_cast<std::size_t>(rec_totlen(src));
  model_buffer_make_room(len, nullptr);
  int32_t* list = model_buffer + list_at;
  const std::ptrdiff_t end = list_at + rec_totlen(list);
  int32_t* at = lastinsert(list, model_buffer, src);
  if (!at) return -1;
  model_nodes_shift_pointers(model_list_head, model_buffer + end, static_cast<std::ptrdiff_t>(len));
  return at - model_buffer;
}

int write_mesh_stl(int32_t* model, const std::filesystem::path& path) {
  if (!model) return -1;
  constexpr int kBinary = 2;
  if (rec_subtype(model) == ICKTXT && mesh_context_from_handle(get_record_word26_ptr(model)))
    return write_stl_entity(OUT_STL_BINARY_CURRENT, model, path, 0, kBinary, 0, 0) ? 1 : 0;
  std::vector<int32_t> merged;
  int32_t* source = stl_source_for_group(model, &merged);
  if (!source || rec_subtype(source) != POLYHD) return -1;
  return write_stl_polyhd(source, path, 0, kBinary, 0) ? 1 : 0;
}

bool write_trilist_stl(TriCell* list, const std::filesystem::path& path, const char* name) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  StlStream* s = stl_stream_new();
  const int format = 2, direction = 2;
  bool ok = s && stl_stream_set(s, STL_OPT_FILE, f) && stl_stream_set(s, STL_OPT_NAME, name) &&
            stl_stream_set(s, STL_OPT_FORMAT, &format) &&
            stl_stream_set(s, STL_OPT_DIRECTION, &direction);
  int err = 0;
  if (ok) ok = trilist_write_stl(list, nullptr, &err, s) != 0;
  if (s && !stl_stream_close(s)) ok = false;
  if (std::fclose(f) != 0) ok = false;
  return ok;
}

void refresh_result_stamps(int32_t* rec) {
  stamp_record_modified(rec, 0);
  set_record_header_slot(rec, 0, 0);
  set_record_header_slot(rec, 1, 0);
  if (get_record_listdepth(rec) < LEVEL_OBJECT)
    rec_for_each_child(rec, [](int32_t* c) {
      refresh_result_stamps(c);
      return true;
    });
}
