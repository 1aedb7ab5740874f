#include "transform/scale_warning.h"

namespace {

bool g_scale_warning = true;

}  // namespace

bool get_scale_warning() { return g_scale_warning; }
void clear_scale_warning() { g_scale_warning = false; }
void scale_warning_reset() { g_scale_warning = true; }
