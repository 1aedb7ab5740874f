#include "formats/obj_write.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <vector>

#include "core/file_io.h"
#include "core/native_file.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "formats/bezier_grid.h"
#include "formats/ctime_text.h"
#include "formats/trim_loops.h"

namespace {

// Power-basis coefficients from the control points of a cubic segment.
constexpr double kBezier[4][4] = {{1, 0, 0, 0}, {-3, 3, 0, 0}, {3, -6, 3, 0}, {-1, 3, -3, 1}};
constexpr double kBspline[4][4] = {{1, 4, 1, 0}, {-3, 0, 3, 0}, {3, -6, 3, 0}, {-1, 3, -3, 1}};

class Writer {
 public:
  std::string out;
  ObjWriteSummary sum;

  void file(const int32_t* record, const std::string& name) {
    header(name);
    if (record) element(record);
  }

 private:
  void line(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n > 0) out.append(buf, static_cast<std::size_t>(std::min(n, static_cast<int>(sizeof buf) - 1)));
  }

  void vertex(double x, double y, double z) {
    line("v     %1.6f %1.6f %1.6f \n", x, y, z);
    ++sum.vertices;
  }

  // Numbers first, first + 1, ... (count of them) as "%d " or "%d.0 ", per
  // lines of `per`, continued by "\" with `indent` before the next.
  void numbers(int first, int count, bool param, int per, const char* indent) {
    for (int i = 0; i < count; ++i) {
      line(param ? "%d.0 " : "%d ", first + i);
      if (i + 1 == count)
        out += '\n';
      else if ((i + 1) % per == 0)
        out += std::string("\\\n") + indent;
    }
    if (count == 0) out += '\n';
  }

  void header(const std::string& name) {
    out += "# *****************************************************\n";
    out += "# Wavefront OBJ version   : 3.0\n";
    out += "# ----------------- DATA ABOUT SENDER -----------------\n";
    out += "# SENDING COMPANY : Tarvolund\n";
    out += "# CONTACT PERSON  : \n# TELEPHONE NO.   : \n# ADDRESS         : \n";
    out += "# MODELING SYSTEM : TARVOLUND V5.2\n";
    out += "# CREATION DATE   : " + ctime_text(std::time(nullptr)) + "\n";
    out += "# FILE NAME       : " + name + ".obj\n";
    out += "# ----------------  DATA ABOUT PART  ------------------\n";
    out += "# PROJECT NAME    : \n# OBJECT CODE     : \n# VARIANTS        : \n";
    out += "# CONFIDENTIALITY : \n# DATE EFFECTIVE  : \n";
    out += "# ---------------- DATA ABOUT RECEIVER ----------------\n";
    out += "# COMPANY NAME    : \n# RECEIVING DEPT  : \n";
    out += "#---------------- DATA ABOUT SYSTEM ------------------\n";
    out += "# SYSTEM SUPPORT  : TARVOLUND SUPPORT\n";
    out += "#                   SEE THE PROGRAM'S HELP FOR ADDRESSES\n";
    out += "#                   AND TELEPHONE NUMBERS\n";
    out += "#*****************************************************\n";
  }

  static std::vector<double> points(const int32_t* rec, int dim) { return curve_record_points(rec, dim); }

  // n cubic segments of p (3 coordinates a point), segment i from point
  // i * step, as coefficients m x points x scale.
  void curve(const char* kind, const std::vector<double>& p, int n, const double m[4][4],
             double scale, int step, bool two_d) {
    const int first = sum.vertices + 1;
    line("# Start %s curve coefficients\n", kind);
    for (int i = 0; i < n; ++i)
      for (int r = 0; r < 4; ++r) {
        double c[3] = {0, 0, 0};
        for (int k = 0; k < 3; ++k)
          for (int q = 0; q < 4; ++q)
            c[k] += m[r][q] * p[3 * static_cast<std::size_t>(i * step + q) + static_cast<std::size_t>(k)];
        vertex(c[0] * scale, c[1] * scale, c[2] * scale);
      }
    line("# End %s curve coefficients, %d vertices\n", kind, 4 * n);
    line("cstype %s\n", step == 4 ? "bezier" : "bspline");
    out += "deg 3\n";
    line("%s 0.000000 %1.6f ", two_d ? "curv2" : "curv", static_cast<double>(n));
    numbers(first, 4 * n, false, 8, "     ");
    out += "param u ";
    numbers(0, n + 1, true, 8, "     ");
    out += "end\n";
    ++sum.curves;
  }

  void curve_record(const int32_t* rec) {
    const int32_t lt = rec_listtype(rec);
    const bool two_d = lt >= 21 && lt <= 26;
    const std::vector<double> p = points(rec, two_d ? 2 : 3);
    const int count = static_cast<int>(p.size() / 3);
    switch (get_record_curve_form(rec)) {
      case BEZIER:
        if (count / 4 >= 1) curve("Bezier", p, count / 4, kBezier, 1.0, 4, two_d);
        break;
      case BSPLINE:
        if (count - 3 >= 1) curve("cubic Bspline", p, count - 3, kBspline, 1.0 / 6.0, 1, two_d);
        break;
      default:
        break;
    }
  }

