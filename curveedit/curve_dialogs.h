// The curve editor's modal dialogs in the application (fixed point, point
// values, fillet, offset, the two transforms, curve settings, general
// settings) over edit_dialogs.h, and its help pages opened from the
// program's help folder "CurveEdit". Number fields take their typed text on
// leaving the field and on Enter.
#pragma once

// Puts the dialogs behind the editor's commands and the help opener behind
// its help. Start-up calls it.
void curveedit_install_dialogs();
