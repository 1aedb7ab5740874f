#include "model/ops/slicing_ops.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "core/alloc.h"
#include "core/entity.h"
#include "core/file_io.h"
#include "core/header_fields.h"
#include "core/msgout.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tree_edit.h"
#include "curves/contours.h"
#include "mesh/mesh_context.h"
#include "mesh/mesh_results.h"
#include "mesh/stl_stream.h"
#include "mesh/tolerance.h"
#include "mesh/triangles.h"
#include "mesh/trilist_io.h"
#include "model/entity_kinds.h"
#include "model/io/entity_names.h"
#include "model/io/file_input.h"
#include "model/front_utils.h"
#include "model/model_list.h"
#include "model/ops/support_ops.h"
#include "model/temp_files.h"
#include "model/ops/tool_op_helpers.h"
#include "model/io/tool_runner.h"
#include "model/io/triangle_collect.h"
#include "triangulate/slice_records.h"

namespace fs = std::filesystem;

namespace {

SlicingValues g_values;
constexpr int kNameWidth = 32;
// Texts whose string ids the language files do not give yet.
constexpr const char* kSuppSliceError = "Can not slice supports as part.";
constexpr const char* kPartSliceError = "Can not slice part as supports.";
constexpr const char* kCliReadError = "Error reading CLI file '%s' (%s)";
constexpr int32_t kMsgNotSlices = 2758;

// Puts the finished file src in place of target as a save does
// (ReplacementFile: a link is followed, only a regular file is replaced, a
// new file in the target's folder renamed over it). src is gone afterwards;
// the target is untouched on failure.
bool install_file(const fs::path& src, const fs::path& target) {
  bool ok = false;
  {
    ReplacementFile out(target);
    UniqueFd in = open_regular_file(src, nullptr);
    if (out.is_open() && in.valid()) {
      std::vector<char> buf(std::size_t{1} << 16);
      ok = true;
      for (;;) {
        const ssize_t n = ::read(in.get(), buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          ok = n == 0;
          break;
        }
        if (!out.write(buf.data(), static_cast<std::size_t>(n))) {
          ok = false;
          break;
        }
      }
      ok = ok && out.commit();
    }
  }
  remove_file_quietly(src);
  return ok;
}

std::string stem_name(const int32_t* rec) {
  std::string n = entity_display_name(rec);
  const std::size_t dot = n.rfind('.');
  if (dot != std::string::npos && dot > 0) n.resize(dot);
  return n;
}

void refresh_tree(int32_t* r) {
  stamp_record_modified(r, 0);
  set_record_header_slot(r, 0, 0);
  set_record_header_slot(r, 1, 0);
  if (get_record_listdepth(r) < LEVEL_OBJECT || rec_subtype(r) == INTERSET3)
    rec_for_each_child(r, [](int32_t* c) {
      refresh_tree(c);
      return true;
    });
}

// The converter output of a CLI file into the target, through a file in the
// private folder that is renamed in only after success.
int convert_out(const std::string& tool, const fs::path& cli, const fs::path& target,
                const std::vector<std::string>& tail, bool f_style) {
  std::string ext = target.extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  const fs::path tmp = make_numbered_path(get_temp_dir(), "RVslice4", ext);
  if (tmp.empty()) return 0;
  std::vector<std::string> v{tool};
  if (f_style)
    v.insert(v.end(), {"-f", cli.string(), "-FC", "-o", tmp.string()});
  else
    v.insert(v.end(), {"-e", cli.string(), "-o", tmp.string()});
  v.insert(v.end(), tail.begin(), tail.end());
  if (!spawn_tool(tool, v)) {
    remove_file_quietly(tmp);
    return 0;
  }
  return install_file(tmp, target) ? 1 : 0;
}

}  // namespace

SlicingValues& slicing_values() { return g_values; }

std::vector<std::string> slicer_argv(int part, int generated, const std::string& stl,
                                     const std::string& cli) {
  const bool prop = !part && generated;
  std::vector<std::string> v{prop ? "proplayer" : "meshlayer", "-Fb", "-f", stl, "-Oe", "-o", cli};
  if (!prop) v.emplace_back("-sz");
  v.emplace_back("-c");
  v.push_back(fixed6(g_values.thickness));
  if (part && g_values.reduce) {
    v.emplace_back("-t");
    v.push_back(fixed6(g_values.tolerance));
  }
  v.emplace_back("-v");
  v.push_back(fixed6(point_tolerance));
  return v;
}

