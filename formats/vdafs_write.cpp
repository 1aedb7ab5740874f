#include "formats/vdafs_write.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <utility>
#include <string>
#include <vector>

#include "core/file_io.h"
#include "core/grid.h"
#include "core/header_fields.h"
#include "core/msgout.h"
#include "core/native_file.h"
#include "core/records.h"
#include "core/record_types.h"
#include "core/shell.h"
#include "curves/bezier_fit.h"
#include "curves/bezier_surface_shape.h"
#include "formats/bezier_grid.h"
#include "formats/ctime_text.h"
#include "formats/trim_loops.h"
#include "surfaces/bspline_to_bezier.h"
#include "surfaces/trim_curves.h"

VdafsWriteOptions vdafs_write_options;

namespace {

namespace fs = std::filesystem;

constexpr int kMsgCardTooLong = 115;
constexpr int kMsgDegeneratedTrim = 2157;
constexpr int kMsgMultipleOuter = 2992;

// Rows of the Bezier matrix: power coefficients from control points.
constexpr double kBezier[4][4] = {{1, 0, 0, 0}, {-3, 3, 0, 0}, {3, -6, 3, 0}, {-1, 3, -3, 1}};

// ---- Cubic Bezier fitting ------------------------------------------------------------

// A point chain (dim coordinates a point; 2D points at z = 0) as cubic Bezier
// segments within tol, through the curve fitter: 4 points a segment, dim
// coordinates each; a chain too short for the fitter gets straight segments.
std::vector<double> fitted_segments(const std::vector<double>& p, int dim, double tol) {
  const std::size_t n = p.size() / static_cast<std::size_t>(dim);
  const int32_t head = get_header_length_for_subtype(PDATA);
  std::vector<int32_t> chain(static_cast<std::size_t>(head) + 3 * n, 0);
  init_record(chain.data(), POLYL3, PDATA);
  for (std::size_t i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k)
      chain[static_cast<std::size_t>(head) + 3 * i + static_cast<std::size_t>(k)] = float_word(
          k < dim ? static_cast<float>(p[i * static_cast<std::size_t>(dim) + static_cast<std::size_t>(k)])
                  : 0.0f);
  chain[W_DATALEN] = static_cast<int32_t>(3 * n);
  std::vector<int32_t> curve(static_cast<std::size_t>(head) + 12 * (n + 2), 0);
  std::vector<double> out;
  if (!fit_bezier_curve(chain.data(), curve.data(), static_cast<float>(tol))) {
    // Too few distinct points to fit: straight segments, handles at the thirds.
    for (std::size_t i = 0; i + 1 < n; ++i)
      for (int q = 0; q < 4; ++q)
        for (int k = 0; k < dim; ++k) {
          const std::size_t a = i * static_cast<std::size_t>(dim) + static_cast<std::size_t>(k);
          out.push_back(p[a] + q * (p[a + static_cast<std::size_t>(dim)] - p[a]) / 3);
        }
    return out;
  }
  const int32_t* d = curve.data() + rec_headlen(curve.data());
  const std::size_t points = static_cast<std::size_t>(rec_datalen(curve.data()) / 3);
  for (std::size_t i = 0; i < points; ++i)
    for (int k = 0; k < dim; ++k) out.push_back(word_float(d[3 * i + static_cast<std::size_t>(k)]));
  return out;
}

VdafsWriteSummary g_write;
bool g_named_sets = false;

// Whether the text can stand as a set's name in the file.
bool is_set_word(const char* text) {
  static const char* const keywords[] = {"BEGINSET", "CIRCLE", "CONS", "CURVE", "END",
                                         "ENDSET",   "FACE",   "GROUP", "HEADER", "MDI",
                                         "POINT",    "PSET",   "SURF", "TLIST", "TMAT", "TOP"};
  if (!text) return false;
  const std::string w(text);
  if (w.empty() || w.size() > 60) return false;
  if (!((w[0] >= 'A' && w[0] <= 'Z') || (w[0] >= 'a' && w[0] <= 'z'))) return false;
  for (char c : w)
    if (static_cast<unsigned char>(c) <= ' ' || c == ',' || c == '/' || c == '=' || c == '$' ||
        static_cast<unsigned char>(c) >= 127)
      return false;
  for (const char* k : keywords)
    if (w == k) return false;
  return true;
}

class Writer {
 public:
  std::string out;

