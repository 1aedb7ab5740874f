// Start-up of the curve library: fills the Bernstein basis tables and installs
// the curve services in the core's hook table.
#pragma once

void curves_init();
