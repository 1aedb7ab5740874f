#include "model/ops/parting_line.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/geometry.h"
#include "core/grid.h"
#include "core/header_fields.h"
#include "core/msgout.h"
#include "core/record_buffer.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tree_edit.h"
#include "curves/surface_marks.h"
#include "model/entity_kinds.h"
#include "model/ops/surface_cleanup.h"
#include "model/ops/surface_slice.h"
#include "model/ops/trim_groups.h"
#include "surfaces/curve_sets.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/result_curves.h"
#include "surfaces/kernel/silhouette.h"
#include "surfaces/kernel/up_down_facing.h"
#include "surfaces/kernel_bridge.h"
#include "surfaces/result_curve_records.h"
#include "surfaces/surface_services.h"
#include "surfaces/trim_domain_clip.h"

namespace {

constexpr int32_t kCurveSetKind = 31;
constexpr const char* kSilhouette = "silhouette";

bool is_interset(const int32_t* r) {
  return rec_listtype(r) == NODE &&
         (rec_subtype(r) == INTERSET2 || rec_subtype(r) == INTERSET3 || rec_subtype(r) == INTERTMP);
}

std::vector<ModelOff> surfaces_of(ModelOff shell) {
  std::vector<ModelOff> out;
  rec_for_each_child(model_record_at(shell), [&](int32_t* c) {
    if (is_object_surface_record(c)) out.push_back(model_offset_of(c));
    return true;
  });
  return out;
}

// The surface and the INTERSET records right after it.
std::vector<ModelOff> with_intersets(ModelOff s) {
  std::vector<ModelOff> out{s};
  for (ModelOff r = next_sibling(s); r >= 0 && is_interset(model_record_at(r)); r = next_sibling(r))
    out.push_back(r);
  return out;
}

int32_t facing_code(int facing) {
  switch (facing) {
    case 1: return kPartingUp;
    case -1: return kPartingDown;
    case 0: return kPartingVertical;
    default: return kPartingProblem;
  }
}

void set_code(ModelOff s, int32_t code) {
  int32_t* r = model_record_at(s);
  set_record_word20(r, code);
  entity_set_color_index(code, r);
}

bool to_bezier(ModelOff s) {
  if (get_record_curve_form(model_record_at(s)) != BSPLINE) return true;
  RecordBuffer out;
  bool ok = bspline_surface_to_bezier(model_record_at(s), &out, 0) != 0 && out.root;
  if (ok) ok = model_replace(s, record_words(out.root).data());
  free_record_buffer(&out);
  if (ok) entity_reset_list_ids(model_record_at(s));
  return ok;
}

// The facing of the surface under the trims (null: untrimmed).
int facing_of(ModelOff s, const int32_t* trims) { return classify_up_down_facing(model_record_at(s), trims, 0); }

double diagonal(ModelOff s) {
  Words copy = record_words(model_record_at(s));
  float box[6];
  if (!get_record_bbox3d(copy.data(), box, -1)) return 0;
  return distance3d(box, box + 3);
}

bool made_before(const int32_t* shell) {
  bool found = false;
  rec_for_each_child(shell, [&](const int32_t* c) {
    found = rec_listtype(c) == NODE &&
            (is_interset(c) || rec_subtype(c) == TEXTURE_SPACE) && std::string(get_record_name(c)) == kSilhouette;
    return !found;
  });
  return found;
}

// The kernel's result as a record group (kind 1 trims, 3 space curves).
Words result_group(KernelResultList* list, int kind) {
  RecordBuffer b;
  Words out;
  if (result_curves_to_model(list, kind, &b, 0) && b.root) out = record_words(b.root);
  free_record_buffer(&b);
  return out;
}

// The trim group with its first loop doubled (which inverts it).
Words inverted(const Words& trims) {
  Words out = trims;
  const int32_t* first = rec_datalen(trims.data()) > 0 ? trims.data() + rec_headlen(trims.data()) : nullptr;
  if (!first) return out;
  out.insert(out.begin() + rec_headlen(trims.data()), first, first + rec_totlen(first));
  out[W_DATALEN] += rec_totlen(first);
  return out;
}

// One surface cut at its silhouette and classified; the silhouette's space
// curves appended to curves.
void part_surface(ModelOff s, double join_tol, Words* curves) {
  const double trim_tol = surface_trim_context().combine.trim_tolerance;
  const double tol = std::max(std::min(diagonal(s) / 2000, trim_tol), 1e-6);
  if (!to_bezier(s)) {
    set_code(s, kPartingProblem);
    return;
  }
  PatchNet net;
  if (!model_surface_to_kernel(model_record_at(s), &net)) {
    set_code(s, kPartingProblem);
    return;
  }
  const double up[3] = {0, 0, 1};
  KernelResultList result;
  const int error = silhouette_driver(&net, up, tol, join_tol, 0.00001, 3, 3, nullptr, &result);
  const ModelOff t = trim_group_of(s);
  Words own = t >= 0 ? record_words(model_record_at(t)) : Words{};
  if (error != 0 || !result.first) {
    free_patch_net_points(&net);
    set_code(s, facing_code(facing_of(s, own.empty() ? nullptr : own.data())));
    return;
  }
  const Words space = result_group(&result, 3);
  rec_for_each_child(space.data(), [&](const int32_t* c) {
    curves->insert(curves->end(), c, c + rec_totlen(c));
    (*curves)[W_DATALEN] += rec_totlen(c);
    return true;
  });
  Words trims = result_group(&result, 1);
  free_patch_net_points(&net);
  if (trims.empty() || rec_datalen(trims.data()) == 0) {
    set_code(s, facing_code(facing_of(s, own.empty() ? nullptr : own.data())));
    return;
  }
  // The side the silhouette trims keep, then the other side.
  const int first = facing_of(s, trims.data());
  const int second = facing_of(s, inverted(trims).data());
  const bool flag = second == -1 || (second != 1 && first == 1);
  set_record_name(trims.data(), kSilhouette);
  set_interset_word21(trims.data(), 0);
  ModelOff at = -1;
  if (!model_insert_next(s, trims.data(), &at)) {
    set_code(s, kPartingProblem);
    return;
  }
  if (!has_inner_trim_polygon(s)) {
    set_code(s, kPartingVertical);
    return;
  }
  // A second copy for the other side, after the surface's last INTERSET.
  const std::vector<ModelOff> recs = with_intersets(s);
  const Words copy = [&] {
    Words w;
    for (ModelOff r : recs) {
      const int32_t* p = model_record_at(r);
      w.insert(w.end(), p, p + rec_totlen(p));
    }
    return w;
  }();
  set_code(s, flag ? kPartingUp : kPartingDown);
  ModelOff other = -1;
  ModelOff last = recs.back();
  const Words first_rec(copy.begin(), copy.begin() + rec_totlen(copy.data()));
  if (!model_insert_next(last, first_rec.data(), &other)) return;
  ModelOff prev = other;
  for (std::size_t i = rec_totlen(copy.data()); i < copy.size();) {
    const int32_t* r = copy.data() + i;
    ModelOff ins = -1;
    if (!model_insert_next(prev, r, &ins)) break;
    prev = ins;
    i += static_cast<std::size_t>(rec_totlen(r));
  }
  ModelOff tracked = other;
  combine_trim_pair(s, &tracked);
  drop_scratch_intersets(s, &tracked);
  other = next_sibling(with_intersets(s).back());
  if (other < 0) return;
  toggle_trim_inversion(other, nullptr, 1);
  combine_trim_pair(other, nullptr);
  drop_scratch_intersets(other);
  set_code(other, flag ? kPartingDown : kPartingUp);
}

// Moves the surfaces of the code (with their INTERSET records) out of the
// shell into a new group named `name`.
Words collect(ModelOff shell, int32_t code, const std::string& name) {
  Words g = empty_node(GROUP);
  set_record_name(g.data(), name.c_str());
  std::vector<std::vector<ModelOff>> moved;
  for (ModelOff s : surfaces_of(shell))
    if (get_record_word20(model_record_at(s)) == code) moved.push_back(with_intersets(s));
  for (const auto& recs : moved)
    for (ModelOff r : recs) {
      Words w = record_words(model_record_at(r));
      entity_reset_list_ids(w.data());
      g.insert(g.end(), w.begin(), w.end());
      g[W_DATALEN] += static_cast<int32_t>(w.size());
    }
  for (auto it = moved.rbegin(); it != moved.rend(); ++it)
    for (auto r = it->rbegin(); r != it->rend(); ++r) model_delete(*r);
  return g;
}

int surfaces_in(const Words& group) {
  int n = 0;
  rec_for_each_child(group.data(), [&](const int32_t* c) {
    n += is_object_surface_record(c) ? 1 : 0;
    return true;
  });
  return n;
}

std::string without_extension(std::string name) {
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

}  // namespace

int32_t* make_parting_line(int32_t* rec, PartingCounts* counts) {
  PartingCounts local;
  if (!counts) counts = &local;
  *counts = {};
  if (!rec || !model_buffer) return nullptr;
  const bool group = rec_listtype(rec) == NODE && rec_subtype(rec) == GROUP;
  if (!group) {
    if (is_grid_surface(rec)) MsgBoxWarn(kSliceSelectShell);
    else show_message(kMsgPartingWrongRecord);
    return nullptr;
  }
  if (made_before(rec)) {
    show_message(kMsgPartingMadeBefore);
    return nullptr;
  }
  const ModelOff shell = model_offset_of(rec);
  if (surfaces_of(shell).empty()) {
    show_message(kMsgPartingNoSurface);
    return nullptr;
  }
  const double join_tol = std::min<double>(surface_trim_context().combine.trim_tolerance, 0.001);
  if (!MsgBoxQuestion(kPartingNormalsQuestion, 1)) {
    set_status_message(kStatusNormalsNotOriented);
    return nullptr;
  }
  tidy_shell_surfaces(model_record_at(shell));
  const int force = surface_trim_context().combine.force_closed_intersections;
  surface_trim_context().combine.force_closed_intersections = 0;
  Words curves = empty_node(INTERSET3);
  // From the back: a surface's new records go behind it.
  const std::vector<ModelOff> todo = surfaces_of(shell);
  for (auto it = todo.rbegin(); it != todo.rend(); ++it) part_surface(*it, join_tol, &curves);

  // Surfaces trimmed away entirely go; the others are shown.
  std::vector<std::vector<ModelOff>> gone;
  for (ModelOff s : surfaces_of(shell)) {
    float box[6];
    if (!get_record_bbox3d(model_record_at(s), box, 1)) gone.push_back(with_intersets(s));
    else set_tree_display_state(model_record_at(s), 1);
  }
  for (auto it = gone.rbegin(); it != gone.rend(); ++it)
    for (auto r = it->rbegin(); r != it->rend(); ++r) model_delete(*r);

  const std::string name = get_record_name(model_record_at(shell));
  const Words problem = collect(shell, kPartingProblem, name + ".problem");
  Words parting = collect(shell, kPartingVertical, name + ".parting");
  const Words lower = collect(shell, kPartingDown, without_extension(name) + ".lower");
  counts->problem = surfaces_in(problem);
  counts->parting = surfaces_in(parting);
  counts->down = surfaces_in(lower);
  if (rec_datalen(curves.data()) > 0) {
    drop_degenerate_curves(curves.data(), curves.data(), 0.1f);
    curves.resize(static_cast<std::size_t>(rec_totlen(curves.data())));
    set_record_word20(curves.data(), kCurveSetKind);
    parting.insert(parting.end(), curves.begin(), curves.end());
    parting[W_DATALEN] += static_cast<int32_t>(curves.size());
  }
  if (rec_datalen(problem.data()) > 0) model_insert_next(shell, problem.data());
  model_insert_next(shell, parting.data());
  model_insert_next(shell, lower.data());
  int32_t* s = model_record_at(shell);
  set_tree_display_state(s, 1);
  set_record_name(s, (name + ".upper").c_str());
  entity_reset_list_ids(model_record_at(shell));
  counts->up = static_cast<int>(surfaces_of(shell).size());
  surface_trim_context().combine.force_closed_intersections = force;
  int32_t* r = model_record_at(shell);
  mark_surfaces_changed(&r);
  return model_buffer;
}
