#include "tools/rvmedical/outline.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <utility>

namespace {

// The padded grid: nodes (r, c) for r in -1..height, c in -1..width. Edge
// ids: 2 N(r, c) for the horizontal edge from (r, c) to (r, c + 1), one more
// for the vertical edge from (r, c) to (r + 1, c).
class Grid {
 public:
  Grid(const std::vector<double>& values, int width, int height, double threshold)
      : v_(values), w_(width), h_(height), t_(threshold), cols_(static_cast<std::size_t>(width) + 2) {
    double low = threshold - 1;
    for (double x : values) low = std::min(low, x);
    pad_ = low;
  }

  std::size_t node(int r, int c) const {
    return static_cast<std::size_t>(r + 1) * cols_ + static_cast<std::size_t>(c + 1);
  }
  std::size_t edge_count() const { return 2 * node(h_, w_) + 2; }
  int row_of(std::size_t id) const { return static_cast<int>(id / 2 / cols_) - 1; }
  int col_of(std::size_t id) const { return static_cast<int>(id / 2 % cols_) - 1; }
  bool vertical(std::size_t id) const { return id % 2 == 1; }

  double value(int r, int c) const {
    if (r < 0 || c < 0 || r >= h_ || c >= w_) return pad_;
    return v_[static_cast<std::size_t>(r) * static_cast<std::size_t>(w_) + static_cast<std::size_t>(c)];
  }
  bool inside(int r, int c) const { return value(r, c) >= t_; }

  OutlinePoint point(std::size_t id) const {
    const int r = row_of(id), c = col_of(id);
    const int r2 = vertical(id) ? r + 1 : r, c2 = vertical(id) ? c : c + 1;
    const double a = value(r, c), b = value(r2, c2);
    const double t = b != a ? std::clamp((t_ - a) / (b - a), 0.0, 1.0) : 0.5;
    return {c + t * (c2 - c), r + t * (r2 - r)};
  }

  int width() const { return w_; }
  int height() const { return h_; }
  double threshold() const { return t_; }

 private:
  const std::vector<double>& v_;
  int w_, h_;
  double t_;
  std::size_t cols_;
  double pad_;
};

struct Links {
  explicit Links(std::size_t n) : next(n, {kNone, kNone}) {}
  static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  void link(std::size_t a, std::size_t b) {
    add(a, b);
    add(b, a);
  }
  void add(std::size_t a, std::size_t b) {
    auto& n = next[a];
    (n[0] == kNone ? n[0] : n[1]) = b;
  }
  std::vector<std::array<std::size_t, 2>> next;
};

void link_cell(const Grid& g, int r, int c, Links& links) {
  const bool tl = g.inside(r, c), tr = g.inside(r, c + 1), br = g.inside(r + 1, c + 1),
             bl = g.inside(r + 1, c);
  const std::size_t top = 2 * g.node(r, c), bottom = 2 * g.node(r + 1, c),
                    left = 2 * g.node(r, c) + 1, right = 2 * g.node(r, c + 1) + 1;
  if (tl == br && tr == bl && tl != tr) {
    const double mean = (g.value(r, c) + g.value(r, c + 1) + g.value(r + 1, c + 1) + g.value(r + 1, c)) / 4;
    // Cut off the corners that stay apart: the outside ones when the centre
    // is inside, else the inside ones.
    const bool cut_tr = (mean >= g.threshold()) == tl;
    if (cut_tr) {
      links.link(top, right);
      links.link(left, bottom);
    } else {
      links.link(left, top);
      links.link(right, bottom);
    }
    return;
  }
  std::size_t crossed[4];
  int n = 0;
  if (tl != tr) crossed[n++] = top;
  if (tr != br) crossed[n++] = right;
  if (bl != br) crossed[n++] = bottom;
  if (tl != bl) crossed[n++] = left;
  if (n == 2) links.link(crossed[0], crossed[1]);
}

double distance_to_chord(const OutlinePoint& p, const OutlinePoint& a, const OutlinePoint& b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len = std::hypot(dx, dy);
  if (len == 0) return std::hypot(p.x - a.x, p.y - a.y);
  return std::fabs((p.x - a.x) * dy - (p.y - a.y) * dx) / len;
}

std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

}  // namespace