int run_slicers(const fs::path& part_stl, const fs::path& support_stl, const fs::path& part_cli,
                const fs::path& support_cli, int generated_supports) {
  struct Job {
    const fs::path* stl;
    const fs::path* cli;
    int part;
    const std::string* target;
  };
  const Job jobs[2] = {{&part_stl, &part_cli, 1, &g_values.part_file},
                       {&support_stl, &support_cli, 0, &g_values.support_file}};
  for (const Job& j : jobs) {
    if (j.stl->empty()) continue;
    const std::vector<std::string> v =
        slicer_argv(j.part, generated_supports, j.stl->string(), j.cli->string());
    if (!spawn_tool(v[0], v)) return 0;
    if (!g_values.to_disk) continue;
    // The result in place of the target.
    fs::path target = *j.target;
    if (target.empty()) return 0;
    target.replace_extension();
    static const char* const ext[] = {".cli", ".sli", ".ssl", ".slc"};
    const int fmt = g_values.format >= 6 && g_values.format <= 9 ? g_values.format : 6;
    target += ext[fmt - 6];
    int ok = 0;
    switch (fmt) {
      case 7: ok = convert_cli_to_sli(*j.cli, target); break;
      case 8: ok = convert_cli_to_ssl(*j.cli, target); break;
      case 9: ok = convert_cli_to_slc(*j.cli, target); break;
      default: ok = install_file(*j.cli, target) ? 1 : 0; break;
    }
    remove_file_quietly(*j.cli);
    if (!ok) return 0;
  }
  return 1;
}

void mark_slice_group(int32_t* group, int supports) {
  if (!group) return;
  set_group_word20(group, 0);
  entity_set_color_index(0, group);
  rec_for_each_child(group, [&](int32_t* c) {
    if (get_record_maintype(c) != 200) return true;
    set_record_word20(c, supports ? kKindHatch : kKindContour);
    entity_set_color_index(kKindContour, c);
    entity_set_draw_flags(c, 0xff, 4);
    return true;
  });
}

int read_cli_slices(const fs::path& path, int32_t** group, int quiet_delete, int* hatches_only) {
  if (group) *group = nullptr;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    report_file_open_error(path, 0, errno);
    return 0;
  }
  int32_t* out = nullptr;
  int hatches = 0;
  const char* err = read_slice_file_into_model(f, &out, &hatches);
  std::fclose(f);
  if (quiet_delete) remove_file_quietly(path);
  if (hatches_only) *hatches_only = hatches;
  if (err) {
    if (!quiet_delete) {
      const std::string text = kCliReadError;
      const std::size_t a = text.find("%s");
      std::string msg = text;
      if (a != std::string::npos) {
        msg.replace(a, 2, path.string());
        const std::size_t b = msg.find("%s", a + path.string().size());
        if (b != std::string::npos) msg.replace(b, 2, err);
      }
      MsgBoxOk(msg.c_str());
    }
    return 0;
  }
  if (group) *group = out;
  return 1;
}

int convert_sli_input(const fs::path& input, fs::path* output) {
  const fs::path out = make_numbered_path(get_temp_dir(), "RVslice3", "cli");
  if (out.empty()) return 0;
  if (!spawn_tool("sliceconv", {"sliceconv", "-e", input.string(), "-o", out.string(), "-cb"})) {
    remove_file_quietly(out);
    return 0;
  }
  if (output) *output = out;
  return 1;
}

static int convert_clireader_input(const fs::path& input, fs::path* output, const char* form) {
  const fs::path out = make_numbered_path(get_temp_dir(), "RVslice3", "cli");
  if (out.empty()) return 0;
  if (!spawn_tool("clireader", {"clireader", "-f", input.string(), form, "-o", out.string()})) {
    remove_file_quietly(out);
    return 0;
  }
  if (output) *output = out;
  return 1;
}
int convert_ssl_input(const fs::path& input, fs::path* output) {
  return convert_clireader_input(input, output, "-FF");
}
int convert_slc_input(const fs::path& input, fs::path* output) {
  return convert_clireader_input(input, output, "-FS");
}

