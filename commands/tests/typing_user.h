// A user who types the scripted answer (none: Cancel) into the text box;
// the other boxes answer with their first button.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/message_boxes.h"

class TypingUser : public MessageBoxUi {
 public:
  std::optional<std::string> typed;
  std::vector<std::string> titles;   // of each text box, in order
  std::vector<std::string> prompts;
  void Beep() override {}
  int ShowBox(const std::string&, int) override { return 1; }
  bool AskText(const std::string& title, const std::string& prompt, std::string& value) override {
    titles.push_back(title);
    prompts.push_back(prompt);
    if (!typed) return false;
    value = *typed;
    return true;
  }
  int RunHidable(HidableBoxSetup&) override { return 1; }
  void BeginWait() override {}
  void RestoreWait() override {}
  void EndWait() override {}
};
