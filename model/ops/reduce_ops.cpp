#include "model/ops/reduce_ops.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <system_error>

#include "core/alloc.h"
#include "core/entity.h"
#include "core/file_io.h"
#include "core/header_fields.h"
#include "core/msgout.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tree_edit.h"
#include "mesh/exchange.h"
#include "mesh/mesh_context.h"
#include "mesh/mesh_ops.h"
#include "mesh/mesh_read.h"
#include "mesh/mesh_results.h"
#include "mesh/stl_stream.h"
#include "mesh/tolerance.h"
#include "mesh/triangles.h"
#include "mesh/tritri.h"
#include "mesh/trilist_io.h"
#include "model/entity_kinds.h"
#include "model/io/entity_names.h"
#include "model/io/file_input.h"
#include "model/io/tool_runner.h"
#include "model/io/triangle_collect.h"
#include "model/operation_values.h"
#include "model/ops/boolean_ops.h"
#include "model/ops/tool_op_helpers.h"
#include "model/temp_files.h"
#include "model/triangle_topology.h"

namespace fs = std::filesystem;

namespace {

constexpr int kNameWidth = 32;
constexpr int kMsgStlBroken = 3047;
constexpr float kEmptyLow = 3.4028235e38f;
constexpr float kEmptyHigh = -3.4028235e38f;
// Triangles read between two polls of the Stop button.
constexpr int kPollEvery = 1024;

void set_min_error_tolerance() {
  error_distance =
      static_cast<float>(operation_values().repair.error_filter_coeff * point_tolerance);
}

// The slab files of both bases, removed on the way out.
struct SlabFiles {
  std::vector<fs::path> bases;
  int slabs = 0;
  ~SlabFiles() {
    for (const fs::path& b : bases)
      for (int i = 0; i < slabs; ++i) remove_file_quietly(slab_path(b, i));
  }
};

// The name of a result: the display name without its parenthesised suffix,
// then the suffix in parentheses, within the name field.
std::string result_name(std::string name, const char* suffix) {
  strip_paren_suffix(name);
  set_name_suffix(name, suffix ? suffix : "", kNameWidth);
  return name;
}

// Kind 51 on every triangle object below rec.
void mark_reduced(int32_t* rec) {
  rec_for_each_child(rec, [](int32_t* c) {
    if (rec_listtype(c) == NODE && get_record_listdepth(c) == LEVEL_GROUP) {
      mark_reduced(c);
    } else if (is_triangle_object_kind(c)) {
      set_record_word20(c, kKindReduced);
    }
    return true;
  });
}

// A triangle model (ICKTXT group with one face numbered 0) owning ctx.
std::vector<int32_t> group_of_context(MeshContext* ctx) {
  const int32_t face_head = get_header_length_for_subtype(ICSURF);
  std::vector<int32_t> face(static_cast<std::size_t>(face_head), 0);
  init_record(face.data(), NODE, ICSURF);
  set_record_word34(face.data(), 0);
  set_record_word35(face.data(), -1);
  std::vector<int32_t> group(static_cast<std::size_t>(get_header_length_for_subtype(ICKTXT)), 0);
  init_record(group.data(), NODE, ICKTXT);
  group.insert(group.end(), face.begin(), face.end());
  group[W_DATALEN] = rec_totlen(face.data());
  set_record_word26_ptr(group.data(), mesh_context_handle(ctx));
  return group;
}

int face_count(const int32_t* model) {
  int n = 0;
  rec_for_each_child(model, [&](const int32_t* c) {
    if (is_mesh_subobject(c)) ++n;
    return true;
  });
  return n;
}

}  // namespace

// ---- Reducer ---------------------------------------------------------------------

std::vector<std::string> reducer_argv(const std::string& input, const std::string& output,
                                      int format) {
  const ReductionValues& rv = operation_values().reduction;
  const double sharp =
      std::cos(static_cast<double>(rv.sharp_corner) * std::numbers::pi / 180.0);
  return {"meshthin",
          format ? "-Fb" : "-Fm",
          "-f",
          input,
          format ? "-Ob" : "-Om",
          "-o",
          output,
          "-P",
          "-p",
          "1.0",
          "-r",
          fixed6(rv.max_distance),
          "-a",
          fixed6(rv.min_angle),
          "-c",
          fixed6(sharp),
          "-q",
          rv.mode == 1 ? "1" : "4",
          "-m",
          fixed6(point_tolerance)};
}

int reducer_run(const fs::path& input, const fs::path& output, int format) {
  set_min_error_tolerance();
  return spawn_tool("meshthin", reducer_argv(input.string(), output.string(), format));
}

