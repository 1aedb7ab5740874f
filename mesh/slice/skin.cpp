#include "mesh/slice/skin.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <new>
#include <utility>

#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/msgout.h"
#include "core/record_buffer.h"
#include "core/records.h"
#include "core/shell.h"
#include "mesh/mesh_results.h"
#include "mesh/output_beside.h"
#include "mesh/slice/resample.h"
#include "mesh/stl_stream.h"
#include "mesh/tolerance.h"
#include "mesh/tool_messages.h"
#include "mesh/triangles.h"
#include "mesh/trilist_io.h"
#include "mesh/triquery.h"
#include "mesh/vecbox.h"

namespace fs = std::filesystem;

namespace {

// Catalogue messages: the input is no group or layer; too few sections.
constexpr int kMsgSkinWrongInput = 2758;
constexpr int kMsgSkinTooFewSections = 9003;

// Corner colour of every strip triangle: the bits of the float 123.
constexpr uint32_t kSkinCornerColour = std::bit_cast<uint32_t>(123.0f);

// ---- Progress -------------------------------------------------------------------------

void progress_open() {
  file_progress_reset();
  file_progress_set_title("Generating triangle skin");
  file_progress_set_label("");
  file_progress_show();
}

// 1 to go on, 0 once the user stopped.
int progress_report(SkinContext* ctx, int percent) {
  if (percent != ctx->last_percent) {
    ctx->last_percent = percent;
    file_progress_set_percent(percent);
  }
  return progress_poll() && !progress_stop_flag ? 1 : 0;
}

// ---- Sections -------------------------------------------------------------------------

bool usable_curve(const int32_t* c) {
  return (rec_listtype(c) == POLYL3 || rec_listtype(c) == POLYG3) && rec_datalen(c) / 3 > 2;
}

void load_section(SkinSection* s, int32_t index) {
  if (s->loaded) return;
  s->loaded = true;
  rec_for_each_child(s->layer, [&](const int32_t* c) {
    if (!usable_curve(c)) return true;
    auto contour = std::make_unique<SkinContour>();
    contour->ordinal = static_cast<int32_t>(s->contours.size());
    contour->section = index;
    const std::size_t n = static_cast<std::size_t>(rec_datalen(c) / 3);
    const int32_t* d = c + rec_headlen(c);
    float first[3], last[3];
    for (int k = 0; k < 3; ++k) {
      first[k] = word_float(d[k]);
      last[k] = word_float(d[3 * (n - 1) + k]);
    }
    const bool close = rec_listtype(c) == POLYG3 && !points_equal_tol(first, last, 3);
    contour->points.resize(n + (close ? 1 : 0));
    for (std::size_t i = 0; i < contour->points.size(); ++i) {
      SkinPoint& p = contour->points[i];
      const std::size_t src = i < n ? i : 0;
      for (int k = 0; k < 3; ++k) p.pos[k] = word_float(d[3 * src + k]);
      p.index = static_cast<int32_t>(i);
      p.contour = contour.get();
    }
    s->contours.push_back(std::move(contour));
    return true;
  });
  if (!s->contours.empty()) s->z = s->contours.back()->points[0].pos[2];
}

int release_segment(void*, void*, int reason) { return reason == BOX_RELEASE_NODE ? 1 : 0; }

// The section's contour segments (point i to i + 1) in the segment tree;
// each item names its first point.
bool index_segments(const SkinSection& s, SkinContext* ctx) {
  std::size_t n = 0;
  for (const auto& c : s.contours) n += static_cast<std::size_t>(c->count() - 1);
  ctx->segment_items.clear();
  box_tree_init(3, nullptr, release_segment, nullptr, &ctx->segments);
  if (n == 0) return true;
  ctx->segment_items.resize(n);
  float all[6];
  box_init_empty(all);
  std::size_t k = 0;
  for (const auto& c : s.contours)
    for (int32_t i = 0; i + 1 < c->count(); ++i) {
      BoxItem& it = ctx->segment_items[k++];
      box_item_init(&it);
      box_of_points(c->points[i].pos, c->points[i + 1].pos, it.box);
      box_widen(it.box, point_tolerance);
      it.user = &c->points[i];
      box_item_addref(&it);  // the skin's own: the tree never frees an item
      box_add_point(all, it.box);
      box_add_point(all, it.box + 3);
    }
  ctx->segments.root = box_tree_create(all, 0, 0, &ctx->segments);
  if (!ctx->segments.root) return false;
  for (BoxItem& it : ctx->segment_items)
    if (!box_tree_insert(&it, &ctx->segments)) return false;
  return true;
}

void drop_segments(SkinContext* ctx) {
  box_tree_free(&ctx->segments);
  ctx->segment_items.clear();
}

// ---- Geometry -------------------------------------------------------------------------

double xy_distance(const SkinPoint* a, const SkinPoint* b) {
  const double dx = static_cast<double>(b->pos[0]) - a->pos[0];
  const double dy = static_cast<double>(b->pos[1]) - a->pos[1];
  return std::sqrt(dx * dx + dy * dy);
}

const SkinPoint* next_record(const SkinPoint* p) {
  const SkinContour* c = p->contour;
  return p->index + 1 < c->count() ? &c->points[p->index + 1] : nullptr;
}

// The point's segment: to the next record; the last record takes the segment
// that ends at it.
void segment_of(const SkinPoint* p, const float** a, const float** b) {
  const SkinContour* c = p->contour;
  if (p->index + 1 < c->count()) {
    *a = p->pos;
    *b = c->points[p->index + 1].pos;
  } else if (p->index > 0) {
    *a = c->points[p->index - 1].pos;
    *b = p->pos;
  } else {
    *a = *b = p->pos;
  }
}

// Cosine of the angle between the xy directions of the two points' segments;
// -2 when either has no xy direction.
double segment_cosine(const SkinPoint* p, const SkinPoint* q) {
  const float *a0, *a1, *b0, *b1;
  segment_of(p, &a0, &a1);
  segment_of(q, &b0, &b1);
  const double ux = static_cast<double>(a1[0]) - a0[0], uy = static_cast<double>(a1[1]) - a0[1];
  const double vx = static_cast<double>(b1[0]) - b0[0], vy = static_cast<double>(b1[1]) - b0[1];
  const double l = std::sqrt((ux * ux + uy * uy) * (vx * vx + vy * vy));
  if (!(l > 0.0)) return -2.0;
  return (ux * vx + uy * vy) / l;
}

// Whether the two points' segments meet in the xy plane, each within its
// extent widened by 1e-6.
bool segments_cross_xy(const SkinPoint* p, const SkinPoint* q) {
  const float *a0, *a1, *b0, *b1;
  segment_of(p, &a0, &a1);
  segment_of(q, &b0, &b1);
  const double rx = static_cast<double>(a1[0]) - a0[0], ry = static_cast<double>(a1[1]) - a0[1];
  const double sx = static_cast<double>(b1[0]) - b0[0], sy = static_cast<double>(b1[1]) - b0[1];
  const double det = rx * sy - ry * sx;
  if (std::fabs(det) <= 1e-30) return false;
  const double wx = static_cast<double>(b0[0]) - a0[0], wy = static_cast<double>(b0[1]) - a0[1];
  const double t = (wx * sy - wy * sx) / det;
  const double u = (wx * ry - wy * rx) / det;
  return t >= -1e-6 && t <= 1.0 + 1e-6 && u >= -1e-6 && u <= 1.0 + 1e-6;
}

// ---- One pair -------------------------------------------------------------------------
struct SkinMatch {
  SkinContour* lower = nullptr;
  SkinContour* upper = nullptr;
  SkinPoint* seed_lower = nullptr;
  SkinPoint* seed_upper = nullptr;
  int32_t offset = std::numeric_limits<int32_t>::max();
  int32_t votes = 0;
  float seed_distance = 3.4028235e38f;
  int32_t seed_index = 0;
  float score = 0.0f;
};

int32_t index_offset(const SkinPoint* p, const SkinPoint* q) {
  return (q->index - p->index) % q->contour->count();
}

class Pair {
 public:
  Pair(SkinContext* ctx, int j)
      : ctx_(ctx),
        j_(j),
        lower_(ctx->sections[static_cast<std::size_t>(j)]),
        upper_(ctx->sections[static_cast<std::size_t>(j) + 1]) {
    const double dz = static_cast<double>(upper_.z) - lower_.z;
    dz_ = dz;
    range_ = std::sqrt(2.0) * std::fabs(dz) * ctx->params.search_range;
    falls_ = upper_.z < lower_.z;
  }

