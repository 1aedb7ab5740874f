#include "model/ops/medical_host.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "core/alloc.h"
#include "core/core_hooks.h"
#include "core/header_fields.h"
#include "core/model_room.h"
#include "core/point_chain.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/transform.h"
#include "core/tree_edit.h"
#include "curves/bezier_basis.h"
#include "mesh/slice/skin.h"
#include "model/io/entity_names.h"
#include "model/io/triangle_collect.h"
#include "model/ops/hollowing.h"
#include "platform/process.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSliceKind = 31;       // header word 20 of a slice record
constexpr int kStepsPerSegment = 8;  // samples of each Bezier segment
constexpr int kMaxStlSuffix = 999;

struct MedicalLibrary {
  void* module = nullptr;
  RvMedInitFn init = nullptr;
  RvMedEndFn end = nullptr;
  RvMedGetParamsFn get_params = nullptr;
  RvMedSetParamsFn set_params = nullptr;
  RvMedInitMedicalFn init_medical = nullptr;
  RvMedInitDcmGeominfoFn init_geominfo = nullptr;
  RvMedProcessFn process = nullptr;
  RvMedCheckCancelCallbackFn check_cancel = nullptr;
  RvMedSliceCleanFn slice_clean = nullptr;
  RvMedGetCurveFn get_curve = nullptr;
  RvMedGetGeominfoFn get_geominfo = nullptr;
  RvMedActiveFn active = nullptr;
  RvMedLoadParameterFileFn load_parameter_file = nullptr;
  RvMedCreateWindowsFn create_windows = nullptr;
};

MedicalLibrary g_library;
MedicalOptions g_options;
fs::path g_library_path;
int g_cancel = 0;

template <typename Fn>
bool resolve(Fn* out, const fs::path& file, const char* name) {
  *out = reinterpret_cast<Fn>(get_library_proc(g_library.module, file, name, false));
  return *out != nullptr;
}

