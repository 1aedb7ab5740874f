#include "model/ops/slicer_handoff.h"

#include <algorithm>
#include <utility>

#include "core/geometry.h"
#include "model/io/entity_names.h"
#include "model/io/tool_runner.h"
#include "model/operation_values.h"
#include "model/ops/printer_handoff.h"
#include "model/ops/tool_op_helpers.h"
#include "model/temp_files.h"

namespace fs = std::filesystem;

namespace {

constexpr float kNotSet = -1.0f;
constexpr float kEndMarker = -2.0f;

SlicerHandoffValues g_values;

bool model_box(int32_t* model, float box[6]) { return get_record_bbox3d(model, box, 0); }

}  // namespace

SlicerHandoffValues& slicer_handoff_values() { return g_values; }

SlicerBlock slicer_block_for(float max_z) {
  const MeshOperationValues& mo = operation_values().mesh;
  SlicerBlock b;
  b.thickness = mo.slice_repair_distance;
  b.smoothing = mo.slice_repair_smoothing;
  b.gaps = mo.slice_repair_gaps;
  b.start = g_values.start;
  b.end = g_values.end;
  const std::vector<float>& recent = g_values.end_recent;
  if (b.end != kNotSet && std::find(recent.begin(), recent.end(), b.end) != recent.end()) b.end = max_z;
  b.end_marker = g_values.end == kEndMarker;
  b.supports = g_values.supports != 0;
  return b;
}

std::vector<std::string> slicer_argv(const fs::path& stl, const fs::path& target, const SlicerBlock& block,
                                     int old) {
  std::vector<std::string> a = old ? std::vector<std::string>{"slicer", "-e", stl.string(), "-o", target.string()}
                                   : std::vector<std::string>{"layerview", "-slice", stl.string(), "-o",
                                                              target.string()};
  const std::pair<const char*, float> values[] = {{"-s", block.thickness}, {"-g", block.smoothing},
                                                  {"-f", block.gaps},      {"-ah", block.start},
                                                  {"-eh", block.end}};
  for (const auto& [option, value] : values)
    if (value != kNotSet) {
      a.emplace_back(option);
      a.push_back(fixed6(value));
    }
  if (block.end_marker) a.emplace_back("-l");
  if (block.supports) a.emplace_back("-t");
  return a;
}

int slicer_run(const fs::path& stl, const fs::path& target, const SlicerBlock& block, int old) {
  return spawn_tool_path(old ? "slicer" : "layerview", slicer_argv(stl, target, block, old), old);
}

namespace {

// Writes the model as binary STL to the private temporary folder (removed
// on return) and hands it to run with the block for the model's top.
template <typename Run>
int slice_through(int32_t* model, const fs::path& target, Run run) {
  if (!model || target.empty()) return 0;
  TempFileGuard files;
  const fs::path stl = files.add(make_numbered_path(get_temp_dir(), "RVslice", "stl"));
  if (stl.empty()) return 0;
  const int wrote = write_mesh_stl(model, stl);
  if (wrote <= 0) {
    if (wrote == 0) report_save_error(stl.string());
    return 0;
  }
  float box[6] = {0, 0, 0, 0, 0, 0};
  if (!model_box(model, box)) box[5] = 0;
  return run(stl, fs::absolute(target), slicer_block_for(box[5])) ? 1 : 0;
}

}  // namespace

int slice_via_external_slicer(int32_t* model, const fs::path& target) {
  return slice_through(model, target, [](const fs::path& stl, const fs::path& out, const SlicerBlock& block) {
    return slicer_run(stl, out, block, 0) || slicer_run(stl, out, block, 1);
  });
}

int slicer_program_form(const fs::path& program) { return program.filename() == "slicer" ? 1 : 0; }

int slice_with_program(int32_t* model, const fs::path& program, const fs::path& target) {
  if (!printer_program_usable(program)) return 0;
  return slice_through(model, target, [&](const fs::path& stl, const fs::path& out, const SlicerBlock& block) {
    const int old = slicer_program_form(program);
    std::vector<std::string> argv = slicer_argv(stl, out, block, old);
    argv[0] = program.filename().string();
    return spawn_program(program, argv) != 0;
  });
}
