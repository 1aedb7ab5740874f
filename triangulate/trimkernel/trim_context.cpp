#include "triangulate/trimkernel/trim_context.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <new>
#include <string>

#include "triangulate/trimkernel/trim_geom.h"
#include "triangulate/trimkernel/trim_storage.h"
#include "util/utilmem.h"

namespace trimk {

namespace {

TrimOptions g_defaults;
bool g_defaults_ready = false;

int set_option(TrimOptions* o, int code, const TrimOptionValue& value) {
  using K = TrimOptionValue::Kind;
  const K k = value.kind;
  const bool number = k == K::kDouble || k == K::kInt;
  const double d = k == K::kInt ? static_cast<double>(value.flag) : value.number;
  auto flag = [&](uint8_t bit) {
    if (k != K::kInt) return 0;
    if (value.flag)
      o->flags = static_cast<uint8_t>(o->flags | bit);
    else
      o->flags = static_cast<uint8_t>(o->flags & ~bit);
    return 1;
  };
  switch (code) {
    case 1:
      if (k != K::kEvaluate) return 0;
      o->evaluate = value.evaluate;
      return 1;
    case 2:
      if (k != K::kInserted) return 0;
      o->inserted = value.inserted;
      return 1;
    case 3:
      if (k != K::kRelease) return 0;
      o->release = value.release;
      return 1;
    case 13:
      if (k != K::kDomain) return 0;
      o->domain = value.domain;
      return 1;
    case 4:
    case 5:
    case 6:
    case 14:
      if (k != K::kPointer) return 0;
      if (code == 4) o->evaluate_data = value.pointer;
      if (code == 5) o->inserted_data = value.pointer;
      if (code == 6) o->release_data = value.pointer;
      if (code == 6 || code == 14) o->domain_data = value.pointer;
      return 1;
    case 7:
    case 8: {
      if (!number) return 0;
      const float f = static_cast<float>(d);
      if (code == 7) {
        o->point_tol = f;
        o->point_tol2 = f * f;
      } else {
        o->second_tol = f;
        o->second_tol2 = f * f;
      }
      return 1;
    }
    case 9:
      if (!number) return 0;
      o->projection_tol = d;
      return 1;
    case 16:
      if (!number) return 0;
      o->simplify_tol = d;
      return 1;
    case 10: {
      if (!number) return 0;
      const float f = static_cast<float>(d);
      o->short_tol2 = f * f;
      return 1;
    }
    case 11:
      return flag(kTrimSimplify);
    case 12:
      return flag(kTrimNoXYZ);
    case 15:
      return flag(kTrimSkipCleanup);
    default:
      return 0;
  }
}

bool live_slot(const TrimContext* c, int32_t id) {
  return id >= 1 && id <= c->slots.used && c->slots.loops[id - 1].link == -1;
}

// Fixed-point text of x with prec decimals, whatever the locale.
void append_fixed(std::string& s, double x, int prec) {
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, prec);
  if (r.ec == std::errc()) s.append(buf, r.ptr);
}

}  // namespace

int trim_defaults_init() {
  if (g_defaults_ready) return 1;
  g_defaults = TrimOptions{};
  g_defaults.second_tol = 0.01f;
  g_defaults.second_tol2 = 1e-4f;
  g_defaults.projection_tol = 1e-4;
  g_defaults.short_tol2 = 2.5e-5f;
  g_defaults_ready = true;
  return 1;
}

TrimContext* trim_context_new() {
  trim_defaults_init();
  void* block = mm_malloc(sizeof(TrimContext));
  if (!block) return nullptr;
  auto* c = new (block) TrimContext{};
  c->options = g_defaults;
  return c;
}

void trim_context_free(TrimContext* context) {
  if (!context) return;
  trim_clear_loops(context);
  mm_free(context->slots.loops);
  context->slots = TrimSlotTable{};
  trim_edge_pool_free(context);
  context->magic = 0;
  mm_free(context);
}

void trim_set_log(TrimContext* context, TrimLogFn fn, void* data) {
  context->log = fn;
  context->log_data = data;
}