  // One card: upper-case letters, cut (message 115) or filled to 72
  // columns, the sequence number.
  // Upper case unless keep_case (a set named by its group).
  void card(std::string text, bool keep_case = false) {
    for (char& c : text)
      if (!keep_case && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (text.size() > 72) {
      show_message(kMsgCardTooLong);
      text.resize(72);
    }
    text.resize(72, ' ');
    char seq[16];
    std::snprintf(seq, sizeof seq, "%.8d", sequence_);
    out += text;
    out += seq;
    out += "\r\n";
    sequence_ += 10;
  }

  // ---- Values ----------------------------------------------------------------------

  static std::string real(double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 8);
    std::string s(buf, r.ptr);
    if (s.size() < 15) s.insert(0, 15 - s.size(), ' ');
    return s;
  }

  // "0.0, 1.0, ..." with `per_card` values on a card.
  void parameters(int n, int per_card) {
    std::string line;
    int on = 0;
    for (int i = 0; i <= n; ++i) {
      line += std::to_string(i) + ".0, ";
      if (++on == per_card) {
        card(line);
        line.clear();
        on = 0;
      }
    }
    if (on) card(line);
  }

  // Cards of values, each value followed by "," but the element's very last.
  struct Cards {
    Writer& w;
    std::vector<std::string> lines;
    void start(const std::string& prefix) { lines.push_back(prefix); }
    void value(double v) { lines.back() += real(v) + ","; }
    void finish() {
      if (!lines.empty() && !lines.back().empty() && lines.back().back() == ',') lines.back().pop_back();
      for (const std::string& l : lines) w.card(l);
      lines.clear();
    }
  };

  // ---- Curves ------------------------------------------------------------------------

  static std::vector<double> points(const int32_t* rec, int dim) { return curve_record_points(rec, dim); }

  void polyline(const int32_t* rec, int dim, bool closed) {
    const std::vector<double> p = points(rec, dim);
    const int count = static_cast<int>(p.size() / 3);
    const int n = closed ? count : count - 1;
    if (count < 2 || n < 1) return;
    curve_header(n);
    Cards c{*this, {}};
    for (int i = 0; i < n; ++i) {
      const double* a = &p[3 * static_cast<std::size_t>(i)];
      const double* b = &p[3 * static_cast<std::size_t>((i + 1) % count)];
      c.start("2,");
      c.value(a[0]);
      c.value(b[0] - a[0]);
      c.value(a[1]);
      c.start("  ");
      c.value(b[1] - a[1]);
      c.value(a[2]);
      c.value(b[2] - a[2]);
    }
    c.finish();
  }

  void curve_header(int n) {
    ++curves_;
    ++g_write.curves;
    card("CUR" + std::to_string(curves_) + " = CURVE / " + std::to_string(n) + ",");
    parameters(n, 8);
  }

  void segments(const std::vector<double>& p, int n, const double m[4][4], double scale, int step) {
    Cards c{*this, {}};
    for (int i = 0; i < n; ++i) {
      for (int k = 0; k < 3; ++k) {
        c.start(k == 0 ? "4," : "  ");
        for (int r = 0; r < 4; ++r) {
          double v = 0;
          for (int q = 0; q < 4; ++q) v += m[r][q] * p[3 * static_cast<std::size_t>(i * step + q) + static_cast<std::size_t>(k)];
          c.value(v * scale);
        }
      }
    }
    c.finish();
  }

  void bezier(const int32_t* rec, int dim) {
    const std::vector<double> p = points(rec, dim);
    const int n = static_cast<int>(p.size() / 3 / 4);
    if (n < 1) return;
    curve_header(n);
    segments(p, n, kBezier, 1.0, 4);
  }

