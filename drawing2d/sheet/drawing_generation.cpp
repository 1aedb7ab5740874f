#include "drawing2d/sheet/drawing_generation.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "core/header_fields.h"
#include "core/msgout.h"
#include "core/record_buffer.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "drawing2d/sheet/drawing2d_values.h"
#include "drawing2d/sheet/drawing_table.h"
#include "drawing2d/sheet/section_lines.h"
#include "drawing2d/sheet/sheet_hooks.h"
#include "drawing2d/sheet/view_layout.h"
#include "mesh/errors.h"
#include "mesh/repair/meshpart_entry.h"
#include "mesh/repair/view_prepare.h"
#include "mesh/tolerance.h"
#include "mesh/tritri.h"
#include "model/display_tolerance.h"
#include "surfaces/surface_triangulation.h"

namespace {

SeparationEntries tool_entries() {
  SeparationEntries e;
  e.run_views = meshpart_run_views;
  e.prepare_view = meshpart_prepare_view;
  e.release = meshpart_release;
  return e;
}

constexpr int32_t kMsgNoMemory = 1185;

SeparationEntries g_entries = tool_entries();
DrawingGenerationState g_state;

// The program-wide values a separation call changes, put back when the
// scope ends.
class ToleranceScope {
 public:
  ToleranceScope()
      : tolerance_(point_tolerance),
        size_(model_size),
        distance_(error_distance),
        min_size_(error_min_size) {}
  ~ToleranceScope() {
    point_tolerance = tolerance_;
    model_size = size_;
    error_distance = distance_;
    error_min_size = min_size_;
  }
  ToleranceScope(const ToleranceScope&) = delete;
  ToleranceScope& operator=(const ToleranceScope&) = delete;

 private:
  float tolerance_;
  float size_;
  float distance_;
  double min_size_;
};

// The point tolerance and the error filter size of a separation call.
void use_tolerance(float tolerance) {
  point_tolerance = tolerance;
  error_distance = tolerance * static_cast<float>(STG_ED_ERROR_FILTER_COEFF);
}

// The three buffers of one view, each with an empty COLLECTION root.
struct ViewBuffers {
  std::array<RecordBuffer, 3> b{};
  bool ok = true;
  ViewBuffers() {
    for (RecordBuffer& r : b)
      if (!buffer_append_new_record(&r, NODE, COLLECTION, nullptr)) ok = false;
  }
  ~ViewBuffers() {
    for (RecordBuffer& r : b) free_record_buffer(&r);
  }
  ViewBuffers(const ViewBuffers&) = delete;
  ViewBuffers& operator=(const ViewBuffers&) = delete;
};

// The view from the buffers as a new entry, laid out; 1, or 0.
int store_view(int32_t kind, ViewBuffers& v, const float* matrix) {
  if (!add_drawing(kind, v.b[0].root, v.b[1].root, v.b[2].root, matrix)) return 0;
  place_new_view(kind, drawing_count() - 1);
  return 1;
}

// One view from the run into the buffers; 1, or 0 on failure or Stop.
int prepare(const double* normal, const double* point, int view, const double* tolerance,
            ViewBuffers& v, float* matrix) {
  ToleranceScope scope;
  use_tolerance(g_state.tool_tolerance);
  return g_entries.prepare_view(g_state.tool, normal, point, view, tolerance, &v.b[0], &v.b[1],
                                &v.b[2], get_hatch_step(), matrix);
}

void release_tool() {
  ToleranceScope scope;  // the tool puts back what it saw at its start
  if (g_entries.release) g_entries.release();
  g_state.tool = nullptr;
}

// The triangle model that stands for a model with surfaces; null (with the
// reason shown) when it cannot be had.
int32_t* triangulated_model(int32_t* model) {
  // The display tolerance at the finest shading accuracy (2); the setting
  // itself stays as it is.
  float accuracy = 0.0f;
  if (!model_display_tolerance(model, 2, &accuracy)) accuracy = 2.0f * g_state.surface_accuracy;
  g_state.surface_accuracy = accuracy * 0.5f;
  g_state.section_tolerance = g_state.surface_accuracy;
  int failed = 0;
  const char* name = get_record_name(model);
  int32_t* result = triangulate_surfaces(0, name ? name : "", model, &failed, name ? name : "");
  if (!result) show_message(failed == -1 ? kMsgSurfaceDrawing : kMsgNoViews);
  return result;
}

}  // namespace

