#include "app/shell_app.h"

#include "app/editions.h"
#include "core/shell.h"

namespace {

constexpr int IDS_UNTITLED = 41085;

}  // namespace

int CShellApp::ParseOwnCommandLine(const std::string& command_tail) {
  ParsedCommandLine parsed = parse_command_tail(module_path_, command_tail);
  g_edition = parsed.edition;
  g_switches = std::move(parsed.switches);
  caller_ = std::move(parsed.caller);
  return 1;
}

void CShellApp::BuildTitles() {
  product_name_ = GetEditionProductName();
  untitled_text_ = GetLangText(IDS_UNTITLED);
  if (untitled_text_.empty()) untitled_text_ = "Untitled";
  if (g_switches.quiet_mode_flag)
    window_title_ = "Tarvolund " + g_switches.shared_image_block_name;
  else
    window_title_ = product_name_ + " - " + untitled_text_;
  app_name_ = product_name_;
}

void CShellApp::SetDocumentTitle(const std::string& text) {
  untitled_text_ = text;
  window_title_ = product_name_ + " - " + text;
  app_name_ = window_title_;
}
