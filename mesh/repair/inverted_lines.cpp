#include "mesh/repair/inverted_lines.h"

#include <cstddef>
#include <vector>

#include "core/alloc.h"
#include "core/entity.h"
#include "core/header_fields.h"
#include "core/model_room.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "mesh/orient.h"
#include "mesh/repair/chains.h"
#include "mesh/repair/smooth_fill.h"
#include "mesh/triangles.h"

int inverted_lines_display = 0;

namespace {

constexpr int32_t kLinesKind = 21;     // object kind of the curve set
constexpr int32_t kMarkedKind = 2;     // the entity's kind: a mesh with errors
constexpr float kRed[3] = {1.0f, 0.0f, 0.0f};

bool marked(const TopoTriangle* t) { return toptri_bit(t, TRI_BIT_INVERTED_NORMAL); }

// The neighbour across edge j runs that edge the same way as t.
bool disagrees(const TopoTriangle* t, int j) {
  return t->nb[j] && !toptri_edge_consistent(t, t->nb[j], j);
}

int inverted_edge_linked(const TopoTriangle* t, int j, void*) {
  return disagrees(t, j) && marked(t->nb[j]) ? 0 : 1;
}

int inverted_linked_count(const TopoTriangle* t, void* data) {
  return inverted_edge_linked(t, 0, data) + inverted_edge_linked(t, 1, data) +
         inverted_edge_linked(t, 2, data);
}

int inverted_start(const TriRecord* rec, const MeshContext* ctx, void*) {
  const TopoTriangle* t = rec->topo;
  if (!t || rec->stamp == ctx->visit_stamp || !marked(t)) return 0;
  int n = 0;
  for (int j = 0; j < 3; ++j) n += disagrees(t, j) && marked(t->nb[j]);
  return n == 1 || n == 2;
}

int inverted_corner_continues(const TopoTriangle* t, int k, void*) {
  return disagrees(t, k) != disagrees(t, (k + 2) % 3);
}

// The triangle across an edge just put on a line shares the line.
void inverted_edge_taken(TriRecord* rec, int j, void* data) {
  const auto* ctx = static_cast<const MeshContext*>(data);
  TopoTriangle* n = rec->topo ? rec->topo->nb[j] : nullptr;
  if (n && n->rec) n->rec->stamp = ctx->visit_stamp;
}

void no_mark(TopoTriangle*, void*) {}

constexpr const char* kInvertedTexts[3] = {
    "add_first_points: SKIP, triangle has three inv nrm nbors\n",
    "add_first_points: SKIP, no inv nrm nbors\n", nullptr};

std::ptrdiff_t offset_in_model(const int32_t* rec) {
  if (!rec || !model_buffer || rec < model_buffer ||
      rec >= model_buffer + static_cast<std::ptrdiff_t>(model_buffer_capacity))
    return -1;
  return rec - model_buffer;
}

// Room for n more words behind the model's tree: grown to 1.25 times what is
// needed; the process ends when the buffer cannot grow.
void model_room_for(std::size_t n) {
  const std::size_t need = static_cast<std::size_t>(rec_totlen(model_buffer)) + n;
  if (need <= model_buffer_capacity) return;
  const std::size_t grown = need + need / 4;
  if (!model_buffer_room(grown)) out_of_memory_exit(words_to_bytes(grown));
}

}  // namespace

ChainHooks inverted_line_hooks(MeshContext* ctx) {
  ChainHooks h{};
  h.edge_linked = inverted_edge_linked;
  h.start_filter = inverted_start;
  h.corner_on_border = inverted_corner_continues;
  h.linked_count = inverted_linked_count;
  h.data = ctx;
  h.edge_taken = inverted_edge_taken;
  h.mark = no_mark;
  h.texts = kInvertedTexts;
  return h;
}

int32_t* inverted_lines_write(int32_t* entity, const PolygonNode* list) {
  const std::ptrdiff_t at = offset_in_model(entity);
  if (at < 0) return nullptr;
  std::vector<int32_t> rec(static_cast<std::size_t>(get_header_length_for_subtype(INTERSET3)), 0);
  init_record(rec.data(), NODE, INTERSET3);
  set_record_word20(rec.data(), kLinesKind);
  entity_set_color(rec.data(), kRed);
  model_room_for(rec.size());
  int32_t* group = lastinsert(model_buffer + at, model_buffer, rec.data());
  if (!group) return model_buffer + at;
  std::ptrdiff_t group_at = group - model_buffer;
  entity_set_kind(model_buffer + at, kMarkedKind);
  const std::size_t head = static_cast<std::size_t>(get_header_length_for_subtype(PDATA));
  for (const PolygonNode* n = list; n; n = n->next) {
    const IntersectionPolygon* p = n->polygon;
    if (!p || p->count < 1) continue;
    rec.assign(head + 3 * static_cast<std::size_t>(p->count), 0);
    init_record(rec.data(), plg_is_closed(p) ? POLYG3 : POLYL3, PDATA);
    plg_store_points(p, rec.data());
    model_room_for(rec.size());
    int32_t* line = lastinsert(model_buffer + group_at, model_buffer, rec.data());
    if (!line) break;
    entity_set_color(line, kRed);
  }
  return model_buffer + at;
}

int trace_inverted_boundaries(int32_t* entity, const TriRecord* filter, PolygonNode** list,
                              int* count, int* err, MeshContext* ctx) {
  plg_list_free(list);
  ++ctx->visit_stamp;
  const ChainHooks hooks = inverted_line_hooks(ctx);
  int local_err = 0;
  const int ok = tree_visit_intersections(ctx->tree, filter ? filter->box : nullptr, list, count,
                                          &local_err, &hooks, ctx);
  if (!ok) {
    if (err && local_err) *err = 1;
    return 0;
  }
  if (inverted_lines_display && *list && entity) inverted_lines_write(entity, *list);
  return 1;
}
