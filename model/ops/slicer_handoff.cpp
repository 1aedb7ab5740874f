#include "model/ops/slicer_handoff.h"

#include <algorithm>
#include <utility>

#include "core/geometry.h"
#include "model/io/entity_names.h"
#include "model/io/tool_runner.h"
#include "model/operation_values.h"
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

int slice_via_external_slicer(int32_t* model, const fs::path& target) {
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
  const SlicerBlock block = slicer_block_for(box[5]);
  const fs::path out = fs::absolute(target);
  return slicer_run(stl, out, block, 0) || slicer_run(stl, out, block, 1) ? 1 : 0;
}
