#include "app/jewelry_dialog_hooks.h"

namespace {

JewelryDialogHooks g_hooks;

}  // namespace

JewelryDialogHooks& jewelry_dialog_hooks() { return g_hooks; }
void jewelry_dialog_hooks_reset() { g_hooks = JewelryDialogHooks{}; }
