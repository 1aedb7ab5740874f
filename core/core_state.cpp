#include "core/core_state.h"

#include "core/alloc.h"
#include "core/core_defaults.h"
#include "core/core_hooks.h"
#include "core/edition.h"
#include "core/entity.h"
#include "core/finders.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/msgcat.h"
#include "core/msgout.h"
#include "core/native_file.h"
#include "core/option_values.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/shellemul.h"
#include "core/tree_edit.h"

CoreSettings g_core_settings;

void core_state_reset() {
  g_core_settings = CoreSettings{};
  core_memory_reset();
  core_defaults_reset();
  msgout_reset();
  msg_catalogue_reset();
  shell_services_reset();
  modification_stamps_reset();
  geometry_reset();
  finders_reset();
  entity_state_reset();
  core_hooks_reset();
  option_values_reset();
  edition_reset();
  shellemul_reset();
}
