#include "view/clip_curve_view.h"

#include <GL/gl.h>

#include "core/records.h"
#include "core/record_types.h"

namespace {

std::array<ClipCurves, kClipCurveSlots> g_slots;
ClipCurves g_spare;
int (*g_shown)() = nullptr;

constexpr const char* kSuffixes[kClipCurveSlots] = {nullptr, "-X", "+X", "-Y", "+Y", "-Z", "+Z"};

}  // namespace

ClipCurves& clip_curve_slot(int slot) {
  if (slot < 0 || slot >= kClipCurveSlots) {
    g_spare.clear();
    return g_spare;
  }
  return g_slots[static_cast<std::size_t>(slot)];
}

const char* clip_curve_slot_suffix(int slot) {
  return slot >= 0 && slot < kClipCurveSlots ? kSuffixes[slot] : nullptr;
}

bool clip_curves_present() {
  for (const ClipCurves& c : g_slots)
    if (!c.empty()) return true;
  return false;
}

void free_all_clip_curves() {
  for (ClipCurves& c : g_slots) free_clip_curves(&c);
}

void set_clip_curves_shown_source(int (*shown)()) { g_shown = shown; }
bool clip_curves_shown() { return g_shown && g_shown() != 0; }

void draw_clip_curves() {
  if (!clip_curves_shown() || !clip_curves_present()) return;
  glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_LINE_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  glLineWidth(2.0f);
  glColor3f(1.0f, 0.1f, 0.1f);
  glBegin(GL_LINES);
  for (const ClipCurves& c : g_slots) {
    if (c.empty()) continue;
    rec_for_each_child(c.data(), [](const int32_t* set) {
      rec_for_each_child(set, [](const int32_t* l) {
        if (rec_listtype(l) != POLYL3 || rec_datalen(l) != 6) return true;
        const int32_t* d = l + rec_headlen(l);
        glVertex3f(word_float(d[0]), word_float(d[1]), word_float(d[2]));
        glVertex3f(word_float(d[3]), word_float(d[4]), word_float(d[5]));
        return true;
      });
      return true;
    });
  }
  glEnd();
  glPopAttrib();
}
