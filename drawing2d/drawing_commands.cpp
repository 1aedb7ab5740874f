#include "drawing2d/drawing_commands.h"

#include <wx/filedlg.h>

#include <cstdio>
#include <filesystem>

#include "app/language.h"
#include "app/markup_link_dialog.h"
#include "app/message_boxes.h"
#include "core/shell.h"
#include "drawing2d/drawing_editor.h"
#include "drawing2d/sheet/circle_measures.h"
#include "drawing2d/sheet/drawing2d_values.h"
#include "drawing2d/sheet/drawing_table.h"
#include "drawing2d/sheet/drawing_texts.h"
#include "drawing2d/sheet/editor_view.h"
#include "drawing2d/sheet/measures.h"
#include "drawing2d/sheet/section_lines.h"
#include "drawing2d/sheet/view_layout.h"

namespace {

constexpr int32_t kMsgOpenPrompt = 41319;
constexpr int32_t kMsgSavePrompt = 41320;
constexpr int32_t kMsgPrintPrompt = 41321;
constexpr int32_t kMsgSettingsPrompt = 41322;
constexpr int32_t kMsgAnnotationPrompt = 41328;
constexpr int32_t kMsgAnnotationPlace = 41275;
constexpr int32_t kMsgEditMeasurePrompt = 41330;
constexpr int32_t kMsgSectionPosition = 41293;

constexpr int kToolSave = 2;
constexpr int kToolPrint = 3;
constexpr int kToolMoveHorizontal = 4;
constexpr int kToolMoveVertical = 5;
constexpr int kToolSettings = 6;
constexpr int kToolExtents = 11;
constexpr int kToolSection = 12;
constexpr int kToolMarkHole = 15;
constexpr int kToolHoleRadius = 17;
constexpr int kToolLineAngle = 18;
constexpr int kToolRoundRadius = 19;
constexpr int kToolBalloon = 20;
constexpr int kToolHeader = 21;
constexpr int kToolAnnotation = 22;
constexpr int kToolInsertView = 23;
constexpr int kToolEditMeasure = 24;

constexpr int kCursorArrow = 4;
constexpr int kZoomStep = 2;

constexpr const char* kDrawingFilter = "Tarvolund 2D drawing files (*.rvd)|*.rvd";

DrawingEditorState& st() { return drawing_editor(); }

std::string lang(int32_t id) { return GetLangString(id, 1); }

void set_tool(int state) {
  st().tool_state = state;
  update_tool_field();
}

// The common endings of the measure tools.
void finish_tool() {
  clear_pick_marks();
  st().measure_step = 1;
  show_editor_cursor(kCursorArrow);
  set_tool(kToolSelect);
  redraw_drawing_editor();
  st().drawing_modified = 1;
  show_prompt(kMsgDrawingReady);
}

void cancel_tool() {
  cancel_measure();
  st().measure_step = 1;
  show_editor_cursor(kCursorArrow);
  set_tool(kToolSelect);
  redraw_drawing_editor();
  show_prompt(kMsgDrawingCancelled);
}

// One step's redraw inside a tool: the sheet and the bar, the 3D views once
// at the tool's end.
void step_redraw() { render_drawing_sheet(); }

// Starts a mouse tool: state, cursor, its first prompt.
void start_tool(int state, int cursor, int32_t prompt, bool reset_step, bool cursor_now) {
  set_tool(state);
  if (reset_step) st().measure_step = 1;
  if (cursor_now) show_editor_cursor(cursor);
  else st().cursor_index = cursor;
  show_prompt(prompt);
}

// A modal command's frame around its dialog.
void modal_end(bool ok) {
  show_prompt(ok ? kMsgDrawingReady : kMsgDrawingCancelled);
  set_tool(kToolSelect);
}

std::optional<std::string> choose_file(bool save) {
  if (auto& h = drawing_command_hooks().choose_file) return h(save);
  const std::string prompt = lang(save ? kMsgSavePrompt : kMsgOpenPrompt);
  wxFileDialog dialog(drawing_editor_window(), wxString::FromUTF8(prompt), wxEmptyString,
                      wxEmptyString, kDrawingFilter,
                      save ? (wxFD_SAVE | wxFD_OVERWRITE_PROMPT) : wxFD_OPEN);
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  std::string path = dialog.GetPath().utf8_string();
  // A name typed without an extension gets ".rvd".
  if (save && std::filesystem::path(path).extension().empty()) path += ".rvd";
  return path;
}

void header_info_command();
void insert_view_command();

void annotation_command() {
  set_tool(kToolAnnotation);
  show_prompt(kMsgAnnotationPrompt);
  AnnotationDialogData data;
  if (!RunAnnotationDialog(nullptr, data)) {
    modal_end(false);
    return;
  }
  if (data.text.empty()) {
    modal_end(true);
    return;
  }
  start_annotation(data.text.c_str());
  set_tool(kToolAnnotation);
  show_prompt(kMsgAnnotationPlace);
}

void edit_measure_command() {
  set_tool(kToolEditMeasure);
  show_prompt(kMsgEditMeasurePrompt);
  const std::optional<std::string> picked =
      has_picked_measure_text() ? get_picked_text() : std::nullopt;
  if (!picked) {
    modal_end(true);
    return;
  }
  AnnotationDialogData data;
  data.text = *picked;
  const bool ok = RunAnnotationDialog(nullptr, data);
  if (ok && !data.text.empty()) {
    replace_measure_text(data.text.c_str());
    st().drawing_modified = 1;
  }
  modal_end(ok);
  redraw_drawing_editor();
}

void immediate(void (*work)()) {
  work();
  redraw_drawing_editor();
  show_prompt(kMsgDrawingReady);
}

void header_info_command() {
  set_tool(kToolHeader);
  show_prompt(41327);
  std::array<std::string, 25> cells;
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 5; ++c)
      if (const char* t = get_header_text(r, c)) cells[static_cast<std::size_t>(r * 5 + c)] = t;
  auto& hook = drawing_command_hooks().header;
  const bool ok = hook ? hook(cells) : run_header_dialog(cells);
  if (ok) {
    for (int r = 0; r < 5; ++r)
      for (int c = 0; c < 5; ++c) set_header_text(r, c, cells[static_cast<std::size_t>(r * 5 + c)]);
    if (find_header_entry() == -1) make_header_block();
    make_header_texts();
    redraw_drawing_editor();
    st().drawing_modified = 1;
  }
  modal_end(ok);
}

