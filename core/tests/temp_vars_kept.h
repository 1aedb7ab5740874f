// Keeps the temporary-folder variables of the environment (TMP, TEMP,
// TEMPDIR, TMPDIR) for the life of the object and puts them back as they
// were, so that a test that points them into a scratch folder it removes
// leaves none naming a removed folder for the tests after it.
#pragma once

#include <stdlib.h>

#include <string>
#include <utility>
#include <vector>

class TempVarsKept {
 public:
  TempVarsKept() {
    for (const char* name : kNames)
      if (const char* v = ::getenv(name)) saved_.emplace_back(name, v);
  }
  ~TempVarsKept() {
    for (const char* name : kNames) ::unsetenv(name);
    for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
  }
  TempVarsKept(const TempVarsKept&) = delete;
  TempVarsKept& operator=(const TempVarsKept&) = delete;

 private:
  static constexpr const char* kNames[] = {"TMP", "TEMP", "TEMPDIR", "TMPDIR"};
  std::vector<std::pair<std::string, std::string>> saved_;
};
