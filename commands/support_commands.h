// The Hatch Support command: supports generated under the current triangle
// model by the support generator (model/ops/support_generate.h).
#pragma once

void OnSupportsGenerate();
