// Small commands around fixing: prompted and expert mode (whether the Fix
// Help bar guides the user), the operation-mode chooser, the hidden message
// boxes shown again and the tutorial documents. None changes the model.
#pragma once

#include <filesystem>
#include <string>

// The frame's fix mode and its Fix Help bar; null entries use the main frame.
struct FixModeFrame {
  int (*mode)() = nullptr;  // 1 prompted, 2 expert
  void (*set_mode)(int mode) = nullptr;
  int (*bar_visible)() = nullptr;
  void (*show_bar)() = nullptr;
  void (*hide_bar)() = nullptr;
};
FixModeFrame& fix_mode_frame();
// The opener of a URL (null: the default browser, not waiting).
void set_url_opener(void (*open)(const std::string& url));
// Tests: the main frame and the browser back, the prompted note not shown.
void fix_mode_commands_reset();

void OnPromptedMode();
void OnExpertMode();
// The update handlers: a Fix Help bar the user closed ends prompted mode.
bool prompted_mode_enabled();
bool expert_mode_enabled();
bool prompted_mode_checked();
bool expert_mode_checked();

// The small operation-mode window goes, the chooser runs.
void OnChooseOperationMode();
// Handlers that do nothing.
void OnSolidAutorepair();
void OnTriangleSkin();
void OnShowHiddenMessageBoxes();
void OnShowTutorials();

// The tutorial page of the edition in the help folder as a file URL, every
// byte but letters, digits, "-._~" and "/" percent-encoded.
std::string tutorial_url(const std::filesystem::path& help_folder, bool full_product);
