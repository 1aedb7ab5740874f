// toolbench: a mesh command's driver on a model file, with the built tools.
//
//   toolbench [--tools DIR] --op NAME [NUMBER...] FILE [--out STL]
//
// Opens FILE as the document's File > Open does (without windows, the units
// question answered Millimeters), makes its first group the current model
// and runs the driver of the command NAME on it, with DIR (by default the
// build's program folder, where the tools are built) as the program folder
// the tools are started from. The operations are the rows of kOps below;
// `toolbench --op help` lists them.
//
// Prints `stage open SECONDS`, `stage <NAME> SECONDS`, the driver's own
// lines (`count ...`), `count result 0|1` (whether the driver answered a
// record), `count groups N` and `count triangles N` of the model afterwards
// (triangles of triangle models and facets of facet objects), a line `group
// OBJECTS TRIANGLES NAME` for each of its groups, `count
// temp_files N` (files left in the program's private temporary folder), with --out
// `stage save_stl SECONDS` (every triangle model and facet object as one binary STL), then `stage total
// SECONDS` and `peak_mb MB`. Exit status 0 when the driver answered a
// record, 1 when it did not or FILE did not open, 2 on bad usage.
#include <chrono>
#include <cmath>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "app/language.h"
#include "app/orbit_run.h"
#include "app/settings_catalogue.h"
#include "app/settings_store.h"
#include "app/shell_doc.h"
#include "app/undo_history.h"
#include "bench/bench_shell.h"
#include "bench/scratch_folder.h"
#include "bench/stage_clock.h"
#include "commands/document_wiring.h"
#include "commands/hollow_command.h"
#include "commands/operation_frame.h"
#include "core/alloc.h"
#include "core/edition.h"
#include "core/folder_registry.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "mesh/mesh_context.h"
#include "mesh/shells.h"
#include "mesh/slice/support_params.h"
#include "mesh/triangles.h"
#include "model/io/file_output.h"
#include "model/io/stl_records.h"
#include "model/io/undo_snapshots.h"
#include "model/io/entity_names.h"
#include "model/model_list.h"
#include "model/operation_values.h"
#include "model/ops/hollowing.h"
#include "model/ops/mesh_modify_cores.h"
#include "model/ops/model_init.h"
#include "model/ops/reduce_ops.h"
#include "model/ops/separation.h"
#include "model/ops/support_generate.h"
#include "model/selection.h"
#include "model/temp_files.h"
#include "model/triangle_topology.h"
#include "texture/texture_cache.h"