template <typename... A>
std::string format(const char* form, A... pieces) {
  const int n = std::snprintf(nullptr, 0, form, pieces...);
  if (n < 0) return form;
  std::string out(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(out.data(), out.size(), form, pieces...);
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::string clock_text(double seconds) {
  const long s = std::lround(std::max(0.0, seconds));
  return format("%02ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
}

bool ends_with_nocase(const std::string& name, const std::string& tail) {
  if (tail.size() > name.size()) return false;
  return std::equal(tail.rbegin(), tail.rend(), name.rbegin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}

// A curve of the module as a closed 3D polyline (listtype POLYG3).
std::vector<int32_t> sampled_curve(const float* points, int count) {
  std::vector<int32_t> source(static_cast<std::size_t>(get_header_length_for_subtype(PDATA)), 0);
  init_record(source.data(), BEZ_CURV3, PDATA);
  for (int i = 0; i < 3 * count; ++i) source.push_back(float_word(points[i]));
  set_record_datalen(source.data(), 3 * count);
  if (bernstein_table(3, 0) == 0) init_bezier_basis_tables();
  std::vector<int32_t> out(polyline_record_size(count, kStepsPerSegment, 3), 0);
  tessellate_bezier_curve_3d(source.data(), 4, count - count % 4, kStepsPerSegment, out.data());
  set_record_listtype(out.data(), POLYG3);
  out.resize(static_cast<std::size_t>(rec_totlen(out.data())));
  return out;
}

// Turns the slice so that the plane of its first curve with a normal lies
// parallel to XY. The normal's sign is taken so that its largest component
// is positive: a curve running the other way round does not turn the slice
// over.
void align_slice(std::vector<int32_t>& slice) {
  rec_for_each_child(slice.data(), [&](int32_t* c) {
    const int n = rec_datalen(c) / 3;
    if (n < 3) return true;
    std::vector<float> p(static_cast<std::size_t>(3 * n));
    for (int i = 0; i < 3 * n; ++i) p[static_cast<std::size_t>(i)] = word_float(rec_data(c)[i]);
    float normal[3] = {0, 0, 0};
    polygon_normal(n, p.data(), normal);
    if (normal[0] == 0 && normal[1] == 0 && normal[2] == 0) return true;
    int big = 0;
    for (int k = 1; k < 3; ++k)
      if (std::fabs(normal[k]) > std::fabs(normal[big])) big = k;
    if (normal[big] < 0)
      for (float& v : normal) v = -v;
    if (big != 2 || std::fabs(normal[2]) < 1.0f) {
      const float origin[3] = {0, 0, 0};
      float m[12], minv[12];
      make_axis_alignment_matrices(origin, normal, m, minv);
      transform_record_3d(slice.data(), m);
    }
    return false;
  });
}

// Appends the slice as the last child of the group, a child of the model's
// ROOT; the group pointer follows a move of the buffer.
bool append_to_model_group(int32_t** group, const std::vector<int32_t>& slice) {
  const std::size_t need = static_cast<std::size_t>(rec_totlen(model_buffer)) + slice.size() + 16;
  if (!model_buffer_room(need, group)) return false;
  int32_t* made = lastinsert_in_child(*group, model_buffer, slice.data());
  if (!made) return false;
  hook::model_list_shift_from(made, rec_totlen(made));
  return true;
}

std::vector<int32_t> new_group(const char* name) {
  std::vector<int32_t> g(static_cast<std::size_t>(get_header_length_for_subtype(GROUP)), 0);
  init_record(g.data(), NODE, GROUP);
  set_record_name(g.data(), name);
  return g;
}

void append_child(std::vector<int32_t>& list, const std::vector<int32_t>& child) {
  list.insert(list.end(), child.begin(), child.end());
  set_record_datalen(list.data(), rec_datalen(list.data()) + static_cast<int32_t>(child.size()));
}

// The first child of the private slices group removed.
void drop_first_child(std::vector<int32_t>& list) {
  int32_t* first = rec_child_at(list.data(), 0);
  if (!first) return;
  const std::ptrdiff_t at = first - list.data();
  const int32_t len = rec_totlen(first);
  list.erase(list.begin() + at, list.begin() + at + len);
  set_record_datalen(list.data(), rec_datalen(list.data()) - len);
}

void show_progress_window() {
  file_progress_reset();
  file_progress_set_title("Segmentation");
  file_progress_show();
}

}  // namespace

int set_medical_options(int batch, int keep_curves, int step, int file_choice) {
  g_options.batch = batch;
  g_options.keep_curves = keep_curves;
  g_options.step = std::clamp(step, 1, 10000);
  g_options.file_choice = file_choice;
  return 1;
}

const MedicalOptions& medical_options() { return g_options; }

fs::path medical_library_path() {
  return g_library_path.empty() ? program_folder() / "rvmedical.so" : g_library_path;
}

void set_medical_library_path(const fs::path& path) { g_library_path = path; }

int load_medical_plugin() {
  unload_medical_plugin();
  const fs::path file = medical_library_path();
  g_library.module = load_library_or_report(file);
  if (!g_library.module) return 0;
  MedicalLibrary& l = g_library;
  bool ok = resolve(&l.init, file, "RvMedInit");
  ok &= resolve(&l.end, file, "RvMedEnd");
  ok &= resolve(&l.get_params, file, "RvMedGetParams");
  ok &= resolve(&l.set_params, file, "RvMedSetParams");
  ok &= resolve(&l.init_medical, file, "RvMedInitMedical");
  ok &= resolve(&l.init_geominfo, file, "RvMedInitDcmGeominfo");
  ok &= resolve(&l.process, file, "RvMedProcess");
  ok &= resolve(&l.check_cancel, file, "RvMedCheckCancelCallback");
  ok &= resolve(&l.slice_clean, file, "RvMedSliceClean");
  ok &= resolve(&l.get_curve, file, "RvMedGetCurve");
  ok &= resolve(&l.get_geominfo, file, "RvMedGetGeominfo");
  ok &= resolve(&l.load_parameter_file, file, "RvMedLoadParameterFile");
  const bool active = resolve(&l.active, file, "RvMedActive");
  if (!g_options.batch) ok &= active && resolve(&l.create_windows, file, "RvMedCreateWindows");
  if (!ok) {
    MsgBoxOk("DLL function load failed (1)");
    return 0;
  }
  l.init();
  return 1;
}

int unload_medical_plugin() {
  if (g_library.module) {
    if (g_library.end) g_library.end();
    free_library(g_library.module);
  }
  g_library = MedicalLibrary{};
  return 1;
}

bool medical_plugin_loaded() { return g_library.process != nullptr; }

int medical_cancel_poll() {
  if (g_cancel) return g_cancel;
  if (!progress_poll() || progress_stop_flag) g_cancel = 1;
  if (g_cancel && MsgBoxYesNoInRun("Do you really want to stop the calculation?", 1) != 1) {
    g_cancel = 0;
    progress_stop_flag = 0;
  }
  return g_cancel;
}

MedicalSlice segment_slice(const MedicalParams& params, const fs::path& file) {
  MedicalSlice out;
  if (!medical_plugin_loaded()) {
    MsgBoxOk("DLL not loaded");
    return out;
  }
  std::vector<int32_t> slice(static_cast<std::size_t>(get_header_length_for_subtype(INTERSET3)), 0);
  init_record(slice.data(), NODE, INTERSET3);
  set_record_word20(slice.data(), kSliceKind);
  int curves = 0;
  if (!g_cancel) {
    curves = g_library.process(file.c_str(), params);
    if (!g_cancel) {
      std::array<unsigned char, kMedicalGeominfoBytes> geometry{};
      g_library.get_geominfo(geometry.data());
    }
  }
  for (int i = 0; i < curves && !g_cancel; ++i) {
    int count = 0;
    const float* points = g_library.get_curve(i, &count);
    // Fewer than four control points make no segment.
    if (!points || count < 4) continue;
    const std::vector<int32_t> curve = sampled_curve(points, count);
    out.points += rec_datalen(curve.data()) / 3;
    append_child(slice, curve);
  }
  out.curves = std::max(curves, 0);
  if (out.curves > 0 && out.points > 2) align_slice(slice);
  g_library.slice_clean();
  if (!g_cancel && rec_datalen(slice.data()) > 0) out.record = std::move(slice);
  return out;
}

std::vector<fs::path> medical_slice_files(const fs::path& folder, const std::string& pattern) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    if (!it->is_regular_file(type_ec)) continue;
    if (ends_with_nocase(it->path().filename().string(), pattern)) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
  return files;
}

fs::path create_medical_stl_name(const fs::path& folder, const std::tm& when) {
  const std::string base = format("slc%02d%02d%02d_%02d%02d%02d", when.tm_year % 100, when.tm_mon + 1,
                                  when.tm_mday, when.tm_hour, when.tm_min, when.tm_sec);
  for (int k = 0; k <= kMaxStlSuffix; ++k) {
    const fs::path path = folder / (k == 0 ? base + ".stl" : base + format("%02d", k) + ".stl");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    if (errno != EEXIST) break;
  }
  return {};
}

void MedicalTimeEstimate::add(int k, double last) {
  if (k < 1) return;
  mean_ = ((k - 1) * mean_ + last) / k;
  ring_[seen_ % 5] = last;
  ++seen_;
}

double MedicalTimeEstimate::per_file() const {
  if (seen_ <= 5) return mean_;
  double ring = 0;
  for (double d : ring_) ring += d;
  return (mean_ + ring / 5) / 2;
}

int import_medical_slices(const fs::path& folder, const std::string& pattern,
                          MedicalImportReport* report) {
  MedicalImportReport local;
  MedicalImportReport& r = report ? *report : local;
  r = MedicalImportReport{};
  g_cancel = 0;
  progress_stop_flag = 0;
  if (!load_medical_plugin()) return 0;
  MedicalLibrary& l = g_library;
  l.check_cancel(medical_cancel_poll);
  MedicalParams params{};
  if (!l.get_params(&params)) {
    MsgBoxOk("Parameter load failed");
    return 0;
  }
  l.init_medical();
  if (!g_options.batch) {
    // The module's own windows: the host waits until they are closed,
    // polling the progress window at a gentle pace.
    l.create_windows(folder.c_str(), pattern.c_str(), nullptr);
    while (l.active() && progress_poll()) usleep(50000);
    unload_medical_plugin();
    return 1;
  }
  const int result = l.load_parameter_file(folder.c_str(), &params, nullptr);
  if (!result) {
    MsgBoxOk("Param file is not correct");
    unload_medical_plugin();
    return 0;
  }
  BeginBusyCursor();
  if (!model_buffer) model_block_init();
  const bool keep = g_options.keep_curves != 0;

  if (!keep) {
    const std::time_t now = std::time(nullptr);
    std::tm when{};
    localtime_r(&now, &when);
    r.stl = create_medical_stl_name(folder, when);
    if (r.stl.empty()) {
      EndBusyCursor();
      MsgBoxOk(format("Cannot create the STL file in %s", folder.c_str()).c_str());
      unload_medical_plugin();
      return 0;
    }
    SetStatusText(r.stl.c_str());
  }

  std::vector<int32_t> slices = new_group("Segmentation slices");
  if (keep) {
    if (model_buffer_room(static_cast<std::size_t>(rec_totlen(model_buffer)) + slices.size() + 16))
      r.group = lastinsert(model_buffer, model_buffer, slices.data());
    if (r.group) {
      hook::model_list_shift_from(r.group, rec_totlen(r.group));
      std::size_t inserted = 0;
      add_filename_record(&r.group, model_buffer, folder.string(), &inserted);
    }
  }

  const std::vector<fs::path> files = medical_slice_files(folder, pattern);
  const int n = static_cast<int>(files.size());
  r.files = n;
  SetStatusText("Press ESC if you want to stop the operation");
  show_progress_window();
  const auto start = std::chrono::steady_clock::now();
  const auto since = [](std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
  };
  auto previous = start;
  MedicalTimeEstimate estimate;
  int last_curves = 0, last_points = 0, stl_slices = 0;
  bool stl_started = false, stl_written = false;
  for (int k = 0; k < n; ++k) {
    const double elapsed = since(start);
    std::string text = format("Processing slice %d of %d (%d%% ready), time: %s, left: ", k + 1, n,
                              static_cast<int>(std::lround(k * 100.0 / n)), clock_text(elapsed).c_str());
    if (k > 0) {
      estimate.add(k, since(previous));
      text += clock_text((n - k) * estimate.per_file()) + " (estimate)";
      text += format(", %d (%d) crv %d (%d) pts", last_curves, r.curves, last_points, r.points);
    } else {
      text += "---";
    }
    previous = std::chrono::steady_clock::now();
    SetStatusText(text.c_str());
    file_progress_set_label(text.c_str());
    file_progress_set_percent(k * 100 / n);
    if (medical_cancel_poll()) break;

    MedicalSlice slice;
    if (k % g_options.step == 0) {
      slice = segment_slice(params, files[static_cast<std::size_t>(k)]);
      ++r.processed;
      if (slice.record.empty() || slice.curves < 1 || slice.points < 1) ++r.empty;
    }
    if (g_cancel) break;
    if (!slice.record.empty()) {
      if (keep) {
        if (r.group) append_to_model_group(&r.group, slice.record);
      } else {
        append_child(slices, slice.record);
        if (++stl_slices >= 2) {
          // Until a skin went into the file, each pair starts it afresh.
          const std::string path = r.stl.string();
          stl_started = true;
          stl_written |= make_triangle_skin(slices.data(), path.c_str(),
                                            stl_written ? SKIN_CALL_NEXT : SKIN_CALL_FIRST) != nullptr;
          drop_first_child(slices);
          // The skin closes the progress window when it is done.
          show_progress_window();
        }
      }
    }
    r.visited = k + 1;
    last_curves = slice.curves;
    last_points = slice.points;
    r.curves += slice.curves;
    r.points += slice.points;
  }
  file_progress_hide();
  if (!keep) {
    bool closed = false;
    if (stl_started) closed = make_triangle_skin(slices.data(), r.stl.c_str(), SKIN_CALL_LAST) != nullptr;
    std::error_code ec;
    // The name made for the file stays only when a skin went into it.
    if (!stl_written || !closed || fs::file_size(r.stl, ec) == 0) {
      fs::remove(r.stl, ec);
      r.stl.clear();
    }
  }
  EndBusyCursor();

  r.cancelled = g_cancel != 0;
  std::string status;
  if (r.cancelled) {
    status = format("Cancelled after %d slices", r.visited);
  } else {
    status = r.processed < n ? format("Segmentation ready. %d of %d slices processed", r.processed, n)
                             : format("Segmentation ready. %d slices processed", n);
    if (r.empty > 0) status += format(" (%d empty)", r.empty);
  }
  status += ", total time: " + clock_text(since(start));
  status += format(". Curves: %d, points: %d", r.curves, r.points);
  r.status = status;
  SetStatusText(status.c_str());
  unload_medical_plugin();
  return result;
}

void medical_host_reset() {
  unload_medical_plugin();
  g_options = MedicalOptions{};
  g_library_path.clear();
  g_cancel = 0;
}
