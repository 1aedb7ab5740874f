#include "model/io/stl_records.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

#include "core/alloc.h"
#include "core/entity.h"
#include "core/file_io.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/msgout.h"
#include "core/native_file.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tree_edit.h"
#include "mesh/mesh_context.h"
#include "mesh/stl_stream.h"
#include "mesh/trilist_io.h"
#include "mesh/triangles.h"
#include "model/io/file_input.h"
#include "model/io/mesh_model_file.h"
#include "model/model_list.h"
#include "model/temp_files.h"

namespace fs = std::filesystem;

int large_stl_read = 0;
int model_swapped_out = 0;
int large_stl_first = 1;
std::ptrdiff_t large_stl_group_offset = -1;
int stl_output_inverted_rgb = 0;

namespace {

constexpr int kFaceData = 9;
constexpr std::uint64_t kBinaryHeader = 84, kBinaryFacet = 50;

int face_header_length() {
  int32_t scratch[100] = {};
  init_record(scratch, POLYG3, FACE);
  return rec_headlen(scratch);
}

int stl_read_progress(UtilStream*, void* user) {
  const int pct = stl_progress_percent(static_cast<StlStream*>(user));
  return tool_progress(pct < 1 ? 1 : pct);
}

// A Large-STL read keeps the model buffer at a fixed size: the model buffer
// grows to at least need words and the work buffer to the model's capacity,
// then the fixed buffer size becomes that capacity in whole megabytes.
void fix_model_size(std::size_t need) {
  fixed_arena_megabytes = 0;  // growth is refused while it is set
  if (need > model_buffer_capacity) grow_model_buffer_or_exit(nullptr, &model_buffer, need);
  if (work_buffer_capacity < model_buffer_capacity)
    grow_work_buffer_or_exit(&work_buffer, &work_buffer_capacity, model_buffer_capacity);
  fixed_arena_megabytes = static_cast<int>(model_buffer_capacity * 4 / 1000000);
}

// Grows the buffer the read writes into to at least need words.
void grow_to(bool in_model, std::size_t need) {
  if (in_model) {
    if (need > model_buffer_capacity) fix_model_size(need);
  } else if (need > work_buffer_capacity) {
    grow_work_buffer_or_exit(&work_buffer, &work_buffer_capacity, need);
  }
}

// An STL file being written under a temporary name beside its target
// (ReplacementFile), renamed over the target only once it is complete.
struct StlOutput {
  std::unique_ptr<ReplacementFile> out;
  std::FILE* file = nullptr;  // over a dup() of out's descriptor
  StlStream* stream = nullptr;
  std::int64_t count = 0;
  bool failed = false;
  int format = STL_FORMAT_BINARY;