void insert_view_command() {
  if (get_drawing_mode() == 2) return;
  set_tool(kToolInsertView);
  show_prompt(41329);
  int direction = 0;
  auto& hook = drawing_command_hooks().view_type;
  const bool ok = hook ? hook(direction) : run_view_type_dialog(direction);
  if (ok) {
    insert_view_of_kind(direction);
    st().drawing_modified = 1;
  }
  modal_end(ok);
  redraw_drawing_editor();
}

struct KeyRow {
  int key;
  int32_t id;
};
constexpr KeyRow kKeys[] = {
    {'o', IDC_2DD_OPEN_BTN},        {'s', IDC_2DD_SAVE_BTN},
    {'p', IDC_2DD_PRINT_BTN},       {'h', IDC_2DD_MOVEVIEW_HOR_BTN},
    {'v', IDC_2DD_MOVEVIEW_VER_BTN}, {'S', IDC_2DD_SETTINGS_BTN},
    {'g', IDC_2DD_GRIDONOFF_BTN},   {'q', IDC_2DD_QUIT_BTN},
    {'f', IDC_2DD_FITOBJ_BTN},      {'a', IDC_2DD_FITALL_BTN},
    {'x', IDC_2DD_CONTPAN_BTN},     {'X', IDC_2DD_DRAWLPAN_BTN},
    {'z', IDC_2DD_CONTZOOM_BTN},    {'Z', IDC_2DD_RUBBERBZOOM_BTN},
    {'+', IDC_2DD_ZOOMIN_BTN},      {'-', IDC_2DD_ZOOMOUT_BTN},
    {'e', IDC_2DD_BBOX_EXTENTS},    {'c', IDC_2DD_SECTION},
    {'u', IDC_2DD_HOR_DIST},        {'w', IDC_2DD_VERT_DIST},
    {'n', IDC_2DD_MARK_HOLE},       {'l', IDC_2DD_POINT_DIST},
    {'r', IDC_2DD_HOLE_RADIUS},     {'k', IDC_2DD_LINE_ANGLE},
    {'R', IDC_2DD_ROUND_RADIUS},    {'b', IDC_2DD_BALLOON},
    {'t', IDC_2DD_HEADER_INFO},     {'j', IDC_2DD_ANNOTATION},
    {'i', IDC_2DD_INSERT_VIEW},     {'m', IDC_2DD_EDIT_MEASURE},
    {'d', IDC_2DD_DELETE_VIEW},     {'y', IDC_2DD_DELETE},
};

