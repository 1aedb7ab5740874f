#include "model/operation_values.h"

OperationValues g_operation_values;

void set_dxf_store_targets(int flag) { g_operation_values.dxf_store_targets = flag; }
int get_dxf_store_targets() { return g_operation_values.dxf_store_targets; }

void pref_value_b_set(int flag) { g_operation_values.undo_result_fit = flag; }
int pref_value_b_get() { return g_operation_values.undo_result_fit; }

void operation_values_reset() { g_operation_values = OperationValues{}; }
