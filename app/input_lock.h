// The user-input lock. A long operation disables the main frame's bars, the
// model tree, the operation-mode bar and, when the view must not take mouse
// input either, the view, and marks the program busy; at its end, on every
// way out, it enables them again and clears the busy mark and the
// unfinished-operation text. Each call takes 1 to enable, 0 to disable.
#pragma once

class wxWindow;

// Enable: operation status 0 and the unfinished-operation text cleared;
// disable: status 255 (kOperationBusy). 1.
int ResetOperationStatus(int enable);
// Every toolbar of the main frame and its dialog bars other than the model
// tree. 0 when there is no main frame or it was built without toolbars,
// else 1.
int EnableMainFrameBars(int enable);
// The "Model Tree" bar; 0 when it does not exist.
int EnableModelTreeBar(int enable);
// The operation-mode bar; 0 while none is set.
int EnableOperationModeBar(int enable);
// The active view's window; 0 without one.
int EnableMainView(int enable);
// ResetOperationStatus, EnableMainFrameBars, EnableModelTreeBar,
// EnableOperationModeBar, in that order. 1.
int EnableUserInput(int enable);
// EnableUserInput, then EnableMainView. 1.
int EnableUserInputAndView(int enable);

// The operation-mode bar's window, set while it exists (null: none).
void set_operation_mode_bar(wxWindow* bar);

// The interaction states' Triangle edit locks user input through these:
// EnableUserInput, the unfinished-operation text, and the operation-mode
// and model tree bars enabled again.
void install_input_lock_hooks();
