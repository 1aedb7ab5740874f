#include "mesh/smooth_fill.h"

int meshmend_smooth_fill(int* err, MeshContext* ctx) {
  (void)err;
  (void)ctx;
  return 1;
}
