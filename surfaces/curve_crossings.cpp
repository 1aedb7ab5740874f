#include "surfaces/curve_crossings.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "core/geometry.h"
#include "core/records.h"

namespace {

using Pt = std::array<float, 2>;
using Chain = std::vector<Pt>;
using Words = std::vector<int32_t>;

constexpr int kMaxCoincident = 12;
constexpr int32_t kFirstColour = 13, kSecondColour = 11, kLastColour = 1;

struct Box {
  float x0, y0, x1, y1;
};

Box box_of(const Pt& p, const Pt& q) {
  return {std::min(p[0], q[0]), std::min(p[1], q[1]), std::max(p[0], q[0]), std::max(p[1], q[1])};
}

bool apart_x(const Box& a, const Box& b) { return b.x0 > a.x1 || b.x1 < a.x0; }
bool apart_y(const Box& a, const Box& b) { return b.y0 > a.y1 || b.y1 < a.y0; }
bool apart(const Box& a, const Box& b) { return apart_x(a, b) || apart_y(a, b); }
bool same_box(const Box& a, const Box& b) { return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1; }

bool curve_box(const int32_t* rec, Box* b) {
  float f[4];
  if (!get_record_bbox2d(rec, f)) return false;
  *b = {f[0], f[1], f[2], f[3]};
  return true;
}

Chain points_of(const int32_t* rec) {
  Chain c;
  const int32_t* d = rec + rec_headlen(rec);
  for (int32_t i = 0; i + 1 < rec_datalen(rec); i += 2) c.push_back({word_float(d[i]), word_float(d[i + 1])});
  return c;
}

bool equal(const Pt& a, const Pt& b) { return points2d_equal(a.data(), b.data()); }

// The work chain: open, a closed curve's first point repeated, runs of equal
// points collapsed.
Chain work_chain(const int32_t* rec) {
  Chain c = points_of(rec);
  if (rec_listtype(rec) == POLYG2 && !c.empty()) c.push_back(c.front());
  Chain out;
  for (const Pt& p : c)
    if (out.empty() || !equal(out.back(), p)) out.push_back(p);
  return out;
}

struct Segment {
  Pt p, q;
  Box box;
};

Segment segment(const Chain& c, std::size_t i) { return {c[i], c[i + 1], box_of(c[i], c[i + 1])}; }

bool vertical(const Segment& s) { return s.p[0] == s.q[0]; }
bool horizontal(const Segment& s) { return s.p[1] == s.q[1]; }

// Both vertical, both horizontal, or meeting at an end point as at a corner.
bool corner_skip(const Segment& s, const Segment& t) {
  if ((vertical(s) && vertical(t)) || (horizontal(s) && horizontal(t))) return true;
  const bool x = s.box.x0 == t.box.x0 || s.box.x0 == t.box.x1 || s.box.x1 == t.box.x0 || s.box.x1 == t.box.x1;
  const bool y = s.box.y0 == t.box.y0 || s.box.y0 == t.box.y1 || s.box.y1 == t.box.y0 || s.box.y1 == t.box.y1;
  return x && y;
}

// The parameter along s at which t meets it; false when they do not meet.
bool meet(const Segment& s, const Segment& t, bool touch_rules, float* u) {
  const bool axis = touch_rules ? vertical(s) || horizontal(t) || (horizontal(s) && vertical(t))
                                : (vertical(s) || horizontal(s)) && (vertical(t) || horizontal(t));
  if (axis && corner_skip(s, t)) return false;
  float v = -1;
  *u = -1;
  if (!intersect_lines2d(s.p.data(), s.q.data(), t.p.data(), t.q.data(), u, &v)) return false;
  return *u > -1e-6f && *u < 1.000001f && v > -1e-6f && v < 1.000001f;
}

// A POLYL2 piece with a's header and the points.
Words piece_record(const int32_t* a, const Chain& pts, int32_t listtype) {
  const std::size_t head = static_cast<std::size_t>(rec_headlen(a));
  Words w(a, a + head);
  for (const Pt& p : pts) w.insert(w.end(), {float_word(p[0]), float_word(p[1])});
  w[W_LISTTYPE] = listtype;
  w[W_DATALEN] = static_cast<int32_t>(w.size() - head);
  return w;
}

void append_child(Words* group, const Words& rec) {
  group->insert(group->end(), rec.begin(), rec.end());
  (*group)[W_DATALEN] += static_cast<int32_t>(rec.size());
}

Words lineset_of(const int32_t* a) {
  Words out(static_cast<std::size_t>(get_header_length_for_subtype(LINESET)), 0);
  init_record(out.data(), NODE, LINESET);
  append_child(&out, Words(a, a + rec_totlen(a)));
  return out;
}

struct Piece {
  Chain pts;
  int32_t listtype = POLYL2, colour = kLastColour;
};

// A single uncut piece closes up when its ends meet.
void close_up(const int32_t* a, const Chain& a_points, Piece* p) {
  Chain& c = p->pts;
  if (c.empty()) return;
  const bool ends_meet = equal(c.front(), c.back());
  if (ends_meet) p->listtype = POLYG2;
  if (ends_meet && c.size() == 5) {
    c.pop_back();
  } else if (!a_points.empty() && equal(c.front(), a_points.front())) {
    p->listtype = rec_listtype(a);
  } else {
    p->listtype = POLYL2;
  }
}

bool degenerate(const Chain& c) {
  if (c.size() < 2) return true;
  Pt lo = c[0], hi = c[0];
  for (const Pt& p : c) {
    lo = {std::min(lo[0], p[0]), std::min(lo[1], p[1])};
    hi = {std::max(hi[0], p[0]), std::max(hi[1], p[1])};
  }
  return equal(lo, hi);
}

}  // namespace

