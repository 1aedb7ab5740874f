// Start-up of the surface library: runs curves_init, fills the B-spline basis
// tables and installs the surface services in the core's hook table.
#pragma once

void surfaces_init();