  // Matching and zipping; false when memory ran out.
  bool run(int32_t* tri_count) {
    tri_count_ = tri_count;
    std::vector<SkinMatch> matches;
    if (!match(&matches)) return false;
    std::stable_sort(matches.begin(), matches.end(), [](const SkinMatch& a, const SkinMatch& b) {
      if (a.score != b.score) return a.score > b.score;
      return a.seed_index < b.seed_index;
    });
    for (const SkinMatch& m : matches)
      if (!zip_match(m)) return false;
    return true;
  }

 private:
  // ---- Matching --------------------------------------------------------------------------

  bool match(std::vector<SkinMatch>* table) {
    const float tol = point_tolerance;
    std::vector<SkinPoint*> cands;
    for (auto& contour : lower_.contours) {
      std::vector<SkinMatch> local;
      std::map<std::pair<int32_t, int32_t>, std::size_t> where;  // (upper, offset) -> match
      SkinContour& a = *contour;
      for (int32_t i = 0; i + 1 < a.count(); ++i) {
        SkinPoint* p = &a.points[i];
        if (p->partner) continue;
        p->first_marker = p->last_marker = nullptr;
        if (!ctx_->segments.root) continue;
        float box[6] = {p->pos[0], p->pos[1], static_cast<float>(p->pos[2] + dz_),
                        p->pos[0], p->pos[1], static_cast<float>(p->pos[2] + dz_)};
        for (int k = 0; k < 2; ++k) {
          box[k] = static_cast<float>(box[k] - range_);
          box[k + 3] = static_cast<float>(box[k + 3] + range_);
        }
        box_widen(box, tol);
        BoxCell* list = nullptr;
        ++ctx_->segments.visit_stamp;
        if (!box_tree_collect_in_box(ctx_->segments.root, box, &list, nullptr, &ctx_->segments)) {
          box_list_free(&list, &ctx_->segments);
          return false;
        }
        cands.clear();
        for (BoxCell* c = list; c; c = c->next)
          if (c->item) cands.push_back(static_cast<SkinPoint*>(c->item->user));
        box_list_free(&list, &ctx_->segments);
        // The order the candidates are met in decides equal distances.
        std::sort(cands.begin(), cands.end(), [](const SkinPoint* x, const SkinPoint* y) {
          if (x->contour->ordinal != y->contour->ordinal)
            return x->contour->ordinal < y->contour->ordinal;
          return x->index < y->index;
        });
        SkinPoint* best = nullptr;
        double best_d = std::numeric_limits<double>::infinity();
        for (SkinPoint* q : cands) {
          if (q == p || segment_cosine(p, q) < ctx_->params.cos_limit) continue;
          const double d = xy_distance(p, q);
          if (d < range_ && d < best_d) {
            best = q;
            best_d = d;
          }
          if (d < range_) vote(&local, &where, p, best, d, false);
        }
        if (best) vote(&local, &where, p, best, best_d, true);
      }
      SkinPoint& closing = a.points.back();
      closing.partner = closing.first_marker = closing.last_marker = nullptr;
      table->insert(table->end(), local.begin(), local.end());
    }
    return true;
  }