int32_t* reduce_via_tool(int32_t* model, int replace, const char* suffix) {
  if (!model_buffer || !model || model <= model_buffer || model >= rec_end(model_buffer))
    return nullptr;
  set_model_size_tolerance(model);
  const std::string name = entity_display_name(model);

  TempFileGuard files;
  const fs::path& temp = get_temp_dir();
  const fs::path in = files.add(make_numbered_path(temp, "RVreduce1", "cvl"));
  const fs::path out = files.add(make_numbered_path(temp, "RVreduce2", "cvl"));
  if (in.empty() || out.empty()) return nullptr;

  {
    MeshContext* ctx = mesh_context_new();
    if (!ctx) return nullptr;
    TriCell* list = nullptr;
    int count = 0;
    const bool ok = icktxt_collect_triangles(model, &list, &count, nullptr) &&
                    tri_exchange_write(list, in, 0, face_count(model) == 1 ? 1 : 0);
    trilist_free(&list, ctx);
    mesh_context_free(ctx);
    if (!ok) {
      report_save_error(in.string());
      return nullptr;
    }
  }
  // The output is the tool's to write.
  remove_file_quietly(out);
  if (!reducer_run(in, out, 0)) return nullptr;

  // The result read and checked before the model changes.
  std::vector<int32_t> words;
  if (!exchange_file_to_model(out, &words, 1)) return nullptr;
  if (words.empty()) return nullptr;
  MeshContext* rctx = icktxt_context(words.data());
  if (!rctx || rctx->tri_count == 0) {
    release_group_mesh_topology(words.data());
    return nullptr;
  }

  Appearance look;
  entity_get_appearance(model, look.rgb, &look.flags);
  int32_t* group = model_object_group(model);
  const int32_t state = group ? get_group_word20(group) : 0;
  const InsertionPoint point = insertion_point_for(model, replace);

  mark_reduced(words.data());
  set_record_name(words.data(), result_name(name, suffix).c_str());
  if (replace) delete_model_record(model);
  int32_t* r = insert_after_point(point, words.data());
  if (!r) {
    release_group_mesh_topology(words.data());
    return nullptr;
  }
  entity_set_appearance(r, look.rgb, look.flags);
  refresh_result_stamps(r);
  set_group_word20(r, state);
  return r;
}

// ---- STL files -------------------------------------------------------------------

int stl_file_scan(const fs::path& path, int* count, float box[6]) {
  int n = 0;
  float b[6] = {kEmptyLow, kEmptyLow, kEmptyLow, kEmptyHigh, kEmptyHigh, kEmptyHigh};
  auto done = [&](int result) {
    if (count) *count = n;
    if (box) std::copy(b, b + 6, box);
    return result;
  };
  int open_error = 0;
  std::FILE* f = open_regular_stream(path, nullptr, &open_error);
  if (!f) return done(0);
  StlStream* s = stl_stream_new();
  if (!s) {
    std::fclose(f);
    return done(0);
  }
  const int format = is_ascii_stl_file(path) == 1 ? STL_FORMAT_TEXT : STL_FORMAT_BINARY;
  const int reading = STL_READING;
  stl_stream_set(s, STL_OPT_FILE, f);
  stl_stream_set(s, STL_OPT_FORMAT, &format);
  stl_stream_set(s, STL_OPT_DIRECTION, &reading);
  file_progress_reset();
  file_progress_set_title("STL Analysis");
  file_progress_set_label("Input");
  file_progress_show();
  auto close_all = [&] {
    file_progress_hide();
    stl_stream_close(s);
    std::fclose(f);
  };
  int result = 1;
  if (stl_read_header(s)) {
    StlFacet facet;
    while (stl_stream_read_facet(s, &facet) != 0) {
      if (n % kPollEvery == 0) {
        file_progress_set_percent(std::max(1, stl_progress_percent(s)));
        if (!progress_poll() || progress_stop_flag) {
          progress_stop_flag = 1;
          close_all();
          return done(0);
        }
      }
      ++n;
      for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 3; ++i) {
          const float c = facet.v[3 + 3 * k + i];
          b[i] = std::min(b[i], c);
          b[3 + i] = std::max(b[3 + i], c);
        }
    }
    int error = 0;
    stl_stream_get(s, STL_Q_ERROR, &error);
    if (error != STL_OK) {
      show_message(kMsgStlBroken);
      std::fprintf(stderr, "error: stl-read error after %d triangles\n", n);
      if (n == 0) result = 0;
    }
  }
  close_all();
  return done(result);
}

