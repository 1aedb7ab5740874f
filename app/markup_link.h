// The mark-up and measurement commands of the view: the Dimensions menu's
// point, distance, radius, angle, mark-up, volume and model information
// commands, Copy to Clipboard, the Annotate state's clicks and keys that pick
// the points and place the text box (a mouse-capture state drawn in the
// overlay pass), the Edit, Move and Delete commands on a mark-up, and Show
// and Delete Mark-ups.
#pragma once

#include <wx/event.h>

#include <cstddef>
#include <cstdint>
#include <string>

// The live state of the view side, copied by value into a saved copy when
// Annotate is suspended or left and back when it resumes. The mark-up being
// moved is kept as its offset in the model buffer and found again at each
// use, so that a rewrite of the buffer leaves no stale pointer.
struct MarkupState {
  int kind = 0;         // 1 point, 2 distance, 3 radius, 4 angle, 5 mark-up, 6 model information
  int pushed = 0;       // the command pushed Annotate: popped after one result
  int placing = 0;      // the text box follows the mouse
  int leader = 0;       // the box is drawn with a line to its anchor
  int anchor[2] = {};   // client pixels of the measured point
  int box[4] = {};      // left, top, right, bottom in client pixels
  int text_size[2] = {};
  int point_count = 0;
  std::ptrdiff_t moving = -1;  // model-buffer offset of the mark-up being moved
  std::string text;     // the text being placed, at most 255 characters
  std::string prompt;   // the last prompt shown
};

// Binds the commands and their update rules on the frame, and connects the
// Annotate state's hooks, keys and overlay and the scene's drawing of
// temporary mark-ups.
void InstallMarkupCommands(wxEvtHandler* frame);

const MarkupState& markup_state();
// Back to the start-up state (tests, new document).
void markup_reset();

// The clicks of the Annotate state at client pixels (tests drive them).
void markup_annotate_pick(int x, int y);
// 1 while a text box waits for its placing click.
int markup_placing();

// The commands on a mark-up record (the view's context menu runs them on
// its picked record).
void markup_edit(int32_t* rec);
void markup_move(int32_t* rec);
void markup_delete(int32_t* rec);

// The model point under a client pixel for the picks (tests put their own;
// null puts the view's depth pick back). 1 when there is one.
using MarkupPointPick = int (*)(int x, int y, float out[3]);
void set_markup_point_pick(MarkupPointPick pick);

// Puts a text on the clipboard; false when it could not be opened.
bool copy_text_to_clipboard(const std::string& text);
