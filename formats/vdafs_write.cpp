#include "formats/vdafs_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "core/header_fields.h"
#include "core/msgout.h"
#include "core/native_file.h"
#include "core/records.h"
#include "core/shell.h"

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

  void surface(const int32_t* s) {
    std::vector<const int32_t*> rows;
    bool ok = true;
    rec_for_each_child(s, [&](const int32_t* r) {
      if (rec_listtype(r) != BEZ_CTRL3) ok = false;
      rows.push_back(r);
      return ok;
    });
    if (!ok || rows.empty() || rows.size() % 4) return;
    const int32_t len = rec_datalen(rows[0]);
    for (const int32_t* r : rows)
      if (rec_datalen(r) != len) return;
    if (len % 12 || len == 0) return;
    const int nu = static_cast<int>(rows.size() / 4), nv = len / 12;
    card("$$ SURFACE:");
    ++surfaces_;
    ++g_write.surfaces;
    card("SUR" + std::to_string(surfaces_) + " = SURF / " + std::to_string(nu) + ", " +
         std::to_string(nv) + ",");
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
  }

  // ---- Walk --------------------------------------------------------------------------

  void children(const int32_t* rec) {
    rec_for_each_child(rec, [&](const int32_t* c) {
      element(c);
      return true;
    });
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
        if (rec_listtype(rec) == NODE && get_record_curve_form(rec) == BEZIER) surface(rec);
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
    char date[64];
    std::strftime(date, sizeof date, "%a %b %e %H:%M:%S %Y", &tm);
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
