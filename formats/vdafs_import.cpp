#include "formats/vdafs_import.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "VDA/convert.h"
#include "VDA/ktxt.h"
#include "core/alloc.h"
#include "core/core_hooks.h"
#include "core/file_io.h"
#include "core/finders.h"
#include "core/header_fields.h"
#include "core/msgcat.h"
#include "core/msgout.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tree_edit.h"
#include "curves/arc_curves.h"

VdafsImportOptions vdafs_import_options;

namespace {

namespace fs = std::filesystem;
using Words = std::vector<int32_t>;

constexpr double kInch = 0.03937007874015748;
constexpr int kMsgCannotOpen = 110;
constexpr int kMsgNoEnd = 3130;
constexpr int kMsgCannotRead = 313;
constexpr int kMsgLineTooLong = 3442;
constexpr int kEnglish = 2;
constexpr std::size_t kNameMax = 31;

VdafsReadSummary g_summary;

// An element the read passes over.
void note_problem(const std::string& text) {
  if (g_summary.problems++ == 0) g_summary.first_problem = text;
}

// ---- Import state of one read --------------------------------------------------------

// The model's children in order: their sizes in a Fenwick tree, so that a
// child's offset follows the records inserted before it, and the first list
// (NODE) child of each name.
class ModelChildren {
 public:
  void clear() {
    tree_.assign(1, 0);
    by_name_.clear();
  }
  std::size_t count() const { return tree_.size() - 1; }
  // Appends the child at rec (now the model's last).
  void push(const int32_t* rec) {
    const std::size_t i = tree_.size();
    tree_.push_back(rec_totlen(rec) + words_before(i - 1) - words_before(i - (i & (~i + 1))));
    if (rec_listtype(rec) == NODE) by_name_.emplace(record_name(rec), i - 1);
  }
  // Child k grew by n words.
  void grow(std::size_t k, std::ptrdiff_t n) {
    for (std::size_t i = k + 1; i < tree_.size(); i += i & (~i + 1)) tree_[i] += n;
  }
  std::ptrdiff_t offset(std::size_t k) const {
    return rec_headlen(model_buffer) + words_before(k);
  }
  // The first child named `name`, or -1.
  long find(const std::string& name) const {
    const auto it = by_name_.find(name);
    return it == by_name_.end() ? -1 : static_cast<long>(it->second);
  }