  bool open(const fs::path& path, int format, int colour) {
    out = std::make_unique<ReplacementFile>(path);
    if (!out->is_open()) {
      report_create_error(out->error());
      out.reset();
      return false;
    }
    const int fd = ::dup(out->fd());
    file = fd < 0 ? nullptr : fdopen(fd, "w+b");
    if (!file) {
      const int err = errno;
      if (fd >= 0) ::close(fd);
      drop();
      report_create_error(err);
      return false;
    }
    stream = stl_stream_new();
    if (!stream) {
      drop();
      return false;
    }
    const int fmt = format == 1 ? STL_FORMAT_TEXT : STL_FORMAT_BINARY, dir_w = STL_WRITING;
    this->format = fmt;
    stl_stream_set(stream, STL_OPT_FILE, file);
    stl_stream_set(stream, STL_OPT_NAME, "id");
    stl_stream_set(stream, STL_OPT_FORMAT, &fmt);
    stl_stream_set(stream, STL_OPT_DIRECTION, &dir_w);
    stl_stream_set(stream, STL_OPT_ATTRIBUTE, &colour);
    count = 0;
    failed = false;
    return true;
  }
  bool write(const StlFacet& f) {
    if (!stream || failed) return false;
    if (!stl_stream_write_facet(stream, &f)) {
      failed = true;
      int err = 0;
      stl_stream_get(stream, STL_Q_LAST_ERROR, &err);
      report_write_error(err ? err : EIO);
      return false;
    }
    ++count;
    return true;
  }
  // Finishes the file and renames it over the target; false leaves the
  // target as it was.
  bool close() {
    if (failed || !stream || !file || !out) {
      drop();
      return false;
    }
    errno = 0;
    bool ok = true;
    if (count == 0 && !(stream->flags & STL_FLAG_HEADER_WRITTEN)) {
      // A file without facets is still a well-formed STL file.
      if (format == STL_FORMAT_TEXT) {
        ok = std::fputs("solid id\nendsolid id\n", file) >= 0;
      } else {
        unsigned char header[84] = {};
        std::memcpy(header, "id", 2);
        ok = std::fwrite(header, 1, sizeof header, file) == sizeof header;
      }
    }
    ok = stl_stream_close(stream) && ok;
    stream = nullptr;
    ok = std::fflush(file) == 0 && ok;
    ok = std::fclose(file) == 0 && ok;
    file = nullptr;
    int err = errno;
    if (ok && !out->commit()) {
      ok = false;
      err = out->error();
    }
    if (!ok) {
      report_write_error(err ? err : EIO);
      drop();
      return false;
    }
    out.reset();
    return true;
  }
  void drop() {
    if (stream) stl_stream_close(stream);
    stream = nullptr;
    if (file) std::fclose(file);
    file = nullptr;
    out.reset();  // removes the new file unless committed
  }
};

StlOutput g_out;  // the writer's state between the parts of a write
fs::path g_swap_path;  // the swapped-out model

int write_list(TriCell* list, int reverse);

int write_context(MeshContext* ctx, int reverse) {
  if (!ctx || !ctx->tree) return 1;
  ++ctx->visit_stamp;
  TriCell* list = nullptr;
  int count = 0;
  if (!tree_collect_all(ctx->tree, &list, &count, ctx)) {
    trilist_free(&list, ctx);
    return 0;
  }
  const int ok = write_list(list, reverse);
  trilist_free(&list, ctx);
  return ok;
}

int write_list(TriCell* list, int reverse) {
  int ok = 1;
  for (TriCell* c = list; c && ok; c = c->next) {
    TopoTriangle* t = c->tri ? c->tri->topo : nullptr;
    if (!t) continue;
    StlFacet f;
    toptri_compute_normal(t);
    for (int k = 0; k < 3; ++k) f.v[k] = t->normal[k];
    for (int i = 0; i < 3; ++i) {
      const MeshVertex* v = t->v[reverse ? 2 - i : i];
      f.v[3 + 3 * i] = v->x;
      f.v[4 + 3 * i] = v->y;
      f.v[5 + 3 * i] = v->z;
    }
    ok = g_out.write(f) ? 1 : 0;
  }
  return ok;
}

bool face_is_visible(const int32_t* face) { return (entity_get_draw_flags(face, 1) & 1) != 0; }

bool is_numbered_face(const int32_t* c) {
  return rec_subtype(c) == ICSURF && is_triangle_object_kind(c) && get_record_word34(c) != 0;
}

// The visible faces of a mesh group, each by its shell number within its box.
int write_visible_faces(int32_t* group, MeshContext* ctx, int reverse) {
  if (!ctx->tree) return 1;
  int ok = 1;
  rec_for_each_child(group, [&](int32_t* c) {
    if (!is_numbered_face(c) || !face_is_visible(c)) return true;
    float box[6];
    if (!get_record_cached_bbox(c, box)) {
      get_record_bbox3d(c, box, 0);
      if (!get_record_cached_bbox(c, box)) return true;
    }
    ++ctx->visit_stamp;
    TriCell* list = nullptr;
    int count = 0, err = 0;
    if (!tree_collect_set_in_box(ctx->tree, get_record_word34(c), box, &list, &count, &err, ctx)) {
      trilist_free(&list, ctx);
      ok = 0;
      return false;
    }
    ok = write_list(list, reverse);
    trilist_free(&list, ctx);
    return ok != 0;
  });
  return ok;
}

MeshContext* group_context(const int32_t* rec) {
  if (!rec || rec_subtype(rec) != ICKTXT) return nullptr;
  return mesh_context_from_handle(get_record_word26_ptr(rec));
}

}  // namespace

void colour_from_rgb15(int value, int32_t* rec) {
  const float rgb[3] = {((value >> 10) & 31) / 31.0f, ((value >> 5) & 31) / 31.0f,
                        (value & 31) / 31.0f};
  entity_set_color(rec, rgb);
}

