#include "select/selection.h"
