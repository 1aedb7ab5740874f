// The checks the operation commands run before they touch the model: the
// selection holds data, and the selected models are triangle or surface
// models, offered an orientation first and warned about when they still
// have errors.
#pragma once

// 1 when the selection may be used by the command; else 0 after saying why.
int CheckSelectionHasData(int command);
// 1 when the command may go on, 0 when it must stop. ask: the orientation and
// error questions are asked; gaps: open edges and holes count as errors.
int CheckModelsForOperation(int ask, int gaps, int command);
// "Please select an STL model." (left out while a macro hides dialogs).
void ShowSelectStlMessage();
