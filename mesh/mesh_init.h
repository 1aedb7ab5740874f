// Start-up of the mesh kernel: installs its record services (releasing a
// deleted record's mesh topology, the box of a triangle-set record) in the
// core's hook table.
#pragma once

void mesh_init();