namespace {

namespace fs = std::filesystem;

// What a driver gets: the opened model's first group and the numbers after
// the operation's name.
struct OpArgs {
  int32_t* model = nullptr;
  std::vector<double> numbers;
  std::string file;  // FILE as given
};

// A driver runs the command's core on args.model and answers the record it
// made (or null); it may print `count` lines of its own.
using OpDriver = int32_t* (*)(const OpArgs& args);

struct ToolOp {
  const char* name;
  int numbers;        // numbers following the name
  const char* usage;  // how the numbers read
  OpDriver run;
};

// ---- the drivers ----

// Split at the parting line as the command does (bottom side, the model
// replaced); `count pieces N`.
int32_t* run_separate(const OpArgs& args) {
  operation_values().mesh.separate_mode = kSeparateAtPartingLine;
  int count = 0;
  int32_t* result = separate_model(args.model, 1, &count, "Separated");
  std::printf("count pieces %d\n", count);
  return result;
}

// Web supports every 5 mm, 0.5 mm thick, under the facets within 45 degrees
// of the horizontal, down to z 0.
int32_t* run_supports(const OpArgs& args) {
  supp_params_clear(&support_params);
  const std::pair<const char*, double> values[] = {
      {"web_supp", 1},        {"web_x_spacing", 5}, {"web_y_spacing", 5},
      {"web_thickness", 0.5}, {"minangle", 45},     {"bottom", 0}};
  for (const auto& [key, value] : values)
    for (int i = 0; i < SUPP_PARAM_COUNT; ++i)
      if (std::strcmp(supp_param_keyword(i), key) == 0) {
        if (supp_param_type(i) == SUPP_PARAM_INTEGER)
          support_params.integer[i] = static_cast<int32_t>(value);
        else
          support_params.real[i] = value;
      }
  return support_generate(args.model, "Hatch Support");
}

// Triangles of the result's triangle model with an edge of no neighbour.
void print_open_triangles(const int32_t* result) {
  MeshContext* ctx = result ? icktxt_context(result) : nullptr;
  if (!ctx || !ctx->tree) return;
  std::int64_t open = 0;
  tree_for_each_triangle(ctx->tree, ctx, [&](TopoTriangle* t) {
    if (t && !(t->nb[0] && t->nb[1] && t->nb[2])) ++open;
    return true;
  });
  std::printf("count result_triangles %" PRId64 "\ncount open_triangles %" PRId64 "\n",
              static_cast<std::int64_t>(ctx->tri_count), open);
}

// Reduce: the model through meshthin, in its place.
int32_t* run_reduce(const OpArgs& a) {
  int32_t* r = reduce_via_tool(a.model, 1, "Reduced");
  print_open_triangles(r);
  return r;
}

// Reduce File: FILE cut into N z-slabs, each reduced, joined into a new model.
int32_t* run_reduce_file(const OpArgs& a) {
  int count = 0;
  float box[6];
  auto t = Clock::now();
  if (!stl_file_box(a.file, &count, box)) return nullptr;
  std::printf("stage scan %.6f\n", seconds_since(t));
  int32_t* r = reduce_stl_file(a.file, static_cast<int>(a.numbers[0]), 3, box, "Reduced");
  print_open_triangles(r);
  return r;
}

// The result's signed volume and its triangle edges without a neighbour.
void print_shell(int32_t* r) {
  MeshContext* ctx = r && rec_subtype(r) == ICKTXT ? icktxt_context(r) : nullptr;
  if (!ctx || !ctx->tree) return;
  double volume = 0.0;
  std::int64_t open = 0;
  tree_for_each_triangle(ctx->tree, ctx, [&](TopoTriangle* t) {
    if (!t) return true;
    const MeshVertex* a = t->v[0];
    const MeshVertex* b = t->v[1];
    const MeshVertex* c = t->v[2];
    volume += (static_cast<double>(a->x) * (static_cast<double>(b->y) * c->z - static_cast<double>(b->z) * c->y) -
               static_cast<double>(a->y) * (static_cast<double>(b->x) * c->z - static_cast<double>(b->z) * c->x) +
               static_cast<double>(a->z) * (static_cast<double>(b->x) * c->y - static_cast<double>(b->y) * c->x)) / 6.0;
    for (TopoTriangle* n : t->nb) open += n == nullptr;
    return true;
  });
  std::printf("count volume %.3f\ncount open_edges %" PRId64 "\n", volume, open);
}

// Offset D outward (a negative D: -D inward), merged and repaired as
// Offset... does.
int32_t* run_offset(const OpArgs& a) {
  MeshOperationValues& mv = operation_values().mesh;
  mv.offset_distance = static_cast<float>(std::fabs(a.numbers[0]));
  mv.offset_direction = a.numbers[0] < 0 ? 2 : 1;
  int32_t* const models[] = {a.model};
  int32_t* r = offset_models(0, "Offset", models, 1);
  print_shell(r);
  // The model tree takes the result as the command's own step does.
  DocumentServices& doc = document_services();
  if (r && doc.rebuild_model_tree) doc.rebuild_model_tree(1, 0, r, 1, 1);
  return r;
}

// Hollow with wall W and accuracy A (-1: half the wall), as Hollow... does,
// with the program folder's module; the model's shells (each with its box)
// after the hollowing face was added.
int32_t* run_hollow(const OpArgs& a) {
  MeshOperationValues& mv = operation_values().mesh;
  mv.shell_min_distance = static_cast<float>(a.numbers[0]);
  mv.shell_accuracy = static_cast<float>(a.numbers[1]);
  mv.shell_direction = 1;
  set_hollow_library_path(get_system_dir() / "shell10.so");
  if (!load_hollow_library()) return nullptr;
  const std::size_t before = static_cast<std::size_t>(rec_totlen(a.model));
  DoShell();
  unload_hollow_library();
  // The undo step's snapshot is the history's, not a file the hollowing left.
  undo_history().ClearAll();
  int32_t* r = nullptr;
  for (ModelNode* n = model_list_head; n && !r; n = n->next)
    if (n->tree_kind == 2) r = model_node_entity(n);
  if (!r || rec_subtype(r) != ICKTXT || static_cast<std::size_t>(rec_totlen(r)) == before) return nullptr;
  print_shell(r);
  MeshContext* ctx = icktxt_context(r);
  std::vector<TopoTriangle*> all;
  tree_for_each_triangle(ctx->tree, ctx, [&](TopoTriangle* t) {
    if (t) {
      t->mark = 0;
      all.push_back(t);
    }
    return true;
  });
  int shells = 0;
  for (TopoTriangle* seed : all) {
    if (seed->mark) continue;
    ++shells;
    float box[6] = {1e30f, -1e30f, 1e30f, -1e30f, 1e30f, -1e30f};
    std::vector<TopoTriangle*> todo{seed};
    seed->mark = shells;
    while (!todo.empty()) {
      TopoTriangle* t = todo.back();
      todo.pop_back();
      for (const MeshVertex* v : t->v) {
        const float c[3] = {v->x, v->y, v->z};
        for (int k = 0; k < 3; ++k) {
          box[2 * k] = std::fmin(box[2 * k], c[k]);
          box[2 * k + 1] = std::fmax(box[2 * k + 1], c[k]);
        }
      }
      for (TopoTriangle* n : t->nb)
        if (n && !n->mark) {
          n->mark = shells;
          todo.push_back(n);
        }
    }
    std::printf("shell %d %.3f %.3f %.3f %.3f %.3f %.3f\n", shells, box[0], box[1], box[2], box[3],
                box[4], box[5]);
  }
  for (TopoTriangle* t : all) t->mark = 0;
  std::printf("count shells %d\n", shells);
  return r;
}

// One row per operation.
const ToolOp kOps[] = {
    {"separate", 0, "", run_separate},
    {"offset", 1, "D", run_offset},
    {"supports", 0, "", run_supports},
    {"reduce", 0, "", run_reduce},
    {"reduce-file", 1, "SLABS", run_reduce_file},
    {"hollow", 2, "WALL ACCURACY", run_hollow},
};

const ToolOp* find_op(const char* name) {
  for (const ToolOp& op : kOps)
    if (std::strcmp(op.name, name) == 0) return &op;
  return nullptr;
}

void print_ops(std::FILE* to) {
  std::fprintf(to, "operations:\n");
  for (const ToolOp& op : kOps) std::fprintf(to, "  --op %s%s%s\n", op.name, *op.usage ? " " : "", op.usage);
}

// ---- the model ----

// Triangles of triangle models and facets of facet objects in rec.
std::int64_t count_triangles(int32_t* rec) {
  if (rec_subtype(rec) == ICKTXT) {
    const MeshContext* ctx = icktxt_context(rec);
    return ctx ? ctx->tri_count : 0;
  }
  std::int64_t n = 0;
  if (rec_subtype(rec) == POLYHD) {
    rec_for_each_child(rec, [&](int32_t* f) {
      n += rec_subtype(f) == FACE;
      return true;
    });
  } else if (get_record_listdepth(rec) < LEVEL_OBJECT) {
    rec_for_each_child(rec, [&](int32_t* c) {
      n += count_triangles(c);
      return true;
    });
  }
  return n;
}

std::int64_t count_groups() {
  std::int64_t n = 0;
  if (model_buffer)
    rec_for_each_child(model_buffer, [&](int32_t* c) {
      n += get_record_listdepth(c) == LEVEL_GROUP;
      return true;
    });
  return n;
}

// One line per top-level group: `group OBJECTS TRIANGLES NAME`.
void print_groups() {
  if (!model_buffer) return;
  rec_for_each_child(model_buffer, [&](int32_t* g) {
    if (get_record_listdepth(g) != LEVEL_GROUP) return true;
    int objects = 0;
    rec_for_each_child(g, [&](int32_t*) {
      ++objects;
      return true;
    });
    const std::string name = entity_display_name(g);
    std::printf("group %d %" PRId64 " %s\n", objects, count_triangles(g), name.c_str());
    return true;
  });
}

std::int64_t count_files(const fs::path& dir) {
  std::error_code ec;
  std::int64_t n = 0;
  // The undo history's owner lock lives as long as the process.
  const std::string own_lock = kUndoOwnerPrefix + std::to_string(getpid());
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename() != own_lock) ++n;
  return n;
}