int convert_cli_to_sli(const fs::path& cli, const fs::path& target) {
  return convert_out("sliceconv", cli, target, {}, false);
}
int convert_cli_to_ssl(const fs::path& cli, const fs::path& target) {
  return convert_out("clireader", cli, target, {"-OF"}, true);
}
int convert_cli_to_slc(const fs::path& cli, const fs::path& target) {
  return convert_out("clireader", cli, target, {"-OS"}, true);
}

int slice_layer_count(const int32_t* group) {
  int layers = 0;
  float last = -3.4028235e38f;
  if (!group) return 0;
  rec_for_each_child(group, [&](const int32_t* layer) {
    if (rec_subtype(layer) != INTERSET3) return true;
    rec_for_each_child(layer, [&](const int32_t* c) {
      if (rec_datalen(c) < 3) return true;
      const float z = word_float(c[rec_headlen(c) + 2]);
      if (std::fabs(static_cast<double>(z) - last) > 1.1920929e-7) ++layers;
      last = z;
      return true;
    });
    return true;
  });
  return layers;
}

namespace {
int cli_header_callback(void* user, CliStream* stream) {
  const int layers = slice_layer_count(static_cast<const int32_t*>(user));
  if (layers == 0) return 0;
  CliHeader h = cli_header_defaults();
  h.units = 0.01f;
  for (auto& r : h.range) {
    r[0] = 0.0;
    r[1] = 80000.0;
  }
  h.layers = layers;
  int on = 1;
  return cli_stream_set(stream, CLI_OPT_HEADER, &h) && cli_stream_set(stream, CLI_OPT_UNIT_SCALING, &on)
             ? 1
             : 0;
}
}  // namespace

int write_slices(int32_t* group, const fs::path& path, int format) {
  if (!group) return 0;
  if (format == 6) return write_slice_file(group, path, nullptr, nullptr);
  if (format < 7 || format > 9) return 0;
  const fs::path tmp = make_numbered_path(get_temp_dir(), "RVslice5", "cli");
  if (tmp.empty()) return 0;
  int ok = write_slice_file(group, tmp, cli_header_callback, group);
  if (ok) {
    ok = format == 7   ? convert_cli_to_sli(tmp, path)
         : format == 8 ? convert_cli_to_ssl(tmp, path)
                       : convert_cli_to_slc(tmp, path);
  }
  remove_file_quietly(tmp);
  return ok;
}

int32_t* slice_part_and_supports(int32_t* part, int32_t* supports, const std::string& suffix,
                                 std::vector<int32_t*>* out) {
  if (out) out->clear();
  if (!part && !supports) return nullptr;
  if (part && group_flag_a_or_special(part)) {
    MsgBoxWarn(kSuppSliceError);
    return nullptr;
  }
  int generated = 0;
  if (supports) {
    if (!group_flag_a_or_special(supports)) {
      MsgBoxWarn(kPartSliceError);
      return nullptr;
    }
    generated = group_has_generated_supports(supports);
  }
  const fs::path& temp = get_temp_dir();
  fs::path part_stl, sup_stl, part_cli, sup_cli;
  auto cleanup = [&] {
    for (const fs::path* p : {&part_stl, &sup_stl, &part_cli, &sup_cli}) remove_file_quietly(*p);
  };
  if (part) {
    part_stl = make_numbered_path(temp, "RVslice1", "stl");
    part_cli = make_numbered_path(temp, "RVslice1", "cli");
  }
  if (supports) {
    sup_stl = make_numbered_path(temp, "RVslice2", "stl");
    sup_cli = make_numbered_path(temp, "RVslice2", "cli");
  }
  if ((part && (part_stl.empty() || part_cli.empty())) ||
      (supports && (sup_stl.empty() || sup_cli.empty()))) {
    cleanup();
    return nullptr;
  }
  // The meshes.
  MeshContext* ctx = mesh_context_new();
  if (!ctx) {
    cleanup();
    return nullptr;
  }
  TriCell* lp = nullptr;
  TriCell* ls = nullptr;
  int np = 0, ns = 0;
  bool ok = (!part || icktxt_collect_triangles(part, &lp, &np, nullptr)) &&
            (!supports || icktxt_collect_triangles(supports, &ls, &ns, nullptr));
  if (ok && part && !write_trilist_stl(lp, part_stl, "RVslice")) {
    report_save_error(part_stl.string());
    ok = false;
  }
  if (ok && supports && !write_trilist_stl(ls, sup_stl, "RVslice")) {
    report_save_error(sup_stl.string());
    ok = false;
  }
  trilist_free(&lp, ctx);
  trilist_free(&ls, ctx);
  mesh_context_free(ctx);
  if (!ok) {
    cleanup();
    return nullptr;
  }
  point_tolerance = 0.0001f;

  int32_t* first = nullptr;
  if (run_slicers(part_stl, sup_stl, part_cli, sup_cli, generated) && !g_values.to_disk) {
    // The slice groups, named after their sources.
    int32_t* look_src = part ? part : supports;
    float rgb[3];
    int flags = 0;
    entity_get_appearance(look_src, rgb, &flags);
    const std::string names[2] = {part ? stem_name(part) : "", supports ? stem_name(supports) : ""};
    std::vector<std::ptrdiff_t> made;
    for (int i = 0; i < 2; ++i) {
      const fs::path& cli = i == 0 ? part_cli : sup_cli;
      if (cli.empty()) continue;
      int32_t* g = nullptr;
      if (!read_cli_slices(cli, &g, 0, nullptr) || !g) break;
      mark_slice_group(g, i);
      entity_set_appearance(g, rgb, flags);
      rec_for_each_child(g, [&](int32_t* c) {
        entity_set_color_index(get_record_word20(c), c);
        return true;
      });
      refresh_tree(g);
      set_group_word20(g, 0);
      std::string name = names[i];
      set_name_suffix(name, suffix, kNameWidth);
      set_record_name(g, name.c_str());
      made.push_back(g - model_buffer);
    }
    for (std::ptrdiff_t at : made)
      if (out) out->push_back(model_buffer + at);
    if (!made.empty()) first = model_buffer + made.front();
  }
  cleanup();
  return g_values.to_disk ? nullptr : first;
}