  void bspline(const int32_t* rec, int dim) {
    const std::vector<double> p = points(rec, dim);
    const int n = static_cast<int>(p.size() / 3) - 3;
    if (n < 1) return;
    curve_header(n);
    static const double m[4][4] = {{1, 4, 1, 0}, {-3, 0, 3, 0}, {3, -6, 3, 0}, {-1, 3, -3, 1}};
    segments(p, n, m, 1.0 / 6.0, 1);
  }

  void curve(const int32_t* rec) {
    const int32_t lt = rec_listtype(rec);
    const int dim = (lt >= 21 && lt <= 26) ? 2 : 3;
    switch (get_record_curve_form(rec)) {
      case BSPLINE: bspline(rec, dim); break;
      case BEZIER: bezier(rec, dim); break;
      case LINEAR:
        if (lt == POLYL2 || lt == POLYG2) polyline(rec, 2, lt == POLYG2);
        if (lt == POLYL3 || lt == POLYG3) polyline(rec, 3, lt == POLYG3);
        break;
      default: break;
    }
  }

  // ---- Surfaces ----------------------------------------------------------------------

  // The five-character system name of a surface: T (trimmed) or S; 2 (from
  // a B-spline grid or marked), 1 (smooth joins) or 0; C or O across the
  // rows; C or O along them.
  static std::string system_name(const BezierGrid& g, bool trimmed, bool marked) {
    const BezierGridPoints v{4 * g.nu, 4 * g.nv, g.p.data()};
    std::string name = trimmed ? "T" : "S";
    name += marked ? '2' : bezier_surface_is_smooth(v) ? '1' : '0';
    name += bezier_surface_closed_v(v) == 2 ? 'C' : 'O';
    name += bezier_surface_closed_u(v) == 2 ? 'C' : 'O';
    return name;
  }

  // The grid as a SURF element named by the surface counter. `marked`: the
  // grid comes from a B-spline grid or its surface holds the word-22 mark.
  void surface(const BezierGrid& g, bool trimmed, bool marked) {
    ++surfaces_;
    ++g_write.surfaces;
    if (vdafs_write_options.system_names)
      surface_name_ = system_name(g, trimmed, marked) + std::to_string(surfaces_);
    else
      surface_name_ = (trimmed && vdafs_write_options.trimmed_surface_names ? "TSUR" : "SUR") +
                      std::to_string(surfaces_);
    card(surface_name_ + " = SURF / " + std::to_string(g.nu) + ", " + std::to_string(g.nv) + ",");
    parameters(g.nu, 10);
    parameters(g.nv, 10);
    Cards c{*this, {}};
    for (int j = 0; j < g.nv; ++j)
      for (int i = 0; i < g.nu; ++i) {
        bool first = true;
        for (int k = 0; k < 3; ++k) {
          double p[4][4], t[4][4], cm[4][4];
          for (int a = 0; a < 4; ++a)
            for (int b = 0; b < 4; ++b) p[a][b] = g.at(4 * i + a, 4 * j + b)[k];
          for (int a = 0; a < 4; ++a)
            for (int b = 0; b < 4; ++b) {
              t[a][b] = 0;
              for (int q = 0; q < 4; ++q) t[a][b] += kBezier[a][q] * p[q][b];
            }
          for (int a = 0; a < 4; ++a)
            for (int b = 0; b < 4; ++b) {
              cm[a][b] = 0;
              for (int q = 0; q < 4; ++q) cm[a][b] += t[a][q] * kBezier[b][q];
            }
          for (int b = 0; b < 4; ++b) {
            c.start(first ? "4,4," : "    ");
            first = false;
            for (int a = 0; a < 4; ++a) c.value(cm[a][b]);
          }
        }
      }
    c.finish();
  }

