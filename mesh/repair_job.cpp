#include "mesh/repair_job.h"

namespace {
RepairJobState g_job;
}  // namespace

RepairJobState& repair_job_state() { return g_job; }
void repair_job_state_reset() { g_job = RepairJobState{}; }

int job_progress(int /*percent*/) { return g_job.active ? 0 : 0; }
int job_set_count(int count) {
  if (!g_job.active) return 0;
  g_job.count = count;
  return job_progress(0);
}
int job_end(int /*ended*/, double /*value*/, int /*with_report*/, int /*count*/) { return 0; }
