#include "triangulate/trimkernel/trim_cleanup.h"

#include <utility>

#include "triangulate/trimkernel/trim_context.h"
#include "triangulate/trimkernel/trim_geom.h"
#include "triangulate/trimkernel/trim_storage.h"

namespace trimk {
namespace {

constexpr double kSame2 = 4.930380657631324e-28;  // squared (u, v) distance of one point
constexpr double kEndNear2 = 0.01;                // squared 3D distance that merges into an end

bool is_closed(const TrimVertexList& list) { return (list.closed & 1) != 0; }

TrimXYZPoint* xyz_at(const TrimLoop* loop, int32_t i) { return loop->list.entries[i].point->xyz; }

// Squared 3D length of segment i.
double length2(const TrimLoop* loop, int32_t i) {
  return trim_vec_distance2(xyz_at(loop, i)->pos, xyz_at(loop, i + 1)->pos);
}

uint32_t users(const TrimXYZPoint* p) { return static_cast<uint32_t>(p->user_count); }

// Moves every user of a to b, b at the mean of both weighted by their users.
bool merge_into(TrimContext* context, TrimXYZPoint* a, TrimXYZPoint* b) {
  if (a == b) return true;
  const TrimVec mean = trim_vec_weighted_mean(a->pos, users(a), b->pos, users(b));
  if (trim_xyz_merge(context, a, b) == 0) return false;
  b->pos = mean;
  return true;
}

// Short unmatched segments and short unmatched runs between matched entries.
bool short_pass(TrimContext* context, TrimLoop* loop) {
  TrimVertexList& list = loop->list;
  const double short2 = context->options.short_tol2;
  const double tol2 = context->options.point_tol2;
  const bool closed = is_closed(list);
  int32_t e = 0;
  while (e < list.count - 1) {
    const int32_t last = list.count - 1;
    if (list.entries[e].flags & kVertexMatched) {
      ++e;
      continue;
    }
    if (length2(loop, e) < short2) {
      if (trim_collapse_pair(context, loop, e) == 0) return false;
      ++e;
      continue;
    }
    // The run from e to the next matched entry, walking on past the last entry.
    int32_t f = e;
    int32_t segments = 0;
    double sum = 0;
    bool wrapped = false, open_end = false;
    for (;;) {
      sum += length2(loop, f);
      ++segments;
      ++f;
      if (f == last) {
        if (!closed) {
          open_end = true;
          break;
        }
        f = 0;
        wrapped = true;
      }
      if (f == e) return true;  // no matched entry at all
      if (list.entries[f].flags & kVertexMatched) break;
    }
    if (open_end) {  // no matched end: only its single segments are looked at
      ++e;
      continue;
    }
    // Part of a run that wraps: it is looked at from its true start.
    if (e == 0 && closed && !(list.entries[last - 1].flags & kVertexMatched)) {
      e = f;
      continue;
    }
    const bool short_run =
        sum <= 4 * tol2 || (xyz_at(loop, e) == xyz_at(loop, f) && segments <= 3 && sum <= 10 * tol2);
    if (!short_run) {
      e = wrapped ? last : f;
    } else if (segments == 1) {
      if (trim_collapse_pair(context, loop, e) == 0) return false;
      e = wrapped ? last : f;
    } else if (!wrapped) {
      trim_vertex_list_remove(context, &list, e + 1, f - e - 1);
      list.unmatched -= f - e - 1;
    } else {
      const int32_t tail = last - 1 - e;
      trim_vertex_list_remove(context, &list, e + 1, tail);
      trim_vertex_list_remove(context, &list, 0, f);
      list.unmatched -= tail + f;
      e -= f;
    }
  }
  return true;
}

// Index of the entry holding the edge's start point in its loop, or -1.
int32_t start_entry(TrimContext* context, const TrimEdge* edge, TrimLoop** loop) {
  *loop = trim_loop(context, edge->loop);
  if (*loop == nullptr || !trim_loop_live(context, edge->loop)) return -1;
  return trim_vertex_list_find(&(*loop)->list, edge->start);
}

enum class Spike { kFailed, kRemoved, kKept };

// The spike at entries k, k + 1, k + 2 (k and k + 2 on one 3D point).
Spike remove_spike(TrimContext* context, TrimLoop* loop, int32_t k) {
  TrimVertex* en = loop->list.entries;
  const bool a_matched = (en[k].flags & kVertexMatched) != 0;
  const bool b_matched = (en[k + 1].flags & kVertexMatched) != 0;
  if (!a_matched && !b_matched) {
    if (trim_collapse_pair(context, loop, k) == 0 || trim_collapse_pair(context, loop, k + 1) == 0)
      return Spike::kFailed;
    return Spike::kRemoved;
  }
  TrimEdge* pa = en[k].partner;
  TrimEdge* pb = en[k + 1].partner;
  if (!a_matched || !b_matched || pa == nullptr || pb == nullptr) return Spike::kKept;

  if (pa->loop != pb->loop && pa->loop != loop->id && pb->loop != loop->id) {
    // The neighbours' segments are paired with each other instead.
    TrimLoop* la = nullptr;
    TrimLoop* lb = nullptr;
    const int32_t da = start_entry(context, pa, &la), db = start_entry(context, pb, &lb);
    if (da < 0 || db < 0) return Spike::kKept;
    TrimEdge* old_a = la->list.entries[da].partner;
    TrimEdge* merged = lb->list.entries[db].partner;
    la->list.entries[da].partner = pb;
    lb->list.entries[db].partner = pa;
    trim_edge_release(context, old_a);
    en = loop->list.entries;
    *merged = TrimEdge{};
    merged->loop = loop->id;
    merged->start = en[k].point;
    merged->end = en[k + 2].point;
    en[k + 1].partner = nullptr;
    en[k + 1].flags &= static_cast<uint8_t>(~kVertexMatched);
    en[k].partner = merged;
    trim_vertex_list_remove(context, &loop->list, k + 1, 1);
    return Spike::kRemoved;
  }

  if (pa->loop == pb->loop) {
    // Matched with two adjacent segments of one loop: both spikes go.
    TrimLoop* other = nullptr;
    int32_t d = start_entry(context, pa, &other);
    int32_t e = start_entry(context, pb, &other);
    if (d < 0 || e < 0) return Spike::kKept;
    const int32_t m = other->list.count - 1;
    if (e == (d + 1) % m)
      std::swap(d, e);
    else if (d != (e + 1) % m)
      return Spike::kKept;
    const TrimVertex* own = loop->list.entries;
    TrimEdge* merged = own[k].partner;
    *merged = TrimEdge{};
    merged->loop = loop->id;
    merged->start = own[k].point;
    merged->end = own[k + 2].point;
    if (!(other == loop && d == k + 1)) {
      const int32_t before = d == 0 ? m - 1 : d - 1;
      TrimVertex& b = other->list.entries[before];
      if (b.partner != nullptr) {
        *b.partner = TrimEdge{};
        b.partner->loop = other->id;
        b.partner->start = b.point;
        b.partner->end = other->list.entries[(before + 2) % m].point;
      }
      trim_vertex_list_remove(context, &loop->list, k + 1, 1);
      if (other == loop && k + 1 < d) --d;
    }
    trim_vertex_list_remove(context, &other->list, d, 1);
    return Spike::kRemoved;
  }
  return Spike::kKept;
}

bool spike_pass(TrimContext* context, TrimLoop* loop) {
  if (loop->list.count <= 3) return true;
  for (int32_t k = 0; k + 2 < loop->list.count - 1;) {
    if (xyz_at(loop, k) != xyz_at(loop, k + 2) || xyz_at(loop, k + 1) == xyz_at(loop, k)) {
      ++k;
      continue;
    }
    const Spike r = remove_spike(context, loop, k);
    if (r == Spike::kFailed) return false;
    if (r == Spike::kKept) ++k;
  }
  return true;
}

// Whether every vertex of the loop carries a 3D point.
bool has_xyz(const TrimLoop* loop) {
  for (int32_t i = 0; i < loop->list.count; ++i)
    if (loop->list.entries[i].point == nullptr || loop->list.entries[i].point->xyz == nullptr)
      return false;
  return true;
}

}  // namespace

int trim_split_classify(TrimUV uv, const TrimVec& xyz, int code, const TrimEdge* segment) {
  if (code < 0) return code;
  if (trim_uv_distance2(uv, segment->start->uv) < kSame2) return kProjStart;
  if (trim_uv_distance2(uv, segment->end->uv) < kSame2) return kProjEnd;
  const double d0 = trim_vec_distance2(xyz, segment->start->xyz->pos);
  const double d1 = trim_vec_distance2(xyz, segment->end->xyz->pos);
  if (code != 0) {
    if (d0 < kEndNear2) return kProjStart;
    if (d1 < kEndNear2) return kProjEnd;
    return code;
  }
  return d1 > d0 ? kProjStart : kProjEnd;
}

int32_t trim_split_segment(TrimContext* context, TrimTree* tree, TrimXYZPoint* p,
                           TrimEdge* segment) {
  TrimLoop* loop = nullptr;
  const int32_t s = start_entry(context, segment, &loop);
  if (s < 0) return 0;
  const TrimUVSegment uvs{segment->start->uv, segment->end->uv};
  TrimUV uv = trim_uv_mid(uvs.a, uvs.b);
  TrimVec xyz = p->pos;
  int code = trim_project_point(context, p->pos, loop->surface, uvs, &uv, &xyz, nullptr);
  code = trim_split_classify(uv, xyz, code, segment);
  if (code == kProjStart || code == kProjEnd) {
    TrimXYZPoint* end = (code == kProjStart ? segment->start : segment->end)->xyz;
    return merge_into(context, end, p) ? code : 0;
  }
  TrimUVPoint* point = trim_loop_insert_point(context, loop, s + 1);
  if (point == nullptr) return 0;
  loop->list.entries[s + 1].flags |= kVertexInserted;
  point->uv = uv;
  const TrimVec mean = trim_vec_weighted_mean(xyz, 1, p->pos, users(p));
  if (trim_xyz_add_user(p, loop->id, point) == 0) {
    trim_vertex_list_remove(context, &loop->list, s + 1, 1);
    return 0;
  }
  p->pos = mean;
  if (trim_tree_add_loop_edge(context, tree, loop->id, s + 1) == 0) return 0;
  segment->end = point;
  ++loop->list.unmatched;
  return s + 1;
}

int trim_step_distinct(const TrimVertexList* list, int32_t index, int direction, int32_t* out) {
  const bool closed = is_closed(*list);
  const int32_t n = closed ? list->count - 1 : list->count;
  if (n <= 0 || index < 0 || index >= list->count) return 0;
  if (closed && index == n) index = 0;
  const TrimXYZPoint* own = list->entries[index].point->xyz;
  int32_t j = index;
  for (int32_t step = 1; step < n; ++step) {
    j += direction == 1 ? 1 : -1;
    if (closed)
      j = (j + n) % n;
    else if (j < 0 || j >= n)
      return 0;
    if (list->entries[j].point->xyz != own) {
      *out = j;
      return 1;
    }
  }
  return 0;
}

TrimEdge* trim_find_partner(TrimContext* context, const TrimEdge* segment) {
  TrimUVPoint* a = segment->start;
  TrimUVPoint* b = segment->end;
  if (a->xyz == nullptr || b->xyz == nullptr) return nullptr;
  if (a->xyz == b->xyz) return const_cast<TrimEdge*>(segment);
  if (a->xyz->user_count == 1 || b->xyz->user_count == 1) return nullptr;
  TrimUVPoint* r = a;
  TrimUVPoint* q = b;
  if (b->xyz->user_count < a->xyz->user_count) std::swap(r, q);
  const TrimXYZPoint* rx = r->xyz;
  const TrimXYZPoint* qx = q->xyz;
  for (int32_t slot = 0; slot < rx->user_capacity; ++slot) {
    const TrimXYZUser& user = rx->users[slot];
    if (user.loop == 0 || user.point == r || !trim_loop_live(context, user.loop)) continue;
    const TrimLoop* loop = trim_loop(context, user.loop);
    const TrimVertexList& list = loop->list;
    const int32_t c = trim_vertex_list_find(&list, user.point);
    if (c < 0) continue;
    // The segment ending at c, then the one starting at c: at a spike both
    // join the same two points and the first may be taken already.
    for (int direction : {-1, 1}) {
      int32_t d = -1;
      if (!trim_step_distinct(&list, c, direction, &d) || list.entries[d].point->xyz != qx) continue;
      const int32_t candidate = direction < 0 ? d : (d > 0 ? d - 1 : list.count - 2);
      const TrimVertex& entry = list.entries[candidate];
      if (entry.flags & kVertexMatched) continue;
      if (loop->id == segment->loop && (entry.point == a || entry.point == b)) continue;
      if (entry.item != nullptr && entry.item->user != nullptr)
        return static_cast<TrimEdge*>(entry.item->user);
    }
  }
  return nullptr;
}

void trim_pair_with(TrimEdge* segment, TrimMatch* match, TrimEdge* partner) {
  TrimLoop* loop = nullptr;
  const int32_t s = start_entry(match->context, segment, &loop);
  if (s < 0) return;
  TrimVertex& entry = loop->list.entries[s];
  BoxItem* item = entry.item != nullptr ? entry.item : segment->item;
  if (item != nullptr) trim_tree_remove_edge(match, &match->segments, item);
  entry.item = nullptr;
  segment->item = nullptr;
  entry.flags |= kVertexMatched;
  entry.partner = partner;
  --loop->list.unmatched;
}

int trim_match_edge(TrimMatch* match, TrimEdge* segment) {
  TrimEdge* partner = trim_find_partner(match->context, segment);
  if (partner == nullptr) return 0;
  trim_pair_with(segment, match, partner);
  if (partner != segment) trim_pair_with(partner, match, segment);
  return 1;
}

int trim_collapse_segment(TrimMatch* match, TrimEdge* segment) {
  TrimUVPoint* a = segment->start;
  TrimUVPoint* b = segment->end;
  if (a->xyz == nullptr || b->xyz == nullptr) return 0;
  a->uv = trim_uvpoint_mid(a, b);
  if (!merge_into(match->context, a->xyz, b->xyz)) return 0;
  trim_pair_with(segment, match, segment);
  return 1;
}

int trim_collapse_pair(TrimContext* context, TrimLoop* loop, int32_t entry) {
  TrimUVPoint* p = loop->list.entries[entry].point;
  TrimUVPoint* q = loop->list.entries[entry + 1].point;
  if (p->xyz == nullptr || q->xyz == nullptr) return 0;
  TrimEdge* edge = trim_edge_new(context);
  if (edge == nullptr) return 0;
  if (!merge_into(context, p->xyz, q->xyz)) {
    trim_edge_release(context, edge);
    return 0;
  }
  edge->loop = loop->id;
  edge->start = p;
  edge->end = q;
  TrimVertex& e = loop->list.entries[entry];
  e.partner = edge;
  e.flags |= kVertexMatched;
  --loop->list.unmatched;
  return 1;
}

int trim_clean_loops(TrimContext* context) {
  for (TrimLoop* loop = trim_first_loop(context); loop != nullptr;
       loop = trim_next_loop(context, loop)) {
    if (!has_xyz(loop)) continue;
    if (!short_pass(context, loop) || !spike_pass(context, loop)) return 0;
  }
  return 1;
}

}  // namespace trimk
