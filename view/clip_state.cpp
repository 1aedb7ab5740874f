#include "view/clip_state.h"

ViewClipState& view_clip_state() {
  static ViewClipState state;
  return state;
}