  void surface(const BezierGrid& g) {
    const int first = sum.vertices + 1;
    out += "# Start Bezier surface coefficients\n";
    for (int q = 0; q < g.nv; ++q)
      for (int r = 0; r < g.nu; ++r) {
        double c[3][4][4];
        for (int k = 0; k < 3; ++k) {
          double p[4][4], a[4][4];
          for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) p[i][j] = g.at(4 * r + i, 4 * q + j)[k];
          // a = (M P) transposed, then c = M a.
          for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
              double v = 0;
              for (int t = 0; t < 4; ++t) v += kBezier[i][t] * p[t][j];
              a[j][i] = v;
            }
          for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
              double v = 0;
              for (int t = 0; t < 4; ++t) v += kBezier[i][t] * a[t][j];
              c[k][i][j] = v;
            }
        }
        for (int i = 0; i < 4; ++i)
          for (int j = 0; j < 4; ++j) vertex(c[0][i][j], c[1][i][j], c[2][i][j]);
      }
    const int n = 16 * g.nu * g.nv;
    line("# End Bezier surface coefficients, %d vertices\n", n);
    out += "cstype bezier\ndeg 3 3\n";
    line("surf 0.000000 %1.6f 0.000000 %1.6f ", static_cast<double>(g.nu), static_cast<double>(g.nv));
    numbers(first, n, false, 8, "     ");
    out += "param u ";
    numbers(0, g.nu + 1, true, 10, "");
    out += "param v ";
    numbers(0, g.nv + 1, true, 10, "");
    out += "end\n";
    ++sum.surfaces;
  }

  // A surface, trimmed by the trim group when one follows it; the trims
  // themselves have no form here.
  void surface_record(const int32_t* s, const int32_t* trims) {
    BezierGrid g;
    bool from_bspline = false;
    if (!bezier_grid(s, &g, &from_bspline)) return;
    if (trims) {
      if (rec_datalen(trims) <= 0) return;
      std::vector<TrimLoop> loops;
      rec_for_each_child(trims, [&](const int32_t* c) {
        if (rec_listtype(c) == POLYG2) loops.push_back(trim_loop_of_record(c));
        return true;
      });
      bool any = false;
      for (const PreparedTrimLoop& l : prepare_trim_loops(loops, g.nv, g.nu))
        any = any || (l.open ? l.points.size() >= 2 : l.points.size() > 2);
      if (!any) return;
    }
    surface(g);
  }

  void children(const int32_t* rec) {
    std::vector<const int32_t*> kids;
    rec_for_each_child(rec, [&](const int32_t* c) {
      kids.push_back(c);
      return true;
    });
    for (std::size_t i = 0; i < kids.size(); ++i) {
      const int32_t* next = i + 1 < kids.size() ? kids[i + 1] : nullptr;
      if (get_record_maintype(kids[i]) == 400 && next && rec_subtype(next) == INTERSET2) {
        surface_record(kids[i], next);
        ++i;
        continue;
      }
      element(kids[i]);
    }
  }

  void element(const int32_t* rec) {
    progress_poll();
    switch (get_record_maintype(rec)) {
      case 900: children(rec); break;
      case 600:
        line("g group%d\n", ++sum.groups);
        if (rec_subtype(rec) == SCENE)
          out += "# scene group omitted\n";
        else
          children(rec);
        break;
      case 300:
        switch (rec_subtype(rec)) {
          case 301: out += "# x_projections:\n"; break;
          case 302: out += "# y_projections:\n"; break;
          case 303: out += "# z_projections:\n"; break;
          case 304: out += "# l_projections:\n"; break;
          case 305: out += "# cross_sections:\n"; break;
          default: out += "# guide_curves:\n"; break;
        }
        children(rec);
        break;
      case 200:
        if (rec_subtype(rec) == POLYHD || rec_subtype(rec) == INTERSET3) children(rec);
        break;
      case 100: curve_record(rec); break;
      case 400: surface_record(rec, nullptr); break;
      default: break;
    }
  }
};

}  // namespace

std::string obj_text(const int32_t* record, const std::string& name, ObjWriteSummary* summary) {
  Writer w;
  w.file(record, name);
  if (summary) *summary = w.sum;
  return std::move(w.out);
}

int write_obj_file(const int32_t* record, const std::string& name, const std::filesystem::path& path) {
  ObjWriteSummary sum;
  const std::string text = obj_text(record, name, &sum);
  ReplacementFile file(path);
  if (!file.is_open()) {
    report_create_error(file.error());
    return 0;
  }
  if (!file.write(text.data(), text.size()) || !file.commit()) {
    report_write_error(file.error() ? file.error() : EIO);
    return 0;
  }
  if (sum.curves == 0 && sum.surfaces == 0)
    MsgBoxWarn("The OBJ file holds no curve or surface: triangle meshes and polylines have no OBJ form here.");
  return 1;
}