void trim_log(const TrimContext* context, const char* text) {
  if (context && context->log) {
    context->log(context->log_data, text);
    return;
  }
  std::fputs(text, stderr);
}

int trim_set_option(TrimContext* context, int code, TrimOptionValue value) {
  return set_option(&context->options, code, value);
}

int trim_set_default_option(int code, TrimOptionValue value) {
  trim_defaults_init();
  return set_option(&g_defaults, code, value);
}

int trim_set_options(TrimContext* context, const TrimOptions* options) {
  context->options = *options;
  return 1;
}

int trim_set_default_options(const TrimOptions* options) {
  trim_defaults_init();
  g_defaults = *options;
  return 1;
}

TrimOptions* trim_get_options(TrimContext* context) { return &context->options; }

TrimOptions* trim_get_default_options() {
  trim_defaults_init();
  return &g_defaults;
}

int32_t trim_new_surface_id(TrimContext* context) { return ++context->surface_counter; }

double trim_projection_success_ratio(const TrimContext* context) {
  if (context->projections == 0) return 1.0;
  return static_cast<double>(context->projections - context->projections_at_limit) /
         context->projections;
}

const TrimBox* trim_context_box(TrimContext* context) {
  if (context->slots.live == 0) return nullptr;
  if (context->box.xmin == DBL_MAX) {
    TrimBox box;
    for (TrimLoop* l = trim_first_loop(context); l; l = trim_next_loop(context, l))
      trim_box_union(box, l->box, &box);
    context->box = box;
  }
  return &context->box;
}

int32_t trim_alloc_loop(TrimContext* context) {
  TrimSlotTable& t = context->slots;
  int32_t id;
  if (t.free_head != 0) {
    id = t.free_head;
    t.free_head = t.loops[id - 1].link;
  } else {
    if (t.used == t.capacity) {
      const int32_t grow = std::max(t.capacity / 10, 5);
      const size_t old_bytes = static_cast<size_t>(t.capacity) * sizeof(TrimLoop);
      const size_t new_bytes = static_cast<size_t>(t.capacity + grow) * sizeof(TrimLoop);
      auto* loops = static_cast<TrimLoop*>(mm_realloc(t.loops, old_bytes, new_bytes));
      if (!loops) return 0;
      t.loops = loops;
      t.capacity += grow;
    }
    id = ++t.used;
  }
  TrimLoop* l = &t.loops[id - 1];
  *l = TrimLoop{};
  l->link = -1;
  l->id = id;
  return id;
}

void trim_release_loop_slot(TrimContext* context, int32_t loop) {
  if (!live_slot(context, loop)) return;
  TrimLoop* l = &context->slots.loops[loop - 1];
  l->link = context->slots.free_head;
  context->slots.free_head = loop;
}

TrimLoop* trim_loop(TrimContext* context, int32_t loop) {
  if (loop < 1 || loop > context->slots.used) return nullptr;
  return &context->slots.loops[loop - 1];
}

const TrimLoop* trim_loop(const TrimContext* context, int32_t loop) {
  if (loop < 1 || loop > context->slots.used) return nullptr;
  return &context->slots.loops[loop - 1];
}

bool trim_loop_live(const TrimContext* context, int32_t loop) { return live_slot(context, loop); }

int trim_delete_loop(TrimContext* context, int32_t loop) {
  if (!live_slot(context, loop)) return 0;
  TrimLoop* l = &context->slots.loops[loop - 1];
  trim_vertex_list_free(context, &l->list);
  l->link = context->slots.free_head;
  context->slots.free_head = loop;
  --context->slots.live;
  trim_box_set_empty(&context->box);
  return 1;
}

void trim_clear_loops(TrimContext* context) {
  TrimSlotTable& t = context->slots;
  for (int32_t id = 1; id <= t.used; ++id)
    if (t.loops[id - 1].link == -1) trim_vertex_list_free(context, &t.loops[id - 1].list);
  t.used = 0;
  t.free_head = 0;
  t.live = 0;
  trim_box_set_empty(&context->box);
}

int32_t trim_first_loop_id(const TrimContext* context) { return trim_next_loop_id(context, 0); }

