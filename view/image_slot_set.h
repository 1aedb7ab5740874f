// A fixed set of program-wide texture image slots (the swatch floor's, the
// background's): made, remade, and told from other images.
#pragma once

#include "texture/texture_images.h"

template <int N>
struct ImageSlotSet {
  TextureImage* slot[N] = {};

  // Slot i freed and made anew, empty.
  void make(int i) {
    free_texture_image(slot[i]);
    slot[i] = new_texture_image();
    clear_texture_image(slot[i]);
  }
  void make_all() {
    for (int i = 0; i < N; ++i) make(i);
  }
  bool has(const TextureImage* image) const {
    if (!image) return false;
    for (const TextureImage* s : slot)
      if (s == image) return true;
    return false;
  }
  TextureImage* at(int i) const { return i >= 0 && i < N ? slot[i] : nullptr; }
};