// The prompts of the picking steps, by tool: step 2, step 3, step 4.
struct StepPrompts {
  int32_t second, third, value;
};
StepPrompts circle_prompts(int tool) {
  switch (tool) {
    case kToolHoleRadius: return {41350, 41351, 41352};
    case kToolRoundRadius: return {41358, 41359, 41360};
    case kToolLineAngle: return {41354, 41355, 41356};
    default: return {41344, 41345, 0};
  }
}

bool distance_tool(int t) { return t == kDistanceHorizontal || t == kDistanceVertical || t == kDistancePoint; }
bool circle_tool(int t) { return t == kToolHoleRadius || t == kToolRoundRadius || t == kToolLineAngle; }
bool measure_tool(int t) {
  return (t >= kToolExtents && t <= kToolBalloon);
}

// The section's slide: "Section position : 12.500".
void show_section_slide() {
  int vertical = 0;
  double dx = 0, dy = 0;
  get_section_position(&vertical, &dx, &dy);
  char number[64];
  std::snprintf(number, sizeof number, "%.3f", vertical ? dx : dy);
  show_prompt_text(lang(kMsgSectionPosition) + " : " + number);
}

void section_end_step(int x, int y) {
  pick_section_point(1, x, y);
  st().measure_step = 3;
  show_section_line();
  int vertical = 0;
  double dx = 0, dy = 0;
  get_section_position(&vertical, &dx, &dy);
  show_editor_cursor(vertical ? 10 : 11);
  step_redraw();
}

}  // namespace

DrawingCommandHooks& drawing_command_hooks() {
  static DrawingCommandHooks hooks;
  return hooks;
}

int32_t drawing_key_command(int character) {
  for (const KeyRow& r : kKeys)
    if (r.key == character) return r.id;
  return 0;
}

bool drawing_key(int character) {
  if (st().tool_state != kToolSelect) return false;
  const int32_t id = drawing_key_command(character);
  if (!id) return false;
  run_drawing_command(id);
  return true;
}

void fit_current_view() {
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  if (drawing_count() == 0 || !get_current_sheet_rect(&x0, &x1, &y0, &y1)) return;
  fit_box(x0, x1, y0, y1);
}

namespace {

// The open and save steps: the file chosen and read or written; the
// changes are forgotten only when that worked (the reader or writer has
// said why not).
bool file_step(int tool, int32_t prompt, bool save) {
  set_tool(tool);
  show_prompt(prompt);
  bool done = false;
  if (const std::optional<std::string> path = choose_file(save)) {
    const std::filesystem::path p(*path);
    done = (save ? write_drawing_file(p) : read_drawing_file(p)) != 0;
    if (done) st().drawing_modified = 0;
  }
  show_prompt(done ? kMsgDrawingReady : kMsgDrawingCancelled);
  set_tool(kToolSelect);
  return done;
}

}  // namespace

void open_drawing_command() {
  if (st().drawing_modified && !MsgBoxQuestion(lang(kMsgNoSaveOpen).c_str(), 0)) return;
  if (file_step(kToolOpen, kMsgOpenPrompt, false))
    if (auto& off = drawing_command_hooks().disable_model_buttons) off();
  redraw_drawing_editor();
}

void save_drawing_command() {
  file_step(kToolSave, kMsgSavePrompt, true);
  redraw_drawing_editor();
}

