// The selection of model nodes lives with the model list (model/selection.h),
// where the commands below the interface reach it too.
#pragma once

#include "model/selection.h"
