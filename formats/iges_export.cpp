#include "formats/iges_export.h"

#include <vector>

#include "core/core_hooks.h"
#include "core/record_types.h"
#include "core/records.h"
#include "formats/iges/iges_file.h"

namespace {

bool linear_3d_chain(const int32_t* rec) {
  const int32_t lt = rec_listtype(rec);
  return (lt == POLYL3 || lt == POLYG3) && get_record_curve_form(rec) == LINEAR;
}

bool line_set(const int32_t* rec) {
  const int32_t s = rec_subtype(rec);
  return get_record_maintype(rec) == 200 && (s == POLYHD || s == INTERSET3);
}

bool direct(const int32_t* rec) {
  switch (get_record_maintype(rec)) {
    case 100:
    case 300:
    case 400: return false;
    case 600:
    case 900: {
      if (rec_subtype(rec) == SCENE) return true;
      bool ok = true;
      rec_for_each_child(rec, [&](const int32_t* c) { return ok = direct(c); });
      return ok;
    }
    default: return true;
  }
}

struct Walk {
  IgesFile* f;
  bool ok = true;

  static void triangle(const double corner[3][3], void* user) {
    auto* w = static_cast<Walk*>(user);
    if (w->ok) w->ok = write_iges_chain(w->f, &corner[0][0], 3, true) == 1;
  }

  void element(const int32_t* rec) {
    if (!ok) return;
    switch (get_record_maintype(rec)) {
      case 200:
        if (line_set(rec)) {
          rec_for_each_child(rec, [&](const int32_t* c) {
            if (linear_3d_chain(c)) ok = write_iges_polyline(f, c) == 1;
            return ok;
          });
        } else if (rec_subtype(rec) == ICSURF && core_hooks().for_each_object_triangle) {
          core_hooks().for_each_object_triangle(const_cast<int32_t*>(rec), triangle, this);
        }
        break;
      case 600:
        if (rec_subtype(rec) == SCENE) break;
        [[fallthrough]];
      case 900:
        rec_for_each_child(rec, [&](const int32_t* c) {
          element(c);
          return ok;
        });
        break;
      default: break;
    }
  }
};

}  // namespace

bool iges_writes_directly(const int32_t* record) { return record && direct(record); }

int write_iges_chain(IgesFile* f, const double* p, int n, bool closed) {
  const int segments = closed ? n : n - 1;
  if (n < 2 || segments < 1) return 1;
  std::vector<int32_t> lines;
  lines.reserve(static_cast<std::size_t>(segments));
  for (int i = 0; i < segments; ++i) {
    const double* a = p + 3 * i;
    const double* b = p + 3 * ((i + 1) % n);
    if (!iges_begin_entity(f, 110)) return 0;
    f->attributes.label = "LINE";
    f->entity.subordinate = 1;  // physically dependent on its composite curve
    lines.push_back(static_cast<int32_t>(f->entity.directory));
    if (!iges_add_param(f, IgesParam::of_reals({a[0], a[1], a[2], b[0], b[1], b[2]})) || !iges_end_entity(f))
      return 0;
  }
  return iges_begin_entity(f, 102) && iges_add_param(f, IgesParam::of_integer(segments)) &&
         iges_add_param(f, IgesParam::of_integers(std::move(lines))) && iges_end_entity(f);
}

int write_iges_polyline(IgesFile* f, const int32_t* chain) {
  const int32_t* d = chain + rec_headlen(chain);
  const int32_t n = rec_datalen(chain) / 3;
  std::vector<double> p(static_cast<std::size_t>(n) * 3);
  for (std::size_t i = 0; i < p.size(); ++i) p[i] = word_float(d[i]);
  return write_iges_chain(f, p.data(), n, rec_listtype(chain) == POLYG3);
}

int write_iges_file(const int32_t* record, std::FILE* file) {
  IgesFile* f = iges_open(file, nullptr, "w");
  if (!f) {
    std::fprintf(stderr, "igeslib: cannot make the IGES handle\n");
    return 0;
  }
  f->global->native_system = std::string("Tarvolund");
  f->global->unit_flag = 2;
  f->global->version = 9;
  Walk w{f};
  if (record) w.element(record);
  if (!w.ok) {
    int severity = 0;
    std::fprintf(stderr, "igeslib: %s\n", iges_error_text(f, &severity));
  }
  const int closed = iges_close(f);
  return w.ok && closed ? 1 : 0;
}
