// Values of the transforms and primitives that the settings fill: the
// selection box switches, sticky transforms and whether primitives are made
// as triangle shells.
#pragma once

struct TransformValues {
  int show_selection_box = 1;    // STG_DPY_SHOWSELBOX
  int common_selection_box = 0;  // STG_DPY_COMMONSELBOX
  int sticky_transform = 1;      // STG_STICKY_TRANSFORM
  int primitive_faceted = 0;     // STG_PRIMITIVES_FACETED minus 1
};

extern TransformValues g_transform_values;
inline TransformValues& transform_values() { return g_transform_values; }

void set_show_selection_box(int flag);
void set_common_selection_box(int flag);

void set_primitive_faceted(int value);
int get_primitive_faceted();
// 1 in edition 2, 0 in every other edition (core/edition.h).
void set_primitive_faceted_by_edition();

// Back to the start values.
void transform_values_reset();
