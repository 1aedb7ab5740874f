#include "model/ops/text_shells.h"

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/model_room.h"
#include "core/shell.h"
#include "core/records.h"
#include "core/transform.h"
#include "core/tree_edit.h"
#include "curves/curve_join.h"
#include "curves/row_groups.h"
#include "mesh/mesh_context.h"
#include "mesh/triangles.h"
#include "mesh/triquery.h"
#include "model/front_utils.h"
#include "model/io/file_input.h"
#include "model/model_list.h"
#include "model/op_history.h"
#include "model/selection.h"
#include "model/triangle_topology.h"
#include "model/ops/op_support.h"
#include "model/ops/repair_drivers.h"
#include "model/ops/repair_status.h"
#include "model/ops/triangle_extrude.h"
#include "surfaces/surface_triangulation.h"
#include "surfaces/text_outlines.h"

namespace {

using Words = std::vector<int32_t>;
using Off = std::ptrdiff_t;

constexpr const char* kShellName = "Text Shell";
constexpr int kTextFaceFitFailed = 40507;
constexpr int kStoppedByUser = 41604;
// extrude_triangles: along the reversed mean normal of the triangles.
constexpr int kReversedMeanNormal = 7;
constexpr float kSameSize = 0.0001f;
constexpr float kNoHeight = 0.001f;
// Below this the triangles' mean normal gives the extrusion no direction.
constexpr float kNoNormal = 0.001f;
// Object kinds of a triangulated shell and of its shells.
constexpr int32_t kTriangleShellKind = 0;
constexpr int32_t kTriangleChildKind = 2;
// Bytes of a group name, its end included.
constexpr std::size_t kGroupNameBytes = 32;

TextShellHooks g_hooks;

Words copy_of(const int32_t* r) { return Words(r, r + rec_totlen(r)); }

Words new_record(int32_t listtype, int32_t subtype) {
  Words w(static_cast<std::size_t>(get_header_length_for_subtype(subtype)), 0);
  init_record(w.data(), listtype, subtype);
  return w;
}

int model_unit_code() { return object_units_hook ? object_units_hook(model_buffer) : model_units; }

Words shell_group(const std::string& name) {
  Words g = new_record(NODE, GROUP);
  set_record_name(g.data(), utf8_cut(name, kGroupNameBytes - 1).c_str());
  set_record_word71(g.data(), model_unit_code());
  return g;
}

// Appends a record to a tree of one level held in a vector.
void append_child(Words& list, const int32_t* rec) {
  list.insert(list.end(), rec, rec + rec_totlen(rec));
  list[W_DATALEN] += rec_totlen(rec);
}

// The contour list with its segments joined into closed curves.
Words prepared(const int32_t* list) {
  // Joining may put a straight segment into a gap: room to grow in place.
  Words w = copy_of(list);
  const std::size_t used = w.size();
  w.resize(2 * used + 1000, 0);
  if (!prepare_polygon_set(w.data(), w.data())) w.assign(list, list + rec_totlen(list));
  w.resize(static_cast<std::size_t>(rec_totlen(w.data())));
  return w;
}

// The contour lists of the text group, scaled from scale_from to size in x
// and y and prepared.
std::vector<Words> prepared_contours(const TextShellSettings& s) {
  std::vector<Words> out;
  int32_t* text = text_group();
  if (!text) return out;
  Words t = copy_of(text);
  if (std::fabs(static_cast<float>(s.scale_from) - s.size) > kSameSize && s.scale_from != 0) {
    float m[12];
    set_identity_3x4(m);
    const float f = s.size / static_cast<float>(s.scale_from);
    scale_matrix_3x4(m, f, f, 1.0f);
    transform_record_3d(t.data(), m);
  }
  rec_for_each_child(t.data(), [&](const int32_t* list) {
    out.push_back(prepared(list));
    return true;
  });
  return out;
}

bool wanted(const TextShellSettings& s) { return s.surfaces || s.curves || s.triangles; }

// A wall along each curve of the contour list.
void add_walls(Words& shell, const Words& list, float height) {
  if (std::fabs(height) <= kNoHeight) return;
  rec_for_each_child(list.data(), [&](const int32_t* curve) {
    Words wall;
    extrude_curve(curve, 1, 3, height, 0.0f, 0.0f, 0.0f, 0, wall);
    if (!wall.empty() && rec_datalen(wall.data()) > 0) {
      stamp_record_modified(wall.data(), 0);
      append_child(shell, wall.data());
    }
    return true;
  });
}

Off model_offset(const int32_t* p) { return p - model_buffer; }

// Appends a copy of the record to the model's root; its offset, or -1.
Off append_to_model(const int32_t* rec) {
  const std::size_t need =
      static_cast<std::size_t>(rec_totlen(model_buffer)) + static_cast<std::size_t>(rec_totlen(rec));
  if (!model_buffer_room(need)) return -1;
  int32_t* at = lastinsert(nullptr, model_buffer, rec);
  return at ? model_offset(at) : -1;
}

// Appends a copy of the record to the end of the group at offset g; false
// when there is no room.
bool append_in_model(Off g, const Words& rec) {
  const std::size_t need = static_cast<std::size_t>(rec_totlen(model_buffer)) + rec.size();
  if (!model_buffer_room(need)) return false;
  return lastinsert(model_buffer + g, model_buffer, rec.data()) != nullptr;
}

// The faces of the contour lists: each list fitted in a group of the model,
// the face moved up by the height and, with a height and bottoms, a copy at
// the bottom with copies of its trim and texture records. The faces and their records
// are appended to the shell; false after a failed fit (message shown, the
// group removed from the model).
bool add_faces(Words& shell, const std::vector<const Words*>& lists, float height, bool bottoms) {
  Words f = shell_group(kShellName);
  for (const Words* l : lists) append_child(f, l->data());
  const Off group = append_to_model(f.data());
  if (group < 0) return false;
  bool ok = true;
  for (std::size_t i = 0; ok && i < lists.size(); ++i) {
    int32_t* list = get_nth_child(model_buffer + group, static_cast<int>(i) + 1);
    int32_t* face = list && g_hooks.fit_surface ? g_hooks.fit_surface(list) : nullptr;
    if (!face) {
      ok = false;
      break;
    }
    translate_record_3d(face, 0.0f, 0.0f, height);
    invalidate_record_bbox(face);
    if (!bottoms || std::fabs(height) <= kNoHeight) continue;
    Words bottom = copy_of(face);
    translate_record_3d(bottom.data(), 0.0f, 0.0f, -height);
    invalidate_record_bbox(bottom.data());
    std::vector<Words> trims;
    for (const int32_t* r = rec_end(face); r < rec_end(model_buffer + group) && is_interset_or_texture_space(r);
         r = rec_end(r))
      trims.push_back(copy_of(r));
    ok = append_in_model(group, bottom);
    for (std::size_t k = 0; ok && k < trims.size(); ++k) ok = append_in_model(group, trims[k]);
  }
  if (ok) {
    rec_for_each_child(model_buffer + group, [&](const int32_t* c) {
      if (is_surface_like_record(c) || is_interset_or_texture_space(c)) append_child(shell, c);
      return true;
    });
  } else {
    MsgBoxOk(interface_text(kTextFaceFitFailed,
                            "Surface generation failed, please try to\ngenerate the surfaces using the curves")
                 .c_str());
  }
  delete_record(model_buffer + group, model_buffer);
  return ok;
}

// Triangulates the shell at offset `at` into a triangle model that takes its
// place (object kind 0, its shells kind 2); the shell's offset afterwards.
// The shell stays when the triangulation fails.
Off triangulate_shell(Off at) {
  const std::string name = get_record_name(model_buffer + at);
  int failed = 0;
  int32_t* result = triangulate_surfaces(second_engine_choice(), name.c_str(), model_buffer + at,
                                         &failed, kShellName);
  if (!result) return at;
  // The result (with its mesh) stays a record of its own; the shell goes.
  Off r = model_offset(result);
  if (r > at) r -= rec_totlen(model_buffer + at);
  delete_record(model_buffer + at, model_buffer);
  int32_t* tri = model_buffer + r;
  set_record_name(tri, name.c_str());
  set_record_word20(tri, kTriangleShellKind);
  set_record_word71(tri, model_unit_code());
  rec_for_each_child(tri, [](int32_t* c) {
    set_record_word20(c, kTriangleChildKind);
    return true;
  });
  return r;
}

// Removes the records at the offsets (appended in that order) from the model.
void remove_from_model(const std::vector<Off>& added) {
  for (auto it = added.rbegin(); it != added.rend(); ++it) delete_record(model_buffer + *it, model_buffer);
}

}  // namespace

