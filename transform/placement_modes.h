// The scale modes of the placement commands: while one is set, the
// interactive scale transform sizes the freshly placed drain holes or pins
// and hands over to the waiting command when it ends.
#pragma once

// 0 or 1.
void set_drain_scale_mode(int on);
int get_drain_scale_mode();
void set_pin_scale_mode(int on);
int get_pin_scale_mode();
