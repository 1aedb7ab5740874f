// Clean-Up of a shell of surfaces before it goes to another system.
//
// Phases: every trim group is prepared for its surface; with "discard"
// surfaces without area go to a "SURF Empty" group and surfaces whose boxes
// (trimmed, else untrimmed with one side trimmed) agree within 0.001 with an
// earlier one go to "SURF Duplicate" (the trimmed one is kept); with "split"
// surfaces closed in one direction are cut into two open halves; then stray
// trim groups and texture spaces are dropped and, with "discard", surfaces
// are cropped to the patches their trims use. The collector groups are
// inserted after the shell when they received anything. Each phase adds its
// statistics to a report of at most 10000 characters.
#pragma once

#include <cstdint>
#include <string>

constexpr const char* kCleanupSelectShell = "Please select shell!";
constexpr const char* kCleanupEmptyGroup = "SURF Empty";
constexpr const char* kCleanupDuplicateGroup = "SURF Duplicate";
constexpr int32_t kCleanupRemovedColour = 243;

struct CleanupCounts {
  int empty = 0;
  int duplicates = 0;
  int splits = 0;
  int surfaces_left = 0;
};

// The options are asked by surface_trim_dialogs()'s surface_cleanup_dialog
// (model/ops/surface_trim_dialogs.h): discard multiple/empty parts, split
// cylindric parts, the presets in; without a dialog the presets and OK.

// Runs the phases on the shell (a GROUP of the main model) and answers it, or
// null when it is no GROUP ("Please select shell!" as a warning) or both
// options are off. *report receives the statistics.
int32_t* cleanup_surface_group(int32_t* shell, int discard, int split, std::string* report,
                               CleanupCounts* counts = nullptr);
// The trim preparation, the closed-surface split and the trim tidying with
// cropping of the clean-up, without report or collectors (the parting line's
// clean-up pass).
void tidy_shell_surfaces(int32_t* shell);
// The command's core: the dialog (presets 1 and 0), the run in the progress
// window, the report in an OK box when it is not empty. Null after Cancel.
int32_t* cleanup_surface_group(int32_t* shell);
