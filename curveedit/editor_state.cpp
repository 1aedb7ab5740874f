#include "curveedit/editor_state.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <new>
#include <unordered_set>

#include "curveedit/curve_core.h"
#include "curveedit/editor_view.h"
#include "curveedit/operations.h"
#include "curveedit/painter.h"
#include "curveedit/tool_window.h"

namespace {

EditorState g_state;

// Until the application installs its message box: the error stream.
void write_message(const char* text) { std::fprintf(stderr, "%s\n", text); }
void (*g_message_box)(const char*) = write_message;

// The integer edit parameters (all but 1 and 9).
int32_t* int_param(EditorBlock& b, int p) {
  switch (p) {
    case 2: return &b.GridOblique;
    case 3: return &b.SnapOn;
    case 4: return &b.PointVis;
    case 5: return &b.PolyVis;
    case 6: return &b.OrigVis;
    case 7: return &b.RadVis;
    case 8: return &b.KnotVis;
    case 10: return &b.LockOn;
    case 11: return &b.EscUndoes;
    case 12: return &b.HideTools;
    case 13: return &b.CloseOnSave;
    case 14: return &b.SpareParam;
    case 15: return &b.LockZero;
    case 16: return &b.LockFixed;
    case 17: return &b.LockPoints;
    case 18: return &b.LockEnds;
    case 19: return &b.LockNeighbours;
    case 20: return &b.LockAngular;
    case 21: return &b.LockTangency;
    case 22: return &b.LockCurve;
    default: return nullptr;
  }
}

struct KeyedSetting {
  const char* key;
  int32_t EditorBlock::*field;
};

// The order in which the settings are written.
constexpr KeyedSetting kExported[] = {
    {"KnotVis", &EditorBlock::KnotVis},       {"LockOn", &EditorBlock::LockOn},
    {"OrigVis", &EditorBlock::OrigVis},       {"PointVis", &EditorBlock::PointVis},
    {"PolyVis", &EditorBlock::PolyVis},       {"GridOn", &EditorBlock::GridOn},
    {"SnapOn", &EditorBlock::SnapOn},         {"RadVis", &EditorBlock::RadVis},
    {"LockZero", &EditorBlock::LockZero},     {"LockFixed", &EditorBlock::LockFixed},
    {"LockPoints", &EditorBlock::LockPoints}, {"LockEnds", &EditorBlock::LockEnds},
    {"LockNeighbours", &EditorBlock::LockNeighbours}, {"LockTangency", &EditorBlock::LockTangency},
    {"LockAngular", &EditorBlock::LockAngular}, {"LockCurve", &EditorBlock::LockCurve},
};

// The order in which they are read; LockEnds is never read.
constexpr KeyedSetting kImported[] = {
    {"KnotVis", &EditorBlock::KnotVis},       {"OrigVis", &EditorBlock::OrigVis},
    {"PointVis", &EditorBlock::PointVis},     {"PolyVis", &EditorBlock::PolyVis},
    {"RadVis", &EditorBlock::RadVis},         {"GridOn", &EditorBlock::GridOn},
    {"SnapOn", &EditorBlock::SnapOn},         {"LockOn", &EditorBlock::LockOn},
    {"LockZero", &EditorBlock::LockZero},     {"LockFixed", &EditorBlock::LockFixed},
    {"LockPoints", &EditorBlock::LockPoints}, {"LockNeighbours", &EditorBlock::LockNeighbours},
    {"LockTangency", &EditorBlock::LockTangency}, {"LockAngular", &EditorBlock::LockAngular},
    {"LockCurve", &EditorBlock::LockCurve},
};

int32_t float_word(float v) { return std::bit_cast<int32_t>(v); }
float word_float(int32_t w) { return std::bit_cast<float>(w); }

// Colour component 0..1 to its byte.
uint32_t colour_byte(float c) { return static_cast<uint32_t>(truncate_to_int(c * 255.0f)) & 0xFFu; }

std::size_t curve_bytes(const EditorCurve& c) {
  return sizeof(EditorCurve) + c.points.capacity() * sizeof(EditorPoint) +
         c.span_cache.capacity() * sizeof(std::optional<SpanSamples>);
}

// Adopts checkpoint idx as the live state.
void restore_entry(std::size_t idx) {
  EditorState& s = g_state;
  const UndoEntry& e = s.undo_stack[idx];
  // Samples of curves leaving the live table are not kept in the history.
  std::unordered_set<const EditorCurve*> incoming;
  for (const CurveRef& c : e.block.curves) incoming.insert(c.get());
  for (const CurveRef& c : s.block.curves)
    if (!incoming.count(c.get())) {
      c->span_cache.clear();
      c->span_cache.shrink_to_fit();
    }
  s.block = e.block;
  s.point_selection = e.selection;
  s.band_points = e.band_points;
  s.band_anchor = e.band_anchor;
  s.band_state = e.band_state;
  s.current_curve = e.current_curve;
  redraw_views(1);
  refresh_tool_fields();
}

}  // namespace