// ---- Fixing ------------------------------------------------------------------------------

namespace {

struct Contour {
  std::vector<int32_t> header;  // the record's header words
  std::vector<float> xyz;
  bool closed = false;
};

bool near(const float* a, const float* b, double tol) {
  return std::fabs(a[0] - b[0]) <= tol && std::fabs(a[1] - b[1]) <= tol;
}

// Joins open contours whose ends lie within tol and closes those whose own
// ends meet.
void join_contours(std::vector<Contour>& cs, double tol) {
  bool changed = true;
  while (changed) {
    changed = false;
    for (std::size_t i = 0; i < cs.size() && !changed; ++i) {
      Contour& a = cs[i];
      if (a.closed || a.xyz.size() < 6) continue;
      const std::size_t n = a.xyz.size();
      if (near(&a.xyz[0], &a.xyz[n - 3], tol)) {
        a.xyz.resize(n - 3);
        a.closed = true;
        changed = true;
        break;
      }
      for (std::size_t j = 0; j < cs.size() && !changed; ++j) {
        if (j == i || cs[j].closed || cs[j].xyz.size() < 3) continue;
        Contour& b = cs[j];
        const std::size_t m = b.xyz.size();
        auto reversed = [](std::vector<float> v) {
          std::vector<float> r;
          for (std::size_t k = v.size(); k >= 3; k -= 3) r.insert(r.end(), v.begin() + k - 3, v.begin() + k);
          return r;
        };
        std::vector<float> tail;
        if (near(&a.xyz[n - 3], &b.xyz[0], tol))
          tail = b.xyz;
        else if (near(&a.xyz[n - 3], &b.xyz[m - 3], tol))
          tail = reversed(b.xyz);
        else
          continue;
        a.xyz.insert(a.xyz.end(), tail.begin() + 3, tail.end());
        cs.erase(cs.begin() + static_cast<std::ptrdiff_t>(j));
        changed = true;
      }
    }
  }
}

// The layer's closed contours oriented at their level (reverse_contour_at_level):
// outer ones counter-clockwise with direction 1, inner ones (inside an odd
// number of others) clockwise with direction 0; outer contours found after an
// inner one move ahead of the closed contours. Open contours stay as they are.
void orient_contours(std::vector<Contour>& cs) {
  constexpr int kIndexWord = 11;
  std::vector<std::size_t> closed;
  for (std::size_t i = 0; i < cs.size(); ++i)
    if (cs[i].closed && cs[i].xyz.size() >= 9 && cs[i].header.size() > kIndexWord) closed.push_back(i);
  if (closed.empty()) return;
  std::vector<int32_t> set(12, 0);
  set[W_LISTTYPE] = NODE, set[W_SUBTYPE] = INTERSET3, set[W_HEADLEN] = 12;
  for (std::size_t i : closed) {
    std::vector<int32_t> c = cs[i].header;
    c[W_LISTTYPE] = POLYG3;
    c[kIndexWord] = static_cast<int32_t>(i);
    c.resize(static_cast<std::size_t>(rec_headlen(c.data())));
    for (float v : cs[i].xyz) c.push_back(float_word(v));
    c[W_DATALEN] = static_cast<int32_t>(cs[i].xyz.size());
    set.insert(set.end(), c.begin(), c.end());
  }
  set[W_DATALEN] = static_cast<int32_t>(set.size()) - 12;
  reverse_contour_at_level(&set);
  std::vector<Contour> oriented;
  rec_for_each_child(set.data(), [&](const int32_t* c) {
    const std::size_t i = static_cast<std::size_t>(c[kIndexWord]);
    if (i >= cs.size()) return true;
    Contour k = cs[i];
    k.xyz.clear();
    for (int32_t w = 0; w < rec_datalen(c); ++w) k.xyz.push_back(word_float(c[rec_headlen(c) + w]));
    set_subrecord_word7(k.header.data(), get_subrecord_word7(c) > 0 ? 1 : 0);
    oriented.push_back(std::move(k));
    return true;
  });
  if (oriented.size() != closed.size()) return;
  for (std::size_t k = 0; k < closed.size(); ++k) cs[closed[k]] = std::move(oriented[k]);
}

// A fixed copy of one layer; *open_left set when an open contour remains.
std::vector<int32_t> fix_layer(const int32_t* layer, double tol, bool* open_left) {
  std::vector<int32_t> head(layer, layer + rec_headlen(layer));
  const int32_t kind = get_record_word20(layer);
  std::vector<Contour> cs;
  std::vector<std::vector<int32_t>> others;
  rec_for_each_child(layer, [&](const int32_t* c) {
    const int32_t lt = rec_listtype(c);
    if ((lt == POLYL3 || lt == POLYG3) && rec_datalen(c) % 3 == 0) {
      Contour k;
      k.header.assign(c, c + rec_headlen(c));
      for (int i = 0; i < rec_datalen(c); ++i) k.xyz.push_back(word_float(c[rec_headlen(c) + i]));
      k.closed = lt == POLYG3;
      cs.push_back(std::move(k));
    } else {
      others.emplace_back(c, c + rec_totlen(c));
    }
    return true;
  });
  const bool passes = tol > 1e-12;
  if (passes)
    for (double t : {tol / 16, tol / 4, tol}) {
      join_contours(cs, static_cast<float>(t));
      orient_contours(cs);
    }
  std::vector<int32_t> out = head;
  out[W_DATALEN] = 0;
  set_record_word20(out.data(), kind);
  bool layer_open = false;
  std::vector<std::vector<int32_t>> recs;
  for (Contour& c : cs) {
    std::vector<int32_t> r = c.header;
    r[W_LISTTYPE] = c.closed ? POLYG3 : POLYL3;
    for (float v : c.xyz) r.push_back(float_word(v));
    r[W_DATALEN] = static_cast<int32_t>(c.xyz.size());
    if (passes) {
      if (!c.closed) {
        layer_open = true;
        for (auto& prev : recs) entity_set_color_index(kKindOpenContour, prev.data());
        entity_set_color_index(kKindOpenContour, r.data());
      } else {
        entity_set_color_index(get_subrecord_word7(r.data()) == 1 ? kKindContour : kKindInnerContour,
                               r.data());
      }
    } else if (!c.closed) {
      layer_open = true;
    }
    recs.push_back(std::move(r));
  }
  if (passes && layer_open) entity_set_color_index(kKindOpenContour, out.data());
  for (auto& r : recs) {
    out.insert(out.end(), r.begin(), r.end());
    out[W_DATALEN] += static_cast<int32_t>(r.size());
  }
  for (auto& r : others) {
    out.insert(out.end(), r.begin(), r.end());
    out[W_DATALEN] += static_cast<int32_t>(r.size());
  }
  if (open_left && layer_open) *open_left = true;
  return out;
}

}  // namespace