int stl_file_box(const fs::path& path, int* count, float box[6]) {
  float b[6];
  if (!stl_file_scan(path, count, b)) return 0;
  if (box) std::copy(b, b + 6, box);
  return 1;
}

fs::path slab_path(const fs::path& base, int i) {
  fs::path p = base;
  p.replace_extension();
  return p.string() + std::to_string(i) + ".stl";
}

std::vector<std::string> cutter_argv(const std::string& input, const std::string& output_base,
                                     int slabs, int axis, const float box[6]) {
  const int n = std::clamp(slabs, 1, kMaxSlabs);
  const int a = std::clamp(axis, 1, 3) - 1;
  std::vector<std::string> v{"meshslit", "-f", input, "-Ob", "-o", output_base, "-J", "-S"};
  const char* option = a == 0 ? "-x" : a == 1 ? "-y" : "-z";
  const double lo = box[a], hi = box[3 + a];
  for (int j = 1; j < n; ++j) {
    v.emplace_back(option);
    v.push_back(fixed6(lo + j * (hi - lo) / n));
  }
  v.emplace_back("-m");
  v.push_back(fixed6(point_tolerance));
  return v;
}

int stl_file_cut(const fs::path& input, const fs::path& output_base, int slabs, int axis,
                 const float* box) {
  float b[6];
  if (box) {
    std::copy(box, box + 6, b);
  } else {
    int count = 0;
    if (!stl_file_scan(input, &count, b)) return 0;
  }
  set_min_error_tolerance();
  return spawn_tool("meshslit", cutter_argv(input.string(), output_base.string(), slabs, axis, b));
}

int reduce_pieces(const fs::path& chop_base, const fs::path& reduced_base, int slabs) {
  for (int i = 0; i < slabs; ++i) {
    const fs::path in = slab_path(chop_base, i);
    const fs::path out = slab_path(reduced_base, i);
    if (!reducer_run(in, out, 1)) return 0;
    remove_file_quietly(in);
  }
  return 1;
}

int32_t* read_pieces_merged(const fs::path& stl_path, const fs::path& reduced_base, int slabs,
                            const char* suffix) {
  if (!model_buffer) return nullptr;
  MeshContext* ctx = mesh_context_new();
  if (!ctx) return nullptr;
  TriCell* list = nullptr;
  int total = 0;
  float box[6] = {kEmptyLow, kEmptyLow, kEmptyLow, kEmptyHigh, kEmptyHigh, kEmptyHigh};
  auto fail = [&](const fs::path& p) -> int32_t* {
    trilist_free(&list, ctx);
    mesh_context_free(ctx);
    if (!p.empty() && !progress_stop_flag) report_file_open_error2(p);
    return nullptr;
  };
  // Every slab's triangles into one list: the slabs are joined once.
  for (int i = 0; i < slabs; ++i) {
    const fs::path p = slab_path(reduced_base, i);
    int open_error = 0;
    std::FILE* f = open_regular_stream(p, nullptr, &open_error);
    if (!f) return fail(p);
    StlStream* s = stl_stream_new();
    if (!s) {
      std::fclose(f);
      return fail(p);
    }
    const int format = STL_FORMAT_DETECT, reading = STL_READING;
    stl_stream_set(s, STL_OPT_FILE, f);
    stl_stream_set(s, STL_OPT_FORMAT, &format);
    stl_stream_set(s, STL_OPT_DIRECTION, &reading);
    int count = 0, err = 0;
    float b[6];
    const int ok = trilist_read_stl(&list, b, INT32_MAX, &count, s, nullptr, &err, ctx,
                                    kind_colours[0]);
    int stream_error = 0;
    stl_stream_get(s, STL_Q_ERROR, &stream_error);
    stl_stream_close(s);
    std::fclose(f);
    if (!ok || err || (stream_error != STL_OK && stream_error != STL_ERR_TOO_FEW)) return fail(p);
    if (count > 0)
      for (int k = 0; k < 3; ++k) {
        box[k] = std::min(box[k], b[k]);
        box[3 + k] = std::max(box[3 + k], b[3 + k]);
      }
    total += count;
    remove_file_quietly(p);
  }
  if (total == 0) return fail({});
  int err = 0;
  if (!mesh_tree_build_consume(&list, static_cast<uint32_t>(total), box, &err, ctx) ||
      !mesh_topology_update(&err, ctx))
    return fail({});
  std::vector<int32_t> group = group_of_context(ctx);

  std::string name = stl_path.filename().string();
  set_record_name(group.data(), result_name(name, suffix).c_str());
  model_buffer_make_room(group.size(), nullptr);
  int32_t* r = lastinsert(model_buffer, model_buffer, group.data());
  if (!r) {
    release_group_mesh_topology(group.data());
    return nullptr;
  }
  mark_reduced(r);
  entity_set_color_tree(r, kind_colours[0]);
  // Drawn as a newly opened model is.
  entity_set_draw_flags_tree(r, entity_get_draw_flags(nullptr, DRAW_MASK_DEFAULTS));
  refresh_result_stamps(r);
  set_group_word20(r, 0);
  return r;
}