int intersect_curves_2d(const int32_t* a, const int32_t* b, Words* out) {
  *out = lineset_of(a);
  Box ba{}, bb{};
  if (rec_datalen(a) < 4 || rec_datalen(b) < 4 || !curve_box(a, &ba) || !curve_box(b, &bb) || apart(ba, bb))
    return 0;
  const Chain A = work_chain(a), B = work_chain(b);
  std::vector<Piece> pieces;
  int32_t colour = kFirstColour;
  int coincident = 0, result = 0;
  std::size_t start = 0;  // the current piece's first point of A
  bool cut = false;
  Pt last_cut{};
  for (std::size_t i = 0; i + 1 < A.size(); ++i) {
    const Segment s = segment(A, i);
    if (apart_x(s.box, bb) && apart_y(s.box, bb)) continue;
    float o = -1;
    for (;;) {
      float best = 2;
      for (std::size_t j = 0; j + 1 < B.size(); ++j) {
        const Segment t = segment(B, j);
        if (apart(s.box, t.box)) continue;
        if (same_box(s.box, t.box)) {
          if (++coincident > kMaxCoincident) {
            *out = lineset_of(a);
            return -1;
          }
          ++j;
          continue;
        }
        float u = 0;
        if (!meet(s, t, false, &u)) continue;
        u = std::clamp(u, 0.0f, 1.0f);
        if (u > o && u < best) best = u;
      }
      if (best > 1) break;
      result = 1;
      o = best;
      const Pt x{s.p[0] + best * (s.q[0] - s.p[0]), s.p[1] + best * (s.q[1] - s.p[1])};
      Piece p;
      if (cut) p.pts.push_back(last_cut);
      for (std::size_t k = start; k <= i; ++k) p.pts.push_back(A[k]);
      p.pts.push_back(x);
      p.colour = colour;
      colour = colour == kFirstColour ? kSecondColour : kFirstColour;
      pieces.push_back(std::move(p));
      start = i + 1;
      cut = true;
      last_cut = x;
    }
  }
  Piece last;
  if (cut) last.pts.push_back(last_cut);
  for (std::size_t k = start; k < A.size(); ++k) last.pts.push_back(A[k]);
  pieces.push_back(std::move(last));
  if (pieces.size() == 1) close_up(a, points_of(a), &pieces[0]);

  out->resize(static_cast<std::size_t>(rec_headlen(out->data())));
  (*out)[W_DATALEN] = 0;
  for (const Piece& p : pieces) {
    if (degenerate(p.pts)) continue;
    Words r = piece_record(a, p.pts, p.listtype);
    set_record_colour_code(r.data(), p.colour);
    append_child(out, r);
  }
  return result;
}

int curves_touch_2d(const int32_t* a, const int32_t* b) {
  Box ba{}, bb{};
  if (rec_datalen(a) < 6 || rec_datalen(b) < 6 || !curve_box(a, &ba) || !curve_box(b, &bb) || apart(ba, bb))
    return 0;
  const Chain A = work_chain(a), B = work_chain(b);
  for (std::size_t i = 0; i + 1 < A.size(); ++i) {
    const Segment s = segment(A, i);
    if (apart_x(s.box, bb) && apart_y(s.box, bb)) continue;
    for (std::size_t j = 0; j + 1 < B.size(); ++j) {
      const Segment t = segment(B, j);
      float u = 0;
      if (!apart(s.box, t.box) && meet(s, t, true, &u)) return 1;
    }
  }
  return 0;
}