  static void vote(std::vector<SkinMatch>* local,
                   std::map<std::pair<int32_t, int32_t>, std::size_t>* where, SkinPoint* p,
                   SkinPoint* q, double d, bool seed) {
    const int32_t offset = index_offset(p, q);
    auto [it, added] = where->try_emplace({q->contour->ordinal, offset}, local->size());
    if (added) local->emplace_back();
    SkinMatch& m = (*local)[it->second];
    m.lower = p->contour;
    m.upper = q->contour;
    m.offset = offset;
    ++m.votes;
    m.score += static_cast<float>(1.0 / (d + 0.1));
    if (seed) {
      if (d < m.seed_distance) {
        m.seed_lower = p;
        m.seed_upper = q;
        m.seed_distance = static_cast<float>(d);
        m.seed_index = p->index;
      }
      p->best = q;
    }
  }

  // ---- Zipping ---------------------------------------------------------------------------------

  bool zip_match(const SkinMatch& m) {
    const SkinParams& prm = ctx_->params;
    if (m.score < prm.min_score || m.votes < prm.min_votes || !m.seed_lower || !m.seed_upper ||
        m.seed_lower->partner || m.seed_upper->partner || (m.lower->full() && m.upper->full()))
      return true;
    if (!zip_both(m.seed_lower, m.seed_upper)) return false;
    if (m.lower->full() && m.upper->full()) return true;
    for (int32_t i = 0; i + 1 < m.lower->count(); ++i) {
      SkinPoint* f = &m.lower->points[i];
      SkinPoint* g = f->best;
      if (f->partner || !g || g->contour != m.upper || g->partner || index_offset(f, g) != m.offset)
        continue;
      if (!zip_both(f, g)) return false;
    }
    return true;
  }