// Every triangle model and facet object of the model as one binary STL at
// path: each written by the program's STL writer into the scratch folder,
// then their facets joined. False when a write fails.
bool save_all_stl(const fs::path& path, const fs::path& scratch) {
  std::vector<fs::path> parts;
  bool ok = true;
  auto part = [&]() {
    parts.push_back(scratch / ("part" + std::to_string(parts.size()) + ".stl"));
    return parts.back();
  };
  rec_for_each_child(model_buffer, [&](int32_t* g) {
    if (get_record_listdepth(g) != LEVEL_GROUP) return true;
    if (rec_subtype(g) == ICKTXT) {
      if (icktxt_context(g)) ok = ok && write_stl_entity(OUT_STL_BINARY_CURRENT, g, part(), 0, 2, 0, 0);
      return true;
    }
    rec_for_each_child(g, [&](int32_t* o) {
      if (rec_subtype(o) == POLYHD) ok = ok && write_stl_polyhd(o, part(), 0, 2, 0);
      return true;
    });
    return true;
  });
  std::string facets;
  for (const fs::path& p : parts) {
    std::ifstream in(p, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (all.size() < 84) ok = false;
    if (all.size() > 84) facets.append(all, 84, std::string::npos);
    std::error_code ec;
    fs::remove(p, ec);
  }
  if (!ok) return false;
  std::string header(80, '\0');
  const std::uint32_t n = static_cast<std::uint32_t>(facets.size() / 50);
  for (int i = 0; i < 4; ++i) header.push_back(static_cast<char>((n >> (8 * i)) & 0xff));
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << header << facets;
  return static_cast<bool>(out.flush());
}

int answer_box(const char* text) {
  std::fprintf(stderr, "box: %s\n", text ? text : "");
  return 1;
}
int answer_no(const char* text) {
  std::fprintf(stderr, "question (No): %s\n", text ? text : "");
  return 0;
}
int answer_no_question(const char* text, int) { return answer_no(text); }

// The model, settings, language and boxes as the program has them without
// windows; false without settings.
bool bench_services() {
  model_init();
  texture_cache_install();
  model_block_init();
  g_edition.edition = 2;
  g_edition.mvp_flag = 1;
  install_language_services();
  if (settings_build(settings_catalogue()) != 1) {
    std::fprintf(stderr, "toolbench: no settings\n");
    return false;
  }
  ShellServices& s = shell_services();
  s.msg_box_ok = answer_box;
  s.msg_box_warn = answer_box;
  s.msg_box_yes_no = answer_no;
  s.msg_box_ok_cancel = answer_no;
  s.msg_box_yes_no_cancel = answer_no;
  s.msg_box_question = answer_no_question;
  install_document_services();
  return true;
}

int usage() {
  std::fprintf(stderr, "usage: toolbench [--tools DIR] --op NAME [NUMBER...] FILE [--out STL]\n");
  print_ops(stderr);
  return 2;
}

#ifndef RV_PROGRAM_DIR
#define RV_PROGRAM_DIR ""
#endif

}  // namespace

