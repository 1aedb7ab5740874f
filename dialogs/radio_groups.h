// A radio group held as an array of its buttons, in value order: the index
// of the checked one and checking one by index.
#pragma once

#include <wx/radiobut.h>

#include <cstddef>

// The index of the checked button, or -1.
template <std::size_t N>
int chosen_radio(wxRadioButton* const (&buttons)[N]) {
  for (std::size_t k = 0; k < N; ++k)
    if (buttons[k]->GetValue()) return static_cast<int>(k);
  return -1;
}

// Checks the button of the index (none for an index outside the group).
template <std::size_t N>
void choose_radio(wxRadioButton* const (&buttons)[N], int index) {
  for (std::size_t k = 0; k < N; ++k) buttons[k]->SetValue(static_cast<int>(k) == index);
}
