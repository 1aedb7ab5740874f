#include "app/tri_edit_bar_hooks.h"

TriEditBarHooks& tri_edit_bar_hooks() {
  static TriEditBarHooks h;
  return h;
}
