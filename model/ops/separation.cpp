#include "model/ops/separation.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <iterator>
#include <new>
#include <system_error>
#include <utility>

#include "core/alloc.h"
#include "core/entity.h"
#include "core/header_fields.h"
#include "core/native_file.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "mesh/tolerance.h"
#include "mesh/tritri.h"
#include "model/entity_kinds.h"
#include "model/io/entity_names.h"
#include "model/io/tool_runner.h"
#include "model/io/triangle_collect.h"
#include "model/operation_values.h"
#include "model/ops/tool_op_helpers.h"
#include "model/temp_files.h"
#include "model/triangle_topology.h"

namespace fs = std::filesystem;

namespace {

constexpr int kNameWidth = 32;
int g_split_top = 0;
float g_vertical_area_tol = 1.0f;

struct PieceKind {
  const char* text;  // in the piece files' names
  int32_t kind;
};
constexpr PieceKind kUp[] = {{"up", kKindSepUp}, {"up_ve", kKindSepUpEdge}};
constexpr PieceKind kVertical[] = {{"vert", kKindSepVertical}};
constexpr PieceKind kDown[] = {{"down", kKindSepDown}, {"down_ve", kKindSepDownEdge}};

// One piece read back: a GROUP holding one POLYHD with its facets.
struct Piece {
  int32_t kind = 0;
  std::vector<int32_t> words;
};

fs::path piece_path(const std::string& base, const char* text, int n) {
  return base + "-" + text + std::to_string(n) + ".stl";
}

// The run's files: the input, the output name and every file named after
// the output name's stem (the pieces, also those of an interrupted run).
void remove_run_files(const fs::path& input, const fs::path& output) {
  remove_file_quietly(input);
  if (output.empty()) return;
  remove_file_quietly(output);
  const std::string stem = output.stem().string() + "-";
  std::vector<fs::path> gone;
  std::error_code ec;
  for (fs::directory_iterator it(output.parent_path(), ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename().string().compare(0, stem.size(), stem) == 0) gone.push_back(it->path());
  for (const fs::path& p : gone) remove_file_quietly(p);
}

// Reads the pieces of the kinds, number 0 up to the first missing file, in
// order; pieces without facets are passed over. False when a piece file
// cannot be read (the reader said so).
bool read_pieces(const std::string& base, const PieceKind* kinds, std::size_t n,
                 std::vector<Piece>* out) {
  for (std::size_t k = 0; k < n; ++k)
    for (int i = 0;; ++i) {
      const fs::path path = piece_path(base, kinds[k].text, i);
      if (!file_exists(path)) break;
      int32_t words = 0;
      const int read = stl_read_result(path, &words);
      remove_file_quietly(path);
      if (!read || !work_buffer) return false;
      const int32_t* group = work_buffer;
      const int32_t* object = rec_datalen(group) > 0 ? group + rec_headlen(group) : nullptr;
      if (!object || rec_subtype(object) != POLYHD || rec_datalen(object) <= 0) continue;
      Piece& p = out->emplace_back();
      p.kind = kinds[k].kind;
      p.words.assign(group, rec_end(group));
    }
  return true;
}

// Word offsets into the model that inserts move: each at or behind the
// insertion spot moves with the words inserted.
class Offsets {
 public:
  void track(std::ptrdiff_t* at) { refs_.push_back(at); }
  void inserted(std::ptrdiff_t spot, std::ptrdiff_t words) {
    for (std::ptrdiff_t* r : refs_)
      if (*r >= spot) *r += words;
  }

 private:
  std::vector<std::ptrdiff_t*> refs_;
};

// Lays the pieces read into the model as the separation does.
class Layout {
 public:
  Layout(int32_t* model, int replace, const std::string& name)
      : model_at_(model - model_buffer), replace_(replace), name_(name) {
    entity_get_appearance(model, rgb_, &flags_);
    point_ = insertion_point_for(model, replace);
    for (std::ptrdiff_t* r : {&model_at_, &point_.parent_at, &point_.after_at, &target_at_, &made_at_,
                              &first_at_, &sides_[0],
                              &sides_[1], &sides_[2]})
      offsets_.track(r);
  }

  // The pieces of one side, with the suffix for the models they make. -1
  // when there are none; else the target group, or the model made last.
  std::ptrdiff_t place(std::vector<Piece>& pieces, const std::string& suffix) {
    if (pieces.empty()) return -1;
    const bool own_models = operation_values().mesh.separate_result == 1;
    for (Piece& p : pieces) {
      if (replace_ && made_at_ < 0) {
        delete_model_record(model_buffer + model_at_);
        replace_ = 0;
      }
      ++count_;
      if ((made_at_ < 0 && target_at_ < 0) || own_models) {
        const std::ptrdiff_t at = insert_at(point_, p.words.data());
        if (at < 0) continue;
        point_.after_at = made_at_ = at;
        if (first_at_ < 0) first_at_ = at;
        track_group(at);
        int32_t* group = model_buffer + at;
        set_kind(group + rec_headlen(group), p.kind);
        std::string full = name_;
        set_name_suffix(full, suffix, kNameWidth);
        set_record_name(group, full.c_str());
      } else {
        const int32_t* object = p.words.data() + rec_headlen(p.words.data());
        const std::ptrdiff_t list = target_at_ >= 0 ? target_at_ : made_at_;
        const std::ptrdiff_t spot = list + rec_totlen(model_buffer + list);
        const std::ptrdiff_t at = append_child_at(list, object);
        if (at < 0) continue;
        offsets_.inserted(spot, rec_totlen(object));
        // The list itself did not move.
        set_kind(model_buffer + at, p.kind);
      }
      p.words = {};
    }
    return target_at_ >= 0 ? target_at_ : made_at_;
  }

  // The model's display flags on the side's result, its stamps renewed, its
  // display lists dropped, its display state 0.
  void finish(std::ptrdiff_t at) {
    int32_t* r = model_buffer + at;
    entity_set_draw_flags_tree(r, flags_);
    refresh_result_stamps(r);
    entity_reset_list_ids(r);
    set_group_word20(r, 0);
  }

  // An empty group named with the suffix right after the record at `after`;
  // it becomes the target group.
  void new_target_after(std::ptrdiff_t after, const std::string& suffix) {
    std::vector<int32_t> h(static_cast<std::size_t>(get_header_length_for_subtype(GROUP)) + 4, 0);
    init_record(h.data(), NODE, GROUP);
    h[W_DATALEN] = 0;
    std::string full = name_;
    set_name_suffix(full, suffix, kNameWidth);
    set_record_name(h.data(), full.c_str());
    entity_set_color(h.data(), rgb_);
    set_group_word20(h.data(), 1);
    InsertionPoint next = point_;
    next.after_at = after;
    const std::ptrdiff_t at = insert_at(next, h.data());
    if (at >= 0) {
      target_at_ = at;
      track_group(at);
    }
  }

  // Every group made becomes a triangle model: its facet objects the faces
  // of one mesh (the program draws and edits meshes). From the last group
  // to the first, so that the groups before keep their places. False when a
  // conversion failed.
  bool make_meshes() {
    std::vector<std::ptrdiff_t> order(groups_.begin(), groups_.end());
    std::sort(order.begin(), order.end(), std::greater<>());
    bool ok = true;
    for (std::ptrdiff_t at : order) {
      int32_t* group = model_buffer + at;
      int32_t* first = nullptr;
      rec_for_each_child(group, [&](int32_t* c) {
        if (rec_subtype(c) == POLYHD) first = c;
        return first == nullptr;
      });
      if (!first) continue;
      const int32_t before = rec_totlen(group);
      if (!ensure_icktxt(first, group, ICKTXT_OBJECT_COLOUR, 1)) ok = false;
      offsets_.inserted(at + 1, rec_totlen(model_buffer + at) - before);
    }
    return ok;
  }

  int count() const { return count_; }
  std::ptrdiff_t* side(int i) { return &sides_[i]; }
  std::ptrdiff_t first() const { return first_at_; }

 private:
  static void set_kind(int32_t* object, int32_t kind) {
    set_record_word20(object, kind);
    entity_set_color_index(kind, object);
  }
  // Inserts a copy of src at the point; its offset, or -1.
  std::ptrdiff_t insert_at(const InsertionPoint& point, const int32_t* src) {
    const std::ptrdiff_t spot = point.after_at > 0
                                    ? point.after_at + rec_totlen(model_buffer + point.after_at)
                                    : point.parent_at + rec_headlen(model_buffer + point.parent_at);
    int32_t* at = insert_after_point(point, src);
    if (!at) return -1;
    offsets_.inserted(spot, rec_totlen(src));
    return at - model_buffer;
  }

  void track_group(std::ptrdiff_t at) {
    groups_.push_back(at);
    offsets_.track(&groups_.back());
  }

  Offsets offsets_;
  std::deque<std::ptrdiff_t> groups_;  // every group made (references stay valid)
  std::ptrdiff_t sides_[3] = {-1, -1, -1};
  std::ptrdiff_t model_at_;
  InsertionPoint point_;
  std::ptrdiff_t target_at_ = -1;
  std::ptrdiff_t made_at_ = -1;
  std::ptrdiff_t first_at_ = -1;
  int replace_;
  int count_ = 0;
  std::string name_;
  float rgb_[3] = {};
  int flags_ = 0;
};

// Reads the pieces of output and lays them into the model.
int32_t* separate_updown_read(int32_t* model, int replace, const fs::path& output,
                              const std::string& display_name, int* count, const std::string& suffix) {
  *count = 0;
  std::string base = output.string();
  if (output.has_extension()) base.resize(base.size() - output.extension().string().size());
  std::vector<Piece> up, vertical, down;
  try {
    if (!read_pieces(base, kUp, std::size(kUp), &up) ||
        !read_pieces(base, kVertical, std::size(kVertical), &vertical) ||
        !read_pieces(base, kDown, std::size(kDown), &down))
      return nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  if (up.empty() && vertical.empty() && down.empty()) return nullptr;

  std::string name = display_name;
  strip_paren_suffix(name);
  Layout layout(model, replace, name);
  std::ptrdiff_t& u = *layout.side(0);
  std::ptrdiff_t& v = *layout.side(1);
  std::ptrdiff_t& d = *layout.side(2);
  u = layout.place(up, "(STL Upfacing)");
  if (u >= 0) layout.new_target_after(u, "(STL Vertical)");
  v = layout.place(vertical, suffix);
  if (v < 0) v = u;
  if (v >= 0) layout.new_target_after(v, "(STL Downfacing)");
  d = layout.place(down, suffix);
  layout.make_meshes();
  for (std::ptrdiff_t at : {u, v, d})
    if (at >= 0) layout.finish(at);
  *count = layout.count();
  const std::ptrdiff_t first = layout.first();
  return first >= 0 ? model_buffer + first : nullptr;
}

int32_t* separate_updown_via_tool(int32_t* model, int replace, int* count, const char* suffix) {
  const std::string name = entity_display_name(model);
  const fs::path& temp = get_temp_dir();
  const fs::path input = make_numbered_path(temp, "RVseparea1", "stl");
  const fs::path output = make_numbered_path(temp, "RVseparea2", "stl");
  struct Cleanup {
    const fs::path& input;
    const fs::path& output;
    ~Cleanup() { remove_run_files(input, output); }
  } cleanup{input, output};
  if (input.empty() || output.empty()) return nullptr;
  const int wrote = write_mesh_stl(model, input);
  if (wrote <= 0) {
    if (wrote == 0) report_save_error(input.string());
    return nullptr;
  }
  // The tool writes the pieces under the output name's stem, not the name.
  remove_file_quietly(output);
  if (!separation_tool_run(input, output)) return nullptr;
  return separate_updown_read(model, replace, output, name, count, suffix ? suffix : "");
}

}  // namespace

int& separation_split_top() { return g_split_top; }
float& separation_vertical_area_tol() { return g_vertical_area_tol; }

std::vector<std::string> separation_tool_argv(const fs::path& input, const fs::path& output) {
  return {"meshpart", "-Fb", "-f", input.string(), "-V7", "-Ob", "-o", output.string(), "-t 3",
          g_split_top ? "-b 0" : "-b 1", "-m", fixed6(point_tolerance)};
}

int separation_tool_run(const fs::path& input, const fs::path& output) {
  error_distance =
      static_cast<float>(operation_values().repair.error_filter_coeff * point_tolerance);
  return spawn_tool("meshpart", separation_tool_argv(input, output),
                    {{"RV_MESHPART", "Separate at parting line"}});
}

int32_t* separate_model(int32_t* model, int replace, int* count, const char* suffix) {
  int none = 0;
  if (!count) count = &none;
  *count = 0;
  if (!model || !model_buffer || model == model_buffer) return nullptr;
  set_model_size_tolerance(model);
  if (operation_values().mesh.separate_mode != kSeparateAtPartingLine) return nullptr;
  return separate_updown_via_tool(model, replace, count, suffix);
}
