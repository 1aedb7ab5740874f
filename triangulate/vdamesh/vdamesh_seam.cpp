#include "triangulate/vdamesh/vdamesh_seam.h"

#include <new>

#include "triangulate/trimkernel/trim_context.h"
#include "triangulate/vdamesh/vdamesh_output.h"
#include "util/utilmem.h"

namespace vdm {

using trimk::TrimUVPoint;
using trimk::TrimVec;
using trimk::TrimVertex;

namespace {

SeamMark* mark_of(const SeamSlot& slot) {
  const auto* m = std::get_if<SeamMark*>(&slot);
  return m ? *m : nullptr;
}

int32_t small_value(const SeamSlot& slot) {
  const auto* v = std::get_if<int32_t>(&slot);
  return v ? *v : 0;
}

bool is_ear(const SeamSlot& slot, int32_t value) {
  const SeamMark* m = mark_of(slot);
  return m && m->kind == kSeamEar && m->count == value;
}

SeamSlot& slot_at(TrimVertex* entries, int32_t k) { return entries[k].point->seam; }

// The 3D point of entry k, or null when the context keeps none.
const TrimVec* position_at(const TrimVertex* entries, int32_t k) {
  const TrimUVPoint* p = entries[k].point;
  return p && p->xyz ? &p->xyz->pos : nullptr;
}

// Marks made for one notification: all are allocated before any is placed,
// so that a failure leaves the loop as it was.
struct NewMarks {
  SeamMark* marks[4] = {};
  int n = 0;
  void* alloc_context = nullptr;

  bool make(int32_t kind, const int32_t* counts, int how_many) {
    for (n = 0; n < how_many; ++n) {
      marks[n] = seam_mark_new(kind, alloc_context);
      if (!marks[n]) {
        drop();
        return false;
      }
      marks[n]->count = counts[n];
    }
    return true;
  }
  void drop() {
    for (int k = 0; k < n; ++k) mm_free(marks[k], sizeof(SeamMark));
    n = 0;
  }
};

// Replaces what the slot held (releasing a mark) with the new value.
void replace(SeamSlot& slot, SeamSlot value, void* alloc_context) {
  seam_mark_release(slot, alloc_context);
  slot = value;
}

// A new apex mark with one user and the apex at entry k's 3D point.
SeamMark* apex_mark(const TrimVertex* entries, int32_t k, void* alloc_context) {
  const TrimVec* apex = position_at(entries, k);
  if (!apex) return nullptr;
  SeamMark* m = seam_mark_new(kSeamApex, alloc_context);
  if (!m) return nullptr;
  m->count = 1;
  m->apex = *apex;
  return m;
}

// Appends three corners, growing by 3 x 20 pointers below 80, else by
// 3 x (capacity / 4).
struct CornerArray {
  const TrimVec** items = nullptr;
  size_t count = 0;
  size_t capacity = 0;

