#include "model/ops/mesh_modify_cores.h"

#include <string>

#include "core/shell.h"
#include "model/ops/draft_angle.h"
#include "model/ops/reduce_ops.h"
#include "model/ops/offset_refine.h"
#include "model/ops/repair_status.h"

namespace {

// The cores built so far.
MeshModifyCores start_cores() {
  MeshModifyCores c;
  c.check_draft_angles = draft_angle_check;
  c.reduce_model = reduce_via_tool;
  c.refine_model = refine_via_tool;
  c.offset_models = offset_via_tool;
  c.check_thin_walls = ::check_thin_walls;
  c.create_basket = basket_via_tool;
  return c;
}

MeshModifyCores g_cores = start_cores();

int32_t* not_available(const char* operation) {
  MsgBoxWarn((std::string(operation) + " is not available.").c_str());
  return nullptr;
}

}  // namespace

MeshModifyCores& mesh_modify_cores() { return g_cores; }
void mesh_modify_cores_reset() { g_cores = start_cores(); }

int32_t* reduce_model(int32_t* rec, int flag, const char* result_name) {
  return g_cores.reduce_model ? g_cores.reduce_model(rec, flag, result_name)
                              : not_available("Reduce");
}

int32_t* refine_model(int32_t* rec, int flag, const char* result_name) {
  return g_cores.refine_model ? g_cores.refine_model(rec, flag, result_name)
                              : not_available("Refine");
}

int32_t* offset_models(int flag, const char* result_name, int32_t* const* records, int count) {
  return g_cores.offset_models ? g_cores.offset_models(flag, result_name, records, count)
                               : not_available("Offset");
}

int32_t* check_draft_angles(int32_t* rec, float angle, int* bad_count, const char* result_name) {
  return g_cores.check_draft_angles ? g_cores.check_draft_angles(rec, angle, bad_count, result_name)
                                    : not_available("Check Draft Angle");
}
