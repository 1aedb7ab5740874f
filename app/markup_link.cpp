#include "app/markup_link.h"

#include <string>

#include "app/command_ids.h"
#include "app/message_boxes.h"
#include "app/shell_doc.h"
#include "app/status_texts.h"
#include "app/undo_history.h"
#include "core/alloc.h"
#include "core/operation_status.h"
#include "core/records.h"
#include "model/dimension_records.h"
#include "model/model_list.h"
#include "select/annotation.h"
#include "transform/view_plane.h"
#include "view/dimension_display.h"
#include "view/display_values.h"
#include "view/interaction_state.h"
#include "view/redraw.h"
#include "view/scene.h"
#include "view/view_camera.h"
#include "view/view_hooks.h"
#include "view/view_mouse.h"

namespace {

// The view side of the running measurement.
struct MarkupView {
  int kind = 0;
  int pushed = 0;   // the command pushed Annotate: popped after one result
  int placing = 0;  // the next click places the text
  std::string text;
};
MarkupView g;

bool have_node() { return current_node && !model_is_empty(); }
bool busy() { return GetOperationStatus() != 0; }

void status(const std::string& text) { frame_set_status_text(text.c_str()); }

void mark_modified() {
  if (CShellDoc* doc = current_document()) doc->SetModifiedFlag(1);
}

void enter_annotate() {
  if (display_values().sticky_dimension) {
    set_view_state(STATE_ANNOTATE);
    g.pushed = 0;
  } else {
    if (get_view_state() != STATE_ANNOTATE) push_view_state(STATE_ANNOTATE);
    g.pushed = 1;
  }
}

void leave_annotate() {
  g.placing = 0;
  if (get_view_state() == STATE_ANNOTATE) {
    if (g.pushed)
      pop_view_state();
    else
      set_view_state(STATE_SELECT);
  }
  g.pushed = 0;
  status("");
}

// Waits for the placing click of the text; nothing for an empty text.
void begin_text_placement(const std::string& text) {
  if (text.empty()) return;
  g.text = text;
  g.placing = 1;
  status("Move mark-up text to desired position");
}

void start_measurement(int kind, const std::string& text) {
  if (!have_node()) return;
  g.kind = kind;
  const int needs = kind != kAnnotateModelInfo && !(kind == kAnnotateMarkup && text.size());
  std::string prompt;
  const int points = annotation_begin(kind, prompt, needs);
  if (points <= 0 && needs) {
    status(prompt);
    leave_annotate();
    return;
  }
  set_markup_display(1);
  status(text.empty() ? prompt : text);
  if (!needs) {
    annotation_set_text(nullptr, text);
    begin_text_placement(text);
  }
}

void restart_measurement() {
  if (g.pushed) return;
  start_measurement(g.kind ? g.kind : kAnnotatePoint, "");
}

void measurement_command(int kind) {
  if (!have_node()) return;
  enter_annotate();
  start_measurement(kind, "");
}

void text_command(const std::string& text) {
  if (!have_node()) return;
  if (get_view_state() != STATE_ANNOTATE) push_view_state(STATE_ANNOTATE);
  g.pushed = 1;
  if (text.empty()) {
    leave_annotate();
    return;
  }
  start_measurement(kAnnotateMarkup, text);
}

void place_text(int x, int y) {
  float pos[3];
  init_pick_plane(static_cast<float>(x), static_cast<float>(y), pos, 1);
  // Temporary mark-ups are no part of the model: no undo step for them.
  if (!markups_temporary() && have_node()) undo_history().RecordStep("Add", undo_model_snapshot);
  g.placing = 0;
  const int32_t* rec = annotation_place(nullptr, pos, g.text);
  status("");
  set_markup_display(1);
  redraw_all_views("pick done");
  if (rec && !markups_temporary()) mark_modified();
  if (g.pushed)
    leave_annotate();
  else
    restart_measurement();
}

void annotate_mouse(int message, int x, int y) {
  if (message == MSG_LBUTTONUP) {
    markup_annotate_pick(x, y);
  } else if (message == MSG_RBUTTONUP) {
    if (g.placing || annotation_picked_count() > 0) {
      markup_annotate_pick(x, y);
    } else {
      leave_annotate();
      set_view_state(STATE_SELECT);
      redraw_all_views("end_annotation_state");
    }
  }
}

void delete_markups() {
  if (!have_node()) return;
  if (!undo_history().enabled() &&
      MsgBoxTitled("Are you sure you want to delete all mark-ups?", "", wxYES_NO) != wxYES)
    return;
  if (get_dimensioning_list(0)) {
    undo_history().RecordStep("Delete", undo_model_snapshot);
    int32_t words = 0;
    if (int32_t* at = delete_dimensioning_list(nullptr, &words); at && words > 0) {
      model_nodes_shift_pointers(model_list_head, at, -static_cast<std::ptrdiff_t>(words));
      mark_modified();
    }
  }
  annotation_clear_markups();
  redraw_all_views("OnDimensionsDeleteannotations");
  if (get_view_state() == STATE_ANNOTATE) leave_annotate();
}

bool any_markups() {
  annotation_refresh();
  return annotation_any_markups() != 0;
}

void enable_measure(wxUpdateUIEvent& e, int kind) {
  e.Enable(have_node() && !busy() && !view_panes().four_view);
  if (kind && e.IsCheckable()) e.Check(g.kind == kind && get_view_state() == STATE_ANNOTATE);
}

}  // namespace