  bool zip_both(SkinPoint* a, SkinPoint* b) {
    if (ctx_->params.zip_forward && !zip_forward(a, b)) return false;
    if (ctx_->params.zip_backward && !zip_backward(a, b)) return false;
    return true;
  }

  bool rung_ok(const SkinPoint* p, const SkinPoint* q) const {
    double d = xy_distance(p, q);
    const SkinPoint* pn = next_record(p);
    const SkinPoint* qn = next_record(q);
    if (pn && qn) d = (d + xy_distance(pn, qn)) / 2.0;
    if (d > static_cast<double>(ctx_->params.rung_factor) * range_) return false;
    if (segment_cosine(p, q) >= ctx_->params.cos_limit) return true;
    return segments_cross_xy(p, q);
  }

  // Whether q lies in x's contour (the hole marker lies nowhere).
  static bool same_contour(const SkinPoint* q, const SkinPoint* x) {
    return q && q->contour == x->contour;
  }

  // The crossing guard: whether tying x to p would cross a strip already made
  // at p.
  bool guard_refuses(const SkinPoint* x, const SkinPoint* p, bool forward) const {
    const SkinPoint* q = p->partner;
    if (!q || q == &ctx_->hole_marker || q->contour != x->contour) return false;
    const int32_t cnt = x->contour->count();
    const SkinContour* pc = p->contour;
    if (forward) {
      if (q->index <= x->index && x->index < cnt - 3) return true;
      const SkinPoint* n = p->index >= pc->count() - 2 ? &pc->points[0] : &pc->points[p->index + 1];
      if (!n->partner) return true;
      return same_contour(n->partner, x) && n->partner->index < x->index;
    }
    if (q->index >= x->index && x->index > cnt - 3) return true;
    const SkinPoint* n = p->index == 0 ? &pc->points[static_cast<std::size_t>(pc->count() - 2)]
                                       : &pc->points[p->index - 1];
    if (!n->partner) return true;
    return same_contour(n->partner, x) && n->partner->index > x->index;
  }

  static void update_marker(SkinPoint* pt, SkinPoint* nw) {
    const int32_t cnt = nw->contour->count();
    SkinPoint*& f = pt->first_marker;
    if (!f || nw->index < f->index || f->index == 0) f = nw;
    SkinPoint*& l = pt->last_marker;
    if (!l || nw->index > l->index || (l->index == cnt - 2 && nw->index <= cnt - 2)) l = nw;
  }

  // x's segment is now covered, tied to p.
  void connect(SkinPoint* x, SkinPoint* p) {
    x->partner = p;
    ++x->contour->connected;
    update_marker(x, p);
    update_marker(p, x);
  }

  bool emit(const SkinPoint* k1, const SkinPoint* k2, const SkinPoint* k3) {
    if (falls_) std::swap(k2, k3);
    TopoTriangle* t = nullptr;
    int err = 0;
    if (!toptri_new(&t, &err)) return false;
    const SkinPoint* k[3] = {k1, k2, k3};
    for (int c = 0; c < 3; ++c) {
      t->v[c]->x = k[c]->pos[0];
      t->v[c]->y = k[c]->pos[1];
      t->v[c]->z = k[c]->pos[2];
      toptri_set_rgb(t, c, kSkinCornerColour);
    }
    toptri_compute_normal(t);
    TriCell* cell = trilist_push_topo(t, nullptr, &lower_.triangles, &err, &ctx_->mesh);
    if (!cell) {
      toptri_addref(t);
      toptri_release(t);
      return false;
    }
    toptri_box(t, cell->tri->box);
    box_widen(cell->tri->box, point_tolerance);
    ++lower_.triangle_count;
    ++*tri_count_;
    return true;
  }

  // Decides the next step from (a, b) whose points to connect are a and b:
  // 1 advance the lower contour, 2 the upper one, 0 stop.
  int decide(const SkinPoint* ra, const SkinPoint* rb, const SkinPoint* a, const SkinPoint* b,
             double g, double f, double l, double h) const {
    if (a->partner && b->partner) return 0;
    if (!a->partner && !b->partner) {
      if (!rung_ok(ra, rb)) return 0;
      return g + f <= l + h ? 1 : 2;
    }
    if (!a->partner && rung_ok(ra, rb)) return 1;
    if (b->partner) return 0;
    return rung_ok(ra, rb) ? 2 : 0;
  }

