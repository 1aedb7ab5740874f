#include "transform/placement_modes.h"

#include "transform/drag_modes.h"

void set_drain_scale_mode(int on) { set_sizing_drain_hole(on != 0); }
int get_drain_scale_mode() { return get_sizing_drain_hole() ? 1 : 0; }
void set_pin_scale_mode(int on) { set_sizing_pin(on != 0); }
int get_pin_scale_mode() { return get_sizing_pin() ? 1 : 0; }
