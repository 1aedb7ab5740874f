// The Hatch Support command: supports generated under the current triangle
// model by the support generator (model/ops/support_generate.h).
#pragma once

void OnSupportsGenerate();

// Volume Support: the current shell's support group (made after it when it
// has none, with its base box), one column placed at a picked point of the
// model, then trimmed by the shell in FinishVolumeSupport: at once, or, with
// STG_VOLSUPP_SCALE on, when the interactive scale of the column ends.
void OnVolumeSupport();
void FinishVolumeSupport();
// Common, single, not recording, with the point pick installed.
bool volume_support_enabled();
// The transform mode's end of a sizing scale reaches FinishVolumeSupport.
void install_volume_support();

// Mark Support: the current shell marked part or support after the
// question (catalogue messages 2943 to 2945); Cancel changes nothing.
void OnSupportMark();
// The question of support_ops' marks through the query window; the marks of
// input files are taken as their names give them.
int support_mark_question(int preselected, int on_input);
// Generate: the reinforcement walls between the curve pairs of the current
// shell's definitions, as a support group after it.
void OnGenInternalSupport();