int32_t trim_next_loop_id(const TrimContext* context, int32_t loop) {
  for (int32_t id = std::max(loop, 0) + 1; id <= context->slots.used; ++id)
    if (context->slots.loops[id - 1].link == -1) return id;
  return 0;
}

TrimLoop* trim_first_loop(TrimContext* context) {
  return trim_loop(context, trim_first_loop_id(context));
}

TrimLoop* trim_next_loop(TrimContext* context, const TrimLoop* loop) {
  return trim_loop(context, trim_next_loop_id(context, loop->id));
}

TrimLoop* trim_last_loop(TrimContext* context) {
  for (int32_t id = context->slots.used; id >= 1; --id)
    if (context->slots.loops[id - 1].link == -1) return &context->slots.loops[id - 1];
  return nullptr;
}

int trim_for_each_loop(TrimContext* context, int (*fn)(void* data, int32_t loop), void* data) {
  for (int32_t id = trim_first_loop_id(context); id; id = trim_next_loop_id(context, id))
    if (!fn(data, id)) return 0;
  return 1;
}

int32_t trim_count_loops(const TrimContext* context) { return context->slots.live; }

int32_t trim_count_surface_loops(const TrimContext* context, int32_t surface) {
  int32_t n = 0;
  for (int32_t id = trim_first_loop_id(context); id; id = trim_next_loop_id(context, id))
    if (context->slots.loops[id - 1].surface == surface) ++n;
  return n;
}

namespace {

// The slot of a handed-out id, live or not; none outside the table.
TrimLoop* slot_of(const TrimContext* context, int32_t loop) {
  if (loop < 1 || loop > context->slots.used) return nullptr;
  return &context->slots.loops[loop - 1];
}

}  // namespace

int32_t trim_loop_surface_id(const TrimContext* context, int32_t loop) {
  const TrimLoop* l = slot_of(context, loop);
  return l ? l->surface : 0;
}

int32_t trim_loop_vertex_count(const TrimContext* context, int32_t loop) {
  const TrimLoop* l = slot_of(context, loop);
  return l ? l->list.count : 0;
}

void trim_loop_vertices(TrimContext* context, int32_t loop, TrimVertex** entries,
                        int32_t* count) {
  const TrimLoop* l = slot_of(context, loop);
  if (entries) *entries = l ? l->list.entries : nullptr;
  if (count) *count = l ? l->list.count : 0;
}

void trim_set_loop_group(TrimContext* context, int32_t loop, int32_t key) {
  if (TrimLoop* l = slot_of(context, loop)) l->group = key;
}

int32_t trim_get_loop_group(const TrimContext* context, int32_t loop) {
  const TrimLoop* l = slot_of(context, loop);
  return l ? l->group : 0;
}

int trim_print_loop(const TrimContext* context, const TrimLoop* loop, int print) {
  if (!loop || loop->magic != kTrimMagic) return 0;
  if (!print) return 0;
  int single = 0;
  for (int32_t i = 0; i < loop->list.count; ++i) {
    const TrimVertex& e = loop->list.entries[i];
    const TrimUVPoint* p = e.point;
    const TrimXYZPoint* x = p ? p->xyz : nullptr;
    std::string line;
    if (e.flags & kVertexMatched) line += "[m]";
    if (e.flags & kVertexInserted) line += "[i]";
    std::string index = std::to_string(i);
    if (index.size() < 3) index.append(3 - index.size(), ' ');
    line += index;
    line += ": (u,v)=(";
    append_fixed(line, p ? p->uv.u : 0.0, 7);
    line += ',';
    append_fixed(line, p ? p->uv.v : 0.0, 7);
    line += "),(x,y,z)=(";
    append_fixed(line, x ? x->pos.x : 0.0, 2);
    line += ',';
    append_fixed(line, x ? x->pos.y : 0.0, 2);
    line += ',';
    append_fixed(line, x ? x->pos.z : 0.0, 2);
    line += "),c=";
    line += std::to_string(x ? x->user_count : 0);
    line += '\n';
    trim_log(context, line.c_str());
    if (x && x->user_count == 1) ++single;
  }
  return single;
}

}  // namespace trimk
