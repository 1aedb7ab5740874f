#include "commands/text_commands.h"

#include <array>

#include "app/command_ids.h"
#include "app/doc_view_commands.h"
#include "app/input_lock.h"
#include "app/macros.h"
#include "app/main_frame.h"
#include "app/undo_history.h"
#include "app/value_dialog_hooks.h"
#include "commands/operation_frame.h"
#include "core/alloc.h"
#include "core/edition.h"
#include "core/operation_status.h"
#include "core/shell.h"
#include "model/model_list.h"
#include "model/op_history.h"
#include "model/ops/op_support.h"
#include "model/ops/text_shells.h"
#include "model/selection.h"
#include "view/scene.h"

namespace {

constexpr int IDS_UNDO_TEXT_INPUT = 40729;
constexpr const char* kRedrawReason = "CShellDoc::OnTruetypeText";

void redraw() {
  if (document_services().redraw_all_views) document_services().redraw_all_views(kRedrawReason);
}

// The pick mode and the quiet-pick switch, put back however the picks end.
struct TextPicks {
  intptr_t quiet = 0;
  TextPicks() {
    text_pick_mode(1);
    quiet = set_pick_quiet(1);
  }
  ~TextPicks() {
    set_pick_quiet(quiet);
    text_pick_mode(0);
  }
  // One surface point with the reversed normal there; false when nothing
  // was picked.
  static bool pick(std::array<double, 3>& point, std::array<double, 3>& normal) {
    const auto take = pick_hooks().pick_surface_point_normal;
    return take && take(point.data(), normal.data()) == 1;
  }
};

// The start and direction points on a surface, stored for the builder.
// False when either pick failed.
bool pick_text_points() {
  TextPicks picks;
  std::array<double, 3> p{}, n{};
  SetStatusText("Select text start position on a surface...");
  if (!TextPicks::pick(p, n)) return false;
  text_set_start_point(p[0], p[1], p[2], n[0], n[1], n[2]);
  redraw();
  SetStatusText("Select text direction on the surface...");
  if (!TextPicks::pick(p, n)) return false;
  text_set_direction_point(p[0], p[1], p[2], n[0], n[1], n[2]);
  text_place_on_surface(1);
  redraw();
  SetStatusText("Text points selected. Creating text...");
  return true;
}

// Text at the origin, its base along +X on the XY plane.
void text_at_origin() {
  text_place_on_surface(0);
  text_set_start_point(0, 0, 0, 0, 0, 1);
  text_set_direction_point(0, 0, 0, 0, 0, 1);
}

void finish_after_ok(bool on_surface) {
  DocumentServices& doc = document_services();
  if (doc.refresh_node_and_fit) doc.refresh_node_and_fit(current_node, 0);
  if (!on_surface) doc_view_fit();
  if (g_main_frame) {
    g_main_frame->ShowModelTreeBar();
    if (edition_number() != 4) g_main_frame->ShowToolsWindow();
  }
  doc_set_modified(1);
}

}  // namespace

bool truetype_text_enabled() {
  return value_dialog_hooks().text_input && update_rule_enabled(UpdateRule::kIdle) && selection_count() <= 1 &&
         !macro_recording;
}

void OnTruetypeText() {
  const ValueDialogHooks& hooks = value_dialog_hooks();
  if (!hooks.text_input || !large_model_question()) return;
  BeginBusyCursor();
  EnableUserInput(0);
  SetOperationError("Sorry, text operation unfinished");
  // Input and the wait cursor come back however the command ends.
  struct Restore {
    ~Restore() {
      EnableUserInput(1);
      EndBusyCursor();
    }
  } restore;
  if (!model_is_empty()) {
    if (!current_node) return;
    undo_history().RecordStep(GetLangTextOr(IDS_UNDO_TEXT_INPUT, "Text Input").c_str(), undo_model_snapshot);
  }
  if (model_buffer) op_history_begin(nullptr, nullptr, ID_TRUETYPE_TEXT);

  TextInputValues values = value_dialog_memory().text_input;
  values.full_set = 0;
  values.show_position = 0;
  if (edition_number() == 2 || IsMvpEdition()) {
    values.curves = 0;
    values.surfaces = 0;
    values.triangles = 1;
    values.one_group = 1;
  }
  if (!hooks.text_input(&values)) {
    SetStatusText("Ready.");
    return;
  }
  value_dialog_memory().text_input = values;

  bool on_surface = false;
  if (values.show_position && scene_has_visible_objects()) {
    if (!pick_text_points()) {
      SetStatusText("Point selection failed.");
      return;
    }
    on_surface = true;
  } else {
    text_at_origin();
  }

  TextShellSettings s;
  s.full_set = values.full_set;
  s.joined = values.one_group;
  s.surfaces = values.surfaces;
  s.curves = values.curves;
  s.triangles = values.triangles;
  s.scale_from = values.point_size;
  s.size = values.size;
  s.height = values.height;
  if (int32_t* result = text_shell_create(s)) {
    op_history_mark(result, nullptr);
    if (document_services().rebuild_model_tree) document_services().rebuild_model_tree(1, 0, result, 1, 1);
  }
  finish_after_ok(on_surface);
  SetStatusText("Ready.");
}
