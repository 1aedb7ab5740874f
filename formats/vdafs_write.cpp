#include "formats/vdafs_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "core/grid.h"
#include "core/header_fields.h"
#include "core/msgout.h"
#include "core/native_file.h"
#include "core/records.h"
#include "core/shell.h"
#include "formats/trim_loops.h"

namespace {

namespace fs = std::filesystem;

constexpr int kMsgCardTooLong = 115;

VdafsWriteSummary g_write;

class Writer {
 public:
  std::string out;

  // One card: upper-case letters, cut (message 115) or filled to 72
  // columns, the sequence number.
  void card(std::string text) {
    for (char& c : text)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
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

  static std::vector<double> points(const int32_t* rec, int dim) {
    std::vector<double> p;
    const int32_t* d = rec + rec_headlen(rec);
    const int32_t n = rec_datalen(rec) / dim;
    for (int32_t i = 0; i < n; ++i) {
      for (int k = 0; k < dim; ++k) p.push_back(word_float(d[i * dim + k]));
      if (dim == 2) p.push_back(0.0);
    }
    return p;
  }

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
    static const double m[4][4] = {{1, 0, 0, 0}, {-3, 3, 0, 0}, {3, -6, 3, 0}, {-1, 3, -3, 1}};
    segments(p, n, m, 1.0, 4);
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

  // Writes the grid as a SURF element; false for a record that is no Bezier grid.
  bool surface(const int32_t* s, bool write) {
    std::vector<const int32_t*> rows;
    bool ok = true;
    rec_for_each_child(s, [&](const int32_t* r) {
      if (rec_listtype(r) != BEZ_CTRL3) ok = false;
      rows.push_back(r);
      return ok;
    });
    if (!ok || rows.empty() || rows.size() % 4) return false;
    const int32_t len = rec_datalen(rows[0]);
    for (const int32_t* r : rows)
      if (rec_datalen(r) != len) return false;
    if (len % 12 || len == 0) return false;
    if (!write) return true;
    const int nu = static_cast<int>(rows.size() / 4), nv = len / 12;
    card("$$ SURFACE:");
    ++surfaces_;
    ++g_write.surfaces;
    surface_name_ = "SUR" + std::to_string(surfaces_);
    card(surface_name_ + " = SURF / " + std::to_string(nu) + ", " + std::to_string(nv) + ",");
    parameters(nu, 10);
    parameters(nv, 10);
    static const double m[4][4] = {{1, 0, 0, 0}, {-3, 3, 0, 0}, {3, -6, 3, 0}, {-1, 3, -3, 1}};
    Cards c{*this, {}};
    for (int j = 0; j < nv; ++j)
      for (int i = 0; i < nu; ++i) {
        bool first = true;
        for (int k = 0; k < 3; ++k) {
          double p[4][4], t[4][4], cm[4][4];
          for (int a = 0; a < 4; ++a) {
            const int32_t* row = rows[static_cast<std::size_t>(4 * i + a)];
            for (int b = 0; b < 4; ++b) p[a][b] = word_float(row[rec_headlen(row) + 3 * (4 * j + b) + k]);
          }
          for (int a = 0; a < 4; ++a)
            for (int b = 0; b < 4; ++b) {
              t[a][b] = 0;
              for (int q = 0; q < 4; ++q) t[a][b] += m[a][q] * p[q][b];
            }
          for (int a = 0; a < 4; ++a)
            for (int b = 0; b < 4; ++b) {
              cm[a][b] = 0;
              for (int q = 0; q < 4; ++q) cm[a][b] += t[a][q] * m[b][q];
            }
          for (int b = 0; b < 4; ++b) {
            c.start(first ? "4,4," : "    ");
            first = false;
            for (int a = 0; a < 4; ++a) c.value(cm[a][b]);
          }
        }
      }
    c.finish();
    return true;
  }

  // The point of a Bezier grid at (x, y) in patch units (x along a row).
  static void grid_point(const int32_t* s, double x, double y, double out[3]) {
    const int rows = grid_row_count(s), cols = grid_row_length(s);
    const int nu = rows / 4, nv = cols / 4;
    const int j = std::clamp(static_cast<int>(std::floor(x)), 0, nv - 1);
    const int i = std::clamp(static_cast<int>(std::floor(y)), 0, nu - 1);
    const double t = x - j, u = y - i;
    auto bern = [](double v, double b[4]) {
      const double w = 1 - v;
      b[0] = w * w * w, b[1] = 3 * w * w * v, b[2] = 3 * w * v * v, b[3] = v * v * v;
    };
    double bt[4], bu[4];
    bern(t, bt);
    bern(u, bu);
    out[0] = out[1] = out[2] = 0;
    for (int a = 0; a < 4; ++a) {
      const int32_t* row = grid_row(s, 4 * i + a + 1);
      for (int b = 0; b < 4; ++b)
        for (int k = 0; k < 3; ++k)
          out[k] += bu[a] * bt[b] * word_float(row[rec_headlen(row) + 3 * (4 * j + b) + k]);
    }
  }

  // One trim loop: its 3D image as a TRIM curve and the loop as a CONS.
  void trim(const int32_t* s, const TrimLoop& l, int con) {
    card("$$ TRIM CURVE:");
    const int n = static_cast<int>(l.size());
    std::vector<double> p;
    for (const TrimPoint& q : l) {
      double xyz[3];
      grid_point(s, q.x, q.y, xyz);
      p.insert(p.end(), xyz, xyz + 3);
    }
    ++curves_;
    ++g_write.curves;
    const int c = curves_;
    card("TRIM" + std::to_string(c) + " = CURVE / " + std::to_string(n) + ",");
    parameters(n, 8);
    Cards cc{*this, {}};
    for (int i = 0; i < n; ++i) {
      const double* a = &p[3 * static_cast<std::size_t>(i)];
      const double* b = &p[3 * static_cast<std::size_t>((i + 1) % n)];
      cc.start("2,");
      cc.value(a[0]);
      cc.value(b[0] - a[0]);
      cc.value(a[1]);
      cc.start("  ");
      cc.value(b[1] - a[1]);
      cc.value(a[2]);
      cc.value(b[2] - a[2]);
    }
    cc.finish();
    card("CON" + std::to_string(con) + " = CONS / " + surface_name_ + ", TRIM" + std::to_string(c) +
         ", 0.0, " + std::to_string(n) + ".0, " + std::to_string(n) + ",");
    parameters(n, 8);
    // s (across the rows) first, then t.
    for (int i = 0; i < n; ++i) {
      const TrimPoint& a = l[static_cast<std::size_t>(i)];
      const TrimPoint& b = l[static_cast<std::size_t>((i + 1) % n)];
      cc.start("2,");
      cc.value(a.y);
      cc.value(b.y - a.y);
      cc.value(a.x);
      cc.value(b.x - a.x);
    }
    cc.finish();
  }

  // A FACE of the loops (an outer loop and its holes).
  void face(const int32_t* s, const std::vector<const PreparedTrimLoop*>& loops) {
    const int base = cons_;
    for (std::size_t k = 0; k < loops.size(); ++k) trim(s, loops[k]->points, base + static_cast<int>(k) + 1);
    ++faces_;
    card("FACE" + std::to_string(faces_) + " = FACE / " + surface_name_ + ", " +
         std::to_string(loops.size()) + ",");
    for (std::size_t k = 0; k < loops.size(); ++k)
      card("1, CON" + std::to_string(base + static_cast<int>(k) + 1) + ", 0.0, " +
           std::to_string(loops[k]->points.size()) + ".0" + (k + 1 < loops.size() ? "," : ""));
    cons_ += static_cast<int>(loops.size());
  }

  // A surface with its trim group: prepared loops, one FACE per outer loop
  // with the holes inside it. Nothing is written when no loop is left.
  void trimmed_surface(const int32_t* s, const int32_t* trims) {
    if (rec_datalen(trims) <= 0 || !surface(s, false)) return;
    double d = 0, e = 0;
    trim_domain_of_surface(s, &d, &e);
    std::vector<TrimLoop> loops;
    rec_for_each_child(trims, [&](const int32_t* c) {
      if (rec_listtype(c) == POLYG2) loops.push_back(trim_loop_of_record(c));
      return true;
    });
    const std::vector<PreparedTrimLoop> prepared = prepare_trim_loops(loops, d, e);
    if (prepared.empty()) return;
    surface(s, true);
    for (const PreparedTrimLoop& o : prepared) {
      if (o.mark != 1) continue;
      std::vector<const PreparedTrimLoop*> region{&o};
      for (const PreparedTrimLoop& h : prepared)
        if (h.mark == -1 && trim_point_inside(h.points[0], o.points)) region.push_back(&h);
      face(s, region);
    }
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
        if (rec_listtype(c) == NODE && get_record_curve_form(c) == BEZIER) trimmed_surface(c, next);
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
    if (outer) card("ELEM" + std::to_string(outer) + " = ENDSET");
    const int n = ++sets_;
    ++g_write.sets;
    card("ELEM" + std::to_string(n) + " = BEGINSET");
    open_set_ = n;
    children(g);
    // An inner group may have closed this set and opened it again.
    card("ELEM" + std::to_string(n) + " = ENDSET");
    open_set_ = 0;
    if (outer) {
      card("ELEM" + std::to_string(outer) + " = BEGINSET");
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
      case 400:
        if (rec_listtype(rec) == NODE && get_record_curve_form(rec) == BEZIER) surface(rec, true);
        break;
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
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // The C library's ctime form, in English whatever the program's locale.
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char date[64];
    std::snprintf(date, sizeof date, "%s %s %2d %.2d:%.2d:%.2d %d", days[(tm.tm_wday % 7 + 7) % 7],
                  months[(tm.tm_mon % 12 + 12) % 12], tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  tm.tm_year + 1900);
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
  int faces_ = 0;
  int cons_ = 0;
  std::string surface_name_;
};

}  // namespace

const VdafsWriteSummary& vdafs_last_write() { return g_write; }

std::string vdafs_text(const int32_t* record, const std::string& name) {
  g_write = VdafsWriteSummary{};
  Writer w;
  w.file(record, name);
  return std::move(w.out);
}

int write_vdafs_file(const int32_t* record, const std::string& name, const fs::path& path) {
  const std::string text = vdafs_text(record, name);
  std::string tmp = path.string() + ".XXXXXX";
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0) {
    report_create_error(errno);
    return 0;
  }
  int err = 0;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(fd, 0666 & ~mask) != 0) err = errno;
  for (std::size_t done = 0; done < text.size() && !err;) {
    const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) err = put < 0 ? errno : EIO;
    else done += static_cast<std::size_t>(put);
  }
  if (!err && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && !err) err = errno;
  if (!err && ::rename(tmp.c_str(), path.c_str()) != 0) err = errno;
  if (err) {
    ::unlink(tmp.c_str());
    report_write_error(err);
    return 0;
  }
  return 1;
}