 private:
  // Words of the children before child k.
  std::ptrdiff_t words_before(std::size_t k) const {
    std::ptrdiff_t n = 0;
    for (std::size_t i = k; i > 0; i -= i & (~i + 1)) n += tree_[i];
    return n;
  }
  std::vector<std::ptrdiff_t> tree_{0};
  std::unordered_map<std::string, std::size_t> by_name_;
};

struct Import {
  double scale = 1.0;
  bool set_groups = false;
  bool cancelled = false;
  // Insertion lists: a child of the model by its position, -1 the model.
  long current_list = -1;
  long default_list = -1;
  ModelChildren children;
  std::vector<Words> pending;  // records waiting for their list, by child
  // Progress of the two phases.
  int phase = 0;
  double done = 0, total = 0, last = 0;
  // Curve being built.
  std::vector<float> points;
  int mode = 0;  // 0 none, 1 polyline, 2 Bezier
  const VdaContext* ctx = nullptr;  // the parse's, for the converters' diagnostics
};

Import* g = nullptr;

bool step_progress(double done, double total) {
  if (g->cancelled) return false;
  const double width = 0.5;
  const double f = (total > 0 ? done / total : 0) * width + (g->phase - 1) * width;
  if (f > g->last + 0.01) {
    g->last = f;
    file_progress_set_percent(static_cast<int>(f * 100 + 0.5));
    if (!progress_poll() || progress_stop_flag) g->cancelled = true;
  }
  return !g->cancelled;
}

void begin_phase(double total) {
  ++g->phase;
  g->done = 0;
  g->total = total;
  g->last = (g->phase - 1) * 0.5;
}

bool import_step() {
  g->done += 1;
  return step_progress(g->done, g->total);
}

// ---- Records --------------------------------------------------------------------------

Words new_record(int32_t listtype, int32_t subtype, std::size_t data_words) {
  Words r(static_cast<std::size_t>(get_header_length_for_subtype(subtype)) + data_words, 0);
  init_record(r.data(), listtype, subtype);
  r[W_DATALEN] = static_cast<int32_t>(data_words);
  return r;
}

void name_record(Words& r, const std::string& name) {
  set_record_name(r.data(), name.substr(0, kNameMax).c_str());
}

// Appends a finished record to the curve collection, growing the work buffer
// while the collection uses more than half of it.
void collect(const Words& r) {
  const std::size_t used = static_cast<std::size_t>(rec_totlen(work_buffer));
  const std::size_t need = used + r.size();
  if (need > work_buffer_capacity / 2)
    grow_work_buffer_or_exit(&work_buffer, &work_buffer_capacity,
                             2 * std::max(need, work_buffer_capacity));
  std::memcpy(work_buffer + used, r.data(), r.size() * sizeof(int32_t));
  work_buffer[W_DATALEN] += static_cast<int32_t>(r.size());
  ++g_summary.curves;
}

void empty_collection() {
  init_record(work_buffer, NODE, INTERSET3);
  work_buffer[W_DATALEN] = 0;
}

// Room in the model for n more words; the insertion lists are offsets, so
// they follow a move by themselves.
void grow_model_block(std::size_t n) {
  const std::size_t used = static_cast<std::size_t>(rec_totlen(model_buffer));
  if (model_buffer_capacity / 2 >= used + n) return;
  const int32_t* old = model_buffer;
  grow_model_buffer_or_exit(nullptr, &model_buffer,
                            std::max(2 * model_buffer_capacity, 2 * (used + n)));
  if (old != model_buffer) hook::model_list_relocate(old, model_buffer);
  if (work_buffer_capacity < model_buffer_capacity / 2)
    grow_work_buffer_or_exit(&work_buffer, &work_buffer_capacity, model_buffer_capacity / 2);
}

int32_t* list_at(long list) {
  return list < 0 ? model_buffer : model_buffer + g->children.offset(static_cast<std::size_t>(list));
}

// Runs an insertion into the current list and keeps the children's sizes:
// the list grew, or (the model itself) a child was appended at its end.
template <class Insert>
int32_t* insert_counted(Insert insert) {
  const std::ptrdiff_t before = rec_totlen(model_buffer);
  int32_t* at = insert();
  const std::ptrdiff_t grown = rec_totlen(model_buffer) - before;
  if (grown > 0) {
    if (g->current_list >= 0)
      g->children.grow(static_cast<std::size_t>(g->current_list), grown);
    else
      g->children.push(model_buffer + before);
  }
  return at;
}

// Appends a record to the current insertion list; false when it does not
// fit. Records for a list that is not the model's last child wait in its
// pending words and go in by place_pending, all in one pass, so that no
// insertion moves the records after it.
bool insert_into_current(const int32_t* rec) {
  const long k = g->current_list;
  if (k >= 0 && static_cast<std::size_t>(k) + 1 < g->children.count()) {
    if (g->pending.size() <= static_cast<std::size_t>(k))
      g->pending.resize(static_cast<std::size_t>(k) + 1);
    Words& w = g->pending[static_cast<std::size_t>(k)];
    w.insert(w.end(), rec, rec_end(rec));
    return true;
  }
  const int32_t n = rec_totlen(rec);
  grow_model_block(static_cast<std::size_t>(n));
  if (k < 0 || rec_listtype(list_at(k)) != NODE)
    return insert_counted([&] { return lastinsert(list_at(k), model_buffer, rec); }) != nullptr;
  // The last child ends where the model ends: the record goes there.
  int32_t* list = list_at(k);
  if (n > INT32_MAX - rec_totlen(model_buffer)) return false;
  std::memcpy(rec_end(model_buffer), rec, static_cast<std::size_t>(n) * sizeof(int32_t));
  list[W_DATALEN] += n;
  model_buffer[W_DATALEN] += n;
  g->children.grow(static_cast<std::size_t>(k), n);
  return true;
}

// The pending records at the ends of their lists: the children move up from
// the last one down, each by the pending words of those before it.
void place_pending() {
  std::vector<Words>& pending = g->pending;
  std::ptrdiff_t added = 0;
  for (std::size_t k = 0; k < pending.size(); ++k) {
    const int32_t* list = list_at(static_cast<long>(k));
    const std::size_t words = pending[k].size();
    if (words > static_cast<std::size_t>(INT32_MAX - rec_datalen(list)) ||
        static_cast<std::size_t>(added) + words >
            static_cast<std::size_t>(INT32_MAX - rec_totlen(model_buffer)))
      Words().swap(pending[k]);  // does not fit: dropped as a failed insertion
    added += static_cast<std::ptrdiff_t>(pending[k].size());
  }
  if (added > 0) {
    grow_model_block(static_cast<std::size_t>(added));
    const std::ptrdiff_t end = rec_totlen(model_buffer);
    for (std::size_t k = g->children.count(); k-- > 0;) {
      const std::ptrdiff_t at = g->children.offset(k);
      const std::ptrdiff_t len = (k + 1 < g->children.count() ? g->children.offset(k + 1) : end) - at;
      const Words none;
      const Words& more = k < pending.size() ? pending[k] : none;
      added -= static_cast<std::ptrdiff_t>(more.size());
      if (added == 0 && more.empty()) break;  // nothing moves below here
      int32_t* to = model_buffer + at + added;
      std::memmove(to, model_buffer + at, static_cast<std::size_t>(len) * sizeof(int32_t));
      if (!more.empty()) {
        std::memcpy(to + len, more.data(), more.size() * sizeof(int32_t));
        to[W_DATALEN] += static_cast<int32_t>(more.size());
      }
    }
    for (std::size_t k = 0; k < pending.size(); ++k) {
      model_buffer[W_DATALEN] += static_cast<int32_t>(pending[k].size());
      g->children.grow(k, static_cast<std::ptrdiff_t>(pending[k].size()));
    }
  }
  pending.clear();
}

// The curve collection, when not empty, goes to the current insertion list.
void place_collection() {
  if (rec_datalen(work_buffer) <= 0) return;
  const Words copy(work_buffer, work_buffer + rec_totlen(work_buffer));
  insert_into_current(copy.data());
  empty_collection();
}

// Enters the model's children; answers the last one, or -1 for none.
long list_model_children() {
  g->children.clear();
  rec_for_each_child(model_buffer, [&](int32_t* c) {
    g->children.push(c);
    return true;
  });
  return static_cast<long>(g->children.count()) - 1;
}

// The first child of the model named as the set, or -1.
long find_set_group(const std::string& name) { return g->children.find(name.substr(0, kNameMax)); }

// ---- Curves ---------------------------------------------------------------------------

void begin_curve_record() {
  g->points.clear();
  g->mode = 0;
}

bool points_equal(const float* a, const float* b) {
  return std::fabs(a[0] - b[0]) <= 0.001f && std::fabs(a[1] - b[1]) <= 0.001f &&
         std::fabs(a[2] - b[2]) <= 0.001f;
}

void end_curve_record() {
  std::vector<float>& p = g->points;
  if (p.empty()) {
    g->mode = 0;
    return;
  }
  int32_t listtype = POLYL3;
  if (g->mode == 2) {
    listtype = BEZ_CURV3;
  } else {
    std::vector<float> kept;
    for (std::size_t i = 0; i + 2 < p.size(); i += 3)
      if (kept.empty() || !points_equal(&kept[kept.size() - 3], &p[i]))
        kept.insert(kept.end(), p.begin() + static_cast<std::ptrdiff_t>(i),
                    p.begin() + static_cast<std::ptrdiff_t>(i) + 3);
    p.swap(kept);
    const std::size_t n = p.size() / 3;
    if (n > 1 && points_equal(&p[0], &p[3 * (n - 1)])) {
      listtype = POLYG3;
      p.resize(3 * (n - 1));
    }
  }
  Words r = new_record(listtype, TMP, p.size());
  for (std::size_t i = 0; i < p.size(); ++i) r[static_cast<std::size_t>(r[W_HEADLEN]) + i] = float_word(p[i]);
  collect(r);
  p.clear();
  g->mode = 0;
}

void add_point(double x, double y, double z) {
  if (g->mode == 2) end_curve_record();
  g->mode = 1;
  g->points.push_back(static_cast<float>(x * g->scale));
  g->points.push_back(static_cast<float>(y * g->scale));
  g->points.push_back(static_cast<float>(z * g->scale));
}

void add_bezier(const double* x, const double* y, const double* z) {
  if (g->mode == 1) end_curve_record();
  g->mode = 2;
  for (int i = 0; i < 4; ++i) {
    g->points.push_back(static_cast<float>(x[i] * g->scale));
    g->points.push_back(static_cast<float>(y[i] * g->scale));
    g->points.push_back(static_cast<float>(z[i] * g->scale));
  }
}

VdaCurveConverter curve_converter() {
  VdaCurveConverter cv;
  cv.begin_curve = [](const std::string&, int, const VdaToken*) {
    begin_curve_record();
    return 1;
  };
  cv.end_curve = [] {
    end_curve_record();
    return 1;
  };
  cv.begin_segment = [](int, const VdaToken*) { return 2; };
  cv.end_segment = [] { return 1; };
  cv.point = [](double, double x, double y, double z) {
    add_point(x, y, z);
    return 1;
  };
  cv.bezier = [](const double* x, const double* y, const double* z) {
    add_bezier(x, y, z);
    return 1;
  };
  cv.mode = 2;
  cv.tolerance = 0.1;
  return cv;
}

bool number_of(const VdaToken& t, double* v) {
  if (t.kind == VDA_INTEGER) {
    *v = t.integer;
    return true;
  }
  if (vda_is_real(t)) {
    *v = t.real;
    return true;
  }
  return false;
}

void import_point_set(const VdaElement& e) {
  if (e.args.empty() || e.args[0].kind != VDA_INTEGER) return;
  const int n = e.args[0].integer;
  if (n < 1 || e.args.size() < 1 + 3 * static_cast<std::size_t>(n)) return;
  begin_curve_record();
  for (int i = 0; i < n; ++i) {
    double c[3];
    for (int k = 0; k < 3; ++k)
      if (!number_of(e.args[1 + 3 * static_cast<std::size_t>(i) + static_cast<std::size_t>(k)], &c[k])) {
        g->points.clear();
        return;
      }
    add_point(c[0], c[1], c[2]);
  }
  end_curve_record();
}

// A circular arc in the plane of its two direction vectors.
void import_circle(const VdaElement& e) {
  if (e.args.size() < 12) return;
  double a[12];
  for (int i = 0; i < 12; ++i)
    if (!number_of(e.args[static_cast<std::size_t>(i)], &a[i])) return;
  const double r = a[3];
  double u[3] = {a[4], a[5], a[6]}, v[3] = {a[7], a[8], a[9]};
  auto dot = [](const double* p, const double* q) { return p[0] * q[0] + p[1] * q[1] + p[2] * q[2]; };
  const double lu = std::sqrt(dot(u, u));
  if (!(lu > 1e-12)) {
    u[0] = 1, u[1] = 0, u[2] = 0;
  } else {
    for (double& c : u) c /= lu;
  }
  const double uv = dot(u, v);
  for (int i = 0; i < 3; ++i) v[i] -= uv * u[i];
  const double lv = std::sqrt(dot(v, v));
  if (!(lv > 1e-12)) {
    // No second direction: the plane's normal is Z where it can be.
    const double z[3] = {0, 0, 1};
    const double w[3] = {z[1] * u[2] - z[2] * u[1], z[2] * u[0] - z[0] * u[2], z[0] * u[1] - z[1] * u[0]};
    const double lw = std::sqrt(dot(w, w));
    if (lw > 1e-12) {
      for (int i = 0; i < 3; ++i) v[i] = w[i] / lw;
    } else {
      v[0] = 0, v[1] = 1, v[2] = 0;
    }
  } else {
    for (double& c : v) c /= lv;
  }
  const double pi = std::acos(-1.0);
  const double start = a[10] * pi / 180.0, sweep = (a[11] - a[10]) * pi / 180.0;
  if (!std::isfinite(start) || !std::isfinite(sweep) || !std::isfinite(r)) return;
  // The arc's Bezier pieces about the origin, each control point carried
  // into the plane of u and v (an affine map keeps the curve exact).
  Words arc(arc_curve_words(arc_curve_pieces(sweep)));
  const int points = make_arc_curve(0, 0, start, sweep, r, arc.data());
  const int32_t* d = arc.data() + rec_headlen(arc.data());
  begin_curve_record();
  for (int k = 0; k + 3 < points; k += 4) {
    double x[4], y[4], z[4];
    for (int i = 0; i < 4; ++i) {
      const double c = word_float(d[2 * (k + i)]), s = word_float(d[2 * (k + i) + 1]);
      x[i] = a[0] + c * u[0] + s * v[0];
      y[i] = a[1] + c * u[1] + s * v[1];
      z[i] = a[2] + c * u[2] + s * v[2];
    }
    add_bezier(x, y, z);
  }
  end_curve_record();
}

// ---- Surfaces -------------------------------------------------------------------------

using Loop = std::vector<double>;  // (u, v) pairs, the first repeated at the end

struct SurfaceInfo : VdaPayload {
  VdaSurfaceData data;  // every patch cubic by cubic, power coefficients, 4 x 4 per coordinate
  std::vector<std::vector<Loop>> faces;
  std::size_t trim_points = 0;
};

// The power polynomial c (k coefficients) over [a, b] as one over [0, 1].
std::vector<double> reparam(const double* c, int k, double a, double b) {
  std::vector<double> r(static_cast<std::size_t>(k), 0.0);
  const double h = b - a;
  // Horner on polynomials: r = r * (a + h u) + c[i].
  r[0] = c[k - 1];
  int deg = 0;
  for (int i = k - 2; i >= 0; --i) {
    for (int j = deg + 1; j >= 1; --j) r[static_cast<std::size_t>(j)] = r[static_cast<std::size_t>(j)] * a + r[static_cast<std::size_t>(j - 1)] * h;
    r[0] = r[0] * a + c[i];
    ++deg;
  }
  return r;
}

// The cubic that matches p and p' at both ends (exact for cubics), as power
// coefficients.
std::array<double, 4> hermite_cubic(const std::vector<double>& p) {
  const int k = static_cast<int>(p.size());
  double p0 = p.empty() ? 0 : p[0], d0 = k > 1 ? p[1] : 0, p1 = 0, d1 = 0;
  for (int i = 0; i < k; ++i) {
    p1 += p[static_cast<std::size_t>(i)];
    d1 += i * p[static_cast<std::size_t>(i)];
  }
  const double b0 = p0, b1 = p0 + d0 / 3, b2 = p1 - d1 / 3, b3 = p1;
  return {b0, 3 * (b1 - b0), 3 * (b0 - 2 * b1 + b2), -b0 + 3 * b1 - 3 * b2 + b3};
}

double eval2(const double* c, int ku, int kv, double s, double t) {
  double r = 0;
  for (int b = kv - 1; b >= 0; --b) {
    double row = 0;
    for (int a = ku - 1; a >= 0; --a) row = row * s + c[static_cast<std::size_t>(b * ku + a)];
    r = r * t + row;
  }
  return r;
}

// One coordinate's patch over [s0, s1] x [t0, t1] of its own [0, 1] domain,
// approximated by a bicubic (4 x 4 power coefficients, s power fastest).
std::vector<double> cubic_piece(const double* c, int ku, int kv, double s0, double s1, double t0,
                                double t1) {
  // Along s for every t power, then along t for every s power.
  std::vector<double> mid(static_cast<std::size_t>(4 * kv), 0.0);
  for (int b = 0; b < kv; ++b) {
    const std::vector<double> r = reparam(c + b * ku, ku, s0, s1);
    const std::array<double, 4> h = ku <= 4 ? std::array<double, 4>{} : hermite_cubic(r);
    for (int a = 0; a < 4; ++a)
      mid[static_cast<std::size_t>(b * 4 + a)] = ku <= 4 ? (a < ku ? r[static_cast<std::size_t>(a)] : 0.0) : h[static_cast<std::size_t>(a)];
  }
  std::vector<double> out(16, 0.0);
  for (int a = 0; a < 4; ++a) {
    std::vector<double> col(static_cast<std::size_t>(kv));
    for (int b = 0; b < kv; ++b) col[static_cast<std::size_t>(b)] = mid[static_cast<std::size_t>(b * 4 + a)];
    const std::vector<double> r = reparam(col.data(), kv, t0, t1);
    const std::array<double, 4> h = kv <= 4 ? std::array<double, 4>{} : hermite_cubic(r);
    for (int b = 0; b < 4; ++b)
      out[static_cast<std::size_t>(b * 4 + a)] = kv <= 4 ? (b < kv ? r[static_cast<std::size_t>(b)] : 0.0) : h[static_cast<std::size_t>(b)];
  }
  return out;
}

// Every patch as bicubic power coefficients; patches above degree 3 are split
// into m x m pieces until the cubic pieces lie within the tolerance.
bool make_cubic(VdaSurfaceData* d, double tol) {
  const bool high = d->degree_s > 3 || d->degree_t > 3;
  for (int m = 1; m <= (high ? 64 : 1); m *= 2) {
    std::vector<VdaPatch> out(static_cast<std::size_t>(d->nps * m) * static_cast<std::size_t>(d->npt * m));
    const int nu = d->nps * m;
    bool ok = true;
    for (int j = 0; j < d->npt && ok; ++j)
      for (int i = 0; i < d->nps && ok; ++i) {
        const VdaPatch& p = d->patches[static_cast<std::size_t>(j * d->nps + i)];
        const std::size_t n = static_cast<std::size_t>(p.ku * p.kv);
        for (int pj = 0; pj < m && ok; ++pj)
          for (int pi = 0; pi < m && ok; ++pi) {
            VdaPatch& q = out[static_cast<std::size_t>((j * m + pj) * nu + i * m + pi)];
            q.ku = q.kv = 4;
            q.coefficients.resize(48);
            const double s0 = double(pi) / m, s1 = double(pi + 1) / m;
            const double t0 = double(pj) / m, t1 = double(pj + 1) / m;
            for (int c = 0; c < 3; ++c) {
              const std::vector<double> piece =
                  cubic_piece(p.coefficients.data() + c * n, p.ku, p.kv, s0, s1, t0, t1);
              std::copy(piece.begin(), piece.end(), q.coefficients.begin() + c * 16);
            }
            if (!high) continue;
            for (int a = 0; a <= 4 && ok; ++a)
              for (int b = 0; b <= 4 && ok; ++b) {
                double dist = 0;
                for (int c = 0; c < 3; ++c) {
                  const double e = eval2(p.coefficients.data() + c * n, p.ku, p.kv,
                                         s0 + (s1 - s0) * a / 4, t0 + (t1 - t0) * b / 4);
                  const double f = eval2(q.coefficients.data() + c * 16, 4, 4, a / 4.0, b / 4.0);
                  dist += (e - f) * (e - f);
                }
                if (!(std::sqrt(dist) <= tol)) ok = false;
              }
          }
      }
    if (!ok) continue;
    auto refine = [m](const std::vector<double>& br) {
      std::vector<double> r;
      for (std::size_t i = 0; i + 1 < br.size(); ++i)
        for (int k = 0; k < m; ++k) r.push_back(br[i] + (br[i + 1] - br[i]) * k / m);
      r.push_back(br.back());
      return r;
    };
    d->s = refine(d->s);
    d->t = refine(d->t);
    d->nps *= m;
    d->npt *= m;
    d->patches = std::move(out);
    d->degree_s = d->degree_t = 3;
    return true;
  }
  return false;
}

SurfaceInfo* surface_entry(const VdaNameTable& names, const std::string& name) {
  VdaNameEntry* e = names.find(name);
  if (!e || !e->element || e->element->keyword != VDA_SURF) return nullptr;
  if (!e->payload) {
    if (e->element->args.empty()) return nullptr;
    auto info = std::make_unique<SurfaceInfo>();
    if (!vda_surf_data(*e->element, &info->data)) return nullptr;
    if (g->scale != 1.0)
      for (VdaPatch& p : info->data.patches)
        for (double& c : p.coefficients) c *= g->scale;
    if (!make_cubic(&info->data, vdafs_import_options.tolerance)) return nullptr;
    if (!import_step()) return nullptr;
    e->payload = std::move(info);
  }
  return static_cast<SurfaceInfo*>(e->payload.get());
}

void import_face(const VdaNameTable& names, VdaElement& face) {
  std::string surface;
  if (!face.args.empty() && face.args[0].kind == VDA_STRING) {
    surface = face.args[0].text;
    SurfaceInfo* info = surface_entry(names, surface);
    if (info) {
      std::vector<Loop> loops;
      VdaTrimConverter cv;
      cv.begin_loop = [&] {
        loops.emplace_back();
        return 1;
      };
      cv.add_points = [&](int n, const double* uv) {
        if (loops.empty()) return 0;
        loops.back().insert(loops.back().end(), uv, uv + 2 * n);
        return 1;
      };
      cv.end_loop = [&] {
        Loop& l = loops.back();
        if (l.size() >= 2) {
          l.push_back(l[0]);
          l.push_back(l[1]);
        }
        return 1;
      };
      if (vda_convert_face(face, names, cv, g->ctx) == VDA_CONVERT_OK)
        for (const Loop& l : loops) info->trim_points += l.size() / 2;
      else if (!g->cancelled)
        note_problem("FACE " + face.name);
      info->faces.push_back(std::move(loops));
    } else if (!g->cancelled) {
      note_problem("FACE " + face.name);
    }
  }
  face.args.clear();
}

// Patch units of a parameter: the index of its breakpoint interval plus its
// place in that interval.
double patch_units(const std::vector<double>& br, double x) {
  const std::size_t n = br.size() - 1;
  std::size_t i = static_cast<std::size_t>(std::upper_bound(br.begin(), br.end(), x) - br.begin());
  i = i == 0 ? 0 : std::min(i - 1, n - 1);
  const double w = br[i + 1] - br[i];
  double f = w > 0 ? (x - br[i]) / w : 0;
  if (std::fabs(f) < 1e-6) f = 0;
  if (std::fabs(f - 1) < 1e-6) f = 1;
  return static_cast<double>(i) + f;
}

// Drops points that coincide with the last kept one or turn by less than the
// angle (degrees).
std::vector<float> thin_polygon(const std::vector<float>& p, double dist, double angle) {
  const std::size_t n = p.size() / 2;
  std::vector<float> out;
  const double limit = std::cos(angle * std::acos(-1.0) / 180.0);
  for (std::size_t i = 0; i < n; ++i) {
    const float x = p[2 * i], y = p[2 * i + 1];
    if (!out.empty()) {
      const float lx = out[out.size() - 2], ly = out.back();
      if (std::hypot(x - lx, y - ly) <= dist) continue;
      if (i + 1 < n && out.size() >= 2) {
        const double ax = x - lx, ay = y - ly;
        const double bx = p[2 * i + 2] - x, by = p[2 * i + 3] - y;
        const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
        if (la > 0 && lb > 0 && (ax * bx + ay * by) / (la * lb) > limit) continue;
      }
    }
    out.push_back(x);
    out.push_back(y);
  }
  return out;
}

// The trim group of the surface, or nothing.
Words trim_group(const SurfaceInfo& info) {
  if (info.trim_points == 0) return {};
  std::vector<Words> polygons;
  for (const std::vector<Loop>& face : info.faces)
    for (const Loop& l : face) {
      const std::size_t n = l.size() / 2;
      if (n < 2) continue;
      std::vector<float> p;
      for (std::size_t i = 0; i + 1 < n; ++i) {
        p.push_back(static_cast<float>(patch_units(info.data.t, l[2 * i + 1])));
        p.push_back(static_cast<float>(patch_units(info.data.s, l[2 * i])));
      }
      if (p.size() / 2 > 10) {
        std::vector<float> thin = thin_polygon(p, 1e-6, 1.0);
        if (thin.size() / 2 >= 3) {
          p.swap(thin);
        } else {
          bool all_same = true;
          for (std::size_t i = 2; i + 1 < p.size() && all_same; i += 2)
            all_same = std::fabs(p[i] - p[i - 2]) <= 0.001f && std::fabs(p[i + 1] - p[i - 1]) <= 0.001f;
          if (all_same) continue;
        }
      }
      Words r = new_record(POLYG2, INTER, p.size());
      for (std::size_t i = 0; i < p.size(); ++i) r[static_cast<std::size_t>(r[W_HEADLEN]) + i] = float_word(p[i]);
      polygons.push_back(std::move(r));
    }
  // Newest loop first.
  std::size_t data = 0;
  for (const Words& w : polygons) data += w.size();
  Words group = new_record(NODE, INTERSET2, 0);
  name_record(group, "/");
  for (auto it = polygons.rbegin(); it != polygons.rend(); ++it) group.insert(group.end(), it->begin(), it->end());
  group[W_DATALEN] = static_cast<int32_t>(data);
  return group;
}

void import_surface_record(const std::string& name, const SurfaceInfo& info) {
  const VdaSurfaceData& d = info.data;
  const int nu = d.nps, nv = d.npt;
  const int rows = 4 * nu, cols = 4 * nv;
  const int32_t row_head = get_header_length_for_subtype(CONTROL);
  const std::size_t row_words = static_cast<std::size_t>(row_head) + 3 * static_cast<std::size_t>(cols);
  Words s = new_record(NODE, VDA, row_words * static_cast<std::size_t>(rows));
  name_record(s, name);
  const std::size_t head = static_cast<std::size_t>(s[W_HEADLEN]);
  for (int r = 0; r < rows; ++r) {
    int32_t* row = s.data() + head + row_words * static_cast<std::size_t>(r);
    init_record(row, BEZ_CTRL3, CONTROL);
    row[W_DATALEN] = 3 * cols;
  }
  static const double M[4][4] = {{1, 0, 0, 0}, {1, 1.0 / 3, 0, 0}, {1, 2.0 / 3, 1.0 / 3, 0}, {1, 1, 1, 1}};
  for (int i = 0; i < nu; ++i)
    for (int j = 0; j < nv; ++j) {
      const VdaPatch& p = d.patches[static_cast<std::size_t>(j * nu + i)];
      for (int c = 0; c < 3; ++c) {
        const double* a = p.coefficients.data() + c * 16;  // (s power, t power) at b * 4 + a
        for (int ra = 0; ra < 4; ++ra)
          for (int rb = 0; rb < 4; ++rb) {
            double v = 0;
            for (int x = 0; x < 4; ++x)
              for (int y = 0; y < 4; ++y) v += M[ra][x] * a[y * 4 + x] * M[rb][y];
            int32_t* row = s.data() + head + row_words * static_cast<std::size_t>(4 * i + ra);
            row[row_head + 3 * (4 * j + rb) + c] = float_word(static_cast<float>(v));
          }
      }
    }
  if (!insert_into_current(s.data())) return;
  ++g_summary.surfaces;
  // The trims follow their surface in its list.
  const Words trims = trim_group(info);
  if (!trims.empty()) insert_into_current(trims.data());
}

// ---- Element filter and passes ------------------------------------------------------

int element_filter(VdaElement& e, int phase) {
  switch (e.keyword) {
    case VDA_END:
      g_summary.end_seen = 1;
      return VDA_DROP;
    case VDA_BEGINSET:
      if (!g->set_groups) return VDA_DROP;
      if (phase == 1) {
        long at = find_set_group(e.name);
        if (at < 0) {
          Words grp = new_record(NODE, GROUP, 0);
          name_record(grp, e.name);
          grow_model_block(grp.size());
          g->current_list = -1;
          const bool added = insert_counted([&] {
            return lastinsert(model_buffer, model_buffer, grp.data());
          }) != nullptr;
          at = added ? static_cast<long>(g->children.count()) - 1 : g->default_list;
        }
        g->current_list = at;
        g_summary.sets_seen = 1;
      }
      return VDA_KEEP;
    case VDA_ENDSET:
      if (!g->set_groups) return VDA_DROP;
      if (phase == 1) {
        place_collection();
        g->current_list = g->default_list;
      }
      return VDA_KEEP;
    case VDA_CURVE:
    case VDA_SURF:
      if (phase == 1) g->total += 1;
      return VDA_KEEP;
    case VDA_CONS:
    case VDA_FACE:
      return VDA_KEEP;
    case VDA_CIRCLE:
      if (phase == 1) {
        import_circle(e);
        return VDA_DROP;
      }
      return VDA_KEEP;
    case VDA_PSET:
      if (!vdafs_import_options.point_sets) return VDA_DROP;
      if (phase == 1) {
        import_point_set(e);
        return VDA_DROP;
      }
      return VDA_KEEP;
    default:
      return VDA_DROP;
  }
}

void enter_set(const VdaElement& e) {
  if (!g->set_groups) return;
  const long at = find_set_group(e.name);
  g->current_list = at >= 0 ? at : g->default_list;
}

void leave_set() {
  place_collection();
  if (g->set_groups) g->current_list = g->default_list;
}

bool pass_curves(VdaElementList& elements, const VdaNameTable& names) {
  const VdaCurveConverter cv = curve_converter();
  for (auto& e : elements) {
    if (g->cancelled) return false;
    switch (e->keyword) {
      case VDA_BEGINSET: enter_set(*e); break;
      case VDA_ENDSET: leave_set(); break;
      case VDA_CURVE:
        if (vda_convert_curve(*e, cv, g->ctx) != VDA_CONVERT_OK) {
          g->points.clear();  // the record being built is lost
          g->mode = 0;
          if (!g->cancelled) note_problem("CURVE " + e->name);
        }
        if (!import_step()) return false;
        break;
      case VDA_FACE: import_face(names, *e); break;
      default: break;
    }
  }
  return !g->cancelled;
}

bool pass_surfaces(VdaElementList& elements, const VdaNameTable& names) {
  for (auto& e : elements) {
    if (g->cancelled) return false;
    switch (e->keyword) {
      case VDA_BEGINSET: enter_set(*e); break;
      case VDA_ENDSET: leave_set(); break;
      case VDA_SURF: {
        const SurfaceInfo* info = surface_entry(names, e->name);
        if (info)
          import_surface_record(e->name, *info);
        else if (!g->cancelled)
          note_problem("SURF " + e->name);
        break;
      }
      default: break;
    }
  }
  return !g->cancelled;
}

int read_and_convert(VdaContext& ctx, const fs::path& path) {
  file_progress_set_label("Reading...");
  begin_phase(0);
  VdaElementList elements = vda_parse(ctx);
  if (ctx.cancelled || g->cancelled) return 0;
  if (ctx.line_too_long) {
    const char* why = get_msg(kMsgLineTooLong, msg_current_language);
    if (!why || !*why) why = get_msg(kMsgLineTooLong, kEnglish);
    show_file_message(kMsgCannotRead, path.string(),
                      std::string(why ? why : "") + " " + std::to_string(ctx.line));
    return 0;
  }
  // The parser's diagnostics, each an element passed over or cut.
  for (std::string m : ctx.messages) {
    while (!m.empty() && (m.back() == '\n' || m.back() == '\r')) m.pop_back();
    const std::string prefix = ctx.program + ": ";
    if (m.rfind(prefix, 0) == 0) m.erase(0, prefix.size());
    note_problem(m);
  }
  // A bucket for every element, spread by a hash that tells similar names apart.
  VdaNameTable names(std::max<std::size_t>(51, elements.size()), vda_name_hash_spread);
  for (auto& e : elements) names.insert(e.get());
  file_progress_set_label("Translating...");
  const double total = g->total;
  begin_phase(total);
  if (!pass_curves(elements, names)) return 0;
  if (!pass_surfaces(elements, names)) return 0;
  return 1;
}

}  // namespace

