#include "curveedit/context_menus.h"

#include <algorithm>
#include <string>

#include "curveedit/curve_core.h"
#include "curveedit/editor_view.h"
#include "curveedit/operations.h"
#include "curveedit/painter.h"

namespace {

int no_menu(EditorWindow, BandPixel, const ContextMenu&) { return 0; }
MenuTracker g_tracker = no_menu;

constexpr int kNear = 5;

bool every_curve_locked() {
  const auto& curves = ce_block().curves;
  return std::all_of(curves.begin(), curves.end(), [](const CurveRef& c) { return (c->flags & kCurveLocked) != 0; });
}

MenuItem item(int id, const char* text, bool enabled = true, bool checked = false) {
  return MenuItem{id, text, checked, enabled, {}};
}

MenuItem separator() { return MenuItem{}; }

MenuItem submenu(const char* text, std::vector<MenuItem> items) { return MenuItem{0, text, false, true, std::move(items)}; }

BandPixel pixel_of(int v, const float* p) {
  BandPixel px{};
  model_to_pixel(v, ModelPoint{p[0], p[1], p[2]}, &px);
  return px;
}

BandPixel pixel_of(int v, const EditorPoint& p) {
  const float xyz[3] = {p.x, p.y, p.z};
  return pixel_of(v, xyz);
}

// The first distinct point of an editable curve near the pixel.
bool point_near(int v, BandPixel at, int32_t& curve, int& entry) {
  for (int32_t k = 0; k < curve_count(); ++k) {
    const EditorCurve& c = curve_at(k);
    if (!(c.flags & kCurveEditable)) continue;
    const int limit = distinct_limit(c);
    for (int i = 0; i < limit; i += run_length(c, i))
      if (pixel_distance(pixel_of(v, c.points[static_cast<std::size_t>(i)]), at) <= kNear) {
        curve = k;
        entry = i;
        return true;
      }
  }
  return false;
}

// The first curve whose line passes near the pixel, and where its menu opens.
bool curve_near(int v, BandPixel at, int32_t& curve, BandPixel& where) {
  for (int32_t k = 0; k < curve_count(); ++k) {
    const EditorCurve& c = curve_at(k);
    if (c.count() == 0) continue;
    if (c.type == 0) {
      const int n = c.count();
      const int segments = c.closed == 1 ? n : n - 1;
      for (int i = 0; i < segments; ++i) {
        const BandPixel a = pixel_of(v, c.points[static_cast<std::size_t>(i)]);
        const BandPixel b = pixel_of(v, c.points[static_cast<std::size_t>((i + 1) % n)]);
        BandPixel foot{};
        if (segment_foot(a, b, at, &foot) && pixel_distance(foot, at) <= kNear) {
          curve = k;
          where = foot;
          return true;
        }
      }
      continue;
    }
    if (!alloc_span_cache(k)) continue;
    fill_span_cache(k);
    const int spans = static_cast<int>(c.span_cache.size());
    for (int i = 0; i < spans; ++i) {
      const auto& slot = c.span_cache[static_cast<std::size_t>(i)];
      if (!slot) continue;
      for (int j = 0; j < 10; ++j) {
        const BandPixel a = pixel_of(v, (*slot)[static_cast<std::size_t>(j)].data());
        const BandPixel b = pixel_of(v, (*slot)[static_cast<std::size_t>(j + 1)].data());
        BandPixel foot{};
        if (segment_foot(a, b, at, &foot) && pixel_distance(foot, at) <= kNear) {
          curve = k;
          where = a;
          return true;
        }
      }
    }
  }
  return false;
}

// The item's text without its mnemonic and ellipsis.
std::string plain(const std::string& text) {
  std::string out;
  for (char ch : text)
    if (ch != '&') out += ch;
  while (!out.empty() && out.back() == '.') out.pop_back();
  return out;
}

const MenuItem* find_item(const std::vector<MenuItem>& items, int id) {
  for (const MenuItem& i : items) {
    if (i.id == id && id != 0) return &i;
    if (const MenuItem* sub = find_item(i.items, id)) return sub;
  }
  return nullptr;
}

int track(EditorWindow window, BandPixel at, const ContextMenu& menu, int extra) {
  const int view = ce_block().active_view;
  overlay_drawing(0, view);
  const int id = g_tracker(window, at, menu);
  if (id != 0) curveedit_operation(id, view, extra);
  return 1;
}

}  // namespace

void set_menu_tracker(MenuTracker tracker) { g_tracker = tracker ? tracker : no_menu; }

ContextMenu origin_menu() {
  const EditorBlock& b = ce_block();
  return {5166,
          "Origin",
          {item(5168, "Lock to Fixed Point", true, b.LockFixed != 0), item(5169, "Lock to Zero", true, b.LockZero != 0),
           separator(), item(5164, "Set Location")}};
}

ContextMenu point_menu() {
  const bool free = !every_curve_locked();
  return {5102,
          "CurvePopUp",
          {item(5106, "&Delete", free), item(5108, "&Fillet Radius...", free),
           submenu("&Weight Points", {item(5114, "Weight &1", free), item(5115, "Weight &2", free),
                                      item(5116, "Weight &3", free)}),
           submenu("&Mirror about", {item(5109, "&Horizontal"), item(5110, "&Vertical")})}};
}

ContextMenu curve_menu() {
  const EditorBlock& b = ce_block();
  return {5101,
          "&Curve",
          {item(5173, "Lock to Curve", true, b.LockCurve != 0), separator(), item(5144, "Settings..."),
           item(5097, "Colo&ur..."), item(5098, "Open or &Close", !every_curve_locked()),
           item(5099, "&Reverse Direction")}};
}

int show_context_menu(EditorWindow window, BandPixel pixel) {
  const int v = ce_block().active_view;
  if (v < 0 || v >= view_count()) return 0;
  const BandPixel fixed = pixel_of(v, ce_block().fixed_point.data());
  if (pixel_distance(fixed, pixel) <= kNear) return track(window, fixed, origin_menu(), 0);
  int32_t curve = 0;
  int entry = 0;
  if (ce_block().PointVis && point_near(v, pixel, curve, entry)) {
    if (!is_point_selected(curve, entry)) {
      clear_point_selection();
      toggle_point_selection(curve, entry);
    }
    const BandPixel at = pixel_of(v, curve_at(curve).points[static_cast<std::size_t>(entry)]);
    return track(window, at, point_menu(), find_selected_point(curve, entry));
  }
  BandPixel where{};
  if (curve_near(v, pixel, curve, where)) return track(window, where, curve_menu(), curve);
  return 0;
}

std::string menu_item_name(int id) {
  for (const ContextMenu& m : {origin_menu(), point_menu(), curve_menu()})
    if (const MenuItem* i = find_item(m.items, id)) return plain(i->text);
  return {};
}
