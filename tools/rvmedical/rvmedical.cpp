// The segmentation module "rvmedical.so": reads one DICOM slice with GDCM,
// takes the pixels at or above the threshold (after the file's rescale) as
// tissue, traces their outlines and hands each outline with at least
// min_points points back as a closed chain of cubic Bezier segments, in
// millimetres of the patient frame: ImagePositionPatient, the orientation
// and PixelSpacing place the pixels; without a position the slice lies at
// z = its number x SliceThickness (InstanceNumber, else the count of slices
// processed since RvMedInitMedical). The parameters come from
// "rvmedical.par" in the slices' folder (tools/rvmedical/outline.h). It
// opens no windows: RvMedActive answers 0 and RvMedCreateWindows does
// nothing. No exception leaves an entry.
#include <array>
#include <cmath>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include <gdcmAttribute.h>
#include <gdcmDataSet.h>
#include <gdcmImage.h>
#include <gdcmImageReader.h>
#include <gdcmPixelFormat.h>
#include <gdcmTrace.h>

#include "model/ops/medical_module.h"
#include "tools/rvmedical/outline.h"

#define RVMED_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int32_t kParamsMagic = 0x52564d44;  // "RVMD"
constexpr double kThinTolerance = 0.1;        // pixels
constexpr std::size_t kMaxPixels = std::size_t{1} << 28;

struct ModuleState {
  MedicalCancelPollFn poll = nullptr;
  std::vector<std::vector<float>> curves;
  int slices = 0;
  std::array<int32_t, kMedicalGeominfoBytes / 4> geometry{};
};
ModuleState g_state;

bool cancelled() { return g_state.poll && g_state.poll() != 0; }

void put_params(const SegmentParams& s, MedicalParams* p) {
  *p = MedicalParams{};
  p->words[0] = kParamsMagic;
  float t = static_cast<float>(s.threshold);
  std::memcpy(&p->words[1], &t, sizeof t);
  p->words[2] = s.min_points;
}

SegmentParams get_params(const MedicalParams& p) {
  SegmentParams s;
  if (p.words[0] != kParamsMagic) return s;
  float t = 0;
  std::memcpy(&t, &p.words[1], sizeof t);
  s.threshold = t;
  s.min_points = p.words[2];
  return s;
}

template <uint16_t G, uint16_t E>
bool read_attribute(const gdcm::DataSet& ds, gdcm::Attribute<G, E>* a) {
  const gdcm::Tag tag(G, E);
  if (!ds.FindDataElement(tag) || ds.GetDataElement(tag).IsEmpty()) return false;
  a->Set(ds);
  return true;
}

template <typename T>
bool to_values(const std::vector<char>& buffer, std::size_t count, double slope, double intercept,
               std::vector<double>* out) {
  if (buffer.size() < count * sizeof(T)) return false;
  out->resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    T v;
    std::memcpy(&v, buffer.data() + i * sizeof(T), sizeof(T));
    (*out)[i] = static_cast<double>(v) * slope + intercept;
  }
  return true;
}

// The first frame's values after the rescale; false for what is not one
// grey sample per pixel.
bool slice_values(const gdcm::Image& image, std::vector<double>* values, int* width, int* height) {
  const unsigned int* dims = image.GetDimensions();
  const gdcm::PixelFormat& pf = image.GetPixelFormat();
  if (pf.GetSamplesPerPixel() != 1 || dims[0] == 0 || dims[1] == 0) return false;
  const std::size_t count = std::size_t{dims[0]} * dims[1];
  if (count > kMaxPixels) return false;
  const std::size_t length = image.GetBufferLength();
  std::vector<char> buffer(length);
  if (!image.GetBuffer(buffer.data())) return false;
  const double slope = image.GetSlope() != 0 ? image.GetSlope() : 1.0, intercept = image.GetIntercept();
  using PF = gdcm::PixelFormat;
  bool ok = false;
  switch (pf.GetScalarType()) {
    case PF::UINT8: ok = to_values<uint8_t>(buffer, count, slope, intercept, values); break;
    case PF::INT8: ok = to_values<int8_t>(buffer, count, slope, intercept, values); break;
    case PF::UINT16: ok = to_values<uint16_t>(buffer, count, slope, intercept, values); break;
    case PF::INT16: ok = to_values<int16_t>(buffer, count, slope, intercept, values); break;
    case PF::UINT32: ok = to_values<uint32_t>(buffer, count, slope, intercept, values); break;
    case PF::INT32: ok = to_values<int32_t>(buffer, count, slope, intercept, values); break;
    case PF::FLOAT32: ok = to_values<float>(buffer, count, slope, intercept, values); break;
    case PF::FLOAT64: ok = to_values<double>(buffer, count, slope, intercept, values); break;
    default: break;
  }
  if (!ok) return false;
  *width = static_cast<int>(dims[0]);
  *height = static_cast<int>(dims[1]);
  return true;
}

// Where pixel (column x, row y) lies, in millimetres.
struct SliceFrame {
  double origin[3] = {0, 0, 0};
  double row_dir[3] = {1, 0, 0};  // along a row: the column index grows
  double col_dir[3] = {0, 1, 0};
  double dx = 1, dy = 1;          // column and row spacing
};

