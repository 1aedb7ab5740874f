#include "commands/paint_commands.h"

#include "app/command_symbols.h"
#include "app/input_lock.h"
#include "app/main_frame.h"
#include "app/tools_window.h"
#include "app/undo_history.h"
#include "commands/operation_frame.h"
#include "commands/pick_loop.h"
#include "core/alloc.h"
#include "core/shell.h"
#include "model/model_list.h"
#include "model/ops/repair_status.h"
#include "select/tri_paint.h"
#include "view/refresh_views.h"

namespace {

constexpr int IDS_PAINT_TRIANGLE = 41427;
constexpr int IDS_PAINT_PART = 41428;
constexpr int IDS_PAINT_SHELL = 41429;
constexpr int IDS_PAINT_SURFACE = 41430;
constexpr int IDS_PAINT_PAINTBYCOLOR = 41431;

struct PaintText {
  int id;
  const char* text;
};
constexpr PaintText kPaintTexts[] = {
    {IDS_PAINT_TRIANGLE, "Paint a triangle"},
    {IDS_PAINT_PART, "Paint whole part"},
    {IDS_PAINT_SHELL, "Paint shell"},
    {IDS_PAINT_SURFACE, "Paint a surface"},
    {IDS_PAINT_PAINTBYCOLOR, "Replace similar color with current color"},
};

std::string paint_text(int id) {
  for (const PaintText& t : kPaintTexts)
    if (t.id == id) return GetLangTextOr(id, t.text);
  return GetLangText(id);
}

void record_step(const std::string& name) {
  if (current_node && !model_is_empty()) undo_history().RecordStep(name, undo_model_snapshot);
}

constexpr int kPaintTextureMode = 2;  // the tools window's Paint and Texture mode
constexpr int IDS_UNVERIFIED_SHELLS = 41573;
constexpr int IDS_CONTINUE_COLOURING = 41574;

void start_painting(int command, int text_id, int mode) {
  OnTexturingmodeOn();
  if (auto paint = paint_tools_hooks().paint) paint(command, text_id, current_node, mode);
}

int view_wait(int* x, int* y, int* key) {
  switch (pick_loop_with_cursor(x, y, 1, key)) {
    case PICK_LEFT: return kPaintWaitLeft;
    case PICK_RIGHT: return kPaintWaitRight;
    case PICK_KEY: return kPaintWaitKey;
    default: return kPaintWaitCancelled;
  }
}

// User input disabled for a picking run, enabled again on every way out.
struct InputLocked {
  InputLocked() { EnableUserInput(0); }
  ~InputLocked() { EnableUserInput(1); }
  InputLocked(const InputLocked&) = delete;
  InputLocked& operator=(const InputLocked&) = delete;
};

}  // namespace

PaintToolsHooks& paint_tools_hooks() {
  static PaintToolsHooks hooks;
  return hooks;
}

int run_paint_operation(int text_id, ModelNode* node, int mode, const float colour[3]) {
  int32_t* model = node ? model_node_entity(node) : nullptr;
  if (!model) return 0;
  record_step(paint_text(text_id));
  InputLocked locked;
  if (mode == kPaintModeByColour) return paint_by_colour(colour);
  return paint_triangles(model, mode, colour);
}

void OnPaintPart() { start_painting(ID_PAINT_PART, IDS_PAINT_PART, kPaintPart); }
void OnPaintShell() { start_painting(ID_PAINT_SHELL, IDS_PAINT_SHELL, kPaintShell); }
void OnPaintSurface() { start_painting(ID_PAINT_SURFACE, IDS_PAINT_SURFACE, kPaintSurface); }
void OnPaintTriangle() { start_painting(ID_PAINT_TRIANGLE, IDS_PAINT_TRIANGLE, kPaintTriangle); }
void OnPaintByColour() {
  start_painting(ID_PAINT_PAINTBYCOLOR, IDS_PAINT_PAINTBYCOLOR, kPaintModeByColour);
}

bool texturing_mode_shown() { return g_main_frame && g_main_frame->IsToolsWindowVisible(); }

void OnTexturingmodeOn() {
  if (CToolsWindowDlg* tools = tools_window()) tools->SetMode(kPaintTextureMode);
  if (g_main_frame) g_main_frame->ShowToolsWindow(0);
}

void OnTexturingmodeOff() {
  if (g_main_frame) g_main_frame->HideToolsWindow();
}

void OnColorAndTextureMode() {
  if (texturing_mode_shown()) {
    OnTexturingmodeOff();
    return;
  }
  // The answer changes nothing: On shows the tools window.
  if (model_has_unchecked_icktxt())
    MsgBoxYesNo((frame_text(IDS_UNVERIFIED_SHELLS) + frame_text(IDS_CONTINUE_COLOURING)).c_str());
}

bool paint_commands_enabled() {
  return paint_tools_hooks().paint && update_rule_enabled(UpdateRule::kCommonNotRecording);
}

void OnFixnormalsBytriangle() {
  if (!current_node) return;
  refresh_views();
  record_step("Flip Triangle Normals");
  InputLocked locked;
  SetStatusText(
      "Click the triangles to flip their normals (Z undoes, Y redoes); Escape or the right "
      "mouse button ends.");
  int flips = 0;
  flip_normals_by_triangle(model_node_entity(current_node), &flips);
  const std::string done = "Flip Triangle Normals: " + std::to_string(flips) +
                           (flips == 1 ? " triangle" : " triangles") + " flipped.";
  SetStatusText(done.c_str());
}

void install_paint_services() {
  paint_run_hooks().wait = view_wait;
}