EditorState& ce_state() { return g_state; }

EditorCurve& curve_for_edit(int32_t index) {
  CurveRef& r = g_state.block.curves[static_cast<std::size_t>(index)];
  if (r.use_count() > 1) {
    auto copy = std::make_shared<EditorCurve>(*r);
    copy->span_cache = std::move(r->span_cache);
    r->span_cache.clear();
    r = std::move(copy);
  }
  return *r;
}

int32_t find_curve_key(int32_t key) {
  const auto& curves = g_state.block.curves;
  for (std::size_t i = 0; i < curves.size(); ++i)
    if (curves[i]->key == key) return static_cast<int32_t>(i);
  return -1;
}

void ce_message(const char* text) { g_message_box(text); }

void set_ce_message_box(void (*box)(const char* text)) { g_message_box = box ? box : write_message; }

// ---- Host interface -------------------------------------------------------------------

void curveedit_reset_state() {
  EditorState& s = g_state;
  EditorBlock& b = s.block;
  b.edit_state = 4;
  b.GridOblique = 1;
  b.KnotVis = 0;
  b.OrigVis = b.PointVis = b.PolyVis = 1;
  b.RadVis = 0;
  b.LockOn = b.LockZero = b.LockFixed = b.LockPoints = b.LockNeighbours = b.LockTangency =
      b.LockAngular = b.LockCurve = 1;
  b.advanced_tools = b.EscUndoes = b.HideTools = b.SpareParam = b.CloseOnSave = 0;
  s.band_state = 0;
  s.drag_screen = {};
  s.drag_origin = {};
  s.drag_selection_index = 0;
  s.current_curve = -1;
  s.undo_position = 0;
  s.undo_count = 0;
  s.undo_stack.clear();
  curveedit_import_settings();
  s.editor_initialised = 1;
}

CE_DB_Tools* curveedit_open(int count, const EditorWindow* windows, float red, float green, float blue,
                            float grid_step, int snap, int grid) {
  if (count < 1 || count > 4) return nullptr;
  EditorState& s = g_state;
  EditorBlock& b = s.block;
  if (count < view_count()) ce_painter().forget_views_from(count);
  b.views.assign(static_cast<std::size_t>(count), EditorView{});
  for (int i = 0; i < count; ++i)
    b.views[static_cast<std::size_t>(i)].window = windows ? windows[i] : nullptr;
  b.active_view = 0;
  b.curves.clear();
  s.point_selection.clear();
  s.current_curve = -1;
  // Checkpoints of an editor opened again without a close are of other curves.
  s.undo_stack.clear();
  s.undo_position = s.undo_count = 0;
  b.editor_colour = colour_byte(red) | colour_byte(green) << 8 | colour_byte(blue) << 16;
  b.grid_step = grid_step == 0.0f ? 10.0f : grid_step;
  b.SnapOn = snap;
  b.GridOn = grid;
  if (!s.editor_initialised) curveedit_reset_state();
  if (b.HideTools) {
    b.LockTangency = b.LockPoints = b.LockNeighbours = b.LockFixed = b.LockEnds = b.LockCurve =
        b.LockAngular = b.LockZero = b.LockOn = b.OrigVis = b.GridOblique = 0;
  }
  return create_tool_window();
}

void curveedit_matrix_3x4_to_4x4(const float source[12], float destination[16]) {
  for (int i = 0; i < 12; ++i) destination[i] = source[i];
  destination[12] = destination[13] = destination[14] = 0.0f;
  destination[15] = 1.0f;
}

