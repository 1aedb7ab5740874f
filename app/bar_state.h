// The saved layout of the frame's bars: one layout text of the frame's pane
// manager per edition, in the profile section the edition row names
// ("MorvelProTBars8.0"). A layout is cleaned of panes the running build does
// not create before it is loaded.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/edition.h"

// The profile section of the edition's bar layout.
std::string bar_state_section(const EditionValues& e = g_edition);

// The pane names a layout lists, in order.
std::vector<std::string> bar_state_pane_names(std::string_view layout);

// The layout without the panes whose names are not among `known` (dock sizes
// and the header stay). Empty when the text is not a layout.
std::string clean_bar_state(std::string_view layout, const std::vector<std::string>& known);
