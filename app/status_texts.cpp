#include "app/status_texts.h"

#include "app/frame_commands.h"
#include "app/language.h"
#include "core/shell.h"

namespace {

StatusBarSink* g_sink = nullptr;
std::string g_info;
std::string g_location;

// The first line break: its position and length (1 for a newline, 2 for a
// backslash and "n"); npos when there is none.
std::size_t first_break(std::string_view text, std::size_t& length) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      length = 1;
      return i;
    }
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      length = 2;
      return i;
    }
  }
  length = 0;
  return std::string_view::npos;
}

const LangRow* command_row(int32_t command) { return language_strings().FindCommandRow(command); }

}  // namespace

std::string command_prompt(std::string_view text) {
  std::size_t length = 0;
  const std::size_t at = first_break(text, length);
  return std::string(at == std::string_view::npos ? text : text.substr(0, at));
}

std::string command_tip(std::string_view text) {
  if (const std::size_t nl = text.find('\n'); nl != std::string_view::npos)
    text.remove_prefix(nl + 1);
  if (const std::size_t bn = text.find("\\n"); bn != std::string_view::npos)
    text.remove_prefix(bn + 2);
  return std::string(text);
}

std::string cut_at_characters(std::string_view text, std::size_t max_chars) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Continuation bytes belong to the character before them.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (chars == max_chars) return std::string(text.substr(0, i));
    ++chars;
  }
  return std::string(text);
}

bool GetCommandPrompt(int32_t command, std::string& prompt) {
  const LangRow* row = command_row(command);
  if (!row) return false;
  prompt = command_prompt(row->text());
  return true;
}

int GetToolTipText(int32_t command, std::string& tip) {
  const LangRow* row = command_row(command);
  if (!row) return 0;
  tip = cut_at_characters(command_tip(row->text()), kToolTipMaxChars);
  return 1;
}

std::string state_pane_text(int state, int mouse_mode) {
  std::string text = GetLangString(state, 0);
  if (state != frame_ids::IDS_STATE_VIEWING) return text;
  text += ' ';
  if (mouse_mode & 0x10) text += "rb-";
  if (mouse_mode & 1)
    text += "rotate";
  else if (mouse_mode & 4)
    text += "pan";
  else if (mouse_mode & 2)
    text += "zoom";
  return text;
}

void set_status_bar_sink(StatusBarSink* sink) { g_sink = sink; }

StatusBarSink* status_bar_sink() { return g_sink; }

int frame_set_status_text(const char* text) {
  if (!g_sink) return 0;
  return g_sink->SetPaneText(kStatusPaneMessage, text ? text : "");
}

void install_status_text_service() { shell_services().set_status_text = frame_set_status_text; }

void SetStatusInfoText(const char* text) {
  g_info = text ? text : "";
  if (g_sink) g_sink->SetPaneText(kStatusPaneInfo, g_info);
}

void SetStatusLocationText(const char* text) {
  g_location = text ? text : "";
  if (g_sink) g_sink->SetPaneText(kStatusPaneLocation, g_location);
}

const std::string& GetStatusInfoText() { return g_info; }

const std::string& GetStatusLocationText() { return g_location; }

void status_texts_reset() {
  g_info.clear();
  g_location.clear();
}
