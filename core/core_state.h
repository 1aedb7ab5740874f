// The geometry core's program-wide state, and one reset for all of it.
//
// Each value is defined next to the code that uses it:
// - start-up values (core_defaults.h): view vectors and windows, the pane
//   windows, transforms, resolution and evaluation levels, switches, texts;
// - the allocator (alloc.h): model, work, evaluation, drawing-list and surface
//   buffers, tracked blocks, arena sizes, the simulated failure;
// - message output (msgout.h): the message and error texts, the report being
//   composed; the message catalogue and its current language (msgcat.h);
// - the shell-services table, the query being prepared and the Stop flag
//   (shell.h);
// - native files (native_file.h): the password, the large-model switch, the
//   key-derivation count of protected files;
// - records (records.h, header_fields.h, tree_edit.h): extended face headers,
//   the modification stamps and their clock, record_undo_enabled;
// - geometry (geometry.h): the box recompute switch, the hit collection; the
//   finders' snap-buffer switch (finders.h);
// - the entity kinds' colours and draw defaults (entity.h);
// - the hook table through which the core reaches the libraries above it
//   (core_hooks.h);
// - the option values the preferences set (option_values.h).
#pragma once

// Puts every value above back to its start state: buffers are freed, the
// catalogue closed, the headless shell installed, the password dropped, the
// hooks to the higher libraries uninstalled (model_init installs them again).
void core_state_reset();
