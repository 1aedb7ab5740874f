// The mark-up and measurement commands of the view: the Dimensions menu's
// point, distance, radius, angle, volume and model information commands, the
// Annotate state's clicks that pick the points and place the text, and Show,
// Delete and Store with Model for the mark-ups.
#pragma once

#include <wx/event.h>

// Binds the commands and their update rules on the frame, and connects the
// Annotate state and the scene's drawing of temporary mark-ups.
void InstallMarkupCommands(wxEvtHandler* frame);

// The clicks of the Annotate state at client pixels (tests drive them).
void markup_annotate_pick(int x, int y);
// 1 while a text waits for its placing click.
int markup_placing();