TextShellHooks& text_shell_hooks() { return g_hooks; }
void text_shell_hooks_reset() { g_hooks = TextShellHooks{}; }

int32_t* text_shell_create(const TextShellSettings& s) {
  if (s.triangles) return text_shell_triangles(s);
  return s.joined ? text_shell_build_joined(s) : text_shell_build_separate(s);
}

namespace {

// The joined builder; flat: no walls and no bottom faces.
int32_t* build_one_shell(const TextShellSettings& s, bool flat) {
  if (!wanted(s) || !text_group() || !model_buffer) return nullptr;
  const std::vector<Words> lists = prepared_contours(s);
  if (lists.empty()) return nullptr;  // a text without outlines
  Words shell = shell_group(kShellName);
  if (s.curves)
    for (const Words& l : lists) append_child(shell, l.data());
  if (s.surfaces || s.triangles) {
    if (!flat)
      for (const Words& l : lists) add_walls(shell, l, s.height);
    std::vector<const Words*> all;
    for (const Words& l : lists) all.push_back(&l);
    if (!add_faces(shell, all, s.height, !flat)) return nullptr;
  }
  if (text_placement().place_on_surface) text_place_shell(shell.data(), s.height);
  const Off at = append_to_model(shell.data());
  if (at < 0) return nullptr;
  return model_buffer + (s.triangles ? triangulate_shell(at) : at);
}

// A repair run over the triangle model (mode 0 Verify, 1 Repair) that
// replaces it; null when it failed or the user stopped it ("Command
// stopped..." shown).
int32_t* repair_shell(int32_t* model, int mode) {
  RepairRunRequest q;
  q.entity = model;
  q.delete_sources = 1;
  q.mode = mode;
  q.refresh_tree = 1;
  int32_t* r = verify_repair_shells(q);
  if (progress_stop_flag) {
    progress_stop_flag = 0;
    MsgBoxOk(interface_text(kStoppedByUser, "Command stopped by the user, you may try 'Edit>Undo' to\r\n"
                                            "restore the previous situation.")
                 .c_str());
    return nullptr;
  }
  return r && r != model_buffer ? r : nullptr;
}

}  // namespace