int markup_placing() { return g.placing; }

void markup_annotate_pick(int x, int y) {
  if (g.placing) {
    place_text(x, y);
    return;
  }
  double p[3];
  if (!model_point_at_window_point(x, view_panes().height - y, p)) return;
  const float point[3] = {static_cast<float>(p[0]), static_cast<float>(p[1]),
                          static_cast<float>(p[2])};
  std::string text;
  const int r = annotation_pick_point(point, text);
  if (r < 0) {
    g.pushed = 0;
    restart_measurement();
  } else if (r > 0) {
    status(text);
  } else {
    begin_text_placement(text);
  }
}

void InstallMarkupCommands(wxEvtHandler* frame) {
  view_hooks().annotate_mouse = annotate_mouse;
  set_extra_dimension_source([](DimensionVisitor draw) { annotation_draw_list(draw); });
  if (!frame) return;
  const struct {
    int id, kind;
  } measures[] = {{ID_POPUP_DIMENS_POINT, kAnnotatePoint},
                  {ID_POPUP_DIMENS_DIST, kAnnotateDistance},
                  {ID_POPUP_DIMENS_RADIUS, kAnnotateRadius},
                  {ID_POPUP_DIMENS_ANGLE, kAnnotateAngle}};
  for (const auto& m : measures) {
    const int kind = m.kind;
    frame->Bind(wxEVT_MENU, [kind](wxCommandEvent&) { measurement_command(kind); }, m.id);
    frame->Bind(wxEVT_UPDATE_UI, [kind](wxUpdateUIEvent& e) { enable_measure(e, kind); }, m.id);
  }
  frame->Bind(wxEVT_MENU, [](wxCommandEvent&) { text_command(model_volume_text()); },
              ID_DIMENSIONS_VOLUME);
  frame->Bind(wxEVT_MENU, [](wxCommandEvent&) { text_command(model_info_text()); },
              ID_POPUP_DIMENS_MODELINFO);
  for (int id : {ID_DIMENSIONS_VOLUME, ID_POPUP_DIMENS_MODELINFO})
    frame->Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { enable_measure(e, 0); }, id);

  frame->Bind(wxEVT_MENU, [](wxCommandEvent&) { delete_markups(); },
              ID_DIMENSIONS_DELETEANNOTATIONS);
  frame->Bind(
      wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(have_node() && any_markups() && !busy()); },
      ID_DIMENSIONS_DELETEANNOTATIONS);
  frame->Bind(
      wxEVT_MENU,
      [](wxCommandEvent&) {
        set_markup_display(!markup_display());
        if (any_markups()) redraw_all_views("ShowAnnotations");
        if (!markup_display() && get_view_state() == STATE_ANNOTATE) leave_annotate();
      },
      ID_DIMENSIONS_SHOWANNOTATIONS);
  frame->Bind(
      wxEVT_UPDATE_UI,
      [](wxUpdateUIEvent& e) {
        e.Enable(have_node() && any_markups());
        if (e.IsCheckable()) e.Check(markup_display() != 0);
      },
      ID_DIMENSIONS_SHOWANNOTATIONS);
}