std::vector<Outline> trace_outlines(const std::vector<double>& values, int width, int height,
                                    double threshold) {
  std::vector<Outline> out;
  if (width <= 0 || height <= 0 ||
      values.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
    return out;
  const Grid g(values, width, height, threshold);
  Links links(g.edge_count());
  for (int r = -1; r < height; ++r)
    for (int c = -1; c < width; ++c) link_cell(g, r, c, links);
  std::vector<char> seen(g.edge_count(), 0);
  for (std::size_t start = 0; start < g.edge_count(); ++start) {
    if (seen[start] || links.next[start][0] == Links::kNone) continue;
    std::vector<std::size_t> loop;
    std::size_t prev = Links::kNone, cur = start;
    while (cur != Links::kNone && !seen[cur]) {
      seen[cur] = 1;
      loop.push_back(cur);
      const auto& n = links.next[cur];
      const std::size_t next = n[0] != prev ? n[0] : n[1];
      prev = cur;
      cur = next;
    }
    if (loop.size() < 3) continue;
    // The tissue on the left of the walk: outer outlines counter-clockwise.
    const std::size_t second = loop[1];
    const int r = g.row_of(start), c = g.col_of(start);
    const bool keep = g.vertical(start) ? (g.col_of(second) >= c) == g.inside(r + 1, c)
                                        : (g.row_of(second) >= r) == g.inside(r, c);
    if (!keep) std::reverse(loop.begin() + 1, loop.end());
    Outline o;
    for (std::size_t id : loop) {
      const OutlinePoint p = g.point(id);
      if (!o.empty() && o.back().x == p.x && o.back().y == p.y) continue;
      o.push_back(p);
    }
    while (o.size() > 1 && o.back().x == o.front().x && o.back().y == o.front().y) o.pop_back();
    if (o.size() >= 3) out.push_back(std::move(o));
  }
  return out;
}

Outline thin_outline(const Outline& outline, double tolerance) {
  const std::size_t n = outline.size();
  if (n <= 3 || !(tolerance > 0)) return outline;
  std::size_t far = 0;
  double best = -1;
  for (std::size_t i = 1; i < n; ++i) {
    const double d = std::hypot(outline[i].x - outline[0].x, outline[i].y - outline[0].y);
    if (d > best) best = d, far = i;
  }
  std::vector<char> keep(n + 1, 0);
  keep[0] = keep[far] = keep[n] = 1;
  // Index n stands for point 0 closing the outline.
  const auto at = [&](std::size_t i) -> const OutlinePoint& { return outline[i % n]; };
  std::vector<std::pair<std::size_t, std::size_t>> spans = {{0, far}, {far, n}};
  while (!spans.empty()) {
    const auto [a, b] = spans.back();
    spans.pop_back();
    std::size_t worst = 0;
    double dist = tolerance;
    for (std::size_t i = a + 1; i < b; ++i) {
      const double d = distance_to_chord(at(i), at(a), at(b));
      if (d > dist) dist = d, worst = i;
    }
    if (worst) {
      keep[worst] = 1;
      spans.push_back({a, worst});
      spans.push_back({worst, b});
    }
  }
  Outline out;
  for (std::size_t i = 0; i < n; ++i)
    if (keep[i]) out.push_back(outline[i]);
  if (out.size() < 3) return outline;
  return out;
}

double outline_area2(const Outline& o) {
  double a = 0;
  for (std::size_t i = 0; i < o.size(); ++i) {
    const OutlinePoint& p = o[i];
    const OutlinePoint& q = o[(i + 1) % o.size()];
    a += p.x * q.y - q.x * p.y;
  }
  return a;
}

Outline bezier_chain(const Outline& o) {
  Outline out;
  const std::size_t m = o.size();
  if (m < 2) return out;
  out.reserve(4 * m);
  for (std::size_t i = 0; i < m; ++i) {
    const OutlinePoint& p0 = o[(i + m - 1) % m];
    const OutlinePoint& p1 = o[i];
    const OutlinePoint& p2 = o[(i + 1) % m];
    const OutlinePoint& p3 = o[(i + 2) % m];
    out.push_back(p1);
    out.push_back({p1.x + (p2.x - p0.x) / 6, p1.y + (p2.y - p0.y) / 6});
    out.push_back({p2.x - (p3.x - p1.x) / 6, p2.y - (p3.y - p1.y) / 6});
    out.push_back(p2);
  }
  return out;
}

bool read_segment_params(const std::string& path, SegmentParams* params) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  SegmentParams p = *params;
  std::string line;
  while (std::getline(in, line)) {
    if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    line = trim(line);
    if (line.empty()) continue;
    const auto eq = line.find('=');
    if (eq == std::string::npos) return false;
    const std::string key = trim(line.substr(0, eq)), value = trim(line.substr(eq + 1));
    const char* first = value.data();
    const char* last = value.data() + value.size();
    if (key == "threshold") {
      double v = 0;
      const auto r = std::from_chars(first, last, v);
      if (r.ec != std::errc() || r.ptr != last || !std::isfinite(v)) return false;
      p.threshold = v;
    } else if (key == "min_points") {
      int v = 0;
      const auto r = std::from_chars(first, last, v);
      if (r.ec != std::errc() || r.ptr != last || v < 3) return false;
      p.min_points = v;
    } else {
      return false;
    }
  }
  *params = p;
  return true;
}