int32_t* reduce_stl_file(const fs::path& path, int slabs, int axis, const float* box,
                         const char* suffix) {
  point_tolerance = 0.001f;
  const int n = std::clamp(slabs, 1, kMaxSlabs);
  TempFileGuard files;
  SlabFiles slab_files;
  const fs::path& temp = get_temp_dir();
  const fs::path chop = files.add(make_numbered_path(temp, "RVchop", "stl"));
  const fs::path redu = files.add(make_numbered_path(temp, "RVredu", "stl"));
  if (chop.empty() || redu.empty()) return nullptr;
  slab_files.bases = {chop, redu};
  slab_files.slabs = n;
  if (!stl_file_cut(path, chop, n, axis, box)) return nullptr;
  if (!reduce_pieces(chop, redu, n)) return nullptr;
  return read_pieces_merged(path, redu, n, suffix);
}

// ---- In-process ------------------------------------------------------------------

ReduceParams reduce_params_from_settings() {
  const ReductionValues& v = operation_values().reduction;
  ReduceParams p;
  p.method = v.method;
  p.keep_surface_edges = v.keep_surfaces;
  p.keep_texture_edges = v.keep_textures;
  p.keep_colour_edges = v.keep_colours;
  p.triangle_count_flag = v.use_triangle_count;
  p.max_triangles = v.triangle_count;
  p.normal_change_check = v.use_max_normal_angle;
  p.edge_length_flag = v.use_edge_length;
  p.deviation_check = v.use_max_deviation;
  p.min_edge_length = v.min_edge_length;
  p.max_length_multiplier = v.edge_length_coeff;
  p.max_deviation = v.max_deviation;
  p.max_change_angle = v.max_normal_angle;
  p.sharp_open_edge_angle = v.open_edge_angle;
  p.sharp_texture_edge_angle = v.texture_edge_angle;
  p.sharp_colour_edge_angle = v.colour_edge_angle;
  return p;
}

int32_t* reduce_model_inprocess(int32_t* model, int /*unused*/, const char* suffix,
                                const ReduceParams& params) {
  int32_t* group = model_object_group(model);
  MeshContext* ctx = group ? icktxt_context(group) : nullptr;
  if (!ctx || ctx->tri_count == 0) return nullptr;
  set_model_size_tolerance(group);
  file_progress_reset();
  file_progress_set_title("Reduce");
  file_progress_set_label("Generating topology");
  file_progress_show();
  file_progress_set_percent(1);
  int32_t* first = group + rec_headlen(group);
  const bool pin = rec_datalen(group) > 0 && get_record_word20(first) >= 57 &&
                   get_record_word20(first) <= 68;
  const uint32_t status = record_has_op_status(group) ? get_op_status(group) : 0;
  if (!pin && !(status & 5u)) {
    file_progress_set_percent(2);
    const float tol = point_tolerance;
    if (!mesh_topology_pass(ctx, tol)) {
      file_progress_hide();
      return nullptr;
    }
    if (record_has_op_status(group)) set_op_status(group, get_op_status(group) | 1u);
  }
  file_progress_set_label("Reducing...");
  file_progress_set_percent(4);
  if (!reduce_mesh(ctx, params)) {
    file_progress_hide();
    if (!progress_stop_flag) MsgBoxOk("Memory end");
    return nullptr;
  }
  std::string name = get_record_name(group) ? get_record_name(group) : "";
  set_name_suffix(name, suffix ? suffix : "", kNameWidth);
  set_record_name(group, name.c_str());
  file_progress_set_percent(100);
  refresh_result_stamps(group);
  rec_for_each_child(group, [](int32_t* c) {
    if (!is_mesh_subobject(c)) return true;
    float b[6] = {kEmptyLow, kEmptyLow, kEmptyLow, kEmptyHigh, kEmptyHigh, kEmptyHigh};
    if (mesh_subobject_bounds(c, b, b + 3) && b[0] <= b[3]) set_record_cached_bbox(c, b);
    return true;
  });
  file_progress_hide();
  return group;
}