  bool zip_forward(SkinPoint* a, SkinPoint* b) {
    SkinContour& A = *a->contour;
    SkinContour& B = *b->contour;
    const int32_t ma = A.count() - 1, mb = B.count() - 1;
    if (ma < 1 || mb < 1) return true;
    int32_t i = a->index % ma, c = b->index % mb;
    for (int32_t steps = 0; steps < ma;) {
      SkinPoint* ai = &A.points[i];
      SkinPoint* ai1 = &A.points[i + 1];
      SkinPoint* bc = &B.points[c];
      SkinPoint* bc1 = &B.points[c + 1];
      const int step = decide(ai, bc, ai, bc, xy_distance(ai, ai1), xy_distance(bc, ai1),
                              xy_distance(ai, bc1), xy_distance(bc, bc1));
      if (step == 1) {
        if (guard_refuses(ai, bc, true)) break;
        if (!emit(ai, ai1, bc)) return false;
        connect(ai, bc);
        i = (i + 1) % ma;
        ++steps;
      } else if (step == 2) {
        if (guard_refuses(bc, ai, true)) break;
        if (!emit(bc, ai, bc1)) return false;
        connect(bc, ai);
        c = c + 1 == mb ? 0 : c + 1;
      } else {
        break;
      }
    }
    return true;
  }

  // The mirror image: both contours walked towards lower indexes from the
  // current points x (lower) and y (upper); the segments from x - 1 to x and
  // from y - 1 to y are the ones to cover, and index 0 stands for the
  // closing record.
  bool zip_backward(SkinPoint* a, SkinPoint* b) {
    SkinContour& A = *a->contour;
    SkinContour& B = *b->contour;
    const int32_t ma = A.count() - 1, mb = B.count() - 1;
    if (ma < 1 || mb < 1) return true;
    int32_t x = a->index == 0 ? ma : a->index, y = b->index == 0 ? mb : b->index;
    for (int32_t steps = 0; steps < ma;) {
      SkinPoint* ax = &A.points[x];
      SkinPoint* ax1 = &A.points[x - 1];
      SkinPoint* by = &B.points[y];
      SkinPoint* by1 = &B.points[y - 1];
      const int step = decide(ax, by, ax1, by1, xy_distance(ax, ax1), xy_distance(by, ax1),
                              xy_distance(ax, by1), xy_distance(by, by1));
      if (step == 1) {
        if (guard_refuses(ax1, by, false)) break;
        if (!emit(ax1, ax, by)) return false;
        connect(ax1, by);
        x = x - 1 == 0 ? ma : x - 1;
        ++steps;
      } else if (step == 2) {
        if (guard_refuses(by1, ax, false)) break;
        if (!emit(by1, ax, by)) return false;
        connect(by1, ax);
        y = y - 1 == 0 ? mb : y - 1;
      } else {
        break;
      }
    }
    return true;
  }

  SkinContext* ctx_;
  int j_;
  SkinSection& lower_;
  SkinSection& upper_;
  double dz_ = 0.0;
  double range_ = 0.0;
  bool falls_ = false;
  int32_t* tri_count_ = nullptr;
};

// Every point of the section's contours unconnected and unstamped.
void reset_lower(SkinSection& s) {
  for (auto& c : s.contours) {
    c->connected = 0;
    for (int32_t i = 0; i + 1 < c->count(); ++i) {
      c->points[i].partner = nullptr;
      c->points[i].stamp = 0;
    }
  }
}

// The list in the order its cells were pushed.
void reverse_list(TriCell** list) {
  TriCell* prev = nullptr;
  for (TriCell* c = *list; c;) {
    TriCell* n = c->next;
    c->next = prev;
    prev = c;
    c = n;
  }
  *list = prev;
}

}  // namespace

// ---- Start, build, free ---------------------------------------------------------------

