#include "commands/surface_paste_commands.h"

#include <cstdint>

#include "app/shell_doc.h"
#include "commands/curve_commands.h"
#include "commands/operation_frame.h"
#include "model/entity_kinds.h"
#include "model/io/clipboard.h"
#include "model/model_list.h"
#include "model/ops/surface_paste.h"
#include "model/ops/surface_project.h"
#include "select/pick_buffers.h"

namespace {

constexpr int IDS_PROJECT_SURFACE = 40303;
constexpr int IDS_PASTE_TO_SURFACE = 40304;
constexpr int IDS_PASTE_ALONG_CURVE = 40731;

ClipboardRecord* document_clipboard() {
  CShellDoc* doc = current_document();
  return doc ? &doc->m_clipboard : nullptr;
}

int32_t* paste_core(int32_t* record) { return paste_to_surface(record, document_clipboard()); }
int32_t* paste_along_core(int32_t* record) {
  return paste_along_surface_curve(record, document_clipboard());
}

bool clipboard_holds_copy() {
  const ClipboardRecord* c = document_clipboard();
  return c && !c->file.empty() && c->level < 4;
}

// The large-model question, then the command.
void run_asked(const CurveCommand& c) {
  if (!current_node || !large_model_question()) return;
  run_curve_command(c);
}

}  // namespace

void OnProjectSurface() {
  run_asked({IDS_PROJECT_SURFACE, "Project to Surface", "Sorry, surface project operation unfinished",
             project_to_surface, "OnProjectSurface"});
}

void OnPasteToSurface() {
  run_asked({IDS_PASTE_TO_SURFACE, "Paste to Surface", "Sorry, paste to surface operation unfinished",
             paste_core, "OnPasteToSurface"});
}

void OnPasteAlongSurfaceCurve() {
  // The picks along the curve read the point buffers afresh.
  set_pick_buffer_dirty(1);
  CurveCommand c{IDS_PASTE_ALONG_CURVE, "Paste along Curve", "Sorry, space curve operation unfinished",
                 paste_along_core, "OnTransformSpacecurve"};
  c.tail = CurveTail::kR;
  run_asked(c);
}

bool project_surface_enabled() {
  return update_rule_enabled(UpdateRule::kCommon) && current_node && selection_plain();
}

bool paste_to_surface_enabled() { return project_surface_enabled() && clipboard_holds_copy(); }

bool paste_along_curve_enabled() { return plain_current_single(true) && clipboard_holds_copy(); }