  // The Bezier grid as a surface record with the header of `source` (its
  // subtype and colour): rows of BEZ_CTRL3 points.
  static std::vector<int32_t> grid_record(const int32_t* source, const BezierGrid& g) {
    std::vector<int32_t> r(source, source + rec_headlen(source));
    r[W_LISTTYPE] = NODE;
    r[W_DATALEN] = 0;
    const int cols = 4 * g.nv;
    for (int row = 0; row < 4 * g.nu; ++row) {
      std::vector<int32_t> w(static_cast<std::size_t>(get_header_length_for_subtype(CONTROL)), 0);
      init_record(w.data(), BEZ_CTRL3, CONTROL);
      for (int c = 0; c < cols; ++c)
        for (int k = 0; k < 3; ++k) w.push_back(float_word(static_cast<float>(g.at(row, c)[k])));
      w[W_DATALEN] = 3 * cols;
      r.insert(r.end(), w.begin(), w.end());
      r[W_DATALEN] += static_cast<int32_t>(w.size());
    }
    return r;
  }

  // The loop as a 2D polygon record of subtype TEXTURE_BOX, the mode in
  // which a trim loop is mapped for the writer.
  static std::vector<int32_t> loop_record(const TrimLoop& l, bool open) {
    std::vector<int32_t> r(static_cast<std::size_t>(get_header_length_for_subtype(TEXTURE_BOX)), 0);
    init_record(r.data(), open ? POLYL2 : POLYG2, TEXTURE_BOX);
    for (const TrimPoint& q : l) {
      r.push_back(float_word(static_cast<float>(q.x)));
      r.push_back(float_word(static_cast<float>(q.y)));
    }
    r[W_DATALEN] = static_cast<int32_t>(2 * l.size());
    return r;
  }

  // Segments of a point chain written as "2," cards: P and Q - P of x, y
  // (and z when dim is 3) for each segment from point i to point i + 1.
  void linear_segments(const std::vector<double>& p, int dim, int n) {
    Cards cc{*this, {}};
    const std::size_t count = p.size() / static_cast<std::size_t>(dim);
    for (int i = 0; i < n; ++i) {
      const double* a = &p[static_cast<std::size_t>(dim * i)];
      const double* b = &p[static_cast<std::size_t>(dim) * ((static_cast<std::size_t>(i) + 1) % count)];
      cc.start("2,");
      for (int k = 0; k < dim; ++k) {
        if (dim == 3 && k == 1) {
          cc.value(a[1]);
          cc.start("  ");
          cc.value(b[1] - a[1]);
          continue;
        }
        cc.value(a[k]);
        cc.value(b[k] - a[k]);
      }
    }
    cc.finish();
  }

  // Cubic Bezier segments (4 points each, dim coordinates) as "4," cards
  // with the power coefficients of each coordinate.
  void bezier_segments(const std::vector<double>& p, int dim) {
    Cards cc{*this, {}};
    const std::size_t n = p.size() / static_cast<std::size_t>(4 * dim);
    for (std::size_t i = 0; i < n; ++i)
      for (int k = 0; k < dim; ++k) {
        cc.start(k == 0 ? "4," : "  ");
        for (int r = 0; r < 4; ++r) {
          double v = 0;
          for (int q = 0; q < 4; ++q)
            v += kBezier[r][q] * p[static_cast<std::size_t>(dim) * (4 * i + static_cast<std::size_t>(q)) +
                                   static_cast<std::size_t>(k)];
          cc.value(v);
        }
      }
    cc.finish();
  }