void colour_from_bgr15(int value, int32_t* rec) {
  const float rgb[3] = {(value & 31) / 31.0f, ((value >> 5) & 31) / 31.0f,
                        ((value >> 10) & 31) / 31.0f};
  entity_set_color(rec, rgb);
}

void colour_to_rgb15(const int32_t* rec, int* value) {
  float c[3];
  entity_get_color(rec, c);
  const int r = static_cast<int>(c[0] * 31), g = static_cast<int>(c[1] * 31),
            b = static_cast<int>(c[2] * 31);
  *value = (r << 10) | (g << 5) | b;
}

void colour_to_bgr15(const int32_t* rec, int* value) {
  float c[3];
  entity_get_color(rec, c);
  const int r = static_cast<int>(c[0] * 31), g = static_cast<int>(c[1] * 31),
            b = static_cast<int>(c[2] * 31);
  *value = (b << 10) | (g << 5) | r;
}

int read_stl_polyhd(const fs::path& path, int ascii, int colour, StlReadFault* fault) {
  StlReadFault unused;
  StlReadFault& why = fault ? *fault : unused;
  why = StlReadFault{};
  large_stl_read = stl_input_options.large_file;
  if (large_stl_read && ascii) {
    MsgBoxWarn("Can not use Ascii STL with Large STL mode,\nresume normal operation mode.");
    large_stl_read = 0;
    stl_input_options.large_file = 0;
  }
  std::uint64_t file_size = 0;
  int err = 0;
  std::FILE* file = open_regular_stream(path, &file_size, &err);
  if (!file) {
    why.fault = STL_FAULT_SYSTEM;
    why.err = err;
    return 0;
  }
  StlStream* s = stl_stream_new();
  if (!s) {
    std::fclose(file);
    why.fault = STL_FAULT_SYSTEM;
    why.err = ENOMEM;
    return 0;
  }
  const int fmt = ascii ? STL_FORMAT_TEXT : STL_FORMAT_BINARY, reading = STL_READING;
  stl_stream_set(s, STL_OPT_FILE, file);
  stl_stream_set(s, STL_OPT_FORMAT, &fmt);
  stl_stream_set(s, STL_OPT_DIRECTION, &reading);
  stl_stream_set(s, STL_OPT_PROGRESS, reinterpret_cast<const void*>(&stl_read_progress));
  stl_stream_set(s, STL_OPT_ATTRIBUTE, &colour);
  // A NaN corner drops its facet as one beyond the coordinate limit does.
  const int nan_passes = 1;
  stl_stream_set(s, STL_OPT_NAN_PASSES, &nan_passes);
  auto finish = [&](int result) {
    stl_stream_close(s);
    std::fclose(file);
    return result;
  };

  const std::ptrdiff_t face = face_header_length() + kFaceData;
  if (!model_buffer) model_block_init();
  init_record(work_buffer, NODE, GROUP);
  work_buffer[W_DATALEN] = 0;
  if (!stl_read_header(s)) {
    why = stl_read_fault(s, 0, false);
    return finish(1);
  }

  std::int64_t header_count = 0;
  stl_stream_get(s, STL_Q_HEADER_COUNT, &header_count);
  // What the file can hold, whatever its header claims.
  std::int64_t expect = 0;
  if (!ascii && file_size > kBinaryHeader)
    expect = std::min<std::int64_t>(header_count,
                                    static_cast<std::int64_t>((file_size - kBinaryHeader) / kBinaryFacet));
  // A Large-STL read needs a count to size the model: without one it reads normally.
  if (large_stl_read && expect <= 0) large_stl_read = 0;
  const bool in_model = large_stl_read != 0;

  std::ptrdiff_t group_off = 0, poly_off = 0, root_before = 0;
  if (in_model) {
    root_before = rec_datalen(model_buffer);
    // The facets and the model, a tenth to spare, in whole millions of words.
    const double need = static_cast<double>(expect * face + rec_totlen(model_buffer));
    fix_model_size((static_cast<std::size_t>(need * 1.1 / 1000000.0) + 1) * 1000000);
    // Appending goes to the group only while it is the model's last record.
    const bool group_last =
        large_stl_group_offset > 0 &&
        large_stl_group_offset < static_cast<std::ptrdiff_t>(rec_totlen(model_buffer)) &&
        rec_end(model_buffer + large_stl_group_offset) == rec_end(model_buffer);
    if (large_stl_first || !group_last) {
      int32_t scratch[100] = {};
      init_record(scratch, NODE, GROUP);
      scratch[W_DATALEN] = 0;
      int32_t* g = lastinsert(nullptr, model_buffer, scratch);
      if (!g) return finish(0);
      large_stl_group_offset = g - model_buffer;
      root_before = rec_datalen(model_buffer);
    }
    group_off = large_stl_group_offset;
    poly_off = group_off + rec_totlen(model_buffer + group_off);
  } else {
    const std::size_t need = static_cast<std::size_t>(
        static_cast<double>(expect * face + 400) * 1.25);
    grow_to(false, need);
    poly_off = rec_headlen(work_buffer);
  }
  auto buf = [&]() { return in_model ? model_buffer : work_buffer; };
  auto cap = [&]() { return in_model ? model_buffer_capacity : work_buffer_capacity; };
  {
    int32_t* poly = buf() + poly_off;
    init_record(poly, NODE, POLYHD);
    poly[W_DATALEN] = 0;
  }
  std::ptrdiff_t pos = poly_off + rec_headlen(buf() + poly_off);
  std::int64_t count = 0;
  std::uint64_t delivered = 0, dropped = 0;
  bool first_kept = false;
  StlFacet f;
  int got;
  while ((got = stl_stream_read_facet(s, &f)) != 0) {
    if (progress_stop_flag || input_stopped) {
      input_stopped = 1;
      if (!in_model) {
        init_record(work_buffer, NODE, GROUP);
        work_buffer[W_DATALEN] = 0;
      }
      return finish(0);
    }
    const bool beyond = std::any_of(f.v + 3, f.v + 12, [](float c) {
      return !(std::fabs(static_cast<double>(c)) <= coordinate_limit);
    });
    if (delivered++ == 0) first_kept = !beyond;
    if (beyond) {
      ++dropped;
      continue;
    }
    // Room for this facet, checked before it is written.
    if (static_cast<std::size_t>(pos + face + 16) > cap())
      grow_to(in_model, static_cast<std::size_t>((pos + face) * 3 / 2 + 1000));
    int32_t* fr = buf() + pos;
    init_record(fr, POLYG3, FACE);
    fr[W_DATALEN] = kFaceData;
    if (colour && !ascii) {
      if (stl_input_options.inverted_rgb)
        colour_from_bgr15(f.attribute & 0x7FFF, fr);
      else
        colour_from_rgb15(f.attribute & 0x7FFF, fr);
    } else {
      entity_set_color(fr, kind_colours[0]);
    }
    for (int k = 0; k < kFaceData; ++k) fr[rec_headlen(fr) + k] = float_word(f.v[3 + k]);
    buf()[poly_off + W_DATALEN] += static_cast<int32_t>(face);
    pos += face;
    ++count;
  }
  int stream_error = 0;
  stl_stream_get(s, STL_Q_ERROR, &stream_error);
  why = stl_read_fault(s, static_cast<std::uint64_t>(count), first_kept);
  why.dropped = dropped;
  if (stream_error && count > 0) show_message(3047);
  const int32_t poly_len = rec_totlen(buf() + poly_off);
  if (in_model) {
    int32_t* g = model_buffer + group_off;
    g[W_DATALEN] += poly_len;
    model_buffer[W_DATALEN] = root_before + poly_len;
  } else {
    work_buffer[W_DATALEN] = poly_len;
  }
  if (stream_error && count == 0) return finish(0);
  return finish(1);
}

