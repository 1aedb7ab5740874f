#include "model/ops/support_generate.h"

#include <cstdio>
#include <cstring>
#include <system_error>
#include <vector>

#include "core/alloc.h"
#include "core/entity.h"
#include "core/header_fields.h"
#include "core/msgout.h"
#include "core/native_file.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "mesh/slice/support_params.h"
#include "mesh/tolerance.h"
#include "mesh/tritri.h"
#include "model/entity_kinds.h"
#include "model/io/entity_names.h"
#include "model/io/tool_runner.h"
#include "model/model_list.h"
#include "model/operation_values.h"
#include "model/ops/op_support.h"
#include "model/ops/support_ops.h"
#include "model/ops/tool_op_helpers.h"
#include "model/selection.h"
#include "model/temp_files.h"
#include "model/triangle_topology.h"

namespace fs = std::filesystem;

namespace {

constexpr int kMsgParamWrite = 2921;
constexpr int kNameWidth = 32;
// Shown (bit 0) with the flags of the other support kinds: without the
// shown bit the new supports stay hidden until Show All.
constexpr int kChildDrawFlags = 11;

int param(const char* key) {
  for (int i = 0; i < SUPP_PARAM_COUNT; ++i)
    if (std::strcmp(supp_param_keyword(i), key) == 0) return support_params.integer[i];
  return 0;
}

// Whether an STL file holds no facet: no bytes, a binary header counting
// none, or a text without "facet".
bool stl_file_empty(const fs::path& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec) return false;
  if (size == 0) return true;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::vector<char> head(static_cast<std::size_t>(size < 4096 ? size : 4096));
  const std::size_t got = std::fread(head.data(), 1, head.size(), f);
  std::fclose(f);
  const std::string text(head.data(), got);
  if (text.compare(0, 5, "solid") == 0 && size < 4096) return text.find("facet") == std::string::npos;
  if (size == 84 && got == 84)
    return head[80] == 0 && head[81] == 0 && head[82] == 0 && head[83] == 0;
  return false;
}

// A support model read back and not yet in the model; its mesh goes with it
// unless it was placed.
struct Piece {
  std::vector<int32_t> words;
  int32_t kind = 0;
  Piece() = default;
  Piece(Piece&& o) noexcept : words(std::move(o.words)), kind(o.kind) { o.words.clear(); }
  Piece& operator=(Piece&&) = delete;
  ~Piece() {
    if (!words.empty()) release_group_mesh_topology(words.data());
  }
};

// Reads the file as a triangle model of the kind into *out; an empty file
// leaves *out empty. False when it cannot be read (the reader has said so).
bool read_piece(const fs::path& path, int32_t kind, std::vector<Piece>* out) {
  if (stl_file_empty(path)) return true;
  if (!read_stl_as_model(path)) return false;
  Piece p;
  p.words.assign(work_buffer, work_buffer + rec_totlen(work_buffer));
  p.kind = kind;
  set_record_word26_ptr(work_buffer, 0);  // the copy owns the mesh now
  work_buffer[W_DATALEN] = 0;
  if (icktxt_triangle_count(p.words.data()) == 0) return true;  // released with p
  int32_t* obj = p.words.data() + rec_headlen(p.words.data());
  set_record_word20(obj, kind);
  entity_set_color_index(kind, obj);
  set_record_word22_bit0(obj, 1);
  out->push_back(std::move(p));
  return true;
}

// The numbered files of one output from 000 while they exist, each read and
// removed.
bool read_numbered(const fs::path& output, int32_t kind, std::vector<Piece>* out) {
  fs::path base = output;
  base.replace_extension();
  for (int i = 0; i < 1000; ++i) {
    const fs::path p = support_output_name(base.c_str(), "s", i);
    if (!file_exists(p)) break;
    const bool ok = read_piece(p, kind, out);
    remove_file_quietly(p);
    if (!ok) return false;
  }
  return true;
}

// Removes every file of the run's outputs: the outputs and the numbered
// files beside them.
void remove_outputs(const SupportToolPaths& p) {
  for (const fs::path* f : {&p.part, &p.params, &p.main, &p.soft, &p.chain}) remove_file_quietly(*f);
  if (p.main.empty()) return;
  const std::string stem = p.main.stem().string();
  std::error_code ec;
  std::vector<fs::path> gone;
  for (const auto& e : fs::directory_iterator(p.main.parent_path(), ec)) {
    const std::string name = e.path().filename().string();
    if (name.size() > stem.size() && name.compare(0, stem.size(), stem) == 0 &&
        (name[stem.size()] == '-' || name[stem.size()] == '_'))
      gone.push_back(e.path());
  }
  for (const fs::path& f : gone) remove_file_quietly(f);
}

}  // namespace

std::string support_output_name(const char* base, const char* letter, int number) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%3.3d", number);
  std::string out;
  if (base) out += base;
  out += '-';
  if (letter) out += letter;
  out += digits;
  out += ".stl";
  return out;
}

