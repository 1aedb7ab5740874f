// The geometry core's program-wide state, and one reset for all of it.
//
// CoreSettings (below) holds the password, the large-model switch and the
// key-derivation counts of native files, extended face headers and
// record_undo_enabled; every other value is defined next to the code that uses
// it:
// - start-up values (core_defaults.h): view vectors and windows, the pane
//   windows, transforms, resolution and evaluation levels, switches, texts;
// - the allocator (alloc.h): model, work, evaluation, drawing-list and surface
//   buffers, tracked blocks, arena sizes, the simulated failure;
// - message output (msgout.h): the message and error texts, the report being
//   composed; the message catalogue and its current language (msgcat.h);
// - the shell-services table, the query being prepared and the Stop flag
//   (shell.h);
// - records (header_fields.h): the modification stamps and their clock;
// - geometry (geometry.h): the box recompute switch, the hit collection; the
//   finders' snap-buffer switch (finders.h);
// - the entity kinds' colours and draw defaults (entity.h);
// - the hook table through which the core reaches the libraries above it
//   (core_hooks.h);
// - the option values the preferences set (option_values.h);
// - the edition and its variant flags (edition.h);
// - the shell-emulator pipe's descriptor and buffer (shellemul.h).
#pragma once

#include <cstdint>

#include "core/sealed_file.h"

// The core's plain settings in one record. The fields keep the names the code
// has always used; those names are references to the fields, declared in the
// headers listed above. Initializers are the start values.
struct CoreSettings {
  // native_file.h
  SecretText native_file_password;
  int large_model_switch = 0;
  // sealed_file.h: key-derivation iterations of files sealed from now on, and
  // the most any derivation runs (0: no limit; fuzzing support)
  std::uint32_t kdf_iterations = SEAL_KDF_ITERATIONS;
  std::uint32_t kdf_limit = 0;
  // records.h
  int extended_face_headers = 0;
  // tree_edit.h
  int record_undo_enabled = 1;
};

extern CoreSettings g_core_settings;
inline CoreSettings& core_settings() { return g_core_settings; }

// Puts every value above back to its start state: buffers are freed, the
// catalogue closed, the headless shell installed, the password dropped, the
// hooks to the higher libraries uninstalled (model_init installs them again).
void core_state_reset();