void print_drawing_command() {
  set_tool(kToolPrint);
  show_prompt(kMsgPrintPrompt);
  std::string error;
  const int result = drawing_command_hooks().print ? drawing_command_hooks().print(&error) : -1;
  if (result > 0) {
    show_prompt(kMsgDrawingReady);
  } else if (result == 0) {
    show_prompt(kMsgDrawingCancelled);
  } else {
    const std::string text = error.empty() ? std::string("The drawing was not printed.") : error;
    MsgBoxWarn(text.c_str());
    show_prompt_text(text);
  }
  set_tool(kToolSelect);
}

void drawing_settings_command() {
  set_tool(kToolSettings);
  show_prompt(kMsgSettingsPrompt);
  DrawingSettingsFields fields = settings_fields_from_state();
  if (st().editor_active) {
    fields.template_on = 0;
    fields.scale_on = drawings_have_measures() ? 0 : 1;
  }
  auto& hook = drawing_command_hooks().settings;
  const bool ok = hook ? hook(fields) : run_drawing_settings_dialog(fields);
  if (ok) {
    store_settings_fields(fields);
    apply_view_set();
    update_scale_label();
    update_size_label();
    make_header_texts();
    redraw_drawing_editor();
  }
  modal_end(ok);
}

void run_drawing_command(int32_t id) {
  DrawingEditorState& s = st();
  switch (id) {
    case IDC_2DD_OPEN_BTN: open_drawing_command(); break;
    case IDC_2DD_SAVE_BTN: save_drawing_command(); break;
    case IDC_2DD_PRINT_BTN: print_drawing_command(); break;
    case IDC_2DD_MOVEVIEW_HOR_BTN: start_tool(kToolMoveHorizontal, 10, 41273, false, true); break;
    case IDC_2DD_MOVEVIEW_VER_BTN: start_tool(kToolMoveVertical, 11, 41274, false, true); break;
    case IDC_2DD_SETTINGS_BTN: drawing_settings_command(); break;
    case IDC_2DD_GRIDONOFF_BTN: immediate(toggle_show_grid); break;
    case IDC_2DD_QUIT_BTN: quit_editor(); break;
    case IDC_2DD_FITOBJ_BTN: immediate(fit_current_view); break;
    case IDC_2DD_FITALL_BTN: immediate(fit_paper); break;
    case IDC_2DD_CONTPAN_BTN: start_tool(kToolContinuousPan, 2, 41323, false, true); break;
    case IDC_2DD_DRAWLPAN_BTN: start_tool(kToolDrawlinePan, 0, 41324, false, true); break;
    case IDC_2DD_CONTZOOM_BTN: start_tool(kToolContinuousZoom, 1, 41325, false, true); break;
    case IDC_2DD_RUBBERBZOOM_BTN: start_tool(kToolRubberBand, 0, 41326, false, true); break;
    case IDC_2DD_ZOOMIN_BTN: immediate([] { zoom_view(kZoomStep, true); }); break;
    case IDC_2DD_ZOOMOUT_BTN: immediate([] { zoom_view(kZoomStep, false); }); break;
    case IDC_2DD_BBOX_EXTENTS:
      set_tool(kToolExtents);
      show_editor_cursor(10);
      // The extents start at their first step, whatever tool ran before.
      s.measure_step = 1;
      start_extent_measure(1);
      render_drawing_sheet();
      show_prompt(41331);
      break;
    case IDC_2DD_SECTION:
      if (get_drawing_mode() == 2) return;
      start_tool(kToolSection, 0, 41333, true, true);
      break;
    case IDC_2DD_HOR_DIST: start_tool(kDistanceHorizontal, 0, 41337, true, false); break;
    case IDC_2DD_VERT_DIST: start_tool(kDistanceVertical, 0, 41340, true, false); break;
    case IDC_2DD_MARK_HOLE: start_tool(kToolMarkHole, 0, 41343, true, true); break;
    case IDC_2DD_POINT_DIST: start_tool(kDistancePoint, 0, 41346, true, true); break;
    case IDC_2DD_HOLE_RADIUS: start_tool(kToolHoleRadius, 0, 41349, true, true); break;
    case IDC_2DD_LINE_ANGLE: start_tool(kToolLineAngle, 0, 41353, true, true); break;
    case IDC_2DD_ROUND_RADIUS: start_tool(kToolRoundRadius, 0, 41357, true, true); break;
    // The balloon too starts at its first step.
    case IDC_2DD_BALLOON: start_tool(kToolBalloon, 0, 41361, true, true); break;
    case IDC_2DD_HEADER_INFO: header_info_command(); break;
    case IDC_2DD_ANNOTATION: annotation_command(); break;
    case IDC_2DD_INSERT_VIEW: insert_view_command(); break;
    case IDC_2DD_EDIT_MEASURE: edit_measure_command(); break;
    case IDC_2DD_DELETE_VIEW:
      delete_current_view();
      s.drawing_modified = 1;
      redraw_drawing_editor();
      show_prompt(kMsgDrawingReady);
      break;
    case IDC_2DD_DELETE:
      delete_picked_measure();
      s.drawing_modified = 1;
      redraw_drawing_editor();
      show_prompt(kMsgDrawingReady);
      break;
    default: break;
  }
}

