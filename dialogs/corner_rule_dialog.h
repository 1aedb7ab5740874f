// The corner rule of the triangle edit bar's polygon selection: a small
// modal dialog of three radio buttons (one or more, two or more, or all
// corners of a triangle inside the polygon).
#pragma once

class wxWindow;

constexpr int IDD_NOF_TRCORNERS = 10408;

// The rule 1-3 chosen, starting from current; 0 on Cancel.
int run_corner_rule_dialog(wxWindow* parent, int current);
// The bar's question (app/tri_edit_bar_hooks.h) answered by the dialog.
void install_corner_rule_dialog();
