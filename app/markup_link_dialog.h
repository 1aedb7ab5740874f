// The "Mark-up text" dialog: the text of a new or edited mark-up or
// measurement, whether a mark-up is attached to its point, whether to pick a
// new point for it, and whether a radius is shown as a circle. Lines are
// separated by "\r\n" as the records keep them; Ctrl+Enter starts a line.
#pragma once

#include <string>

class wxWindow;

struct AnnotationDialogData {
  std::string text;
  int attach = 0;
  int offer_attach = 0;    // the record is a mark-up
  int offer_pick_new = 0;  // "Pick new point" is offered
  int pick_new = 0;
  int offer_circle = 0;    // the record is a radius
  int circle = 0;
};

// Runs the dialog modally over parent; true on OK with data updated.
bool RunAnnotationDialog(wxWindow* parent, AnnotationDialogData& data);

// Tests put a scripted user in the dialog's place; null puts it back.
using AnnotationDialogRunner = bool (*)(AnnotationDialogData& data);
void set_annotation_dialog_runner(AnnotationDialogRunner runner);
