#include "app/operation_mode.h"
#include "commands/document_wiring.h"
#include "commands/operation_frame.h"
#include "commands/verify_repair.h"

void install_operation_mode_hooks() {
  OperationModeHooks& h = operation_mode_hooks();
  h.verify_selection = [] { DoVerify(0, 1); };
  h.rebuild_model_tree = [](int32_t* result) {
    DocumentServices& s = document_services();
    if (s.rebuild_model_tree) s.rebuild_model_tree(1, 0, result, 1, 1);
  };
}