int write_stl_entity(int output_type, int32_t* entity, const fs::path& path, int reverse,
                     int format, int colour, int part) {
  if (part == 0 || part == 1) {
    g_out.drop();
    if (!g_out.open(path, format, colour)) return 0;
  }
  if (part == 0 || part == 2) {
    if (MeshContext* ctx = group_context(entity)) {
      int hidden = 0;
      if (output_type == 34 || output_type == 37)
        rec_for_each_child(entity, [&](const int32_t* c) {
          if (is_numbered_face(c) && !face_is_visible(c)) ++hidden;
          return true;
        });
      const int ok = hidden ? write_visible_faces(entity, ctx, reverse) : write_context(ctx, reverse);
      if (!ok) {
        g_out.drop();
        return 0;
      }
    }
  }
  if (part == 0 || part == 3) {
    if (g_out.count == 0) MsgBoxWarn("Nothing visible to save as STL");
    return g_out.close() ? 1 : 0;
  }
  return 1;
}

int write_stl_meshes(int output_type, const fs::path& path, int reverse, int format, int colour) {
  g_out.drop();
  if (!g_out.open(path, format, colour)) return 0;
  for (ModelNode* n = model_list_head; n; n = n->next) {
    int32_t* e = model_node_entity(n);
    MeshContext* ctx = group_context(e);
    if (!ctx) continue;
    if ((output_type == 34 || output_type == 37) && !(entity_get_draw_flags(e, 1) & 1)) continue;
    if (!write_context(ctx, reverse)) {
      g_out.drop();
      return 0;
    }
  }
  if (g_out.count == 0) MsgBoxWarn("Nothing visible to save as STL");
  return g_out.close() ? 1 : 0;
}