void drawing_tool_left_press(int x, int y) {
  DrawingEditorState& s = st();
  const int t = s.tool_state;
  int& step = s.measure_step;
  if (t == kToolSelect) {
    select_view_at(x, y);
    redraw_drawing_editor();
    show_prompt(kMsgDrawingReady);
  } else if (t == kToolMoveHorizontal || t == kToolMoveVertical) {
    s.drag_start_x = s.drag_last_x = x;
    s.drag_start_y = s.drag_last_y = y;
    s.view_dragging = true;
  } else if (t == kToolExtents) {
    if (step == 1 || step == 3) {
      pick_drag_start(x, y);
      ++step;
    }
  } else if (t == kToolSection) {
    if (step == 1) {
      pick_section_point(0, x, y);
      step = 2;
      step_redraw();
      show_prompt(41334);
    } else if (step == 2) {
      section_end_step(x, y);
      show_prompt(41335);
    } else if (step == 4) {
      pick_drag_start(x, y);
      step = 5;
    }
  } else if (distance_tool(t)) {
    const int base = t == kDistanceHorizontal ? 41337 : t == kDistanceVertical ? 41340 : 41346;
    if (step == 1) {
      pick_distance_point(0, x, y, t);
      step = 2;
      step_redraw();
      show_prompt(base + 1);
    } else if (step == 2) {
      pick_distance_point(1, x, y, t);
      step = 3;
      start_distance_measure(t);
      step_redraw();
      show_prompt(base + 2);
      if (t == kDistancePoint) show_editor_cursor(2);
      else s.cursor_index = t == kDistanceHorizontal ? 11 : 10;
    } else if (step == 3) {
      pick_drag_start(x, y);
      step = 4;
    }
  } else if (t == kToolMarkHole || circle_tool(t)) {
    const StepPrompts p = circle_prompts(t);
    if (step == 1 || step == 2) {
      pick_snapped_point(step - 1, x, y);
      ++step;
      step_redraw();
      show_prompt(step == 2 ? p.second : p.third);
    } else if (step == 3) {
      pick_snapped_point(2, x, y);
      if (t == kToolMarkHole) {
        add_hole_mark();
        finish_tool();
        return;
      }
      step = 4;
      if (t == kToolLineAngle) start_angle_measure();
      else fit_circle_measure(t == kToolHoleRadius ? 1 : 0);
      step_redraw();
      show_editor_cursor(2);
      show_prompt(p.value);
    } else if (step == 4) {
      pick_drag_start(x, y);
      step = 5;
    }
  } else if (t == kToolBalloon) {
    if (step == 1) {
      pick_leader_target(x, y);
      step = 2;
      step_redraw();
      show_editor_cursor(2);
      show_prompt(41362);
    } else if (step == 2) {
      build_leader(1, 1, x, y);
      finish_tool();
    }
  } else if (t == kToolAnnotation) {
    float p[2];
    if (window_to_record(x, y, p)) place_annotation_at(p);
    show_editor_cursor(kCursorArrow);
    set_tool(kToolSelect);
    redraw_drawing_editor();
    s.drawing_modified = 1;
    show_prompt(kMsgDrawingReady);
  }
}