SeparationEntries& separation_entries() { return g_entries; }
void separation_entries_reset() { g_entries = tool_entries(); }
DrawingGenerationState& drawing_generation() { return g_state; }

std::vector<std::string> separation_arguments(float tolerance) {
  char m[64];
  const auto r = std::to_chars(m, m + sizeof m - 1, static_cast<double>(tolerance),
                               std::chars_format::fixed, 6);
  *r.ptr = '\0';
  return {"meshpart", "-Fb", "-f", "dummy", "-V7", "-Ob", "-o", "dummy2", "-t 1",
          "-h", "dummy3", "-m", m};
}

int32_t* generate_drawings(int32_t* model) {
  clear_drawings();
  if (g_state.tool) release_tool();
  g_state.failed_views = 0;
  if (!model) return nullptr;
  ToleranceScope scope;
  set_model_size_tolerance(model);
  g_state.tool_tolerance = point_tolerance * 10.0f;
  use_tolerance(g_state.tool_tolerance);
  g_state.tool_args = separation_arguments(g_state.tool_tolerance);
  std::vector<char*> argv;
  for (std::string& s : g_state.tool_args) argv.push_back(s.data());
  argv.push_back(nullptr);
  setenv("RV_MESHPART", "Separate for 2D Drawing", 1);

  int32_t* source = model;
  if (record_contains_surface(model)) {
    source = triangulated_model(model);
    if (!source) {
      sheet_hooks().progress_close_and_enable();
      return nullptr;
    }
  }

  progress_stop_flag = 0;
  g_state.tool = g_entries.run_views(static_cast<int>(g_state.tool_args.size()), argv.data(),
                                     source);
  // The run changed the values for its own use; each view sets them again.
  use_tolerance(g_state.tool_tolerance);
  const bool started = g_state.tool != nullptr;
  bool stopped = progress_stop_flag != 0;
  int made = 0;
  for (int kind = 0; started && !stopped && kind < kDrawing2dViews; ++kind) {
    if (!get_active_view_flag(kind)) continue;
    ViewBuffers v;
    if (!v.ok) {
      show_message(kMsgNoMemory);
      break;
    }
    float matrix[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    if (prepare(nullptr, nullptr, kind, nullptr, v, matrix) && store_view(kind, v, matrix)) {
      ++made;
      continue;
    }
    if (progress_stop_flag) {
      stopped = true;
      break;
    }
    ++g_state.failed_views;
    show_message_with_text(kMsgViewFailed, view_label(kind));
  }
  if (made > 0) {
    make_header_block();
    arrange_views();
  }
  sheet_hooks().progress_close_and_enable();
  if (made > 0) return model;
  if (!stopped && g_state.failed_views == 0) show_message(kMsgNoViews);
  release_tool();
  return nullptr;
}

int add_section_view(const double normal[3], const double point[3]) {
  if (!g_state.tool || !normal || !point) return 0;
  ViewBuffers v;
  if (!v.ok) return 0;
  float matrix[12];
  copy_current_view_matrix(matrix);
  const double tolerance = g_state.section_tolerance;
  int ok = prepare(normal, point, -1, &tolerance, v, matrix);
  if (ok) {
    const int32_t kind = std::fabs(normal[1]) < std::fabs(normal[0]) ? kViewSectionFirst
                                                                      : kViewSectionFirst + 1;
    ok = store_view(kind, v, matrix);
    if (ok) place_section_view(normal);
  }
  sheet_hooks().progress_close_and_enable();
  return ok;
}

int add_single_view(int kind) {
  if (!g_state.tool || kind < 0 || kind >= kDrawing2dViews) return 0;
  ViewBuffers v;
  if (!v.ok) return 0;
  float matrix[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  int ok = prepare(nullptr, nullptr, kind, nullptr, v, matrix);
  if (ok) ok = store_view(12 + kind, v, matrix);
  sheet_hooks().progress_close_and_enable();
  return ok;
}

void release_drawing_tool() {
  if (g_state.tool) release_tool();
}

bool drawing_tool_running() { return g_state.tool != nullptr; }

void drawing_generation_reset() {
  g_entries = tool_entries();
  g_state = DrawingGenerationState{};
}
