#include "model/ops/gap_surface_fit.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <filesystem>
#include <utility>

#include "core/alloc.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/msgout.h"
#include "core/record_buffer.h"
#include "core/records.h"
#include "core/transform.h"
#include "core/tree_edit.h"
#include "curves/curve_join.h"
#include "curves/polyline_thin.h"
#include "formats/exchange_readers.h"
#include "formats/exchange_writers.h"
#include "mesh/repair/smooth_fill.h"
#include "model/model_list.h"
#include "model/temp_files.h"
#include "model/ops/tool_op_helpers.h"
#include "model/ops/trim_groups.h"
#include "surfaces/surface_services.h"

namespace fs = std::filesystem;

namespace {

using Off = std::ptrdiff_t;
using Words = std::vector<int32_t>;

constexpr int kSampleLevel = 6;         // curve steps of the sampled curves
constexpr double kThinTolerance = 0.01;
constexpr double kThinMaxLength = 1.0;  // longest segment the thinning keeps
constexpr int32_t kMsgCurvesWithoutLength = 3736;

// A folder of one fit in the private temporary folder (mkdtemp: mode 0700),
// removed with everything in it when the fit ends. Empty when it could not
// be made.
class FitFolder {
 public:
  FitFolder() {
    // A tool program (meshmend) sets the private temporary folder here.
    if (get_temp_dir().empty() && !temp_dir_init()) return;
    const fs::path& temp = get_temp_dir();
    if (temp.empty()) return;
    std::string pattern = (temp / "fitXXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~FitFolder() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  FitFolder(const FitFolder&) = delete;
  FitFolder& operator=(const FitFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

int32_t* at(RecordBuffer* m, Off o) { return m->root + o; }
Off offset_of(const RecordBuffer* m, const int32_t* p) { return p - m->root; }

// The edits below make room first and work with offsets, since the block may
// move; sources never lie in the block.
bool replace_at(RecordBuffer* m, Off o, const Words& src) {
  const std::ptrdiff_t grow = std::ptrdiff_t{rec_totlen(src.data())} - rec_totlen(at(m, o));
  if (grow > 0 && !ensure_buffer_capacity(m, static_cast<std::size_t>(grow))) return false;
  return replace_record(at(m, o), m->root, src.data()) != 0;
}

// As last child of the list at `list` (-1: the root); the copy's offset or -1.
Off insert_last(RecordBuffer* m, Off list, const Words& src) {
  if (!ensure_buffer_capacity(m, src.size())) return -1;
  int32_t* l = list < 0 ? m->root : at(m, list);
  int32_t* c = lastinsert(l, m->root, src.data());
  return c ? offset_of(m, c) : -1;
}

Off insert_next(RecordBuffer* m, Off rec, const Words& src) {
  if (!ensure_buffer_capacity(m, src.size())) return -1;
  int32_t* c = nextinsert(at(m, rec), m->root, src.data());
  return c ? offset_of(m, c) : -1;
}

Words new_record(int32_t listtype, int32_t subtype) {
  Words w(static_cast<std::size_t>(get_header_length_for_subtype(subtype)), 0);
  init_record(w.data(), listtype, subtype);
  return w;
}

// The curves of a record: its children when it is a list, else itself.
int curve_count(const int32_t* rec) {
  return rec_listtype(rec) == NODE ? count_child_records(rec) : 1;
}
Off curve_at(RecordBuffer* m, Off rec, int i) {
  if (rec_listtype(at(m, rec)) != NODE) return rec;
  int32_t* c = rec_child_at(at(m, rec), i);
  return c ? offset_of(m, c) : -1;
}
const int32_t* input_curve(const Words& saved, int i) {
  const int32_t* r = saved.data();
  return rec_listtype(r) == NODE ? rec_child_at(const_cast<int32_t*>(r), i) : (i == 0 ? r : nullptr);
}

bool open_polyline_with_equal_ends(const int32_t* c) {
  return rec_listtype(c) == POLYL3 && get_point3d_count(c) >= 2 &&
         points3d_equal(first_point3d(c), last_point3d(c));
}

// Sampled, closed and thinned as the fitter wants its curves. False when
// memory ran out.
bool prepare_curve(RecordBuffer* m, Off c) {
  const int dim = rec_listtype(at(m, c)) / 10;
  if (dim != 2 && dim != 3) return true;
  Words poly;
  if (sample_curve_polyline(at(m, c), kSampleLevel, &poly) && !replace_at(m, c, poly)) return false;
  if (open_polyline_with_equal_ends(at(m, c))) {
    Words closed = record_words(at(m, c));
    closed[W_LISTTYPE] = POLYG3;
    closed[W_DATALEN] -= 3;
    closed.resize(closed.size() - 3);
    if (!replace_at(m, c, closed)) return false;
  }
  const int32_t lt = rec_listtype(at(m, c));
  if (lt == POLYL3 || lt == POLYG3) {
    Words thin(static_cast<std::size_t>(rec_totlen(at(m, c))), 0);
    thin_polyline_3d(at(m, c), kThinTolerance, kThinMaxLength, 1, thin.data());
    thin.resize(static_cast<std::size_t>(rec_totlen(thin.data())));
    if (!replace_at(m, c, thin)) return false;
  }
  return true;
}


// The child of the root that holds the record at o.
Off top_level_of(RecordBuffer* m, Off o) {
  Off found = -1;
  rec_for_each_child(m->root, [&](int32_t* c) {
    const Off s = offset_of(m, c);
    if (o >= s && o < s + rec_totlen(c)) {
      found = s;
      return false;
    }
    return true;
  });
  return found;
}

// The fitter's output read through the VDA-FS reader, which puts surfaces
// into the model and curves into the work buffer's curve set (the curves of a
// VDA-FS set into the model when the set ends): for the read both are blocks
// of the gap's own, so nothing reaches the program's model. The records read,
// those of the model first (the children of curve sets), then the curves
// left in the set, are answered in *read.
bool read_fitter_output(const fs::path& file, Words* read) {
  int32_t* block = nullptr;
  std::size_t capacity = 0;
  int32_t* model = nullptr;
  std::size_t model_capacity = 0;
  if (!grow_work_buffer(&block, &capacity, kWorkBufferMinWords) ||
      !grow_work_buffer(&model, &model_capacity, kModelBufferMinWords)) {
    free_words(block);
    free_words(model);
    return false;
  }
  init_record(block, NODE, INTERSET3);
  init_record(model, NODE, ROOT);
  int32_t* const program_model = model_buffer;
  std::swap(block, work_buffer);
  std::swap(capacity, work_buffer_capacity);
  std::swap(model, model_buffer);
  std::swap(model_capacity, model_buffer_capacity);
  const int ok = read_vdafs_file(file, 0, 0);
  std::swap(block, work_buffer);
  std::swap(capacity, work_buffer_capacity);
  const bool moved = model != model_buffer;
  std::swap(model, model_buffer);
  std::swap(model_capacity, model_buffer_capacity);
  // A growth of the gap's model told the model list of its new place.
  if (moved) model_list_relocate(program_model, model_buffer);
  if (ok) {
    for (const int32_t* c = rec_data(model); c < rec_end(model); c = rec_end(c)) {
      if (rec_listtype(c) == NODE && rec_subtype(c) == INTERSET3)
        read->insert(read->end(), c + rec_headlen(c), rec_end(c));
      else
        read->insert(read->end(), c, rec_end(c));
    }
    read->insert(read->end(), block + rec_headlen(block), block + rec_totlen(block));
  }
  free_words(block);
  free_words(model);
  return ok != 0;
}

// The records read back go into a new group of the model; the surface (the
// first of them) gets a trim set of the other curves' parameter images; the
// group's records then join the curves' top-level object. Answers the
// surface's offset, or -1 (the group removed again).
Off attach_fitted_surface(RecordBuffer* m, Off curve, const Words& saved, const Words& read) {
  const Off top = top_level_of(m, curve);
  if (top < 0) return -1;
  Words group_rec = new_record(NODE, GROUP);
  set_record_name(group_rec.data(), fitted_group_name(get_record_name(at(m, top))).c_str());
  const Off group = insert_last(m, -1, group_rec);
  if (group < 0) return -1;
  for (const int32_t* r = read.data(); r < read.data() + read.size(); r = rec_end(r)) {
    if (rec_headlen(r) < 4 || rec_totlen(r) > read.data() + read.size() - r) break;
    if (insert_last(m, group, record_words(r)) < 0) break;
  }
  int32_t* surface_rec = rec_child_at(at(m, group), 0);
  if (!surface_rec || get_record_maintype(surface_rec) != SURFACE) {
    delete_record(at(m, group), m->root);
    return -1;
  }
  const Off surface = offset_of(m, surface_rec);
  const Words trim = fitted_trim_set(surface_rec, saved, rec_end(surface_rec), rec_end(at(m, group)));
  if (trim.empty()) {
    delete_record(at(m, group), m->root);
    return -1;
  }
  // The curves read give way to the trim set after the surface.
  while (rec_end(at(m, surface)) < rec_end(at(m, group))) delete_record(rec_end(at(m, surface)), m->root);
  if (insert_next(m, surface, trim) < 0) {
    delete_record(at(m, group), m->root);
    return -1;
  }

  // The group's records join the top-level object; the group goes.
  const Words moved(at(m, group) + rec_headlen(at(m, group)), rec_end(at(m, group)));
  delete_record(at(m, group), m->root);
  const int ordinal = count_child_records(at(m, top));
  for (const int32_t* r = moved.data(); r < moved.data() + moved.size(); r = rec_end(r))
    if (insert_last(m, top, record_words(r)) < 0) break;
  if (int32_t* last = rec_child_at(at(m, top), count_child_records(at(m, top)) - 1))
    join_open_curves(last, m->root);
  replace_at(m, curve, saved);
  int32_t* s = rec_child_at(at(m, top), ordinal);
  return s ? offset_of(m, s) : -1;
}

}  // namespace

std::string fit_real_text(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%f", v);
  for (char& ch : buf)
    if (ch == ',') ch = '.';
  return buf;
}

std::vector<std::string> patchfit_arguments(const std::string& curves_file,
                                            const std::string& output_stem, float accuracy,
                                            double density, int degree_u, int degree_v) {
  return {"patchfit",
          "-c",
          curves_file,
          "-o",
          output_stem,
          "-tol",
          fit_real_text(static_cast<double>(accuracy)),
          "-rw",
          fit_real_text(0.0),
          "-sc",
          fit_real_text(1.0),
          "-du",
          std::to_string(degree_u),
          "-dv",
          std::to_string(degree_v),
          "-s",
          fit_real_text(0.1),
          "-out",
          fit_real_text(0.1),
          "-sd",
          fit_real_text(density)};
}

std::vector<std::string> patchfit_arguments(const std::string& curves_file,
                                            const std::string& output_stem, float accuracy,
                                            double density) {
  return patchfit_arguments(curves_file, output_stem, accuracy, density, 3, 3);
}

Words fitted_trim_set(const int32_t* surface, const Words& saved, const int32_t* curves,
                      const int32_t* curves_end) {
  const int nu = get_surface_row_length(surface, 3) / 4;
  const int nv = get_surface_row_count(surface) / 4;
  RecordBuffer b;
  int32_t* t = buffer_append_new_record(&b, NODE, INTERSET2, nullptr);
  Words out;
  // Two domain frames (margin 1): the second keeps the inside of the loops.
  bool ok = t != nullptr;
  for (int k = 0; ok && k < 2; ++k) ok = add_param_rect_trim(nu, nv, &t, 1, &b) != 0;
  int i = 0;
  for (const int32_t* c = curves; ok && c < curves_end; c = rec_end(c), ++i) {
    if (rec_headlen(c) < 4 || rec_totlen(c) > curves_end - c) break;
    Words loop(static_cast<std::size_t>(rec_totlen(c)), 0);
    convert_record_3d_to_2d(c, loop.data());
    loop.resize(static_cast<std::size_t>(rec_totlen(loop.data())));
    if (rec_listtype(loop.data()) != NODE) {
      int32_t* d = rec_data(loop.data());
      for (int k = 0; k + 1 < rec_datalen(loop.data()); k += 2) std::swap(d[k], d[k + 1]);
    }
    if (const int32_t* in = input_curve(saved, i))
      loop[W_LISTTYPE] = open_polyline_with_equal_ends(in) ? POLYG2 : rec_listtype(in) - 10;
    ok = ensure_buffer_capacity(&b, loop.size()) && lastinsert(b.root, b.root, loop.data());
  }
  if (ok) out.assign(b.root, b.root + rec_totlen(b.root));
  free_record_buffer(&b);
  return out;
}

void settle_fitted_trim_set(RecordBuffer* m, Off parent, Off surface) {
  int32_t* trim = rec_end(at(m, surface));
  if (parent < 0 || trim >= rec_end(at(m, parent)) || rec_subtype(trim) != INTERSET2) return;
  const Off t = offset_of(m, trim);
  for (int i = count_child_records(at(m, t)) - 1; i >= 0; --i) {
    int32_t* c = rec_child_at(at(m, t), i);
    if (c && rec_listtype(c) == POLYL2 && get_point2d_count(c) >= 1 &&
        !points2d_equal(get_point2d(c, 1), last_point2d(c)))
      delete_record(c, m->root);
  }
  for (int i = 0; i < count_child_records(at(m, t)); ++i) {
    int32_t* loop = rec_child_at(at(m, t), i);
    if (!replace_outside_loop_by_domain_boundary(&loop, m, at(m, surface))) return;
  }
  delete_record(at(m, t), m->root);
}

bool read_fitter_file(const fs::path& file, Words* read) { return read_fitter_output(file, read); }

bool run_fitter(RecordBuffer* m, Off rec, const Words& saved, FitterRun* run, Words* read,
                Words* prepared) {
  long points = 0;
  double length = 0.0;
  const int n = curve_count(at(m, rec));
  for (int i = 0; i < n; ++i) {
    const Off c = curve_at(m, rec, i);
    if (c < 0 || !prepare_curve(m, c)) {
      replace_at(m, rec, saved);
      return false;
    }
    const int32_t* r = at(m, c);
    const int dim = rec_listtype(r) / 10;
    if (dim == 2 || dim == 3) points += rec_datalen(r) / dim;
    length += curve_length(r);
  }
  if (!(length > 0.0)) {
    replace_at(m, rec, saved);
    show_message(kMsgCurvesWithoutLength);
    return false;
  }
  const double density = static_cast<double>(points) / length;

  const FitFolder folder;
  if (folder.path().empty()) {
    replace_at(m, rec, saved);
    return false;
  }
  const fs::path curves_file = folder.path() / "fitCurves.vda";
  const fs::path stem = folder.path() / "fitSurf";
  fs::path output = stem;
  output += "0.vda";
  const std::string density_text = fit_real_text(density);
  if (!write_iges_vda_file(at(m, rec), "tmp", curves_file, 0) ||
      (run->before_fit && !run->before_fit(folder.path(), curves_file, density_text, run)) ||
      !run->start ||
      !run->start("patchfit", patchfit_arguments(curves_file.string(), stem.string(),
                                                 run->tolerance, density, run->degree_u,
                                                 run->degree_v)) ||
      !read_fitter_output(output, read)) {
    replace_at(m, rec, saved);
    return false;
  }
  if (prepared) *prepared = record_words(at(m, rec));
  return true;
}

std::string fitted_group_name(const std::string& object_name) {
  const std::size_t dot = object_name.rfind('.');
  if (dot == std::string::npos || dot == 0) return object_name + "fit";
  return object_name.substr(0, dot + 1) + "fit";
}

int32_t* fit_gap_surface(RecordBuffer* m, int32_t* curve, float accuracy) {
  if (!m || !m->root || !curve) return nullptr;
  const Off rec = offset_of(m, curve);
  const Words saved = record_words(curve);
  FitterRun run;
  run.tolerance = accuracy;
  run.start = spawn_fitter;
  Words read;
  if (!run_fitter(m, rec, saved, &run, &read, nullptr)) return nullptr;
  const Off surface = attach_fitted_surface(m, rec, saved, read);
  if (surface < 0) {
    replace_at(m, rec, saved);
    return nullptr;
  }
  settle_fitted_trim_set(m, top_level_of(m, surface), surface);
  return at(m, surface);
}