int write_stl_polyhd(int32_t* entity, const fs::path& path, int reverse, int format, int colour) {
  if (!entity || rec_subtype(entity) != POLYHD) {
    show_message(3);
    return 0;
  }
  g_out.drop();
  if (!g_out.open(path, format, colour)) return 0;
  bool ok = true;
  rec_for_each_child(entity, [&](int32_t* fr) {
    if (rec_subtype(fr) != FACE || rec_datalen(fr) < kFaceData) return true;
    const int32_t* d = fr + rec_headlen(fr);
    float p[9];
    for (int k = 0; k < 9; ++k) p[k] = word_float(d[k]);
    const double a[3] = {p[3] - p[0], p[4] - p[1], p[5] - p[2]};
    const double b[3] = {p[6] - p[0], p[7] - p[1], p[8] - p[2]};
    double n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    StlFacet f;
    if (l > 0) {
      for (int k = 0; k < 3; ++k) f.v[k] = static_cast<float>(n[k] / l);
    } else {
      f.v[2] = 1.0f;
    }
    const int order[3] = {reverse ? 2 : 0, 1, reverse ? 0 : 2};
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 3; ++k) f.v[3 + 3 * i + k] = p[3 * order[i] + k];
    if (colour) {
      int v = 0;
      if (stl_output_inverted_rgb)
        colour_to_bgr15(fr, &v);
      else
        colour_to_rgb15(fr, &v);
      f.attribute = v;
    }
    ok = g_out.write(f);
    return ok;
  });
  if (!ok) {
    g_out.drop();
    return 0;
  }
  return g_out.close() ? 1 : 0;
}

int32_t* polyhd_begin(std::size_t n) {
  if (!work_buffer) model_block_init();
  const std::size_t face = static_cast<std::size_t>(face_header_length() + kFaceData);
  int32_t tmp[128] = {};
  init_record(tmp, NODE, POLYHD);
  const std::size_t need = static_cast<std::size_t>(rec_headlen(tmp)) + n * face + 16;
  if (work_buffer_capacity < need) {
    grow_work_buffer_or_exit(&work_buffer, &work_buffer_capacity, need * 3 / 2);
    const std::size_t used = model_buffer ? static_cast<std::size_t>(rec_totlen(model_buffer)) : 0;
    if (model_buffer && model_buffer_capacity < used + work_buffer_capacity)
      grow_model_buffer_or_exit(nullptr, &model_buffer, (used + work_buffer_capacity) * 3 / 2);
  }
  init_record(work_buffer, NODE, POLYHD);
  work_buffer[W_DATALEN] = 0;
  return work_buffer;
}

int polyhd_add_face(int32_t* polyhd, const float corners[9]) {
  if (polyhd != work_buffer || rec_subtype(polyhd) != POLYHD) return 0;
  const std::size_t face = static_cast<std::size_t>(face_header_length() + kFaceData);
  const std::size_t end = static_cast<std::size_t>(rec_totlen(polyhd));
  if (end + face + 16 > work_buffer_capacity) {
    grow_work_buffer_or_exit(&work_buffer, &work_buffer_capacity, (end + face) * 3 / 2 + 1000);
    polyhd = work_buffer;
  }
  int32_t* fr = polyhd + end;
  init_record(fr, POLYG3, FACE);
  fr[W_DATALEN] = kFaceData;
  entity_set_color(fr, kind_colours[0]);
  for (int k = 0; k < kFaceData; ++k) fr[rec_headlen(fr) + k] = float_word(corners[k]);
  polyhd[W_DATALEN] += static_cast<int32_t>(face);
  return 1;
}

