#include "curves/sweep_context.h"

SweepContext g_sweep_context;

void sweep_context_reset() { g_sweep_context = SweepContext{}; }
