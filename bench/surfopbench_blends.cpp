#include "bench/surfopbench_blends.h"

#include <cstdio>

#include "bench/stage_clock.h"
#include "bench/stl_file.h"
#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/shell.h"
#include "mesh/mesh_context.h"
#include "mesh/shells.h"
#include "model/model_list.h"
#include "model/ops/surface_pair_trim.h"
#include "model/ops/surface_trim_dialogs.h"
#include "model/ops/surface_triangulate.h"
#include "model/ops/trim_groups.h"

namespace {

constexpr int32_t kBlendColour = 97;

double g_radius = 1.0;
int32_t* g_second = nullptr;

int say(const char* text) {
  std::printf("message %s\n", text ? text : "");
  return 1;
}
int say_yes(const char* text) { return say(text); }
int say_no(const char* text, int) { return say(text), 0; }

// The answers of the operations' questions.
void install_answers() {
  ShellServices s = shell_services();
  s.msg_box_yes_no = say_yes;
  s.msg_box_question = say_no;
  shell_services_install(s);
  SurfaceTrimDialogs& d = surface_trim_dialogs();
  d.ask_rolling_ball_blend = [](int*, int*, int*, int*, double* r, int*) {
    *r = g_radius;
    return 1;
  };
  d.ask_multiple_blend = [](double* r, int*, int*) {
    *r = g_radius;
    return 1;
  };
  SurfaceTrimViewHooks& v = surface_trim_view_hooks();
  v.pick_point = [](int* x, int* y) {
    *x = *y = 0;
    return 1;
  };
  v.pick_surface_at = [](int, int) { return g_second; };
}

std::vector<int32_t*> shell_surfaces(int32_t* shell) {
  std::vector<int32_t*> out;
  rec_for_each_child(shell, [&](int32_t* c) {
    if (is_object_surface_record(c)) out.push_back(c);
    return true;
  });
  return out;
}

// The surfaces of the model that pass the test, as offsets.
template <class Test>
std::vector<std::ptrdiff_t> model_surfaces(const Test& test) {
  std::vector<std::ptrdiff_t> out;
  const auto walk = [&](auto&& self, int32_t* list) -> void {
    rec_for_each_child(list, [&](int32_t* c) {
      if (is_object_surface_record(c)) {
        if (test(c)) out.push_back(model_offset_of(c));
      } else if (rec_listtype(c) == NODE) {
        self(self, c);
      }
      return true;
    });
  };
  walk(walk, model_buffer);
  return out;
}

}  // namespace

bool is_blend_op(const std::string& op) { return op == "blend" || op == "multiblend" || op == "union"; }

int run_blend_op(const std::string& op, const std::vector<double>& v, int32_t* shell,
                 std::vector<std::ptrdiff_t>* made) {
  const bool needs_radius = op != "union";
  if (needs_radius ? v.size() != 1 || !(v[0] > 0) : !v.empty()) return 2;
  g_radius = needs_radius ? v[0] : 1.0;
  const std::vector<int32_t*> surfaces = shell_surfaces(shell);
  if (surfaces.size() < 2) {
    std::fprintf(stderr, "surfopbench: %s needs two surfaces in the shell\n", op.c_str());
    return 1;
  }
  g_second = surfaces[1];
  install_answers();
  const Clock::time_point t = Clock::now();
  bool done = false;
  if (op == "blend")
    done = trim_or_blend_surfaces(surfaces[0], "rol") != nullptr;
  else if (op == "multiblend")
    done = multiple_blend(surfaces[0]) == 1;
  else
    done = trim_all_surfaces(0) != nullptr;
  std::printf("stage %s %.4f\n", op.c_str(), seconds_since(t));
  if (op == "union") {
    *made = model_surfaces([](int32_t* s) { return trim_group_of(model_offset_of(s)) >= 0; });
    std::printf("count trimmed %zu\n", made->size());
  } else {
    *made = model_surfaces([](int32_t* s) { return get_record_word20(s) == kBlendColour; });
    std::printf("count blends %zu\n", made->size());
  }
  return done ? 0 : 1;
}

bool write_made_stl(const std::vector<std::ptrdiff_t>& made, const std::filesystem::path& out) {
  std::vector<double> corners;
  // Each triangulation inserts its group: the offsets behind it move.
  std::vector<std::ptrdiff_t> at = made;
  for (std::size_t i = 0; i < at.size(); ++i) {
    int errors = 0;
    int32_t* group = triangulate_surface_model(0, "made", model_record_at(at[i]), &errors, "SURF Triangulate");
    if (!group) continue;
    const std::ptrdiff_t g = model_offset_of(group);
    const std::ptrdiff_t len = rec_totlen(group);
    for (std::size_t j = i + 1; j < at.size(); ++j)
      if (at[j] >= g) at[j] += len;
    MeshContext* c = mesh_context_from_handle(get_record_word26_ptr(group));
    if (!c || !c->tree) continue;
    tree_for_each_triangle(c->tree, c, [&](TopoTriangle* t) {
      for (const MeshVertex* p : t->v) corners.insert(corners.end(), {p->x, p->y, p->z});
      return true;
    });
  }
  if (corners.empty()) return false;
  return write_stl_triangles(out.string(), corners.size() / 9, [&](std::size_t k) { return &corners[9 * k]; },
                             "surfopbench");
}
