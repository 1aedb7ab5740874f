// The Hatch Support command: supports generated under the current triangle
// model by the support generator (model/ops/support_generate.h).
#pragma once

void OnSupportsGenerate();

// Mark Support: the current shell marked part or support after the
// question (catalogue messages 2943 to 2945); Cancel changes nothing.
void OnSupportMark();
// The question of support_ops' marks through the query window; the marks of
// input files are taken as their names give them.
int support_mark_question(int preselected, int on_input);
// Generate: the reinforcement walls between the curve pairs of the current
// shell's definitions, as a support group after it.
void OnGenInternalSupport();
