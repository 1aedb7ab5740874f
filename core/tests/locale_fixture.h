// A comma-decimal locale for tests that check files and texts do not follow
// the program's locale.
#pragma once

#include <stdlib.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <locale>
#include <optional>
#include <string>
#include <system_error>

#include "core/tests/env_var.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

// The C library keeps a copy of LOCPATH from each locale switch that it
// never frees; the leak checker is told to look away meanwhile.
class LeakCheckPause {
 public:
  LeakCheckPause() {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_disable();
#endif
  }
  LeakCheckPause(const LeakCheckPause&) = delete;
  LeakCheckPause& operator=(const LeakCheckPause&) = delete;
  ~LeakCheckPause() {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
  }
};

// de_DE.UTF-8 when installed, else built from the system's locale sources
// into a scratch folder named by LOCPATH; LC_ALL names it meanwhile, so that
// the C++ global locale, which follows while active(), is the same one.
// active() tells whether printf now writes a decimal comma.
class CommaLocale {
 public:
  CommaLocale() {
    LeakCheckPause pause;
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) {
      char tmpl[] = "/tmp/rv_locale_XXXXXX";
      if (::mkdtemp(tmpl)) {
        dir_ = tmpl;
        const std::string cmd = "localedef -i de_DE -f UTF-8 '" + (dir_ / "de_DE.UTF-8").string() +
                                "' >/dev/null 2>&1";
        if (std::system(cmd.c_str()) == 0) {
          locpath_.emplace("LOCPATH", dir_.c_str());
          std::setlocale(LC_ALL, "de_DE.UTF-8");
        }
      }
    }
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.1f", 0.5);
    active_ = std::string(buf) == "0,5";
    if (active_) std::locale::global(std::locale(""));
  }
  CommaLocale(const CommaLocale&) = delete;
  CommaLocale& operator=(const CommaLocale&) = delete;
  ~CommaLocale() {
    LeakCheckPause pause;
    std::locale::global(std::locale::classic());
    std::setlocale(LC_ALL, "C");
    locpath_.reset();
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  bool active() const { return active_; }

 private:
  EnvVar lc_all_{"LC_ALL", "de_DE.UTF-8"};
  std::filesystem::path dir_;
  std::optional<EnvVar> locpath_;
  bool active_ = false;
};