int curveedit_set_view(int v, const float screen_to_model[12], const float model_to_screen[12], int left,
                       int top, int right, int bottom) {
  EditorState& s = g_state;
  if (view_count() == 0 || v < 0 || v >= view_count()) return 0;
  EditorView& w = s.block.views[static_cast<std::size_t>(v)];
  curveedit_matrix_3x4_to_4x4(screen_to_model, w.screen_to_model.data());
  curveedit_matrix_3x4_to_4x4(model_to_screen, w.model_to_screen.data());
  ModelPoint o{}, a{}, u{};
  pixel_to_model(v, {0, 0}, &o);
  pixel_to_model(v, {1000, 0}, &a);
  pixel_to_model(v, {0, -1000}, &u);
  ModelPoint right_dir{a[0] - o[0], a[1] - o[1], a[2] - o[2]};
  ModelPoint up_dir{u[0] - o[0], u[1] - o[1], u[2] - o[2]};
  w.pixel_size = model_distance(a, o) / 1000.0f;
  for (ModelPoint* d : {&right_dir, &up_dir}) {
    const float len2 = (*d)[0] * (*d)[0] + (*d)[1] * (*d)[1] + (*d)[2] * (*d)[2];
    if (len2 > 0.0f) {
      const float len = std::sqrt(len2);
      for (float& c : *d) c /= len;
    }
  }
  w.axes[0] = right_dir;
  w.axes[1] = up_dir;
  w.axes[2] = normalised_cross(right_dir, up_dir);
  if (s.band_state == 1) model_to_pixel(v, s.band_anchor, &s.band_points[0]);
  const float ra = std::fabs(w.model_to_screen[8]), rb = std::fabs(w.model_to_screen[9]),
              rc = std::fabs(w.model_to_screen[10]);
  if (ra - 1.0f < 0.001f && rb < 0.001f && rc < 0.001f)
    w.axis_view = 1;
  else if (ra < 0.001f && rb - 1.0f < 0.001f && rc < 0.001f)
    w.axis_view = 2;
  else if (ra < 0.001f && rb < 0.001f && rc - 1.0f < 0.001f)
    w.axis_view = 3;
  else
    w.axis_view = 0;
  w.left = left, w.top = top, w.right = right, w.bottom = bottom;
  return 1;
}

int curveedit_add_curve(int key, int point_count, int type, float red, float green, float blue,
                        uint32_t flags, int closed, const float* points) {
  if (type < 0 || type > 2) return 0;
  if (point_count < 0 || (point_count > 0 && !points)) return 0;
  EditorState& s = g_state;
  try {
    auto c = std::make_shared<EditorCurve>();
    c->key = key;
    c->type = type;
    c->red = red, c->green = green, c->blue = blue;
    c->closed = closed != 0 ? 1 : 0;
    c->flags = flags;
    c->points.resize(static_cast<std::size_t>(point_count));
    for (std::size_t i = 0; i < c->points.size(); ++i)
      c->points[i] = {points[3 * i], points[3 * i + 1], points[3 * i + 2], type == 0 ? 1 : 0};
    auto& p = c->points;
    const std::size_t n = p.size();
    if (c->spline()) {
      for (std::size_t w = 0; w < n;) {
        std::size_t i = 1;
        for (; i <= 2; ++i) {
          if (w + i >= n) break;
          if (!(model_distance({p[w].x, p[w].y, p[w].z}, {p[w + i].x, p[w + i].y, p[w + i].z}) < 0.001f))
            break;
          p[w + i] = {p[w].x, p[w].y, p[w].z, 0};
        }
        p[w].weight = static_cast<int32_t>(i);
        w += i;
      }
    }
    if (c->closed == 1) {
      std::size_t distinct = 0;
      for (std::size_t i = 0; i < n; i += static_cast<std::size_t>(std::max(p[i].weight, 1))) ++distinct;
      if (distinct <= 2) c->closed = 0;
    }
    s.block.curves.push_back(std::move(c));
  } catch (const std::bad_alloc&) {
    ce_message("Failed to allocate memory for curve");
    return 0;
  }
  redraw_views(0);
  s.block.edit_state = 0;
  s.current_curve = -1;
  for (int32_t i = 0; i < curve_count(); ++i)
    if (curve_at(i).count() == 0) {
      s.current_curve = i;
      s.block.edit_state = 6;
      break;
    }
  refresh_tool_buttons();
  return 1;
}