std::unique_ptr<SkinContext> skin_start(const int32_t* input, const SkinParams& params) {
  std::unique_ptr<SkinContext> ctx;
  try {
    ctx = std::make_unique<SkinContext>();
    ctx->params = params;
    mesh_context_init(3, nullptr, trirec_release_topo, nullptr, nullptr, &ctx->mesh);
    box_tree_init(3, nullptr, release_segment, nullptr, &ctx->segments);
    progress_open();
    progress_report(ctx.get(), 1);
    if (input) {
      rec_for_each_child(input, [&](const int32_t* child) {
        if (rec_datalen(child) <= 0 || rec_subtype(child) != INTERSET3) return true;
        SkinSection s;
        s.layer = child;
        rec_for_each_child(child, [&](const int32_t* c) {
          if (usable_curve(c)) ++s.curve_count;
          return true;
        });
        ctx->sections.push_back(std::move(s));
        return true;
      });
    }
    if (ctx->sections.size() < 2 || ctx->sections[0].curve_count == 0) {
      skin_free(&ctx);
      show_message(kMsgSkinTooFewSections);
      return nullptr;
    }
    load_section(&ctx->sections[0], 0);
    progress_report(ctx.get(), 10);
    progress_report(ctx.get(), 20);
  } catch (const std::bad_alloc&) {
    skin_free(&ctx);
    return nullptr;
  }
  return ctx;
}

int skin_pair_falls(const SkinContext* ctx, int j) {
  if (!ctx || j < 0 || static_cast<std::size_t>(j) + 1 >= ctx->sections.size()) return 0;
  return ctx->sections[static_cast<std::size_t>(j) + 1].z <
                 ctx->sections[static_cast<std::size_t>(j)].z
             ? 1
             : 0;
}

int skin_build(int stl_mode, int kind, int32_t* tri_count, SkinContext* ctx, int* failure) {
  int local = 0;
  if (!failure) failure = &local;
  *failure = 0;
  int32_t dummy = 0;
  if (!tri_count) tri_count = &dummy;
  if (!ctx || ctx->sections.size() < 2) return 0;
  ctx->stl_mode = stl_mode;
  ctx->call_kind = kind;
  ctx->walk_stamp = 0;
  ctx->pass = 0;
  const int count = static_cast<int>(ctx->sections.size());
  const bool no_caps = stl_mode && kind == SKIN_CALL_NEXT;
  auto fail = [&]() {
    drop_segments(ctx);
    *failure = 1;
    return 0;
  };
  try {
    for (int j = 0; j + 1 < count; ++j) {
      SkinSection& lower = ctx->sections[static_cast<std::size_t>(j)];
      SkinSection& upper = ctx->sections[static_cast<std::size_t>(j) + 1];
      load_section(&lower, j);
      load_section(&upper, j + 1);
      if (!index_segments(upper, ctx)) return fail();
      reset_lower(lower);
      Pair pair(ctx, j);
      if (!pair.run(tri_count)) return fail();
      drop_segments(ctx);
      if (!skin_fill_holes(tri_count, j, ctx, failure)) return fail();
      if (j == 0 && !no_caps && !skin_cap_section(0, tri_count, 0, ctx, failure)) return fail();
      if (j < count - 2 && !skin_fill_untouched(1, tri_count, j + 1, ctx, failure)) return fail();
      if (j > 0 && !skin_fill_untouched(0, tri_count, j, ctx, failure)) return fail();
      if (j == count - 2 && !no_caps && !skin_cap_section(1, tri_count, count - 1, ctx, failure))
        return fail();
      if (!progress_report(ctx, static_cast<int>(j * 70.0 / count + 20))) return 0;
    }
  } catch (const std::bad_alloc&) {
    return fail();
  }
  progress_report(ctx, 90);
  for (SkinSection& s : ctx->sections) {
    reverse_list(&s.triangles);
    reverse_list(&s.fill_triangles);
  }
  return 1;
}

SkinContext::~SkinContext() {
  drop_segments(this);
  for (SkinSection& s : sections) {
    trilist_free(&s.triangles, &mesh);
    trilist_free(&s.fill_triangles, &mesh);
    plg_list_free(&s.holes);
  }
}

void skin_free(std::unique_ptr<SkinContext>* ctx) {
  if (!ctx || !*ctx) return;
  ctx->reset();
  file_progress_hide();
}

// ---- Records --------------------------------------------------------------------------