int support_tool_run(const SupportToolPaths& paths) {
  std::FILE* f = std::fopen(paths.params.c_str(), "w");
  int err = 0;
  bool ok = f && supp_params_write(f, &support_params, &err) != 0;
  if (f && std::fclose(f) != 0) ok = false;
  if (!ok) {
    show_message(kMsgParamWrite);
    return 0;
  }
  std::vector<std::string> argv{"propgen", "-Fb", "-f", paths.part.string(), "-Ob",
                                "-o",      paths.main.string(), "-g", paths.params.string()};
  if (param("soft_support") != 0) {
    argv.emplace_back("-u");
    argv.push_back(paths.soft.string());
  }
  if (param("chain_enforcement") != 0) {
    argv.emplace_back("-r");
    argv.push_back(paths.chain.string());
  }
  argv.emplace_back("-m");
  argv.push_back(fixed6(point_tolerance));
  error_distance = static_cast<float>(operation_values().repair.error_filter_coeff * point_tolerance);
  return spawn_tool("propgen", argv);
}

int32_t* support_read_results(int32_t* part, const SupportToolPaths& paths,
                              const std::string& part_name, const char* suffix) {
  if (!part || !model_buffer) return nullptr;
  float rgb[3] = {};
  entity_get_appearance(part, rgb, nullptr);
  std::string name = part_name;
  strip_paren_suffix(name);
  const bool soft = param("soft_support") != 0;
  const bool chain = param("chain_enforcement") != 0;

  // Everything is read and checked before the model changes.
  std::vector<Piece> pieces;
  const bool numbered = param("output_type") == 1;
  if (numbered) {
    if (!read_numbered(paths.main, kKindSupport, &pieces)) return nullptr;
    if (chain && !read_numbered(paths.chain, kKindSupportWall, &pieces)) return nullptr;
    if (soft && !read_numbered(paths.soft, kKindSoftSupport, &pieces)) return nullptr;
  } else {
    if (!read_piece(paths.main, kKindSupport, &pieces)) return nullptr;
    if (chain && !read_piece(paths.chain, kKindSupportWall, &pieces)) return nullptr;
    if (soft && !read_piece(paths.soft, kKindSoftSupport, &pieces)) return nullptr;
  }
  if (pieces.empty()) return nullptr;

  // Appended at the end; numbered pieces merged into the first.
  const std::ptrdiff_t start = rec_totlen(model_buffer);
  std::vector<std::ptrdiff_t> made;
  bool ok = true;
  for (Piece& p : pieces) {
    const std::ptrdiff_t at = append_child_at(0, p.words.data());
    if (at < 0) {
      ok = false;
      break;
    }
    p.words.clear();  // the model owns the mesh now
    if (!numbered || made.empty()) {
      made.push_back(at);
      continue;
    }
    int32_t* merged = icktxt_merge(model_buffer + made[0], model_buffer + at);
    if (!merged) {
      ok = false;
      break;
    }
    made[0] = merged - model_buffer;
  }
  if (!ok) {
    // Back to the model as it was: the records from start on go.
    while (rec_totlen(model_buffer) > start) {
      int32_t* last = nullptr;
      rec_for_each_child(model_buffer, [&](int32_t* c) {
        last = c;
        return true;
      });
      if (!last || last - model_buffer < start || !delete_model_record(last)) break;
    }
    return nullptr;
  }

  for (std::ptrdiff_t at : made) {
    int32_t* g = model_buffer + at;
    set_record_word22_bit0(g, 1);
    refresh_result_stamps(g);
    set_group_word20(g, 0);
    std::string full = name;
    set_name_suffix(full, suffix ? suffix : "", kNameWidth);
    set_record_name(g, full.c_str());
    entity_set_color(g, rgb);
    rec_for_each_child(g, [](int32_t* c) {
      entity_set_draw_flags(c, 0, kChildDrawFlags);
      return true;
    });
  }
  return model_buffer + made[0];
}

int32_t* support_generate(int32_t* part, const char* suffix) {
  if (!part || !model_buffer || !icktxt_context(part)) return nullptr;
  const std::string name = entity_display_name(part);
  const fs::path& temp = get_temp_dir();
  SupportToolPaths p;
  p.part = make_numbered_path(temp, "RVsuppin1", "stl");
  p.params = make_numbered_path(temp, "RVsuppin2", "par");
  p.main = make_numbered_path(temp, "RVsuppout1", "stl");
  int32_t* result = nullptr;
  if (!p.part.empty() && !p.params.empty() && !p.main.empty()) {
    fs::path base = p.main;
    base.replace_extension();
    p.soft = base.string() + "_s.stl";
    p.chain = base.string() + "_ce.stl";
    if (write_mesh_stl(part, p.part) == 1) {
      set_model_size_tolerance(nullptr);
      if (support_tool_run(p)) result = support_read_results(part, p, name, suffix);
    }
  }
  remove_outputs(p);
  return result;
}