  // One trim loop: its 3D image as a TRIM curve and the loop as a CONS.
  // Answers the loop's segment count.
  int trim(const BezierGrid& g, const TrimLoop& l, bool open, int con) {
    card("$$ TRIM CURVE:");
    const int count = static_cast<int>(l.size());
    // The 3D image: the pieces of the mapped loop joined in order, a closed
    // piece back to its first point.
    std::vector<int32_t> mapped;
    trim_curve_to_3d(surface_record_.data(), loop_record(l, open).data(), &mapped);
    std::vector<double> image;
    rec_for_each_child(mapped.data(), [&](const int32_t* piece) {
      const int32_t* d = piece + rec_headlen(piece);
      const int32_t n = rec_datalen(piece) / 3;
      for (int32_t i = 0; i < n + (rec_listtype(piece) == POLYG3 && n > 0 ? 1 : 0); ++i)
        for (int k = 0; k < 3; ++k) image.push_back(word_float(d[3 * (i % n) + k]));
      return true;
    });
    if (image.size() < 6) return -1;
    ++curves_;
    ++g_write.curves;
    const int c = curves_;
    if (vdafs_write_options.fitted_trims) {
      const std::vector<double> fit = fitted_segments(image, 3, vdafs_write_options.trim_tolerance);
      const int n = static_cast<int>(fit.size() / 12);
      card("TRIM" + std::to_string(c) + " = CURVE / " + std::to_string(n) + ",");
      parameters(n, 8);
      bezier_segments(fit, 3);
    } else {
      const int n = static_cast<int>(image.size() / 3) - 1;
      card("TRIM" + std::to_string(c) + " = CURVE / " + std::to_string(n) + ",");
      parameters(n, 8);
      linear_segments(image, 3, n);
    }
    // The loop in (s, t): s across the rows, t along a row.
    std::vector<double> st;
    for (int i = 0; i < count + (open ? 0 : 1); ++i) {
      const TrimPoint& q = l[static_cast<std::size_t>(i % count)];
      st.push_back(q.y);
      st.push_back(q.x);
    }
    const std::string head = "CON" + std::to_string(con) + " = CONS / " + surface_name_ + ", TRIM" +
                             std::to_string(c) + ", 0.0, ";
    if (vdafs_write_options.bezier_trims) {
      std::vector<double> fit = fitted_segments(st, 2, 0.001);
      if (!open && fit.size() / 2 <= 8) {
        show_message(kMsgDegeneratedTrim);
        std::fprintf(stderr, "Error writing %s file - degenerated trim curve on surface no %d\n",
                     vdafs_write_options.trimmed_surface_names ? "IGES" : "VDA", surfaces_);
      }
      for (std::size_t i = 0; i + 1 < fit.size(); i += 2) {
        fit[i] = std::clamp(fit[i], 0.0, g.nu - 1e-12);
        fit[i + 1] = std::clamp(fit[i + 1], 0.0, g.nv - 1e-12);
      }
      const int n = static_cast<int>(fit.size() / 8);
      card(head + std::to_string(n) + ".0, " + std::to_string(n) + ",");
      parameters(n, 8);
      bezier_segments(fit, 2);
      return n;
    }
    const int n = static_cast<int>(st.size() / 2) - 1;
    card(head + std::to_string(n) + ".0, " + std::to_string(n) + ",");
    parameters(n, 8);
    linear_segments(st, 2, n);
    return n;
  }

  // The loops of a trim group (its closed 2D polygons).
  static std::vector<TrimLoop> group_loops(const int32_t* trims) {
    std::vector<TrimLoop> loops;
    rec_for_each_child(trims, [&](const int32_t* c) {
      if (rec_listtype(c) == POLYG2) loops.push_back(trim_loop_of_record(c));
      return true;
    });
    return loops;
  }

  static bool writable(const PreparedTrimLoop& l) {
    return l.open ? l.points.size() >= 2 : l.points.size() > 2;
  }