int32_t* fix_slices(int32_t* entity, double tolerance) {
  if (!entity || !model_buffer) return nullptr;
  if (rec_listtype(entity) == POLYL3) {
    entity[W_LISTTYPE] = POLYG3;
    return nullptr;
  }
  const bool group = get_record_maintype(entity) == 600;
  if (!group && rec_subtype(entity) != INTERSET3) {
    show_message(kMsgNotSlices);
    return nullptr;
  }
  float rgb[3];
  entity_get_color(entity, rgb);
  bool open_left = false;
  std::vector<int32_t> copy;
  if (group) {
    copy.assign(entity, entity + rec_headlen(entity));
    copy[W_DATALEN] = 0;
    rec_for_each_child(entity, [&](const int32_t* c) {
      std::vector<int32_t> r = rec_subtype(c) == INTERSET3
                                   ? fix_layer(c, tolerance, &open_left)
                                   : std::vector<int32_t>(c, c + rec_totlen(c));
      copy.insert(copy.end(), r.begin(), r.end());
      copy[W_DATALEN] += static_cast<int32_t>(r.size());
      return true;
    });
  } else {
    copy = fix_layer(entity, tolerance, &open_left);
  }
  // The entity replaced by its fixed copy.
  const std::ptrdiff_t at = entity - model_buffer;
  const std::ptrdiff_t end = at + rec_totlen(entity);
  const std::ptrdiff_t delta = static_cast<std::ptrdiff_t>(copy.size()) - rec_totlen(entity);
  int32_t* r = entity;
  model_buffer_make_room(copy.size(), &r);
  if (!replace_record(r, model_buffer, copy.data())) return nullptr;
  if (delta) model_nodes_shift_pointers(model_list_head, model_buffer + end, delta);
  r = model_buffer + at;
  refresh_tree(r);
  if (group) {
    entity_set_color(r, rgb);
    set_group_word20(r, open_left ? 2 : 1);
  } else {
    entity_set_color(r, rgb);
    rec_for_each_child(r, [&](int32_t* c) {
      entity_set_color(c, rgb);
      return true;
    });
  }
  return r;
}

