#include "model/ops/hollowing.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/entity.h"
#include "core/records.h"
#include "core/shell.h"
#include "mesh/mesh_context.h"
#include "mesh/mesh_results.h"
#include "mesh/triangles.h"
#include "platform/process.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFaceData = 9;
constexpr std::size_t kCollectorStart = 1000;

struct HollowLibrary {
  void* module = nullptr;
  HollowInitEntry init = nullptr;
  HollowRunEntry run = nullptr;
};
HollowLibrary g_library;
fs::path g_library_path;
std::vector<HollowTriangleRecord> g_collector;

// A catalogue text with printf pieces.
template <typename... A>
std::string message_text(int id, const char* fallback, A... pieces) {
  const std::string form = GetLangTextOr(id, fallback);
  const int n = std::snprintf(nullptr, 0, form.c_str(), pieces...);
  if (n < 0) return form;
  std::string out(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(out.data(), out.size(), form.c_str(), pieces...);
  out.resize(static_cast<std::size_t>(n));
  return out;
}

int face_header_length() {
  int32_t scratch[100] = {};
  init_record(scratch, POLYG3, FACE);
  return rec_headlen(scratch);
}

}  // namespace

void* load_library_or_report(const fs::path& file) {
  void* module = file.is_absolute() ? dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
  if (!module) {
    const int code = errno;
    if (const char* why = dlerror()) std::fprintf(stderr, "%s\n", why);
    MsgBoxOk(message_text(40601, "Could not load DLL %s, errorcode=%d", file.c_str(), code).c_str());
  }
  return module;
}

void* get_library_proc(void* module, const fs::path& file, const char* entry, bool report) {
  if (!module) return nullptr;
  void* proc = dlsym(module, entry);
  if (!proc && report)
    MsgBoxOk(message_text(40602, "Problem loading function %s from DLL %s", entry, file.c_str()).c_str());
  return proc;
}

void free_library(void* module) {
  if (module) dlclose(module);
}

fs::path hollow_library_path() {
  return g_library_path.empty() ? program_folder() / "shell10.so" : g_library_path;
}

void set_hollow_library_path(const fs::path& path) { g_library_path = path; }

int load_hollow_library() {
  unload_hollow_library();
  const fs::path file = hollow_library_path();
  g_library.module = load_library_or_report(file);
  if (!g_library.module) return 0;
  g_library.init = reinterpret_cast<HollowInitEntry>(get_library_proc(g_library.module, file, "shellinit"));
  g_library.run = reinterpret_cast<HollowRunEntry>(get_library_proc(g_library.module, file, "shellit"));
  return g_library.init && g_library.run ? 1 : 0;
}

int unload_hollow_library() {
  free_library(g_library.module);
  g_library = HollowLibrary{};
  return 1;
}

bool hollow_library_loaded() { return g_library.run != nullptr; }

int hollow_message(const char* text, int kind) {
  switch (kind) {
    case 0:
      file_progress_set_label(text ? text : "");
      return 1;
    case 2:
      return MsgBoxYesNo(text ? text : "") == 1 ? 1 : 0;
    case 3:
      MsgBoxOk(text ? text : "");
      return 0;
    default:
      return 1;
  }
}

int hollow_progress(int percent) {
  BeginBusyCursor();
  return tool_progress(percent);
}

int hollow_collect_triangle(const HollowTriangleRecord* triangle) {
  if (!triangle) return 0;
  // Room for the first thousand, then growth by half: steps of a fixed size
  // would copy the whole collector again every thousand triangles.
  if (g_collector.capacity() == 0) g_collector.reserve(kCollectorStart);
  g_collector.push_back(*triangle);
  if (g_collector.size() % 100 == 0) {
    const std::string count = std::to_string(g_collector.size());
    std::string text = "number of triangles: %1!s!";
    if (const std::size_t at = text.find("%1!s!"); at != std::string::npos)
      text.replace(at, 5, count);
    file_progress_set_label(text.c_str());
  }
  return 1;
}

void hollow_triangles_reset() { std::vector<HollowTriangleRecord>().swap(g_collector); }

std::size_t hollow_triangle_count() { return g_collector.size(); }

int32_t* hollow_triangles_take() {
  if (g_collector.empty()) return nullptr;
  const std::size_t face = static_cast<std::size_t>(face_header_length() + kFaceData);
  if (!model_buffer) model_block_init();
  int32_t* group = work_start_group();
  group[W_DATALEN] = 0;
  work_buffer_make_room(100 + face * g_collector.size(), nullptr);
  group = work_buffer;
  int32_t* poly = group + rec_headlen(group);
  init_record(poly, NODE, POLYHD);
  poly[W_DATALEN] = 0;
  int32_t* at = poly + rec_headlen(poly);
  for (const HollowTriangleRecord& r : g_collector) {
    init_record(at, POLYG3, FACE);
    at[W_DATALEN] = kFaceData;
    entity_set_color(at, kind_colours[0]);
    for (int k = 0; k < kFaceData; ++k) at[rec_headlen(at) + k] = float_word(r.corners[k]);
    poly[W_DATALEN] += static_cast<int32_t>(face);
    at += face;
  }
  group[W_DATALEN] = rec_totlen(poly);
  hollow_triangles_reset();
  return group;
}

float hollow_accuracy(const HollowParams& p) {
  return p.accuracy == -1.0f ? p.wall * 0.5f : p.accuracy;
}

int run_hollowing(const HollowJob& job, const HollowParams& params) {
  HollowEngineBlock block;
  block.wall = params.wall;
  block.accuracy = hollow_accuracy(params);
  block.directions = params.directions;
  block.message = hollow_message;
  block.progress = hollow_progress;
  block.collect = hollow_collect_triangle;
  hollow_triangles_reset();
  if (!(block.accuracy > 0.0f)) {
    MsgBoxOk("The accuracy of the hollowing must be greater than 0.");
    return 0;
  }
  std::vector<float> corners;
  corners.reserve(9 * static_cast<std::size_t>(job.count > 0 ? job.count : 0));
  HollowBox& box = block.box;
  box = {1e30f, -1e30f, 1e30f, -1e30f, 1e30f, -1e30f};
  for (const TriCell* c = job.list; c; c = c->next) {
    if (!c->tri || !c->tri->topo) continue;
    for (const MeshVertex* v : c->tri->topo->v) {
      corners.insert(corners.end(), {v->x, v->y, v->z});
      box = {std::min(box.x_min, v->x), std::max(box.x_max, v->x), std::min(box.y_min, v->y),
             std::max(box.y_max, v->y), std::min(box.z_min, v->z), std::max(box.z_max, v->z)};
    }
  }
  block.triangle_count = static_cast<int32_t>(corners.size() / 9);
  block.triangles = corners;

  int result = 0;
  BeginBusyCursor();
  if (g_library.init) {
    g_library.init();
    if (g_library.run && block.triangle_count > 0) result = g_library.run(&block);
  }
  std::vector<float>().swap(corners);
  const bool stopped = progress_stop_flag != 0;
  if (g_collector.empty() && !stopped) {
    MsgBoxOk(GetLangTextOr(40668, "No triangles were created during the hollowing.").c_str());
    result = 0;
  } else if (result == 0 && !stopped) {
    MsgBoxOk(GetLangTextOr(40669, "Hollowing exited abnormally -- see log").c_str());
  }
  if (result == 0 || stopped) hollow_triangles_reset();
  EndBusyCursor();
  return result;
}
