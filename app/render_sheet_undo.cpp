#include "app/render_sheet_undo.h"

#include "app/shell_doc.h"
#include "app/undo_history.h"
#include "core/shell.h"
#include "model/model_list.h"
#include "texture/texture_record_ops.h"
#include "view/redraw.h"

namespace {

constexpr int IDS_RENDERSHEETTITLE = 40382;

// Whether the model has something and a node is current.
bool model_and_current() { return !model_is_empty() && current_node; }

}  // namespace

void render_sheet_begin_undo() {
  if (!texture_page_applicable()) return;
  BeginBusyCursor();
  redraw_all_views("CRenderSheet::OnInitDialog");
  if (model_and_current())
    undo_history().RecordStep(GetLangTextOr(IDS_RENDERSHEETTITLE, "Render properties"),
                              undo_model_snapshot);
  EndBusyCursor();
}

void render_sheet_drop_undo() {
  if (texture_page_applicable() && model_and_current()) undo_history().RemoveLastStep();
}

void render_sheet_undo_changes() {
  if (!texture_page_applicable()) return;
  if (CShellDoc* doc = current_document()) doc->OnEditUndo();
  if (model_and_current()) undo_history().DiscardRedo();
}
