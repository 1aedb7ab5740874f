#include "mesh/repair_run.h"

namespace {
MeshmendRun g_run;
}  // namespace

MeshmendRun& meshmend_run() { return g_run; }

RepairTopologyState* repair_topology(const MeshContext* ctx) {
  return ctx && ctx == g_run.context ? g_run.topology : nullptr;
}
GapFillParams* repair_fill_params(const MeshContext* ctx) {
  return ctx && ctx == g_run.context ? g_run.fill : nullptr;
}
RepairRunBlock* repair_run_block(const MeshContext* ctx) {
  return ctx && ctx == g_run.context ? g_run.block : nullptr;
}
void meshmend_run_reset() { g_run = MeshmendRun{}; }
