#include "curveedit/painter.h"

#include <array>

namespace {

class NoPainter : public EditorPainter {
 public:
  void begin(int) override {}
  void end() override {}
  void set_view(int) override {}
  void begin_picture(PictureKey, PictureMode) override {}
  void end_picture() override {}
  void clear_view(int) override {}
  void forget_views_from(int) override {}
  void colour(float, float, float) override {}
  void width(float) override {}
  void stipple(bool on) override { stipple_ = on; }
  bool stippled() const override { return stipple_; }
  void lines(std::span<const PaintPoint>) override {}
  void strip(std::span<const PaintPoint>) override {}
  void fill_box(float, float, float, float) override {}
  void marker(float, float) override {}
  void invalidate(EditorWindow, int) override {}
  void update(EditorWindow) override {}

 private:
  bool stipple_ = false;
};

NoPainter g_no_painter;
EditorPainter* g_painter = &g_no_painter;
int g_overlay_view = -1;

using MarkerImage = std::array<uint8_t, kFixedMarkerSize * kFixedMarkerSize * 4>;

// A black disc of radius 7 quartered by black lines through the centre; the
// upper left and lower right quarters white; transparent elsewhere.
MarkerImage make_marker() {
  MarkerImage m{};
  constexpr int c = kFixedMarkerSize / 2;
  for (int r = 0; r < kFixedMarkerSize; ++r)
    for (int k = 0; k < kFixedMarkerSize; ++k) {
      uint8_t* p = &m[static_cast<std::size_t>((r * kFixedMarkerSize + k) * 4)];
      const int dr = r - c, dk = k - c;
      const bool line = dr == 0 || dk == 0;
      const bool disc = dr * dr + dk * dk <= 7 * 7 + 3;
      if (!line && !disc) continue;
      const bool white = !line && ((dr < 0 && dk < 0) || (dr > 0 && dk > 0));
      const uint8_t v = white ? 255 : 0;
      p[0] = p[1] = p[2] = v;
      p[3] = 255;
    }
  return m;
}

}  // namespace

const uint8_t* fixed_point_marker_image() {
  static const MarkerImage image = make_marker();
  return image.data();
}

EditorPainter& ce_painter() { return *g_painter; }

void set_ce_painter(EditorPainter* painter) {
  g_painter = painter ? painter : &g_no_painter;
  g_overlay_view = -1;
}

void overlay_drawing(int begin, int v) {
  if (begin) {
    if (g_overlay_view >= 0) g_painter->end();
    g_overlay_view = v < 0 ? 0 : v;
    g_painter->begin(v);
    return;
  }
  if (g_overlay_view < 0) return;
  g_overlay_view = -1;
  g_painter->end();
}

int overlay_view() { return g_overlay_view; }

void overlay_switch_view(int v) {
  if (g_overlay_view < 0 || v == g_overlay_view) return;
  g_overlay_view = v;
  g_painter->set_view(v);
}

// ---- RecordingPainter --------------------------------------------------------

void RecordingPainter::clear() {
  calls.clear();
  shown.clear();
  transient_added = transient_removed = 0;
}

std::vector<RecordingPainter::Call> RecordingPainter::of(Op op) const {
  std::vector<Call> out;
  for (const Call& c : calls)
    if (c.op == op) out.push_back(c);
  return out;
}

int RecordingPainter::count(Op op) const {
  int n = 0;
  for (const Call& c : calls) n += c.op == op;
  return n;
}

void RecordingPainter::add(Op op, std::vector<float> values, std::vector<PaintPoint> points,
                           EditorWindow window) {
  Call c;
  c.op = op;
  c.view = view_;
  c.values = std::move(values);
  c.points = std::move(points);
  c.window = window;
  c.keyed = in_picture_;
  c.mode = mode_;
  c.key = in_picture_ ? key_ : PictureKey{};
  if (in_picture_) picture_.push_back(c);
  calls.push_back(std::move(c));
}

void RecordingPainter::begin(int view) {
  view_ = view;
  stipple_ = false;
  add(Op::begin);
}

void RecordingPainter::end() {
  add(Op::end);
  view_ = -1;
}

void RecordingPainter::begin_picture(PictureKey key, PictureMode mode) {
  in_picture_ = true;
  key_ = key;
  mode_ = mode;
  picture_.clear();
}

void RecordingPainter::end_picture() {
  if (!in_picture_) return;
  in_picture_ = false;
  const auto it = shown.find(key_);
  switch (mode_) {
    case PictureMode::normal:
      shown[key_] = Shown{true, picture_};
      break;
    case PictureMode::transient:
      if (it != shown.end()) {
        shown.erase(it);
        ++transient_removed;
      } else {
        shown[key_] = Shown{false, picture_};
        ++transient_added;
      }
      break;
    case PictureMode::amend:
      if (it != shown.end()) it->second.calls.insert(it->second.calls.end(), picture_.begin(), picture_.end());
      break;
  }
  picture_.clear();
  mode_ = PictureMode::normal;
}

void RecordingPainter::clear_view(int view) {
  std::erase_if(shown, [&](const auto& e) { return forgotten_by_paint(e.first, view, e.second.normal); });
}

void RecordingPainter::forget_views_from(int first) {
  std::erase_if(shown, [&](const auto& e) { return e.first.view >= first; });
}

void RecordingPainter::colour(float red, float green, float blue) { add(Op::colour, {red, green, blue}); }
void RecordingPainter::width(float w) { add(Op::width, {w}); }

void RecordingPainter::stipple(bool on) {
  stipple_ = on;
  add(Op::stipple, {on ? 1.0f : 0.0f});
}

void RecordingPainter::lines(std::span<const PaintPoint> ends) {
  add(Op::lines, {}, {ends.begin(), ends.end()});
}

void RecordingPainter::strip(std::span<const PaintPoint> points) {
  add(Op::strip, {}, {points.begin(), points.end()});
}

void RecordingPainter::fill_box(float x0, float y0, float x1, float y1) {
  add(Op::fill_box, {x0, y0, x1, y1});
}

void RecordingPainter::marker(float x, float y) { add(Op::marker, {}, {{x, y}}); }

void RecordingPainter::invalidate(EditorWindow window, int erase) {
  add(Op::invalidate, {static_cast<float>(erase)}, {}, window);
}

void RecordingPainter::update(EditorWindow window) {
  add(Op::update, {}, {}, window);
}