int curveedit_get_curve(int key, int* count, float* red, float* green, float* blue, int* closed,
                        float* points) {
  const int32_t i = find_curve_key(key);
  if (i < 0) return 0;
  const EditorCurve& c = curve_at(i);
  if (count) *count = c.count();
  if (red) *red = c.red;
  if (green) *green = c.green;
  if (blue) *blue = c.blue;
  if (closed) *closed = c.closed;
  if (points && c.count() > 0) {
    const EditorPoint* first = &c.points[0];
    for (std::size_t k = 0; k < c.points.size(); ++k) {
      if (c.points[k].weight > 0) first = &c.points[k];
      points[3 * k] = first->x;
      points[3 * k + 1] = first->y;
      points[3 * k + 2] = first->z;
    }
  }
  return 1;
}

int curveedit_get_curve_info(int key, int parameter, int32_t* value) {
  if (curve_count() == 0) {
    ce_message("Attempt to get info when no curves present");
    return 0;
  }
  const int32_t i = find_curve_key(key);
  if (i < 0) {
    ce_message("Attempt to get info from unknown curve");
    return 0;
  }
  if (parameter < 1 || parameter > 11) {
    ce_message("Unhandled curve param passed to TavelVELTRA");
    return 0;
  }
  const EditorCurve& c = curve_at(i);
  int32_t w = 0;
  switch (parameter) {
    case 1: w = static_cast<int32_t>(c.flags); break;
    case 2: w = float_word(c.red); break;
    case 3: w = float_word(c.green); break;
    case 4: w = float_word(c.blue); break;
    case 5: w = c.repeat; break;
    case 6: w = c.repeat_length; break;
    case 7: w = c.mirror_repeats; break;
    case 8: w = point_ordinal(i, c.count()); break;
    case 9: w = c.count(); break;
    case 10: w = c.closed; break;
    default: w = c.lock_mode; break;
  }
  if (value) *value = w;
  return 1;
}

int curveedit_change_curve(int key, int parameter, const int32_t* value) {
  const int32_t i = find_curve_key(key);
  if (i < 0) {
    ce_message("Attempt to change unknown curve");
    return 0;
  }
  if (parameter < 1 || (parameter > 7 && parameter != 11) || !value) {
    ce_message("Unhandled curve param passed to TavelVELTRA");
    return 0;
  }
  EditorCurve& c = curve_for_edit(i);
  const int32_t w = *value;
  switch (parameter) {
    case 1: c.flags = static_cast<uint32_t>(w); break;
    case 2: c.red = word_float(w); break;
    case 3: c.green = word_float(w); break;
    case 4: c.blue = word_float(w); break;
    case 5: c.repeat = w; break;
    case 6: c.repeat_length = w; break;
    case 7: c.mirror_repeats = w; break;
    default: c.lock_mode = w; break;
  }
  redraw_views(0);
  return 1;
}

int curveedit_get_edit_param(int parameter, int32_t* value) {
  EditorBlock& b = g_state.block;
  if (parameter < 1 || parameter > 22) {
    ce_message("Unhandled edit param passed to TavelVELTRA");
    return 0;
  }
  if (!value) return 0;
  if (parameter == 1) {
    value[0] = float_word(b.grid_step);
  } else if (parameter == 9) {
    for (int k = 0; k < 3; ++k) value[k] = float_word(b.fixed_point[static_cast<std::size_t>(k)]);
  } else {
    value[0] = *int_param(b, parameter);
  }
  return 1;
}

int curveedit_set_edit_param(int parameter, const int32_t* value) {
  EditorState& s = g_state;
  if (!s.editor_initialised) curveedit_reset_state();
  if (parameter < 1 || parameter > 22) {
    ce_message("Unhandled edit param passed to TavelVELTRA");
    return 0;
  }
  if (!value) return 0;
  EditorBlock& b = s.block;
  if (parameter == 1) {
    b.grid_step = word_float(value[0]);
  } else if (parameter == 9) {
    for (int k = 0; k < 3; ++k) b.fixed_point[static_cast<std::size_t>(k)] = word_float(value[k]);
  } else {
    *int_param(b, parameter) = value[0];
  }
  redraw_views(0);
  return 1;
}

void curveedit_set_callback(DocumentCallback callback) {
  g_state.document_callback = callback;
  refresh_tool_buttons();
}

