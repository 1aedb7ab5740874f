// The status bar's texts: the message pane, the info and location panes,
// the state pane, and the prompts and tooltips of commands.
//
// A command's text in the command-strings table holds its status-bar prompt,
// a line break (a newline, or a backslash and "n") and its tooltip; a text
// without a line break is both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Panes of the status bar, in order: the message pane takes the rest of the
// width, the others have fixed widths in pixels.
constexpr int kStatusPaneMessage = 0;
constexpr int kStatusPaneInfo = 1;
constexpr int kStatusPaneLocation = 2;
constexpr int kStatusPaneState = 3;
constexpr int kStatusPaneCount = 4;
constexpr int kStatusPaneWidths[kStatusPaneCount] = {-1, 200, 120, 80};

// The status-bar prompt of a command text: the part before its first line
// break.
std::string command_prompt(std::string_view text);
// The tooltip of a command text: everything up to and including the first
// newline goes, then everything up to and including the first backslash-n.
std::string command_tip(std::string_view text);
// At most max_chars characters of a UTF-8 text, never cutting one in two.
std::string cut_at_characters(std::string_view text, std::size_t max_chars);
// Characters of a tooltip that the toolbar gets.
constexpr std::size_t kToolTipMaxChars = 80;

// The prompt of a command from its row of the command-strings table
// (translated when a translation was loaded); false when the table has no
// row for it.
bool GetCommandPrompt(int32_t command, std::string& prompt);
// Its tooltip, cut to kToolTipMaxChars; 1 with the text, 0 without a row.
int GetToolTipText(int32_t command, std::string& tip);

// The state pane: the state's text; in the Viewing state followed by a
// blank, "rb-" with a rubber band, and "rotate", "pan" or "zoom" by the
// mouse mode (bits 1, 4 and 2, in that order; 0x10 the rubber band).
std::string state_pane_text(int state, int mouse_mode);

// Where the status texts go once the main frame exists.
class StatusBarSink {
 public:
  virtual ~StatusBarSink() = default;
  // Sets a pane's text and redraws it; the result of the status bar.
  virtual int SetPaneText(int pane, const std::string& text) = 0;
};

// The frame registers itself (null when it goes).
void set_status_bar_sink(StatusBarSink* sink);
StatusBarSink* status_bar_sink();

// Sets the message pane's text; 0 without doing anything while no frame
// exists. install_status_text_service makes SetStatusText of core/shell.h
// call it.
int frame_set_status_text(const char* text);
void install_status_text_service();

// The info and location texts: stored (they survive between updates) and,
// when the frame exists, shown in their panes at once. Empty at start.
void SetStatusInfoText(const char* text);
void SetStatusLocationText(const char* text);
const std::string& GetStatusInfoText();
const std::string& GetStatusLocationText();
// Both texts empty again.
void status_texts_reset();
