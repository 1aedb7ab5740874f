#include "commands/library_commands.h"

#include <string>

#include "app/macros.h"
#include "app/object_library_dialog.h"
#include "app/shell_doc.h"
#include "commands/operation_frame.h"
#include "model/model_list.h"
#include "model/selection.h"

void OnOpenobjectlibrary() {
  if (CShellDoc* doc = current_document()) doc->ReadFromLibrary(0, std::string());
}

void OnSaveobjectlibrary() { run_object_library_store(); }

bool open_object_library_enabled() { return macro_recording == 0 && update_rule_enabled(UpdateRule::kIdle); }

bool save_object_library_enabled() {
  return selection_count() <= 1 && current_node != nullptr && open_object_library_enabled();
}
