// Commands that run one small dialog (app/small_dialog_hooks.h,
// app/fix_dialogs.h): the painting arrow's and circle's options, and Define
// reinforcement, which takes the internal-support values and then a polygon
// drawn in the curve editor. Each is disabled until its dialog is installed.
#pragma once

// Arrow Options: line width and arrowhead length, each stored in its setting.
void OnTextureArrowOptions();
// Circle Options: the circle's line width.
void OnTextureCircleOptions();
bool form_options_enabled();

// Define reinforcement: the values, one undo step, then the polygon whose
// end adds the reinforcement curves under the current shell.
void OnInternalSupport();
bool internal_support_enabled();
// The editor's end of the polygon: the curves added unless the input was
// abandoned; always 1.
int ReinforcementPolygonDone(int ended);