int32_t* text_shell_build_joined(const TextShellSettings& s) { return build_one_shell(s, false); }

int32_t* text_shell_build_flat(const TextShellSettings& s) { return build_one_shell(s, true); }

namespace {

// Removes the ROOT's children from offset `from` on (what a run appended),
// with their triangle meshes.
void remove_appended(Off from) {
  for (;;) {
    int32_t* last = nullptr;
    rec_for_each_child(model_buffer, [&](int32_t* c) {
      if (model_offset(c) >= from) last = c;
      return true;
    });
    if (!last) return;
    release_group_mesh_topology(last);
    delete_record(last, model_buffer);
  }
}

// The side the text stands out to: +Z, or the placement's normal.
void text_up(float up[3]) {
  up[0] = up[1] = 0.0f;
  up[2] = 1.0f;
  const TextPlacement& p = text_placement();
  if (!p.place_on_surface) return;
  double n[3];
  for (int k = 0; k < 3; ++k) n[k] = (p.start_normal[k] + p.direction_normal[k]) / 2.0;
  const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (l < 1e-8) return;
  for (int k = 0; k < 3; ++k) up[k] = static_cast<float>(n[k] / l);
}

// The flat text's triangles turned to face its up side, whichever way the
// fitted faces are parametrised: the extrusion follows their reversed mean
// normal, from the faces down to the text's base. The length of that mean
// (below 1 when a triangle without area has a zero normal), or 0 without
// triangles.
float face_up(int32_t* model) {
  MeshContext* ctx = icktxt_context(model);
  if (!ctx || !ctx->tree) return 0.0f;
  TriCell* list = nullptr;
  ++ctx->visit_stamp;
  if (!tree_collect_all(ctx->tree, &list, nullptr, ctx)) return 0.0f;
  for (TriCell* c = list; c; c = c->next)
    if (c->tri && c->tri->topo) toptri_compute_normal(c->tri->topo);
  float mean[3] = {0, 0, 0};
  float up[3];
  text_up(up);
  float length = 0.0f;
  if (trilist_mean_normal(list, mean)) {
    if (mean[0] * up[0] + mean[1] * up[1] + mean[2] * up[2] < 0) trilist_reverse(list);
    length = std::sqrt(mean[0] * mean[0] + mean[1] * mean[1] + mean[2] * mean[2]);
  }
  trilist_free(&list, ctx);
  return length;
}

// The extrusion moves the selected models, else the current one: for the
// run the triangle model alone is current and nothing is selected; the
// current node and the selection come back afterwards.
int32_t* extrude_alone(int32_t* model, float height) {
  ModelNode* const kept_current = current_node;
  std::vector<ModelNode*> kept_selection;
  for (ModelNode* n = selection_first_node(); n; n = selection_next_node(n)) kept_selection.push_back(n);
  ModelNode* own = model_node_for_entity(model);
  if (!own) return nullptr;
  selection_clear();
  current_node = own;
  int32_t* r = extrude_triangles(model, kReversedMeanNormal, height, 1);
  current_node = kept_current;
  selection_clear();
  selection_add_items(kept_selection.data(), kept_selection.size());
  model_node_free(own);
  return r;
}

}  // namespace