  // The FACE elements of the loops: one FACE, or, when the preparation finds
  // several outer loops, one FACE for each outer loop with the holes in it.
  void faces(const BezierGrid& g, const std::vector<TrimLoop>& input, bool region) {
    const std::vector<PreparedTrimLoop> prepared = prepare_trim_loops(input, g.nv, g.nu);
    if (!region && outer_loop_count > 1) {
      for (const std::vector<PreparedTrimLoop>& r : group_loops_with_holes(prepared, outer_loop_count)) {
        std::vector<TrimLoop> loops;
        for (const PreparedTrimLoop& l : r) loops.push_back(l.points);
        faces(g, loops, true);
      }
      return;
    }
    if (region && outer_loop_count > 1) {
      std::fputs("warning: multiple outer trim problem\n", stderr);
      show_message(kMsgMultipleOuter);
    }
    std::vector<const PreparedTrimLoop*> loops;
    for (const PreparedTrimLoop& l : prepared)
      if (writable(l)) loops.push_back(&l);
    if (loops.empty()) return;
    // A loop whose image on the surface is empty gets no CONS, and the FACE
    // does not name it.
    const int base = cons_;
    std::vector<int> segments;
    for (const PreparedTrimLoop* l : loops) {
      const int n = trim(g, l->points, l->open, base + static_cast<int>(segments.size()) + 1);
      if (n >= 0) segments.push_back(n);
    }
    if (segments.empty()) return;
    ++faces_;
    card("FACE" + std::to_string(faces_) + " = FACE / " + surface_name_ + ", " +
         std::to_string(segments.size()) + ",");
    for (std::size_t k = 0; k < segments.size(); ++k)
      card("1, CON" + std::to_string(base + static_cast<int>(k) + 1) + ", 0.0, " +
           std::to_string(segments[k]) + ".0" + (k + 1 < segments.size() ? "," : ""));
    cons_ += static_cast<int>(segments.size());
  }

  // A surface record of the walk, trimmed by the group that follows it (or
  // null). A trimmed surface whose loops all vanish in preparation is not
  // written.
  void surface_record(const int32_t* s, const int32_t* trims) {
    // In conversion mode a transposed copy is written, its loops' two
    // coordinates exchanged.
    const bool transposed = vdafs_write_options.conversion_mode != 0;
    std::vector<int32_t> turned;
    if (transposed) {
      const GridShape shape = grid_shape(s);
      if (shape.rows == 0) return;
      turned.assign(static_cast<std::size_t>(rec_headlen(s)) +
                        static_cast<std::size_t>(shape.cols) *
                            (static_cast<std::size_t>(rec_headlen(shape.first)) + 3 * static_cast<std::size_t>(shape.rows)),
                    0);
      if (!transpose_grid_surface(s, turned.data())) return;
    }
    const int32_t* written = transposed ? turned.data() : s;
    BezierGrid g;
    bool from_bspline = false;
    if (!bezier_grid(written, &g, &from_bspline)) return;
    const bool marked = from_bspline || surface_word22_flag_is_set(s);
    std::vector<TrimLoop> loops;
    if (trims) {
      if (rec_datalen(trims) <= 0) return;
      loops = group_loops(trims);
      if (transposed)
        for (TrimLoop& l : loops)
          for (TrimPoint& q : l) std::swap(q.x, q.y);
      const std::vector<PreparedTrimLoop> prepared = prepare_trim_loops(loops, g.nv, g.nu);
      if (std::none_of(prepared.begin(), prepared.end(), writable)) return;
    }
    card("$$ SURFACE:");
    surface(g, trims != nullptr, marked);
    if (trims) surface_record_ = grid_record(written, g);
    if (trims) faces(g, loops, false);
  }

  // ---- Walk --------------------------------------------------------------------------

  void children(const int32_t* rec) {
    std::vector<const int32_t*> kids;
    rec_for_each_child(rec, [&](const int32_t* c) {
      kids.push_back(c);
      return true;
    });
    for (std::size_t i = 0; i < kids.size(); ++i) {
      const int32_t* c = kids[i];
      const int32_t* next = i + 1 < kids.size() ? kids[i + 1] : nullptr;
      if (get_record_maintype(c) == 400 && next && rec_subtype(next) == INTERSET2) {
        surface_record(c, next);
        continue;
      }
      element(c);
    }
  }

  void group(const int32_t* g) {
    card("$$");
    card(std::string("$$ ELEMENT: ") + get_record_name(g));
    card("$$");
    if (rec_subtype(g) == SCENE) {
      card("$$ OMITTED ..");
      return;
    }
    const int outer = open_set_;
    if (outer) card(set_name(outer) + " = ENDSET", true);
    const int n = ++sets_;
    ++g_write.sets;
    set_names_.push_back(g_named_sets && is_set_word(get_record_name(g))
                             ? std::string(get_record_name(g))
                             : "ELEM" + std::to_string(n));
    card(set_name(n) + " = BEGINSET", true);
    open_set_ = n;
    children(g);
    // An inner group may have closed this set and opened it again.
    card(set_name(n) + " = ENDSET", true);
    open_set_ = 0;
    if (outer) {
      card(set_name(outer) + " = BEGINSET", true);
      open_set_ = outer;
    }
  }

