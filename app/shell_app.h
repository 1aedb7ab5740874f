// The application object: the command line it reads at start-up, and the
// product name, window title and caller values it keeps for the rest of the
// program.
#pragma once

#include <filesystem>
#include <string>

#include "app/command_line.h"

class CShellApp {
 public:
  // The executable's path (argv[0]); its name can select the edition.
  void SetModulePath(const std::filesystem::path& module) { module_path_ = module; }

  // Parses the program's own switches of one command tail into g_edition,
  // g_switches and the caller values. Always 1.
  int ParseOwnCommandLine(const std::string& command_tail);

  // Product name, untitled text, window title and application name. The
  // untitled text is string 41085 from the language texts, "Untitled" while
  // none is loaded.
  void BuildTitles();
  // The document's part of the title changes.
  void SetDocumentTitle(const std::string& text);

  const std::string& product_name() const { return product_name_; }
  const std::string& untitled_text() const { return untitled_text_; }
  const std::string& window_title() const { return window_title_; }
  const std::string& app_name() const { return app_name_; }
  const CallerValues& caller() const { return caller_; }

 private:
  std::filesystem::path module_path_;
  std::string product_name_;
  std::string untitled_text_;
  std::string window_title_;
  std::string app_name_;
  CallerValues caller_;
};
