#include "app/auto_repair_verdict.h"

#include "app/undo_history.h"
#include "core/alloc.h"
#include "core/shell.h"
#include "model/model_list.h"
#include "select/model_status.h"

namespace {

constexpr int IDS_VERIFY_OPEN_TREE = 40055;
constexpr int IDS_VERIFY_ERRORS_FOUND = 40056;
constexpr int IDS_MODEL_CORRECT = 41702;

AutoRepairVerdict g_last;

std::string worse_text(const AutoRepairVerdict& v, const std::vector<int>& kinds) {
  std::string text =
      "Auto Repair was not applied: the repair would have made the model worse.";
  for (int k : kinds)
    text += "\n - " + std::string(verify_kind_name(k)) + ": " +
            std::to_string(v.before.n[static_cast<std::size_t>(k)]) + " before, " +
            std::to_string(v.after.n[static_cast<std::size_t>(k)]) + " after";
  return text + "\n\nThe model is as it was.";
}

// A repair that kept none of the model's triangles (a shell of floating
// triangles only): the model is gone, its errors with it.
constexpr const char* kRemovedText =
    "Auto Repair removed the model: the repair kept none of its triangles.\n\nUndo brings it back.";

}  // namespace

ModelBeforeRun::ModelBeforeRun(bool step_recorded, const int32_t* current) : step_(step_recorded) {
  entity_locate(current, &current_);
  if (!step_ && !model_is_empty() && !undo_snapshot_take(own_)) own_.reset();
}

ModelBeforeRun::~ModelBeforeRun() {
  if (own_) undo_record_free(own_);
}

int32_t* ModelBeforeRun::restore() {
  const int back = step_ ? undo_history().RevertLastStep() : own_ && undo_snapshot_restore(own_);
  return back ? entity_from_location(current_) : nullptr;
}

std::vector<int32_t*> verified_groups(const std::vector<int32_t*>& groups) {
  std::vector<int32_t*> out;
  for (int32_t* g : groups)
    if (verified_by_verify(g)) out.push_back(g);
  return out;
}

AutoRepairVerdict judge_auto_repair(const VerifyCounts& before, const std::vector<int32_t*>& results,
                                    const std::vector<int32_t*>& beside, ModelBeforeRun& before_run,
                                    const char* name_suffix) {
  AutoRepairVerdict v;
  v.before = before;
  v.removed = results.empty();
  if (v.removed && beside.empty()) {
    v.ran = v.applied = v.correct = true;
    v.text = kRemovedText;
    g_last = v;
    return v;
  }
  // Verify keeps the triangles as its weld left them: a repair's result is
  // checked once to weld it and again on the triangles every later Verify
  // checks.
  std::vector<int32_t*> checked = results;
  checked.insert(checked.end(), beside.begin(), beside.end());
  std::vector<std::ptrdiff_t> verified = verify_in_place(checked, name_suffix);
  if (!verified.empty()) {
    std::vector<int32_t*> welded;
    for (std::ptrdiff_t off : verified) welded.push_back(model_buffer + off);
    verified = verify_in_place(welded, name_suffix);
  }
  if (verified.empty()) {
    before_run.restore();
    g_last = v;
    return v;
  }
  v.ran = true;
  std::vector<const int32_t*> groups;
  for (std::ptrdiff_t off : verified) groups.push_back(model_buffer + off);
  v.after = verify_counts(groups);
  const std::vector<int> worse = v.after.worse_than(before);
  if (!worse.empty()) {
    before_run.restore();
    v.text = worse_text(v, worse);
  } else {
    v.applied = true;
    v.results = verified;
    v.correct = groups_error_kinds(groups).empty();
    const ModelStatusTexts texts{GetLangText(IDS_VERIFY_ERRORS_FOUND),
                                 GetLangText(IDS_VERIFY_OPEN_TREE), GetLangText(IDS_MODEL_CORRECT)};
    const std::string status = get_groups_status_text(groups, texts);
    if (v.removed)
      v.text = kRemovedText + (v.correct ? std::string() : "\n\n" + status);
    else
      v.text = v.correct ? status : "Auto Repair could not repair everything.\n\n" + status;
  }
  g_last = v;
  return v;
}

const AutoRepairVerdict& last_auto_repair_verdict() { return g_last; }
void auto_repair_verdict_reset() { g_last = AutoRepairVerdict{}; }