void drawing_tool_move(int x, int y) {
  DrawingEditorState& s = st();
  const int t = s.tool_state;
  const int step = s.measure_step;
  if (t == kToolMoveHorizontal || t == kToolMoveVertical) {
    if (!s.view_dragging || (x == s.drag_last_x && y == s.drag_last_y)) return;
    if (t == kToolMoveHorizontal) drag_view_horizontal(s.drag_last_x, s.drag_last_y, x, y);
    else drag_view_vertical(s.drag_last_x, s.drag_last_y, x, y);
    step_redraw();
    s.drag_last_x = x;
    s.drag_last_y = y;
  } else if (t == kToolExtents) {
    if (step == 2) move_extent_measure(0, 1, x, y);
    else if (step == 4) move_extent_measure(0, 0, x, y);
    else return;
    step_redraw();
  } else if (t == kToolSection) {
    if (step == 3) {
      section_end_step(x, y);
    } else if (step == 5) {
      move_section_line(0, x, y);
      show_section_slide();
      step_redraw();
    }
  } else if (distance_tool(t)) {
    if (step != 4) return;
    move_distance_measure(0, x, y, t);
    step_redraw();
  } else if (circle_tool(t)) {
    if (step != 5) return;
    if (t == kToolLineAngle) move_angle_measure(0, x, y);
    else move_radius_measure(0, t == kToolHoleRadius ? 1 : 0, x, y);
    step_redraw();
  } else if (t == kToolBalloon) {
    if (step != 2) return;
    build_leader(0, 1, x, y);
    step_redraw();
  } else if (t == kToolAnnotation) {
    float p[2];
    if (window_to_record(x, y, p)) move_annotation_to(p);
    step_redraw();
  }
}

void drawing_tool_left_release(int x, int y) {
  DrawingEditorState& s = st();
  const int t = s.tool_state;
  int& step = s.measure_step;
  if (t == kToolMoveHorizontal || t == kToolMoveVertical) {
    if (!s.view_dragging) return;
    s.view_dragging = false;
    show_editor_cursor(kCursorArrow);
    set_tool(kToolSelect);
    if (x != s.drag_last_x || y != s.drag_last_y) {
      if (t == kToolMoveHorizontal) drag_view_horizontal(s.drag_last_x, s.drag_last_y, x, y);
      else drag_view_vertical(s.drag_last_x, s.drag_last_y, x, y);
    }
    redraw_drawing_editor();
    show_prompt(kMsgDrawingReady);
  } else if (t == kToolExtents) {
    if (step == 2) {
      move_extent_measure(0, 1, x, y);
      show_editor_cursor(11);
      step = 3;
      start_extent_measure(0);
      step_redraw();
      show_prompt(41332);
    } else if (step == 4) {
      move_extent_measure(1, 0, x, y);
      finish_tool();
    }
  } else if (t == kToolSection) {
    if (step == 3) {
      pick_section_point(2, x, y);
      step = 4;
      show_section_line();
      step_redraw();
    } else if (step == 5) {
      if (move_section_line(1, x, y)) {
        step = 6;
        show_editor_cursor(0);
        show_prompt(41336);
      } else {
        cancel_tool();
      }
    } else if (step == 6 && !s.section_commit_busy) {
      s.section_commit_busy = 1;
      place_section_labels(x, y);
      step_redraw();
      make_section_view();
      finish_tool();
      s.section_commit_busy = 0;
    }
  } else if (distance_tool(t)) {
    if (step != 4) return;
    move_distance_measure(1, x, y, t);
    finish_tool();
  } else if (circle_tool(t)) {
    if (step != 5) return;
    if (t == kToolLineAngle) move_angle_measure(1, x, y);
    else move_radius_measure(1, t == kToolHoleRadius ? 1 : 0, x, y);
    finish_tool();
  }
}

void drawing_tool_right_press(int x, int y) {
  DrawingEditorState& s = st();
  const int t = s.tool_state;
  if (t == kToolSelect) {
    pick_measure_text(x, y);
    redraw_drawing_editor();
    show_prompt(kMsgDrawingReady);
  } else if (t == kToolMoveHorizontal || t == kToolMoveVertical) {
    // The view stays where the moves put it.
    s.view_dragging = false;
    show_editor_cursor(kCursorArrow);
    set_tool(kToolSelect);
    redraw_drawing_editor();
    show_prompt(kMsgDrawingCancelled);
  } else if (measure_tool(t)) {
    cancel_tool();
  }
}