std::string slice_layer_label(const int32_t* layer, std::size_t size) {
  if (!layer || get_record_listdepth(layer) != LEVEL_OBJECT || size == 0) return {};
  const int32_t* first = rec_datalen(layer) > 0 ? layer + rec_headlen(layer) : nullptr;
  if (!first || rec_datalen(first) < 3) return {};
  const float z = word_float(first[rec_headlen(first) + 2]);
  std::string number;
  if (z > 1e30f) {
    number = "Infinity";
  } else {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", static_cast<double>(z));
    number = buf;
  }
  std::string prefix = "Z=";
  const std::size_t room = size - 1;
  while (!prefix.empty() && prefix.size() + number.size() > room) prefix.pop_back();
  if (number.size() > room) number.resize(room);
  return prefix + number;
}

// ---- Section cache ----------------------------------------------------------------------

namespace {
struct CacheEntry {
  int32_t key = 0;
  std::vector<int32_t> copy;
};
std::vector<CacheEntry> g_cache;
}  // namespace

int section_cache_add(int32_t key, std::vector<int32_t> copy) {
  if (g_cache.size() == g_cache.capacity()) g_cache.reserve(g_cache.size() + 100);
  g_cache.push_back({key, std::move(copy)});
  return static_cast<int>(g_cache.size());
}

const int32_t* section_cache_get(int index) {
  if (index < 1 || static_cast<std::size_t>(index) > g_cache.size()) return nullptr;
  const CacheEntry& e = g_cache[static_cast<std::size_t>(index - 1)];
  return e.copy.empty() ? nullptr : e.copy.data();
}

void section_cache_purge() {
  for (CacheEntry& e : g_cache) {
    if (e.key == 0) continue;
    bool found = false;
    if (model_buffer)
      rec_for_each_child(model_buffer, [&](int32_t* g) {
        rec_for_each_child(g, [&](int32_t* o) {
          if (static_cast<int32_t>(get_record_modification_stamp(o)) == e.key) found = true;
          return !found;
        });
        return !found;
      });
    if (!found) {
      e.key = 0;
      e.copy.clear();
      e.copy.shrink_to_fit();
    }
  }
}

void section_cache_clear() { g_cache.clear(); }