  bool add(const TrimVec* a, const TrimVec* b, const TrimVec* c) {
    // Two corners at one place: no area, and an edge used three times.
    if (!corners_distinct(&a->x, &b->x, &c->x)) return true;
    if (count + 3 > capacity) {
      const size_t to = capacity + 3 * (capacity < 80 ? 20 : capacity / 4);
      void* block = mm_realloc(items, capacity * sizeof *items, to * sizeof *items);
      if (!block) return false;
      items = static_cast<const TrimVec**>(block);
      capacity = to;
    }
    items[count++] = a;
    items[count++] = b;
    items[count++] = c;
    return true;
  }
};

}  // namespace

SeamMark* seam_mark_new(int32_t kind, void* /*alloc_context*/) {
  void* block = mm_malloc(sizeof(SeamMark));
  if (!block) return nullptr;
  auto* m = new (block) SeamMark{};
  m->kind = kind;
  return m;
}

void seam_mark_release(SeamSlot slot, void* /*alloc_context*/) {
  SeamMark* m = mark_of(slot);
  if (!m) return;
  if (m->kind == kSeamApex && --m->count > 0) return;
  mm_free(m, sizeof(SeamMark));
}

void vdamesh_on_vertex_freed(void* engine, TrimUVPoint* point) {
  auto* e = static_cast<VdameshEngine*>(engine);
  if (!point) return;
  seam_mark_release(point->seam, e ? e->alloc_context : nullptr);
  point->seam = 0;
}

int vdamesh_on_vertex_inserted(void* engine, int32_t loop, TrimVertex* entries, int32_t i) {
  auto* e = static_cast<VdameshEngine*>(engine);
  const int32_t count = trimk::trim_loop_vertex_count(e->kernel, loop);
  if (!entries || i < 0 || i + 2 >= count) return 1;
  if (!trimk::seam_marked(slot_at(entries, 0)) || !trimk::seam_marked(slot_at(entries, i)))
    return 1;
  void* ctx = e->alloc_context;
  NewMarks made;
  made.alloc_context = ctx;
  SeamSlot& at = slot_at(entries, i);
  SeamMark* mark = mark_of(at);

  if (!mark) {
    const int32_t value = small_value(at);
    if (value == kSeamStreamed) {
      static constexpr int32_t ear[2] = {kEarFirst, kEarMiddle};
      if (!made.make(kSeamEar, ear, 2)) return 0;
      at = made.marks[0];
      slot_at(entries, i + 1) = made.marks[1];
    } else if (value == kSeamTriangleLoop && count >= 5) {
      // The triangle loop now has four points: two ears cover the quad.
      static constexpr int32_t at_one[4] = {kEarFirst, kEarMiddle, kEarFirst, kEarMiddle};
      static constexpr int32_t other[4] = {kEarFirst, kEarFirst, kEarMiddle, kEarMiddle};
      if (!made.make(kSeamEar, i == 1 ? at_one : other, 4)) return 0;
      for (int32_t k = 0; k < 4; ++k) replace(slot_at(entries, k), made.marks[k], ctx);
    }
    return 1;
  }

  if (mark->kind == kSeamApex) {
    ++mark->count;
    slot_at(entries, i + 1) = mark;
    return 1;
  }
  if (mark->kind != kSeamEar) return 1;

  if (count == 5) {
    // A three-point loop with an ear now has four points.
    int32_t p_at = 0, q_at = 0;
    if (i == 0) {
      p_at = 1, q_at = 2;
    } else if (i == 1) {
      p_at = 2, q_at = 1;
    } else if (i == 2) {
      p_at = 1, q_at = 3;
    } else {
      return 1;
    }
    static constexpr int32_t ear[2] = {kEarFirst, kEarMiddle};
    if (!made.make(kSeamEar, ear, 2)) return 0;
    replace(slot_at(entries, p_at), made.marks[0], ctx);
    replace(slot_at(entries, q_at), made.marks[1], ctx);
    return 1;
  }

  const int32_t last = count - 2;  // last real point
  if (mark->count == kEarFirst) {
    if (i + 3 < count && is_ear(slot_at(entries, i + 2), kEarMiddle)) {
      // Ear (i, i + 2, i + 3): the new point starts it; i keeps the rest.
      SeamMark* m = apex_mark(entries, i + 3, ctx);
      if (!m) return 0;
      slot_at(entries, i + 1) = mark;
      at = m;
    } else {
      // The wrapped ear of the first point.
      SeamMark* m = apex_mark(entries, last, ctx);
      if (!m) return 0;
      slot_at(entries, i + 1) = m;
    }
    return 1;
  }
  if (mark->count == kEarMiddle) {
    const int32_t before = i > 0 ? i - 1 : last;
    if (is_ear(slot_at(entries, before), kEarFirst)) {
      SeamMark* m = apex_mark(entries, before, ctx);
      if (!m) return 0;
      slot_at(entries, i + 1) = m;
    } else {
      // The middle of a wrapped ear: the new point becomes the middle.
      SeamMark* m = apex_mark(entries, 1, ctx);
      if (!m) return 0;
      slot_at(entries, i + 1) = mark;
      at = m;
    }
  }
  return 1;
}

size_t vdamesh_region_triangles(VdameshEngine* engine, int32_t loop, const TrimVec*** out, bool* failed) {
  *out = nullptr;
  if (failed) *failed = false;
  TrimVertex* entries = nullptr;
  int32_t count = 0;
  trimk::trim_loop_vertices(engine->kernel, loop, &entries, &count);
  if (!entries || count < 4) return 0;
  const int32_t real = count - 1;  // distinct points; entry real repeats point 0
  CornerArray corners;
  bool ok = true;
  for (int32_t k = 0; k < real && ok; ++k) {
    const SeamSlot& slot = slot_at(entries, k);
    const TrimVec* p = position_at(entries, k);
    const TrimVec* q = position_at(entries, k + 1);
    const SeamMark* m = mark_of(slot);
    if (!m) {
      if (k == 0 && small_value(slot) == kSeamTriangleLoop)
        ok = p && q && position_at(entries, 2) && corners.add(p, q, position_at(entries, 2));
      continue;
    }
    if (!p || !q) {
      ok = false;
    } else if (m->kind == kSeamApex) {
      ok = corners.add(p, q, &m->apex);
    } else if (m->kind == kSeamEar && m->count == kEarFirst) {
      const SeamSlot& next = slot_at(entries, k + 1);
      if (is_ear(next, kEarMiddle)) {
        // Ear (k, k + 1, k + 2); k + 2 wraps to point 1 through the closing entry.
        const TrimVec* r = position_at(entries, k + 2 <= real ? k + 2 : 1);
        ok = r && corners.add(p, q, r);
      } else if (k == 0 || (trimk::seam_marked(next) && k == 1)) {
        // The wrapped ear of the first point: (0, 1, last real point), also
        // when point 1 has no mark (its segment collapsed onto one 3D
        // point). Another ear start whose successor has no mark has no ear
        // to emit.
        const TrimVec* r = position_at(entries, k + real - 1);
        ok = r && corners.add(p, q, r);
      }
    }
  }
  if (!ok || corners.count == 0) {
    mm_free(corners.items);
    if (failed) *failed = !ok;
    return 0;
  }
  *out = corners.items;
  return corners.count / 3;
}

}  // namespace vdm