int skin_to_records(std::vector<int32_t>* group, int32_t tri_count, int* failure,
                    SkinContext* ctx) {
  int local = 0;
  if (!failure) failure = &local;
  *failure = 0;
  if (!group || !ctx || group->size() < 4 || rec_listtype(group->data()) != NODE) {
    *failure = 1;
    return 0;
  }
  TriCell* all = nullptr;
  int all_count = 0;
  int ok = 1;
  try {
    for (SkinSection& s : ctx->sections) {
      for (TriCell** list : {&s.triangles, &s.fill_triangles}) {
        std::vector<int32_t> rec(static_cast<std::size_t>(get_header_length_for_subtype(ICSURF)),
                                 0);
        init_record(rec.data(), NODE, ICSURF);
        set_record_word20(rec.data(), 4);
        const uint32_t stamp = next_modification_stamp(nullptr, 1);
        set_record_word34(rec.data(), static_cast<int32_t>(stamp));
        float box[6];
        box_init_empty(box);
        if (*list) {
          trilist_box(*list, box);
          for (TriCell* c = *list; c; c = c->next)
            if (c->tri && c->tri->topo) toptri_set_set_id(c->tri->topo, static_cast<int32_t>(stamp));
          int err = 0;
          if (!trilist_copy(*list, &all_count, &all, &err, &ctx->mesh)) {
            ok = 0;
            break;
          }
        }
        set_record_cached_bbox(rec.data(), box);
        group->insert(group->end(), rec.begin(), rec.end());
      }
      if (!ok) break;
      if (s.holes) {
        RecordBuffer tmp{};
        if (!buffer_append_new_record(&tmp, NODE, GROUP, nullptr) ||
            !buffer_add_polygon_set(s.holes, &tmp)) {
          free_record_buffer(&tmp);
          ok = 0;
          break;
        }
        const int32_t* set = tmp.root + rec_headlen(tmp.root);
        group->insert(group->end(), set, set + rec_totlen(set));
        free_record_buffer(&tmp);
      }
    }
    if (ok) {
      int32_t* g = group->data();
      g[W_DATALEN] = static_cast<int32_t>(group->size()) - rec_headlen(g);
      MeshContext* mc = mesh_context_new();
      if (!mc) {
        ok = 0;
      } else {
        set_record_word26_ptr(g, mesh_context_handle(mc));
        set_record_subtype(g, ICKTXT);
        set_record_word70(g, 1);
        float box[6];
        box_init_empty(box);
        if (all) trilist_box(all, box);
        int err = 0;
        if (!mesh_tree_build(all, static_cast<uint32_t>(all_count), box, &err, mc)) ok = 0;
      }
    }
  } catch (const std::bad_alloc&) {
    ok = 0;
  }
  trilist_free(&all, &ctx->mesh);
  (void)tri_count;
  if (!ok) *failure = 1;
  return ok;
}

int skin_write_stl(StlStream* stream, int* failure, SkinContext* ctx) {
  int local = 0;
  if (!failure) failure = &local;
  if (!stream || !ctx) return 0;
  for (SkinSection& s : ctx->sections)
    for (TriCell* list : {s.triangles, s.fill_triangles}) {
      int err = 0;
      if (!trilist_write_stl(list, nullptr, &err, stream)) {
        *failure = 4;
        return 0;
      }
    }
  return 1;
}

// ---- STL output -----------------------------------------------------------------------
int skin_open_stl(int format, const std::string& path, const char* solid, int part,
                  SkinStlFile* out, int* failure) {
  int local = 0;
  if (!failure) failure = &local;
  if (!out || path.empty()) {
    *failure = 4;
    return 0;
  }
  std::string name = path;
  if (part != 0) name += "-e" + std::to_string(part);
  const char* ext = format == STL_FORMAT_TEXT ? ".astl" : ".stl";
  out->target = path_add_extension(name, ext);
  const int fd = open_beside(out->target, &out->tmp);
  if (fd < 0) {
    out->tmp.clear();
    *failure = 4;
    return 0;
  }
  out->file = ::fdopen(fd, "w+b");
  if (!out->file) {
    ::close(fd);
    skin_drop_stl(out);
    *failure = 4;
    return 0;
  }
  out->stream = stl_stream_new();
  if (!out->stream) {
    skin_drop_stl(out);
    *failure = 4;
    return 0;
  }
  const int fmt = format == STL_FORMAT_TEXT ? STL_FORMAT_TEXT : STL_FORMAT_BINARY;
  const int dir_w = STL_WRITING;
  stl_stream_set(out->stream, STL_OPT_FILE, out->file);
  stl_stream_set(out->stream, STL_OPT_NAME, solid ? solid : "");
  stl_stream_set(out->stream, STL_OPT_FORMAT, &fmt);
  stl_stream_set(out->stream, STL_OPT_DIRECTION, &dir_w);
  out->failed = false;
  return 1;
}

