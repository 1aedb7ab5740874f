#include "transform/transform_values.h"

#include "core/edition.h"

TransformValues g_transform_values;

void set_show_selection_box(int flag) { g_transform_values.show_selection_box = flag; }
void set_common_selection_box(int flag) { g_transform_values.common_selection_box = flag; }

void set_primitive_faceted(int value) { g_transform_values.primitive_faceted = value; }
int get_primitive_faceted() { return g_transform_values.primitive_faceted; }

void set_primitive_faceted_by_edition() {
  g_transform_values.primitive_faceted = g_edition.edition == 2 ? 1 : 0;
}

void transform_values_reset() { g_transform_values = TransformValues{}; }
