// The document's side of the error locator.
#include "app/shell_doc.h"

#include "core/alloc.h"
#include "core/edition.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "model/model_list.h"
#include "select/error_locator.h"

void CShellDoc::UpdateErrorLocator() {
  if (!error_locator_active()) return;
  int32_t* rec = current_node ? model_node_entity(current_node) : nullptr;
  if (!rec) {
    error_locator_free();
    return;
  }
  if (error_locator_belongs_to(rec)) return;
  BeginBusyCursor();
  error_locator_build(rec);
  error_locator_follow_counts();
  ShowErrorLocatorStatus();
  EndBusyCursor();
}

void CShellDoc::ResetErrorLocator() { reset_error_locator_for_document(); }

void CShellDoc::ShowErrorLocatorStatus() { show_error_locator_status(); }

void CShellDoc::SelectLocatedErrorInTree() {
  int32_t* current = current_node ? model_node_entity(current_node) : nullptr;
  if (!current) return;
  int32_t* rec = nullptr;
  if (error_locator_class() == kLocateGaps) {
    rec = error_locator_gap_record();
  } else {
    const int32_t depth = get_record_listdepth(current);
    if (depth < LEVEL_GROUP || depth > LEVEL_SUBOBJECT) return;
    rec = error_locator_triangle_record();
  }
  if (rec)
    if (CShellDoc* doc = current_document()) doc->RebuildModelTree(0, 0, rec, 1, 1);
}