int32_t* text_shell_triangles(const TextShellSettings& s) {
  if (!model_buffer) return nullptr;
  // Everything the run adds lies behind the model's present end; a run that
  // fails takes it away again.
  const Off end = rec_totlen(model_buffer);
  const uint32_t stamp = get_root_last_stamp(model_buffer);
  const auto failed = [end, stamp]() -> int32_t* {
    remove_appended(end);
    set_root_last_stamp(model_buffer, stamp);
    return nullptr;
  };
  TextShellSettings flat = s;
  flat.triangles = 1;
  int32_t* r = text_shell_build_flat(flat);
  if (!r) return failed();
  // Nothing triangulated: the surfaces do not stay behind.
  if (rec_subtype(r) != ICKTXT) return failed();
  set_op_status(r, get_op_status(r) | OPS_TEXT_3D);

  r = repair_shell(r, 0);
  if (!r) return failed();
  // The extrusion moves by the mean normal times the distance: the text
  // gets its full height also when some triangles have no normal.
  const float mean = face_up(r);
  if (!(mean > kNoNormal)) return failed();
  r = extrude_alone(r, s.height / mean);
  if (!r) return failed();
  double size = 0;
  selection_mesh_size(r, &size);
  r = repair_shell(r, 1);
  if (!r || get_record_word26_ptr(r) == 0) return failed();
  return r;
}