void merge_group_polyhds(int init, const int32_t* group, int32_t* dest) {
  if (!group || !dest) return;
  if (init) {
    init_record(dest, NODE, POLYHD);
    dest[W_DATALEN] = 0;
  }
  rec_for_each_child(group, [&](const int32_t* c) {
    if (rec_subtype(c) != POLYHD) return true;
    const int32_t n = rec_datalen(c);
    std::memmove(rec_end(dest), c + rec_headlen(c), static_cast<std::size_t>(n) * sizeof(int32_t));
    dest[W_DATALEN] += n;
    return true;
  });
}

std::vector<int32_t> merge_group_polyhds_copy(const int32_t* group) {
  if (!group) return {};
  bool any = false;
  rec_for_each_child(group, [&](const int32_t* c) {
    any = any || rec_subtype(c) == POLYHD;
    return !any;
  });
  if (!any) return {};
  std::vector<int32_t> block(static_cast<std::size_t>(rec_totlen(group)) + 128, 0);
  merge_group_polyhds(1, group, block.data());
  block.resize(static_cast<std::size_t>(rec_totlen(block.data())));
  return block;
}

int large_stl_swap_out() {
  if (!model_buffer || model_swapped_out) return 0;
  const fs::path p = make_numbered_path({}, "RVlarge", "rv");
  if (p.empty()) return 0;
  if (!save_model_with_meshes(model_buffer, p)) {
    std::error_code ec;
    fs::remove(p, ec);
    return 0;
  }
  // The saved file holds the meshes: the model's contexts go with the buffer.
  rec_for_each_child(model_buffer, [](int32_t* g) {
    if (MeshContext* ctx = group_context(g)) {
      mesh_context_free(ctx);
      set_record_word26_ptr(g, 0);
    }
    return true;
  });
  g_swap_path = p;
  model_swapped_out = 1;
  model_list_free();
  free_words(model_buffer);
  model_buffer = nullptr;
  model_buffer_capacity = 0;
  free_words(work_buffer);
  work_buffer = nullptr;
  work_buffer_capacity = 0;
  return 1;
}

int large_stl_swap_in() {
  if (!model_swapped_out) return 0;
  // Both buffers of the fixed size again (at least the start size).
  const int fixed = fixed_arena_megabytes;
  fixed_arena_megabytes = 0;
  model_block_init();
  const std::size_t words = std::max(static_cast<std::size_t>(fixed) * 1000000 / 4, kModelBufferMinWords);
  grow_model_buffer_or_exit(nullptr, &model_buffer, words);
  grow_work_buffer_or_exit(&work_buffer, &work_buffer_capacity, model_buffer_capacity);
  fixed_arena_megabytes = fixed;
  if (!load_model_with_meshes(g_swap_path)) {
    // The model stays in its file, to be brought back later or opened.
    show_file_message(3052, g_swap_path.string(), {});
    return 0;
  }
  const std::size_t n = static_cast<std::size_t>(rec_totlen(work_buffer));
  // Only a work buffer of no fixed size can have grown past the model's.
  if (n > model_buffer_capacity) grow_model_buffer_or_exit(nullptr, &model_buffer, n + n / 4);
  std::memcpy(model_buffer, work_buffer, n * sizeof(int32_t));
  init_record(work_buffer, NODE, ROOT);
  work_buffer[W_DATALEN] = 0;
  std::error_code ec;
  fs::remove(g_swap_path, ec);
  g_swap_path.clear();
  model_swapped_out = 0;
  large_stl_first = 1;
  return 1;
}

void reset_operation_state() {
  large_stl_read = 0;
  large_stl_first = 1;
  large_stl_group_offset = -1;
  model_swapped_out = 0;
  fixed_arena_megabytes = 0;
  stl_output_inverted_rgb = 0;
  stl_input_options.large_file = 0;
  g_out.drop();
}