  void element(const int32_t* rec) {
    progress_poll();
    switch (get_record_maintype(rec)) {
      case 100: curve(rec); break;
      case 200:
        if (rec_subtype(rec) == POLYHD || rec_subtype(rec) == INTERSET3) children(rec);
        break;
      case 300:
        switch (rec_subtype(rec)) {
          case 301: card("$$ X-PROJECTIONS:"); break;
          case 302: card("$$ Y-PROJECTIONS:"); break;
          case 303: card("$$ Z-PROJECTIONS:"); break;
          case 304: card("$$ L-PROJECTIONS:"); break;
          case 305: card("$$ CROSS-SECTIONS:"); break;
          default: card("$$ GUIDE CURVES:"); break;
        }
        children(rec);
        break;
      case 400: surface_record(rec, nullptr); break;
      case 600: group(rec); break;
      case 900: children(rec); break;
      default: break;
    }
  }

  void header(const std::string& name) {
    card("VDATAPE = HEADER / 24");
    card("*****************************************************");
    card("VDAFS VERSION   : 2.0");
    card("----------------- DATA ABOUT SENDER -----------------");
    card("SENDING COMPANY : ");
    card("CONTACT PERSON  : ");
    card("TELEPHONE NO.   : ");
    card("ADDRESS         : ");
    card("MODELING SYSTEM : TARVOLUND V4.2");
    const std::string date = ctime_text(std::time(nullptr));
    card(std::string("CREATION DATE   : ") + date);
    card("FILE NAME       : " + name + ".VDA");
    card("----------------  DATA ABOUT PART  ------------------");
    card("PROJECT NAME    : ");
    card("OBJECT CODE     : ");
    card("VARIANTS        : ");
    card("CONFIDENTIALITY : ");
    card("DATE EFFECTIVE  : ");
    card("---------------- DATA ABOUT RECEIVER ----------------");
    card("COMPANY NAME    : ");
    card("RECEIVING DEPT  : ");
    card("---------------- DATA ABOUT SYSTEM ------------------");
    card("SYSTEM SUPPORT  : TARVOLUND SUPPORT");
    card("                  SEE THE PROGRAM'S HELP FOR ADDRESSES");
    card("                  AND TELEPHONE NUMBERS");
    card("*****************************************************");
  }

  void file(const int32_t* record, const std::string& name) {
    header(name);
    if (record) element(record);
    card("VDATAPE = END");
  }

 private:
  int sequence_ = 10;
  int curves_ = 0;
  int surfaces_ = 0;
  int sets_ = 0;
  int open_set_ = 0;
  std::vector<std::string> set_names_;  // of set n at n - 1
  const std::string& set_name(int n) const { return set_names_[static_cast<std::size_t>(n - 1)]; }
  int faces_ = 0;
  int cons_ = 0;
  std::string surface_name_;
  std::vector<int32_t> surface_record_;  // the Bezier grid of the surface being written
};

}  // namespace

const VdafsWriteSummary& vdafs_last_write() { return g_write; }

void vdafs_name_sets_by_groups(bool on) { g_named_sets = on; }

std::string vdafs_text(const int32_t* record, const std::string& name) {
  g_write = VdafsWriteSummary{};
  Writer w;
  w.file(record, name);
  return std::move(w.out);
}

int write_vdafs_file(const int32_t* record, const std::string& name, const fs::path& path) {
  const std::string text = vdafs_text(record, name);
  ReplacementFile file(path);
  if (!file.is_open()) {
    report_create_error(file.error());
    return 0;
  }
  if (!file.write(text.data(), text.size()) || !file.commit()) {
    report_write_error(file.error() ? file.error() : EIO);
    return 0;
  }
  return 1;
}