int main(int argc, char** argv) {
  const auto start = Clock::now();
  bench_open_catalogue(argv[0]);
  const ToolOp* op = nullptr;
  OpArgs args;
  std::string tools = RV_PROGRAM_DIR;
  const char* file = nullptr;
  const char* out = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--tools") == 0 && i + 1 < argc) {
      tools = argv[++i];
    } else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
      out = argv[++i];
    } else if (std::strcmp(argv[i], "--op") == 0 && i + 1 < argc) {
      if (std::strcmp(argv[i + 1], "help") == 0) {
        print_ops(stdout);
        return 0;
      }
      op = find_op(argv[++i]);
      if (!op) return usage();
      for (int k = 0; k < op->numbers; ++k) {
        char* end = nullptr;
        if (i + 1 >= argc) return usage();
        const double v = std::strtod(argv[i + 1], &end);
        if (end == argv[i + 1] || *end) return usage();
        args.numbers.push_back(v);
        ++i;
      }
    } else if (!file) {
      file = argv[i];
    } else {
      return usage();
    }
  }
  if (!op || !file) return usage();
  args.file = fs::absolute(file).string();
  if (tools.empty() || !fs::is_directory(tools)) {
    std::fprintf(stderr, "toolbench: no tools folder '%s' (--tools DIR)\n", tools.c_str());
    return 2;
  }

  ScratchFolder scratch("toolbench");
  if (!scratch.ok() || !temp_dir_set(scratch.path())) {
    std::fprintf(stderr, "toolbench: no temporary folder\n");
    return 1;
  }
  if (!bench_services()) return 1;
  set_system_dir(fs::absolute(tools).string().c_str());
  UnitsAnswers answers;
  set_doc_dialogs(&answers);
  undo_history().Init();
  int status = 1;
  {
    CShellDoc doc;
    doc.OnNewDocument();
    auto t = Clock::now();
    const bool opened = doc.OpenInFolder(fs::absolute(file).string()) == 1;
    ModelNode* first = nullptr;
    for (ModelNode* n = model_list_head; opened && n && !first; n = n->next)
      if (n->tree_kind == 2) first = n;
    if (!first) {
      std::fprintf(stderr, "toolbench: cannot open %s\n", file);
    } else {
      std::printf("stage open %.6f\n", seconds_since(t));
      std::printf("count triangles_before %" PRId64 "\n", count_triangles(model_buffer));
      selection_clear();
      selection_add(first);
      current_node = first;
      args.model = model_node_entity(first);
      t = Clock::now();
      const int32_t* result = op->run(args);
      std::printf("stage %s %.6f\n", op->name, seconds_since(t));
      std::printf("count result %d\ncount groups %" PRId64 "\ncount triangles %" PRId64
                  "\ncount temp_files %" PRId64 "\n",
                  result ? 1 : 0, count_groups(), count_triangles(model_buffer), count_files(get_temp_dir()));
      print_groups();
      status = result ? 0 : 1;
      if (out) {
        t = Clock::now();
        if (!save_all_stl(fs::absolute(out), scratch.path())) {
          std::fprintf(stderr, "toolbench: cannot save %s\n", out);
          status = 1;
        }
        std::printf("stage save_stl %.6f\n", seconds_since(t));
      }
    }
    undo_history().ClearAll();
    doc.OnCloseDocument();
  }
  set_doc_dialogs(nullptr);
  shell_services_reset();
  std::printf("stage total %.6f\npeak_mb %.1f\n", seconds_since(start), peak_mb());
  return status;
}
