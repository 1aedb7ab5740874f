// Slice files as model records.
#include "triangulate/slice_records.h"

#include <sys/types.h>

#include <cerrno>
#include <cmath>
#include <cstdio>

#include "core/file_io.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/msgout.h"
#include "core/native_file.h"
#include "core/record_types.h"
#include "core/records.h"

namespace {

constexpr int32_t kMsgSliceWriteFailed = 2780;
// The height no layer has: the first list always starts a layer.
constexpr double kNoHeight = 9.999e33;
constexpr double kLayerTolerance = 1e-8;

// One of the two trees being read.
struct SliceTree {
  RecordBuffer* buffer = nullptr;
  int32_t* record = nullptr;  // the list being filled (registered)
  bool layer_open = false;
  bool got_record = false;
};

bool open_layer(SliceTree* t) {
  RecordBuffer* b = t->buffer;
  if (t->layer_open) release_buffer_pointer(b, &b->current);
  t->layer_open = false;
  if (!buffer_append_new_record(b, NODE, INTERSET3, &b->current)) return false;
  t->layer_open = true;
  return true;
}

bool new_list(SliceTree* t, int32_t listtype) {
  t->got_record = true;
  return buffer_append_new_record(t->buffer, listtype, PDATA, &t->record) != nullptr;
}

bool add_point(SliceTree* t, const float* p, float z) {
  return append_slice_point(t->buffer, &t->record, p, z) != 0;
}

// A polyline: a closed list when its ends meet, then its points.
bool store_polyline(SliceTree* t, const CliEntity& e, float z) {
  std::size_t n = static_cast<std::size_t>(e.count);
  const bool closed = n >= 2 && cli_points_equal(e.points, e.points + 2 * (n - 1));
  if (closed) --n;
  if (!new_list(t, closed ? POLYG3 : POLYL3)) return false;
  if (e.dir == 1) set_subrecord_word7(t->record, 1);
  for (std::size_t i = 0; i < n; ++i)
    if (!add_point(t, e.points + 2 * i, z)) return false;
  return true;
}

// Hatch lines: a line that starts where the previous one ended continues its
// list; any other starts a new open list.
bool store_hatches(SliceTree* t, const CliEntity& e, float z) {
  const std::size_t n = static_cast<std::size_t>(e.count);
  for (std::size_t i = 0; i < n; ++i) {
    const float* p = e.points + 2 * i;
    if (i % 2 == 0) {
      if (i > 0 && cli_points_equal(p, p - 2)) continue;
      if (!new_list(t, POLYL3)) return false;
    }
    if (!add_point(t, p, z)) return false;
  }
  return true;
}

void finish_tree(SliceTree* t) {
  RecordBuffer* b = t->buffer;
  if (!b) return;
  release_buffer_pointer(b, &t->record);
  if (t->layer_open) release_buffer_pointer(b, &b->current);
  if (!t->got_record) free_record_buffer(b);
}

// Writes fn's bytes to a ReplacementFile behind a stdio stream.
ssize_t replacement_write(void* cookie, const char* data, std::size_t n) {
  return static_cast<ReplacementFile*>(cookie)->write(data, n) ? static_cast<ssize_t>(n) : -1;
}

// The entity of one point list: a polyline or the list's segments as hatch
// lines. False when the points cannot be held.
bool list_entity(const int32_t* list, bool hatches, CliEntity* e) {
  const std::size_t n = static_cast<std::size_t>(get_point3d_count(list));
  const bool closed = rec_listtype(list) == POLYG3;
  cli_entity_clear(e);
  e->id = 0;
  float p[3];
  if (hatches) {
    e->type = CLI_HATCHES;
    const std::size_t points = 2 * (n - 1);
    if (!cli_entity_reserve(e, points)) return false;
    for (std::size_t i = 0; i + 1 < n; ++i)
      for (std::size_t k = 0; k < 2; ++k) {
        copy_point3d(p, get_point3d(list, static_cast<int>(i + k + 1)));
        e->points[2 * (2 * i + k)] = p[0];
        e->points[2 * (2 * i + k) + 1] = p[1];
      }
    e->n = static_cast<std::int64_t>(points);
    return true;
  }
  e->type = CLI_POLYLINE;
  e->dir = closed ? (get_subrecord_word7(list) == 1 ? 1 : 0) : 2;
  const std::size_t points = closed ? n + 1 : n;
  if (!cli_entity_reserve(e, points)) return false;
  for (std::size_t i = 0; i < points; ++i) {
    copy_point3d(p, get_point3d(list, static_cast<int>(i % n + 1)));
    e->points[2 * i] = p[0];
    e->points[2 * i + 1] = p[1];
  }
  e->n = static_cast<std::int64_t>(points);
  return true;
}

// Writes the layers of the tree; false after showing message 2780.
bool write_layers(int32_t* record, CliStream* s) {
  const bool hatches = get_record_word22_bit0(record) != 0;
  double height = kNoHeight;
  CliEntity e{};
  bool ok = true;
  rec_for_each_child(record, [&](int32_t* layer) {
    if (rec_subtype(layer) != INTERSET3) return true;
    rec_for_each_child(layer, [&](int32_t* list) {
      const int32_t lt = rec_listtype(list);
      const int n = get_point3d_count(list);
      if ((lt != POLYL3 && lt != POLYG3) || n < (hatches ? 2 : 1)) return true;
      float first[3];
      copy_point3d(first, first_point3d(list));
      if (std::fabs(static_cast<double>(first[2]) - height) > kLayerTolerance) {
        height = first[2];
        if (!cli_stream_set(s, CLI_OPT_LAYER_Z, &first[2])) ok = false;
      }
      if (ok && (!list_entity(list, hatches, &e) || !cli_stream_write_entity(s, &e))) ok = false;
      return ok;
    });
    return ok;
  });
  cli_entity_free(&e);
  if (!ok) show_message(kMsgSliceWriteFailed);
  return ok;
}

}  // namespace