int32_t* text_shell_build_separate(const TextShellSettings& s) {
  if (!wanted(s) || !text_group() || !model_buffer) return nullptr;
  const std::vector<Words> lists = prepared_contours(s);
  std::vector<Off> added;
  for (std::size_t n = 0; n < lists.size(); ++n) {
    Words group = shell_group(utf8_from_char(text_char_at(static_cast<int>(n))));
    if (s.curves || s.triangles) append_child(group, lists[n].data());
    if (s.surfaces || s.triangles) {
      add_walls(group, lists[n], s.height);
      if (!add_faces(group, {&lists[n]}, s.height, true)) {
        remove_from_model(added);
        return nullptr;
      }
    }
    if (text_placement().place_on_surface) text_place_shell(group.data(), s.height);
    const Off at = append_to_model(group.data());
    if (at < 0) {
      remove_from_model(added);
      return nullptr;
    }
    added.push_back(s.triangles ? triangulate_shell(at) : at);
  }
  return added.empty() ? nullptr : model_buffer + added.back();
}

void text_place_shell(int32_t* shell, float height) {
  const TextPlacement& p = text_placement();
  double n[3], d[3];
  for (int k = 0; k < 3; ++k) {
    n[k] = (p.start_normal[k] + p.direction_normal[k]) / 2.0;
    d[k] = p.direction[k] - p.start[k];
  }
  const double ln = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  const double ld = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  if (ln < 1e-8 || ld < 1e-8) return;  // no frame: the shell stays where it is
  for (int k = 0; k < 3; ++k) {
    n[k] /= ln;
    d[k] /= ld;
  }
  double y[3] = {n[1] * d[2] - n[2] * d[1], n[2] * d[0] - n[0] * d[2], n[0] * d[1] - n[1] * d[0]};
  const double ly = std::sqrt(y[0] * y[0] + y[1] * y[1] + y[2] * y[2]);
  if (ly < 1e-8) return;
  for (double& v : y) v /= ly;
  double ax = 0, ay = 0, az = 0;
  // The angles turn d onto X and y onto Y (about z, then y, then x); the
  // shell turns back: about x, y and z by the opposite angles.
  text_orientation_angles(d, y, n, &ax, &ay, &az);
  float m[12];
  set_identity_3x4(m);
  rotate_matrix_3x4(m, static_cast<float>(-ax), 1);
  rotate_matrix_3x4(m, static_cast<float>(-ay), 2);
  rotate_matrix_3x4(m, static_cast<float>(-az), 3);
  const double out = -0.1 * height;
  translate_matrix_3x4(m, static_cast<float>(p.start[0] + out * n[0]),
                       static_cast<float>(p.start[1] + out * n[1]),
                       static_cast<float>(p.start[2] + out * n[2]));
  transform_record_3d(shell, m);
}

void text_pick_mode(int on) {
  TextPlacement& p = text_placement();
  p.marker = on;
  p.start_set = 0;
  p.direction_set = 0;
}

namespace {

// A picked point and its reversed normal, kept at float precision.
void keep_pick(double point[3], double normal[3], double px, double py, double pz, double nx,
               double ny, double nz) {
  const double pt[3] = {px, py, pz}, nm[3] = {-nx, -ny, -nz};
  for (int k = 0; k < 3; ++k) {
    point[k] = static_cast<float>(pt[k]);
    normal[k] = static_cast<float>(nm[k]);
  }
}

}  // namespace

void text_set_start_point(double px, double py, double pz, double nx, double ny, double nz) {
  TextPlacement& p = text_placement();
  keep_pick(p.start, p.start_normal, px, py, pz, nx, ny, nz);
  p.start_set = 1;
}

void text_set_direction_point(double px, double py, double pz, double nx, double ny, double nz) {
  TextPlacement& p = text_placement();
  keep_pick(p.direction, p.direction_normal, px, py, pz, nx, ny, nz);
  p.direction_set = 1;
}

void text_place_on_surface(int on) { text_placement().place_on_surface = on; }
