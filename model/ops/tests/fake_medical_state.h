// What the stand-in segmentation module (fake_medical_module.cpp) logs of its
// calls and what the test asks it to answer; the tests reach it by dlsym of
// "fake_medical_state" in the loaded module.
#pragma once

#include <dlfcn.h>

#include <cstring>
#include <string>

struct FakeMedicalState {
  char log[16384];  // "Name;" per call, "Process(file);" with the file's name
  int get_params_result, load_file_result;
  int curves;           // curves per slice
  int points;           // control points per curve (a circle of points / 4 segments)
  float radius;         // of the circles; z = 1 per processed slice, from 0
  int processed;
  int stop_at_process;  // the cancel poll is called in this Process call (from 1); 0 never
  int poll_answer;      // what that poll answered
};

inline void fake_medical_log(FakeMedicalState& s, const std::string& text) {
  const std::size_t used = std::strlen(s.log);
  if (used + text.size() + 1 < sizeof s.log) std::memcpy(s.log + used, text.c_str(), text.size() + 1);
}

// The state of the module at path, loaded already; null when it is not.
inline FakeMedicalState* fake_medical_state_of(const char* path) {
  void* m = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
  if (!m) return nullptr;
  auto* s = static_cast<FakeMedicalState*>(dlsym(m, "fake_medical_state"));
  dlclose(m);
  return s;
}
