// Start-up of the libraries: a program (application, tool, benchmark, test)
// calls model_init once before anything else. It runs surfaces_init (and with
// it curves_init) and mesh_init, and installs the model list's updates after
// the model buffer moved, the mesh operations of paste and the VRML import's
// reader of primitive files.
#pragma once

// Free room each heap keeps at its top (model_init sets it).
constexpr int kHeapTrimThreshold = 16 << 20;

void model_init();
