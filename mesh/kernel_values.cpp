#include "mesh/kernel_values.h"

MeshKernelState g_mesh_kernel;
