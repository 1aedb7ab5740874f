// The application object: start-up and exit of the program, the command line
// it reads at start-up, and the product name, window title and caller values
// it keeps for the rest of the program.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include <wx/app.h>

#include "app/command_line.h"

class CMainFrame;
class wxDocManager;
class wxTimer;

class CShellApp : public wxApp {
 public:
  CShellApp();
  ~CShellApp() override;

  // The toolkit's start and end call these.
  bool OnInit() override;
  int OnExit() override;

  // Brings the program up; false ends the process with a non-zero code.
  bool InitInstance();
  // Writes the settings and lets go of what start-up took; the exit code.
  int ExitInstance();

  // The executable's path (argv[0]); its name can select the edition.
  void SetModulePath(const std::filesystem::path& module) { module_path_ = module; }

  // Parses the program's own switches of one command tail into g_edition,
  // g_switches and the caller values. Always 1.
  int ParseOwnCommandLine(const std::string& command_tail);
  // The same from the arguments after the program name (parse_command_args).
  int ParseOwnCommandLine(const std::vector<std::string>& args);

  // Product name, untitled text, window title and application name. The
  // untitled text is string 41085 from the language texts, "Untitled" while
  // none is loaded.
  void BuildTitles();
  // The document's part of the title changes.
  void SetDocumentTitle(const std::string& text);

  // Closes the frame without any question, also from a modal dialog or
  // message box: those end with Cancel (No, or OK for a box with OK alone)
  // and none is shown after; the frame goes once the code that waited for
  // them has returned to the main loop. The bar layout is saved, the
  // settings copied back and written, and the program ends with exit code 0.
  // Logout, shutdown, SIGTERM and SIGHUP.
  void CloseWithoutQuestions();

  const std::string& product_name() const { return product_name_; }
  const std::string& untitled_text() const { return untitled_text_; }
  const std::string& window_title() const { return window_title_; }
  const std::string& app_name() const { return app_name_; }
  const CallerValues& caller() const { return caller_; }
  const std::string& version_string() const { return version_string_; }
  const std::filesystem::path& help_file() const { return help_file_; }
  int catia_v5_config() const { return catia_v5_config_; }
  wxDocManager* doc_manager() const { return doc_manager_; }

 private:
  bool StartUp();
  void PlaceMainWindow();
  void ReleaseStartUp();
  void OnStartFileTimer();
  // Shows the tip of the day once no start file is being opened and no
  // dialog runs a loop of its own.
  void OnTipTimer();
  void CloseWhenUnwound();

  std::filesystem::path module_path_;
  std::string product_name_;
  std::string untitled_text_;
  std::string window_title_;
  std::string app_name_;
  std::string version_string_;
  std::filesystem::path help_file_;
  int catia_v5_config_ = 0;
  CallerValues caller_;
  wxDocManager* doc_manager_ = nullptr;
  std::unique_ptr<wxTimer> start_file_timer_;
  std::unique_ptr<wxTimer> tip_timer_;
  std::unique_ptr<wxTimer> close_timer_;
  bool started_ = false;
};

// The running application object, or null (no toolkit application).
CShellApp* shell_app();
// 1 while the session ends (CloseWithoutQuestions ran): nothing may ask.
int shell_session_ending();

// The product title ("Morvel Pro") and version string ("8.0.0.0").
const std::string& GetProductTitle();
const std::string& GetVersionString();
