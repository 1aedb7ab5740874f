#include "model/io/copy_surfaces.h"

#include "model/io/clipboard.h"

int32_t* copy_surfaces(int32_t* model, int visible_only, int* code) {
  int error = kCopySurfacesNoMemory;
  int32_t* group = copy_all(model, nullptr, visible_only, &error);
  if (code) *code = group ? 0 : (error == kPasteKind ? kCopySurfacesNothing : kCopySurfacesNoMemory);
  return group;
}