SliceFrame slice_frame(const gdcm::DataSet& ds) {
  SliceFrame f;
  gdcm::Attribute<0x0028, 0x0030> spacing;
  if (read_attribute(ds, &spacing) && spacing.GetNumberOfValues() >= 2) {
    // Adjacent rows first, then adjacent columns.
    if (spacing.GetValue(0) > 0) f.dy = spacing.GetValue(0);
    if (spacing.GetValue(1) > 0) f.dx = spacing.GetValue(1);
  }
  gdcm::Attribute<0x0020, 0x0037> orientation;
  if (read_attribute(ds, &orientation) && orientation.GetNumberOfValues() >= 6) {
    double r[3], c[3];
    for (int k = 0; k < 3; ++k) r[k] = orientation.GetValue(k), c[k] = orientation.GetValue(3 + k);
    const double lr = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    const double lc = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    if (lr > 0 && lc > 0)
      for (int k = 0; k < 3; ++k) f.row_dir[k] = r[k] / lr, f.col_dir[k] = c[k] / lc;
  }
  gdcm::Attribute<0x0020, 0x0032> position;
  if (read_attribute(ds, &position) && position.GetNumberOfValues() >= 3) {
    for (int k = 0; k < 3; ++k) f.origin[k] = position.GetValue(k);
    return f;
  }
  double thickness = 1;
  gdcm::Attribute<0x0018, 0x0050> slice_thickness;
  if (read_attribute(ds, &slice_thickness) && slice_thickness.GetValue() > 0)
    thickness = slice_thickness.GetValue();
  double number = g_state.slices;
  gdcm::Attribute<0x0020, 0x0013> instance;
  if (read_attribute(ds, &instance)) number = instance.GetValue();
  f.origin[2] = number * thickness;
  return f;
}

int process(const char* path, const MedicalParams& params) {
  g_state.curves.clear();
  ++g_state.slices;
  if (!path) return 0;
  gdcm::ImageReader reader;
  reader.SetFileName(path);
  if (!reader.Read()) return 0;
  std::vector<double> values;
  int width = 0, height = 0;
  if (!slice_values(reader.GetImage(), &values, &width, &height)) return 0;
  const SliceFrame f = slice_frame(reader.GetFile().GetDataSet());
  g_state.geometry = {};
  g_state.geometry[0] = width;
  g_state.geometry[1] = height;
  if (cancelled()) return 0;
  const SegmentParams s = get_params(params);
  for (const Outline& traced : trace_outlines(values, width, height, s.threshold)) {
    if (static_cast<int>(traced.size()) < s.min_points) continue;
    const Outline chain = bezier_chain(thin_outline(traced, kThinTolerance));
    std::vector<float> points;
    points.reserve(3 * chain.size());
    for (const OutlinePoint& p : chain)
      for (int k = 0; k < 3; ++k)
        points.push_back(static_cast<float>(f.origin[k] + p.x * f.dx * f.row_dir[k] + p.y * f.dy * f.col_dir[k]));
    g_state.curves.push_back(std::move(points));
  }
  return static_cast<int>(g_state.curves.size());
}

}  // namespace

RVMED_EXPORT int RvMedInit() {
  // A file GDCM reads only in part counts as a slice without tissue; its
  // notes on the error stream would say nothing more.
  gdcm::Trace::WarningOff();
  g_state = ModuleState{};
  return 1;
}

RVMED_EXPORT void RvMedEnd() { g_state = ModuleState{}; }

RVMED_EXPORT int RvMedGetParams(MedicalParams* params) {
  if (!params) return 0;
  put_params(SegmentParams{}, params);
  return 1;
}

RVMED_EXPORT int RvMedSetParams(const MedicalParams* params) {
  return params && params->words[0] == kParamsMagic ? 1 : 0;
}

RVMED_EXPORT void RvMedInitMedical() {
  g_state.curves.clear();
  g_state.slices = 0;
}

RVMED_EXPORT void RvMedInitDcmGeominfo() { g_state.geometry = {}; }

RVMED_EXPORT int RvMedProcess(const char* path, MedicalParams params) {
  try {
    return process(path, params);
  } catch (const std::exception&) {
    g_state.curves.clear();
    return 0;
  }
}

RVMED_EXPORT void RvMedCheckCancelCallback(MedicalCancelPollFn poll) { g_state.poll = poll; }

RVMED_EXPORT void RvMedSliceClean() { g_state.curves.clear(); }

RVMED_EXPORT const float* RvMedGetCurve(int index, int* count) {
  if (count) *count = 0;
  if (index < 0 || static_cast<std::size_t>(index) >= g_state.curves.size()) return nullptr;
  const std::vector<float>& c = g_state.curves[static_cast<std::size_t>(index)];
  if (count) *count = static_cast<int>(c.size() / 3);
  return c.data();
}

RVMED_EXPORT void RvMedGetGeominfo(unsigned char* block) {
  if (block) std::memcpy(block, g_state.geometry.data(), kMedicalGeominfoBytes);
}

RVMED_EXPORT int RvMedActive() { return 0; }

RVMED_EXPORT int RvMedLoadParameterFile(const char* folder, MedicalParams* params, void*) {
  if (!folder || !params) return 0;
  try {
    SegmentParams s = get_params(*params);
    if (!read_segment_params((std::filesystem::path(folder) / "rvmedical.par").string(), &s)) return 0;
    put_params(s, params);
    return 1;
  } catch (const std::exception&) {
    return 0;
  }
}

RVMED_EXPORT void RvMedCreateWindows(const char*, const char*, void*) {}
