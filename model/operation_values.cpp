#include "model/operation_values.h"

OperationValues g_operation_values;

void set_dxf_store_targets(int flag) { g_operation_values.dxf_store_targets = flag; }
int get_dxf_store_targets() { return g_operation_values.dxf_store_targets; }

void pref_value_b_set(int flag) { g_operation_values.undo_result_fit = flag; }
int pref_value_b_get() { return g_operation_values.undo_result_fit; }

void operation_values_reset() { g_operation_values = OperationValues{}; }

int connector_type_code(int radio) {
  static constexpr int kCodes[3] = {3, 4, 2};
  return radio >= 0 && radio < 3 ? kCodes[radio] : 4;
}

int connector_radio_of_code(int code) {
  switch (code) {
    case 3: return kConnectCylinder;
    case 4: return kConnectCone;
    case 2: return kConnectSphere;
    default: return -1;
  }
}

bool connector_length_enabled(int radio) { return radio != kConnectSphere; }
