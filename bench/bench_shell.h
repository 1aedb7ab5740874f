// Headless shell services for the bench programs.
#pragma once

#include <filesystem>
#include <string>

#include "core/msgcat.h"
#include "core/shell.h"

// Opens the message catalogue (from RV_MSGDIR, else the build folder's data/
// beside the program's folder), so that a box reads as the program shows it:
// the catalogue's text with its fields.
inline void bench_open_catalogue(const char* argv0) {
  const std::string data = (std::filesystem::path(argv0).parent_path() / ".." / "data").string();
  open_msg_catalogue(data.c_str());
}

// Installs the headless services with message boxes answered by `box` and
// opens the message catalogue.
inline void bench_shell_install(const char* argv0, int (*box)(const char*)) {
  ShellServices s = shell_services_headless();
  s.msg_box_ok = box;
  s.msg_box_warn = box;
  shell_services_install(s);
  bench_open_catalogue(argv0);
}