const VdafsReadSummary& vdafs_last_read() { return g_summary; }

int read_vdafs_file(const fs::path& path, int flags, int inches) {
  g_summary = VdafsReadSummary{};
  Import state;
  state.scale = inches ? kInch : 1.0;
  state.set_groups = (flags & kVdafsReadSetGroups) != 0;
  Import* const outer = g;
  g = &state;
  struct Restore {
    Import* outer;
    ~Restore() { g = outer; }
  } restore{outer};

  if (!model_buffer || !work_buffer) model_block_init();
  state.current_list = state.default_list = list_model_children();

  fs::path full = path;
  if (!full.has_parent_path()) {
    std::error_code ec;
    full = fs::current_path(ec) / path;
  }
  VdaContext ctx;
  ctx.program = "vdar";
  ctx.error_mode = 1;
  // The parse's diagnostics are counted from ctx.messages and failed
  // conversions by their elements, into one notice: none goes to stderr.
  ctx.sink = [](const std::string&) {};
  state.ctx = &ctx;
  // Only a regular file is read: a folder, a FIFO or a device is refused.
  int err = 0;
  if (open_regular_file(full, nullptr, &err).valid()) {
    errno = 0;
    if (!vda_set_input_file(ctx, full)) err = errno != 0 ? errno : EIO;
  }
  if (err != 0) {
    show_file_message(kMsgCannotOpen, path.string(), file_error_text(err));
    return 0;
  }
  empty_collection();
  ctx.callbacks.push_back([](VdaElement& e, int phase, VdaContext&) { return element_filter(e, phase); });
  ctx.progress = [](std::uint64_t done, std::uint64_t total) {
    return step_progress(static_cast<double>(done), static_cast<double>(total)) ? 1 : 0;
  };
  const int ok = read_and_convert(ctx, path);
  place_pending();
  g_summary.cancelled = state.cancelled || ctx.cancelled;
  if (!ok) {
    empty_collection();
    return 0;
  }
  if (!g_summary.end_seen && vdafs_import_options.report_missing_end) show_message(kMsgNoEnd);
  vdafs_import_options.report_missing_end = 0;
  return 1;
}
