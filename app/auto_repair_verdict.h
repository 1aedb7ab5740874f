// Auto Repair judged by Verify: after a repair, the checks the user's next
// Verify runs are run on its results, and they decide what the user is told.
// A result with more errors of any kind than the models it came from is not
// kept: the model goes back to what it was before the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/entity_location.h"
#include "model/io/undo_snapshots.h"
#include "model/ops/repair_verdict.h"

// The model as it was before a run that replaces models, put back when the
// run is stopped or its result is not kept. The command's undo step holds
// it (given step_recorded), else a snapshot of its own; `current` is the
// record found again after a restore.
class ModelBeforeRun {
 public:
  ModelBeforeRun(bool step_recorded, const int32_t* current);
  ~ModelBeforeRun();
  ModelBeforeRun(const ModelBeforeRun&) = delete;
  ModelBeforeRun& operator=(const ModelBeforeRun&) = delete;

  // Puts the model back (the undo step goes with it); the record that was
  // current (the ROOT at worst), or null when there was nothing to put back.
  int32_t* restore();

 private:
  bool step_;
  EntityLocation current_;
  UndoSlot own_;
};

struct AutoRepairVerdict {
  bool ran = false;      // a repair made results and they were judged
  bool applied = false;  // the results stay in the model
  bool correct = false;  // applied, and Verify finds nothing in them
  bool removed = false;  // the repair kept no triangle: the model is gone
  VerifyCounts before, after;
  std::vector<std::ptrdiff_t> results;  // the verified results, by offset (applied)
  std::string text;                     // what the user is told
};

// Judges the results of a repair of models whose Verify counts were
// `before`: Verify's checks run on the results in place (the groups keep
// the suffix); when any kind is counted more than before, `before_run` puts
// the model back. Stopped during the check: the model is put back and the
// verdict has no text. No results: the repair kept no triangle, and the
// verdict says the model is gone (the models beside it checked again).
// `beside` are the other models Verify has counted: Verify counts shells
// against each other, so they are checked with the results (and `before`
// holds their counts with the repaired models').
AutoRepairVerdict judge_auto_repair(const VerifyCounts& before, const std::vector<int32_t*>& results,
                                    const std::vector<int32_t*>& beside, ModelBeforeRun& before_run,
                                    const char* name_suffix);

// The groups among `groups` whose counts are Verify's own.
std::vector<int32_t*> verified_groups(const std::vector<int32_t*>& groups);

// The verdict of the last Auto Repair (headless drivers read it).
const AutoRepairVerdict& last_auto_repair_verdict();
void auto_repair_verdict_reset();
