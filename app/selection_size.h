// The selection's size as the operation pages and the placement windows show
// it.
#pragma once

#include <string>

// "Extents:" and "   X: ", the x extent with four decimals, " " and the
// unit word of the first selected model, the same for Y and Z; all 0
// without a selection. *largest (may be null) gets the largest extent.
std::string selection_size_text(float* largest);
// The same text for the box lo..hi in the unit of the code.
std::string extents_size_text(const float lo[3], const float hi[3], int unit_code, float* largest);