void skin_drop_stl(SkinStlFile* out) {
  if (!out) return;
  if (out->stream) stl_stream_close(out->stream);
  out->stream = nullptr;
  if (out->file) std::fclose(out->file);
  out->file = nullptr;
  if (!out->tmp.empty()) ::unlink(out->tmp.c_str());
  out->tmp.clear();
  out->failed = false;
}

int skin_close_stl(SkinStlFile* out) {
  if (!out || !out->file) return 1;
  StlStream* s = out->stream;
  bool ok = !out->failed && s;
  if (ok && !(s->flags & STL_FLAG_HEADER_WRITTEN)) {
    // A solid without facets is still a well-formed STL file.
    if (s->format == STL_FORMAT_TEXT) {
      ok = std::fprintf(out->file, "solid %s\nendsolid %s\n", s->name.c_str(), s->name.c_str()) > 0;
    } else {
      unsigned char header[84] = {};
      std::memcpy(header, s->name.data(), std::min<std::size_t>(s->name.size(), 80));
      ok = std::fwrite(header, 1, sizeof header, out->file) == sizeof header;
    }
  }
  if (s) ok = stl_stream_close(s) && ok;
  out->stream = nullptr;
  ok = std::fflush(out->file) == 0 && ok;
  ok = ::fsync(::fileno(out->file)) == 0 && ok;
  ok = std::fclose(out->file) == 0 && ok;
  out->file = nullptr;
  if (ok && !replace_with_temporary(out->tmp, out->target)) ok = false;
  if (!ok) {
    skin_drop_stl(out);
    return 0;
  }
  out->tmp.clear();
  return 1;
}

// ---- Driver ---------------------------------------------------------------------------
namespace {

struct SkinDriverState {
  bool params_set = false;
  SkinParams params;
  SkinStlFile stl;
};

SkinDriverState& driver() {
  static SkinDriverState s;
  return s;
}

}  // namespace

void skin_driver_reset() {
  SkinDriverState& d = driver();
  skin_drop_stl(&d.stl);
  d = SkinDriverState{};
}

int32_t* make_triangle_skin(int32_t* input, const char* stl_path, int call_kind) {
  SkinDriverState& d = driver();
  if (!d.params_set) {
    d.params = SkinParams{};
    d.params_set = true;
  }
  const bool stl = stl_path != nullptr;
  if (stl && call_kind == SKIN_CALL_LAST) {
    if (!skin_close_stl(&d.stl)) {
      show_message(2773);
      return nullptr;
    }
    return input;
  }
  if (stl && call_kind == SKIN_CALL_FIRST) {
    skin_drop_stl(&d.stl);
    int failure = 0;
    if (!skin_open_stl(STL_FORMAT_BINARY, stl_path, "Tarvolund", 0, &d.stl, &failure)) {
      show_message(164);
      return nullptr;
    }
  }
  if (!input || rec_listtype(input) != NODE ||
      (get_record_maintype(input) != GROUP && rec_subtype(input) != INTERSET3)) {
    show_message(kMsgSkinWrongInput);
    return nullptr;
  }
  if (stl && !d.stl.stream) return nullptr;
  set_model_size_tolerance(input);
  std::vector<int32_t> resampled;
  const int32_t* source = input;
  if (point_tolerance < d.params.resample_step) {
    int failure = 0;
    if (!resample_sections(input, &resampled, d.params.resample_step, &failure)) return nullptr;
    source = resampled.data();
  }
  std::unique_ptr<SkinContext> ctx = skin_start(source, d.params);
  if (!ctx) return nullptr;
  int32_t count = 0;
  int failure = 0;
  int32_t* result = nullptr;
  if (skin_build(stl ? 1 : 0, call_kind, &count, ctx.get(), &failure)) {
    if (stl) {
      if (skin_write_stl(d.stl.stream, &failure, ctx.get())) {
        result = input;
      } else {
        d.stl.failed = true;
      }
    } else {
      std::vector<int32_t> group(static_cast<std::size_t>(get_header_length_for_subtype(GROUP)), 0);
      init_record(group.data(), NODE, GROUP);
      set_record_name(group.data(), "triangle skin");
      if (skin_to_records(&group, count, &failure, ctx.get())) {
        work_start_group();
        work_buffer_make_room(group.size(), nullptr);
        std::copy(group.begin(), group.end(), work_buffer);
        result = work_buffer;
      }
    }
  }
  skin_free(&ctx);
  return result;
}