int curveedit_set_status_callback(StatusCallback callback) {
  g_state.status_callback = callback;
  return 1;
}
int curveedit_set_int_writer(IntWriter writer) {
  g_state.write_int_setting = writer;
  return 1;
}
int curveedit_set_int_reader(IntReader reader) {
  g_state.read_int_setting = reader;
  return 1;
}
int curveedit_set_float_writer(FloatWriter writer) {
  g_state.write_float_setting = writer;
  return 1;
}
int curveedit_set_float_reader(FloatReader reader) {
  g_state.read_float_setting = reader;
  return 1;
}

int curveedit_status_text(const char* text) {
  if (!g_state.status_callback) return 0;
  return g_state.status_callback(text ? text : "");
}

int curveedit_set_input_flag(int flag) {
  const int previous = g_state.block.advanced_tools;
  g_state.block.advanced_tools = flag;
  if (tool_window_exists() && tool_window_host().show) {
    tool_window_host().show(false);
    tool_window_host().show(true);
  }
  return previous;
}

int curveedit_offset_curve() {
  curveedit_push_undo();
  return curveedit_operation(5188, g_state.block.active_view, 0);
}

int curveedit_close() {
  EditorState& s = g_state;
  // A pick under way ends with nothing picked.
  cancel_pick();
  if (!s.block.HideTools) curveedit_export_settings();
  redraw_views(0);
  clear_point_selection();
  s.undo_stack.clear();
  s.undo_stack.shrink_to_fit();
  s.undo_position = 0;
  s.undo_count = 0;
  s.block.views.clear();
  ce_painter().forget_views_from(0);
  s.block.curves.clear();
  s.current_curve = -1;
  s.document_callback = nullptr;
  destroy_tool_window();
  s.editor_initialised = 0;
  return 1;
}

void curveedit_push_undo() {
  EditorState& s = g_state;
  if (s.undo_position < s.undo_count) {
    s.undo_stack.resize(static_cast<std::size_t>(s.undo_position));
    s.undo_count = s.undo_position;
  }
  UndoEntry e;
  e.block = s.block;
  e.band_points = s.band_points;
  e.band_anchor = s.band_anchor;
  e.band_state = s.band_state;
  e.current_curve = s.current_curve;
  e.selection = s.point_selection;
  s.undo_stack.push_back(std::move(e));
  s.undo_count = static_cast<int32_t>(s.undo_stack.size());
  s.undo_position = s.undo_count;
  refresh_tool_buttons();
}

void undo_step() {
  EditorState& s = g_state;
  const int32_t p = s.undo_position;
  if (p <= 0) return;
  if (p == s.undo_count) curveedit_push_undo();
  s.undo_position = p - 1;
  restore_entry(static_cast<std::size_t>(p - 1));
}

void redo_step() {
  EditorState& s = g_state;
  if (s.undo_position >= s.undo_count - 1) return;
  ++s.undo_position;
  restore_entry(static_cast<std::size_t>(s.undo_position));
}

std::size_t undo_history_bytes() {
  const EditorState& s = g_state;
  std::unordered_set<const EditorCurve*> counted;
  for (const CurveRef& c : s.block.curves) counted.insert(c.get());
  std::size_t bytes = s.undo_stack.capacity() * sizeof(UndoEntry);
  for (const UndoEntry& e : s.undo_stack) {
    bytes += e.block.views.capacity() * sizeof(EditorView) + e.block.curves.capacity() * sizeof(CurveRef) +
             e.selection.capacity() * sizeof(SelectedPoint);
    for (const CurveRef& c : e.block.curves)
      if (counted.insert(c.get()).second) bytes += curve_bytes(*c);
  }
  return bytes;
}

void curveedit_export_settings() {
  const EditorState& s = g_state;
  if (s.write_int_setting)
    for (const KeyedSetting& k : kExported) s.write_int_setting(k.key, s.block.*k.field);
  if (s.write_float_setting) s.write_float_setting("GridStep", s.block.grid_step);
}

void curveedit_import_settings() {
  EditorState& s = g_state;
  if (s.read_int_setting)
    for (const KeyedSetting& k : kImported) s.block.*k.field = s.read_int_setting(k.key);
  if (s.read_float_setting) {
    // A grid of no spacing (or none readable) keeps the spacing it has.
    const float g = s.read_float_setting("GridStep");
    if (std::isfinite(g) && g > 0.0f) s.block.grid_step = g;
  }
}
