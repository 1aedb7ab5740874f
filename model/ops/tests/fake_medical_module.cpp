// A stand-in for the segmentation module: it logs every call into
// fake_medical_state and hands back, for every processed slice, the asked
// number of circles as closed cubic Bezier chains at z = the slice's number
// among the processed ones. Built without RvMedGetGeominfo when
// RV_FAKE_NO_GEOMINFO is defined.
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "model/ops/medical_module.h"
#include "model/ops/tests/fake_medical_state.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

extern "C" {
__attribute__((visibility("default"))) FakeMedicalState fake_medical_state;
}

namespace {

MedicalCancelPollFn g_poll = nullptr;
std::vector<std::vector<float>> g_curves;

void log(const std::string& text) { fake_medical_log(fake_medical_state, text + ";"); }

// A circle of `points` / 4 segments, counter-clockwise; clockwise for a
// negative radius.
std::vector<float> circle(int points, float r, float z, float shift) {
  const int segments = points / 4;
  std::vector<float> out;
  const double step = 2 * M_PI / segments;
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  for (int s = 0; s < segments; ++s) {
    const double a = s * step, b = a + step;
    const double p[4][2] = {{std::cos(a), std::sin(a)},
                            {std::cos(a) - k * std::sin(a), std::sin(a) + k * std::cos(a)},
                            {std::cos(b) + k * std::sin(b), std::sin(b) - k * std::cos(b)},
                            {std::cos(b), std::sin(b)}};
    for (const auto& q : p) {
      out.push_back(static_cast<float>(shift + r * q[0]));
      out.push_back(static_cast<float>(std::fabs(r) * q[1]));
      out.push_back(z);
    }
  }
  out.resize(static_cast<std::size_t>(3 * points), z);
  return out;
}

}  // namespace

FAKE_EXPORT int RvMedInit() {
  log("Init");
  return 1;
}
FAKE_EXPORT void RvMedEnd() { log("End"); }
FAKE_EXPORT int RvMedGetParams(MedicalParams* p) {
  log("GetParams");
  p->words[0] = 7;
  return fake_medical_state.get_params_result;
}
FAKE_EXPORT int RvMedSetParams(const MedicalParams*) {
  log("SetParams");
  return 1;
}
FAKE_EXPORT void RvMedInitMedical() { log("InitMedical"); }
FAKE_EXPORT void RvMedInitDcmGeominfo() { log("InitDcmGeominfo"); }
FAKE_EXPORT int RvMedProcess(const char* path, MedicalParams p) {
  FakeMedicalState& s = fake_medical_state;
  log("Process(" + std::filesystem::path(path).filename().string() + "," + std::to_string(p.words[0]) + ")");
  const int n = ++s.processed;
  if (n == s.stop_at_process && g_poll) s.poll_answer = g_poll();
  g_curves.clear();
  for (int c = 0; c < s.curves; ++c)
    g_curves.push_back(circle(s.points, s.radius, static_cast<float>(n - 1), 3 * s.radius * c));
  return s.curves;
}
FAKE_EXPORT void RvMedCheckCancelCallback(MedicalCancelPollFn poll) {
  log("CheckCancelCallback");
  g_poll = poll;
}
FAKE_EXPORT void RvMedSliceClean() {
  log("SliceClean");
  g_curves.clear();
}
FAKE_EXPORT const float* RvMedGetCurve(int i, int* count) {
  log("GetCurve(" + std::to_string(i) + ")");
  *count = static_cast<int>(g_curves[static_cast<std::size_t>(i)].size() / 3);
  return g_curves[static_cast<std::size_t>(i)].data();
}
#ifndef RV_FAKE_NO_GEOMINFO
FAKE_EXPORT void RvMedGetGeominfo(unsigned char*) { log("GetGeominfo"); }
#endif
FAKE_EXPORT int RvMedActive() {
  log("Active");
  return 0;
}
FAKE_EXPORT int RvMedLoadParameterFile(const char*, MedicalParams* p, void*) {
  log("LoadParameterFile");
  p->words[0] = 9;
  return fake_medical_state.load_file_result;
}
FAKE_EXPORT void RvMedCreateWindows(const char*, const char*, void*) { log("CreateWindows"); }