int append_slice_point(RecordBuffer* b, int32_t** record, const float xy[2], float z) {
  if (!b || !record || !*record) return 0;
  if (!grow_last_record(b, *record, 3)) return 0;
  // The record ends the tree: its new point is the last three words.
  int32_t* rec = *record;
  set_point3d(rec + rec_totlen(rec) - 3, xy[0], xy[1], z);
  return 1;
}

const char* read_slice_file_records(std::FILE* file, RecordBuffer* contours, RecordBuffer* hatches) {
  free_record_buffer(contours);
  free_record_buffer(hatches);
  const char* no_memory = cli_error_code_text(CLI_ERR_MEMORY);
  CliStream* s = cli_stream_new();
  if (!s) return no_memory;
  const int reading = CLI_MODE_READ;
  cli_stream_set(s, CLI_OPT_FILE, file);
  cli_stream_set(s, CLI_OPT_MODE, &reading);
  cli_stream_set(s, CLI_OPT_UNIT_SCALING, s);

  SliceTree trees[2];
  trees[0].buffer = contours;
  trees[1].buffer = hatches;
  bool ok = true;
  for (SliceTree& t : trees)
    if (t.buffer && !buffer_append_new_record(t.buffer, NODE, GROUP, nullptr)) ok = false;

  CliEntity e{};
  bool short_record = false;
  while (ok) {
    cli_entity_clear(&e);
    const int r = cli_stream_read_next(s, &e);
    // A record with another number of points than it announced is a broken
    // file, not its end.
    if (e.count != e.n && !cli_stream_error_text(s)) {
      short_record = true;
      break;
    }
    float z = 0.0f;
    cli_stream_get(s, CLI_OPT_LAYER_Z, &z);
    if (r == 2)
      for (SliceTree& t : trees)
        if (t.buffer && !open_layer(&t)) ok = false;
    if (ok && e.count > 0) {
      SliceTree& t = trees[e.type == CLI_HATCHES ? 1 : 0];
      if (t.buffer) {
        // Geometry before any LAYER goes into a layer at the current height.
        for (SliceTree& u : trees)
          if (u.buffer && !u.layer_open && !open_layer(&u)) ok = false;
        if (ok) ok = e.type == CLI_HATCHES ? store_hatches(&t, e, z) : store_polyline(&t, e, z);
        release_buffer_pointer(t.buffer, &t.record);
      }
    }
    if (r == 0 || e.count != e.n) break;
  }
  cli_entity_free(&e);
  for (SliceTree& t : trees) finish_tree(&t);
  const char* text = !ok ? no_memory : short_record ? cli_error_code_text(CLI_ERR_FORMAT) : cli_stream_error_text(s);
  cli_stream_close(s);
  return text;
}

const char* read_slice_file_into_model(std::FILE* file, int32_t** out, int* hatches) {
  if (out) *out = nullptr;
  if (hatches) *hatches = 0;
  RecordBuffer contour_tree, hatch_tree;
  const char* text = read_slice_file_records(file, &contour_tree, &hatch_tree);
  if (!text) {
    const bool use_hatches = !contour_tree.root && hatch_tree.root;
    int32_t* tree = use_hatches ? hatch_tree.root : contour_tree.root;
    if (tree) {
      int32_t* copy = append_copy_to_model_buffer(&tree);
      if (!copy) {
        text = cli_error_code_text(CLI_ERR_MEMORY);
      } else {
        if (out) *out = copy;
        if (hatches && use_hatches) *hatches = 1;
      }
    }
  }
  free_record_buffer(&contour_tree);
  free_record_buffer(&hatch_tree);
  return text;
}

int write_slice_file(int32_t* record, const std::filesystem::path& path,
                     SliceHeaderCallback header, void* user) {
  if (!record) return 0;
  ReplacementFile target(path);
  if (!target.is_open()) return 0;
  cookie_io_functions_t io{};
  io.write = replacement_write;
  std::FILE* file = fopencookie(&target, "wb", io);
  if (!file) return 0;
  CliStream* s = cli_stream_new();
  if (!s) {
    std::fclose(file);
    return 0;
  }
  const int writing = CLI_MODE_WRITE;
  cli_stream_set(s, CLI_OPT_FILE, file);
  cli_stream_set(s, CLI_OPT_MODE, &writing);
  // A refused header writes nothing: the old file stays as it was.
  bool ok = !header || header(user, s) != 0;
  ok = ok && write_layers(record, s);
  const bool finished = cli_stream_close(s) != 0;
  // fclose alone misses errors of an unbuffered stream.
  const bool flushed = std::fflush(file) == 0 && !std::ferror(file);
  const bool closed = std::fclose(file) == 0 && flushed;
  if (!ok) return 0;
  if (!finished || !closed || !target.commit()) {
    report_write_error(target.error() ? target.error() : EIO);
    return 0;
  }
  return 1;
}
