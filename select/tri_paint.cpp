#include "select/tri_paint.h"

#include <cmath>
#include <unordered_set>
#include <utility>

#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/shell.h"
#include "mesh/mesh_context.h"
#include "mesh/tree_walk.h"
#include "mesh/tricolour.h"
#include "mesh/triangles.h"
#include "mesh/triquery.h"
#include "model/entity_kinds.h"
#include "model/io/object_triangles.h"
#include "model/triangle_topology.h"

namespace {

int g_active = 0;

constexpr int kEscape = 27;
constexpr int kSpace = 32;

// What a run does with a click.
enum class RunKind { kLevel, kByColour, kFlip };

struct Click {
  int x = 0, y = 0;
  int corner_only = 0;  // the space bar at the triangle level
};

struct BusyCursor {
  BusyCursor() { BeginBusyCursor(); }
  ~BusyCursor() { EndBusyCursor(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

void corner_colours(const TopoTriangle* t, float c[3][3]) {
  toptri_get_corner_vectors(t, c[0], c[1], c[2]);
}

// The mesh triangles of every ICKTXT group with a context among rec and
// the groups below it.
void for_each_mesh_group(int32_t* rec, const auto& fn) {
  if (!rec) return;
  if (is_mesh_object(rec)) {
    if (icktxt_context(rec)) fn(rec);
    return;
  }
  if (listdepth_of_subtype(rec_subtype(rec)) >= LEVEL_OBJECT) return;
  rec_for_each_child(rec, [&](int32_t* c) {
    for_each_mesh_group(c, fn);
    return true;
  });
}

// The triangles of a face of its group's shell inside the face's cached
// box; false when the face has no valid box or its group no context.
bool face_triangles(int32_t* face, std::vector<TriRecord*>* out) {
  out->clear();
  float box[6];
  if (!is_mesh_subobject(face)) return false;
  // The box is cached when the face is drawn; before that it is made here.
  if (!get_record_cached_bbox(face, box)) {
    if (!mesh_subobject_bounds(face, box, box + 3)) return false;
    set_record_cached_bbox(face, box);
  }
  const auto gather = [](const ObjectTriangle& t, void* user) {
    static_cast<std::vector<TriRecord*>*>(user)->push_back(t.record);
  };
  return for_each_object_triangle(face, gather, out) != 0;
}

std::vector<TriRecord*> group_triangles(int32_t* group) {
  std::vector<TriRecord*> out;
  MeshContext* ctx = icktxt_context(group);
  if (!ctx) return out;
  out.reserve(ctx->tri_count);
  tree_walk_records(ctx->tree, ctx, nullptr, [&out](TriRecord* r) {
    out.push_back(r);
    return true;
  });
  return out;
}

// The group whose context holds the entity's triangles.
int32_t* mesh_group_of(int32_t* entity) {
  return is_mesh_object(entity) ? entity : entity_owner(entity);
}

void paint_all(const std::vector<TriRecord*>& tris, int32_t* entity, const float colour[3],
               PaintHistory* h) {
  PaintUndoStep* step = h ? &paint_history_push(*h, tris.size()) : nullptr;
  for (std::size_t i = 0; i < tris.size(); ++i)
    paint_triangle(tris[i], entity, colour, step ? &step->slots[i] : nullptr, 0, 0, 0);
}

// One click of a run at a level; the triangles painted, -1 when nothing.
int level_click(int level, const Click& c, const TriEditPick& pick, TriRecord* tri,
                const float colour[3], PaintHistory& h) {
  int32_t* entity = tri_pick_object(pick);
  if (level == kPaintShell) {
    int32_t* group = entity_owner(entity);
    if (!is_mesh_object(group) || !icktxt_context(group)) return -1;
    const std::vector<TriRecord*> tris = group_triangles(group);
    paint_all(tris, group, colour, &h);
    refresh_painted_entity(group);
    return static_cast<int>(tris.size());
  }
  if (level == kPaintSurface) {
    std::vector<TriRecord*> tris;
    if (!face_triangles(entity, &tris)) return -1;
    paint_all(tris, entity, colour, &h);
    refresh_painted_entity(entity);
    return static_cast<int>(tris.size());
  }
  PaintUndoStep& step = paint_history_push(h, 1);
  paint_triangle(tri, entity, colour, &step.slots[0], c.corner_only, c.x, c.y);
  refresh_painted_entity(entity);
  return 1;
}

// Paint by Color on one click: the triangles examined.
int by_colour_click(TriRecord* tri, const float colour[3], PaintHistory& h) {
  float c[3][3];
  corner_colours(tri->topo, c);
  if (!paint_colours_match(c[1], c[0]) || !paint_colours_match(c[2], c[0])) {
    MsgBoxWarn("Corner colors of the selected triangle are not equal");
    return 0;
  }
  BusyCursor busy;
  struct FaceMatch {
    int32_t* face;
    std::vector<TriRecord*> tris;
  };
  std::vector<FaceMatch> matches;
  int examined = 0;
  std::size_t total = 0;
  std::vector<TriRecord*> tris;
  for_each_mesh_group(model_buffer, [&](int32_t* group) {
    rec_for_each_child(group, [&](int32_t* face) {
      if (!face_triangles(face, &tris)) return true;
      FaceMatch m{face, {}};
      for (TriRecord* r : tris) {
        ++examined;
        float t[3][3];
        corner_colours(r->topo, t);
        if (paint_colours_match(t[0], c[0]) && paint_colours_match(t[1], c[0]) &&
            paint_colours_match(t[2], c[0]))
          m.tris.push_back(r);
      }
      total += m.tris.size();
      if (!m.tris.empty()) matches.push_back(std::move(m));
      return true;
    });
  });
  if (total) {
    PaintUndoStep& step = paint_history_push(h, total);
    std::size_t i = 0;
    for (const FaceMatch& m : matches) {
      for (TriRecord* r : m.tris) paint_triangle(r, m.face, colour, &step.slots[i++], 0, 0, 0);
      refresh_painted_entity(m.face);
    }
  }
  return examined;
}

// Swaps the slot's saved colours or normal with the triangle's.
void apply_slot(PaintUndoSlot& s, TriRecord* r, bool flip) {
  TopoTriangle* t = r->topo;
  if (flip) {
    toptri_flip(t, 1, 2);
    for (int i = 0; i < 3; ++i) std::swap(t->normal[i], s.saved[0][i]);
    recheck_inverted_normals(t);
    return;
  }
  float now[3][3];
  corner_colours(t, now);
  toptri_set_corner_vectors(t, s.saved[0], s.saved[1], s.saved[2]);
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 3; ++i) s.saved[k][i] = now[k][i];
}

void apply_step(PaintUndoStep& step) {
  BusyCursor busy;
  std::vector<TriHandle> handles;
  handles.reserve(step.slots.size());
  for (const PaintUndoSlot& s : step.slots) handles.push_back(s.tri);
  std::vector<TriRecord*> recs(handles.size());
  tri_handles_resolve(handles.data(), handles.size(), recs.data());
  std::vector<std::ptrdiff_t> entities;
  std::unordered_set<std::ptrdiff_t> seen;
  for (std::size_t i = 0; i < recs.size(); ++i) {
    if (!recs[i]) continue;
    apply_slot(step.slots[i], recs[i], step.flip);
    if (seen.insert(step.slots[i].entity).second) entities.push_back(step.slots[i].entity);
  }
  for (std::ptrdiff_t e : entities) refresh_painted_entity(tree_record_at(e));
}

// A picking run: waits for clicks and keys until it is cancelled or the
// right button ends it.
int run(RunKind kind, int level, const float colour[3], int* steps = nullptr) {
  PaintRunHooks& hooks = paint_run_hooks();
  if (!hooks.wait) return 0;
  PaintHistory h;
  int result = 0;
  const char* undo_reason = kind == RunKind::kFlip ? "icsurf_fixnormals_by_triangle" : "paint_icsurf_undo";
  const char* redo_reason = kind == RunKind::kFlip ? "icsurf_fixnormals_by_triangle" : "paint_icsurf_redo";
  for (;;) {
    Click c;
    int key = 0;
    g_active = 1;
    const int code = hooks.wait(&c.x, &c.y, &key);
    g_active = 0;
    if (code == kPaintWaitCancelled || code == kPaintWaitRight) break;
    if (code == kPaintWaitKey) {
      // Escape ends flipping; Paint by Color ends with it while nothing was
      // examined, else it undoes as Z does.
      if (key == kEscape && (kind == RunKind::kFlip || (kind == RunKind::kByColour && result == 0)))
        break;
      if (key == 'Z' || key == 'z' || key == kEscape) {
        if (paint_undo_redo(0, h)) redraw_painted(undo_reason);
        continue;
      }
      if (key == 'Y' || key == 'y') {
        if (paint_undo_redo(1, h)) redraw_painted(redo_reason);
        continue;
      }
      if (key != kSpace || (kind == RunKind::kLevel && level != kPaintTriangle)) continue;
      c.corner_only = kind == RunKind::kLevel ? 1 : 0;
    } else if (code != kPaintWaitLeft) {
      continue;
    }
    TriEditPick pick;
    const int hit = tri_surface_pick(c.x, c.y, &pick, nullptr);
    TriRecord* tri = hit == kTriPickMesh ? tri_handle_record(pick.tri) : nullptr;
    if (!tri) {
      if (kind != RunKind::kLevel) MsgBoxWarn("No triangle found");
      continue;
    }
    if (kind == RunKind::kLevel) {
      const int n = level_click(level, c, pick, tri, colour, h);
      if (n >= 0) result = n;
      redraw_painted("paint_icsurf");
    } else if (kind == RunKind::kByColour) {
      result += by_colour_click(tri, colour, h);
      redraw_painted("paint_bycolor");
    } else {
      int32_t* entity = tri_pick_object(pick);
      {
        BusyCursor busy;
        PaintUndoStep& step = paint_history_push(h, 1, true);
        flip_triangle(tri, entity, &step.slots[0]);
        refresh_painted_entity(entity);
      }
      result = 1;
      redraw_painted("icsurf_fixnormals_by_triangle");
    }
  }
  if (steps) *steps = h.index + 1;
  return result;
}

}  // namespace

bool paint_colours_match(const float a[3], const float b[3]) {
  for (int i = 0; i < 3; ++i)
    if (!(std::fabs(static_cast<double>(a[i]) - b[i]) < 0.003)) return false;
  return true;
}

PaintUndoStep& paint_history_push(PaintHistory& h, std::size_t slot_count, bool flip) {
  const int at = h.index + 1;
  if (static_cast<std::size_t>(at) >= h.steps.size()) h.steps.resize(static_cast<std::size_t>(at) + 1);
  PaintUndoStep& step = h.steps[static_cast<std::size_t>(at)];
  step.flip = flip;
  step.slots.assign(slot_count, PaintUndoSlot{});
  h.index = at;
  // A new step ends what could be redone: those steps hold the colours from
  // before the steps they followed, and redone over the new one they would
  // bring back colours it replaced.
  h.size = at + 1;
  h.steps.resize(static_cast<std::size_t>(h.size));
  return step;
}

int paint_undo_redo(int direction, PaintHistory& h) {
  if (direction == 1) {
    if (h.index + 1 >= h.size) return 0;
    ++h.index;
    apply_step(h.steps[static_cast<std::size_t>(h.index)]);
    return 1;
  }
  if (h.index < 0) return 0;
  apply_step(h.steps[static_cast<std::size_t>(h.index)]);
  --h.index;
  return 1;
}

int paint_triangle(TriRecord* tri, int32_t* entity, const float colour[3], PaintUndoSlot* slot,
                   int corner_flag, int x, int y) {
  TopoTriangle* t = tri->topo;
  float before[3][3];
  corner_colours(t, before);
  if (slot) {
    slot->entity = tree_record_offset(entity);
    slot->tri = tri_handle_of(tri, mesh_group_of(entity));
    for (int k = 0; k < 3; ++k)
      for (int i = 0; i < 3; ++i) slot->saved[k][i] = before[k][i];
  }
  if (!corner_flag) {
    toptri_set_corner_vectors(t, colour, colour, colour);
    return 1;
  }
  double corners[3][3];
  for (int k = 0; k < 3; ++k) {
    corners[k][0] = t->v[k]->x;
    corners[k][1] = t->v[k]->y;
    corners[k][2] = t->v[k]->z;
  }
  const int nearest = nearest_screen_corner(corners, x, y);
  for (int i = 0; i < 3; ++i) before[nearest][i] = colour[i];
  toptri_set_corner_vectors(t, before[0], before[1], before[2]);
  return 1;
}

int flip_triangle(TriRecord* tri, int32_t* entity, PaintUndoSlot* slot) {
  TopoTriangle* t = tri->topo;
  if (slot) {
    slot->entity = tree_record_offset(entity);
    slot->tri = tri_handle_of(tri, mesh_group_of(entity));
    for (int i = 0; i < 3; ++i) slot->saved[0][i] = t->normal[i];
  }
  toptri_flip(t, 1, 2);
  for (float& n : t->normal) n = -n;
  recheck_inverted_normals(t);
  return 1;
}

int paint_triangles(int32_t* model, int level, const float colour[3]) {
  if (level != kPaintPart) return run(RunKind::kLevel, level, colour);
  BusyCursor busy;
  int last = 0;
  for_each_mesh_group(model, [&](int32_t* group) {
    const std::vector<TriRecord*> tris = group_triangles(group);
    paint_all(tris, group, colour, nullptr);
    last = static_cast<int>(tris.size());
  });
  refresh_painted_entity(model);
  redraw_painted("paint_icsurf_part");
  return last;
}

int paint_by_colour(const float colour[3]) { return run(RunKind::kByColour, 0, colour); }

int flip_normals_by_triangle(int32_t*, int* flips) {
  const float none[3] = {0, 0, 0};
  return run(RunKind::kFlip, 0, none, flips);
}

PaintRunHooks& paint_run_hooks() {
  static PaintRunHooks hooks;
  return hooks;
}

int painting_active() { return g_active; }
