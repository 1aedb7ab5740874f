#include "view/view_print.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "view/display_values.h"
#include "view/gl_windows.h"
#include "view/redraw.h"
#include "view/shell_view.h"

PrintState& print_state() {
  static PrintState s;
  return s;
}

void SetSampleLayout(PrintState& s, int a, int b, const PrintRect& S, const PrintRect& M) {
  if (a <= 0 || b <= 0 || a - M.right - M.left == 0 || b - M.bottom - M.top == 0) return;
  const int o = a * (S.right - S.left) / (a - M.right - M.left);
  const int q = b * (S.bottom - S.top) / (b - M.bottom - M.top);
  s.paper_size = {o, q};
  s.print_origin = {S.left, S.top};
  s.print_image_size = {S.right - S.left, S.bottom - S.top};
  const double oa = static_cast<double>(o) * (a + M.left - M.right) / 2.0 / a;
  const double qb = static_cast<double>(q) * (b + M.top - M.bottom) / 2.0 / b;
  s.page_margins[0] = S.left;
  s.page_margins[1] = S.top;
  s.page_margins[2] = static_cast<int>(o + static_cast<int>((S.left + S.right) / 2 - oa)) - S.right;
  s.page_margins[3] = static_cast<int>(q + static_cast<int>((S.top + S.bottom) / 2 - qb)) - S.bottom;
}

bool layout_print_page(PrintState& s, int pw, int ph, int bw, int bh, bool with_info) {
  if (s.paper_size[0] <= 0 || s.paper_size[1] <= 0) s.paper_size = {pw, ph};
  const double paper_w = s.paper_size[0], paper_h = s.paper_size[1];
  const auto& m = s.page_margins;
  if (with_info)
    s.print_origin = {static_cast<int>(static_cast<double>(pw) * m[0] / paper_w),
                      static_cast<int>(static_cast<double>(ph) * m[1] / paper_h)};
  const double aw = pw * (paper_w - m[0] - m[2]) / paper_w;
  const double ah = ph * (paper_h - m[1] - m[3]) / paper_h;
  if (bw < 1 || bh < 1 || aw < 1 || ah < 1) return false;
  const double rx = bw / aw, ry = bh / ah;
  if (rx < ry) {
    const double w = static_cast<double>(bw) / bh * ah;
    s.print_image_size = {static_cast<int>(w), static_cast<int>(ah)};
    s.print_origin[0] += static_cast<int>((aw - w) / 2);
  } else {
    const double h = static_cast<double>(bh) / bw * aw;
    s.print_image_size = {static_cast<int>(aw), static_cast<int>(h)};
    s.print_origin[1] += static_cast<int>((ah - h) / 2);
  }
  s.print_image_size[0] = std::max(1, s.print_image_size[0]);
  s.print_image_size[1] = std::max(1, s.print_image_size[1]);
  s.caption_height = std::max(1, s.print_image_size[1] * 75 / 2000);
  return true;
}

PrintImage box_average_image(const PrintImage& src, int dw, int dh, bool grey) {
  PrintImage out;
  const int ch = src.channels;
  if (src.empty() || dw < 1 || dh < 1 || (ch != 1 && ch != 3) ||
      src.pixels.size() < static_cast<std::size_t>(src.width) * src.height * ch)
    return out;
  const int och = grey ? 1 : ch;
  try {
    out.pixels.assign(static_cast<std::size_t>(dw) * dh * och, 0);
  } catch (const std::bad_alloc&) {
    return PrintImage{};
  }
  out.width = dw;
  out.height = dh;
  out.channels = och;
  const double sx = static_cast<double>(src.width) / dw, sy = static_cast<double>(src.height) / dh;
  // The boxes of the columns, worked out once.
  std::vector<int> x0(static_cast<std::size_t>(dw)), x1(static_cast<std::size_t>(dw));
  for (int c = 0; c < dw; ++c) {
    int a = std::min(static_cast<int>(c * sx), src.width - 1);
    int b = std::min(static_cast<int>((c + 1) * sx + 0.5), src.width);
    x0[static_cast<std::size_t>(c)] = a;
    x1[static_cast<std::size_t>(c)] = std::max(b, a + 1);
  }
  const std::size_t row = static_cast<std::size_t>(src.width) * ch;
  for (int r = 0; r < dh; ++r) {
    const int y0 = std::min(static_cast<int>(r * sy), src.height - 1);
    const int y1 = std::max(std::min(static_cast<int>((r + 1) * sy + 0.5), src.height), y0 + 1);
    uint8_t* d = out.pixels.data() + static_cast<std::size_t>(r) * dw * och;
    for (int c = 0; c < dw; ++c, d += och) {
      const int a = x0[static_cast<std::size_t>(c)], b = x1[static_cast<std::size_t>(c)];
      const int count = (b - a) * (y1 - y0);
      if (grey) {
        double sum = 0;
        for (int y = y0; y < y1; ++y) {
          const uint8_t* s = src.pixels.data() + y * row + static_cast<std::size_t>(a) * ch;
          for (int x = a; x < b; ++x, s += ch)
            sum += ch == 1 ? s[0] : 0.299 * s[0] + 0.587 * s[1] + 0.114 * s[2];
        }
        d[0] = static_cast<uint8_t>(std::min(255.0, sum / count));
      } else {
        unsigned sum[3] = {0, 0, 0};
        for (int y = y0; y < y1; ++y) {
          const uint8_t* s = src.pixels.data() + y * row + static_cast<std::size_t>(a) * ch;
          for (int x = a; x < b; ++x, s += ch)
            for (int k = 0; k < ch; ++k) sum[k] += s[k];
        }
        for (int k = 0; k < ch; ++k) d[k] = static_cast<uint8_t>(sum[k] / static_cast<unsigned>(count));
      }
    }
  }
  return out;
}

bool print_view_page(PrintState& s, const PrintImage& bitmap, const PrintPageJob& job, PrintPage& page) {
  bool placed = false;
  if (layout_print_page(s, job.page_width, job.page_height, bitmap.width, bitmap.height, job.with_info) &&
      !bitmap.empty()) {
    const PrintImage image =
        box_average_image(bitmap, s.print_image_size[0], s.print_image_size[1], job.grey);
    if (!image.empty()) {
      page.put_image(s.print_origin[0], s.print_origin[1], image);
      placed = true;
    }
  }
  s.print_done = 1;
  if (!job.with_info || job.page == 1) {
    page.put_text(0, 0, s.caption_height, job.title);
    page.put_text(0, s.caption_height, s.caption_height, job.date);
  }
  return placed;
}

namespace {

// The redraw's hook before the swap, while the view's picture is read.
void (*g_kept_hook)(GlWindowTarget*) = nullptr;
PrintImage* g_reading = nullptr;

void read_back_buffer(GlWindowTarget* window) {
  if (g_kept_hook) g_kept_hook(window);
  GlWindowNode* active = gl_window_current();
  if (!g_reading || !window || !active || active->window != window) return;
  int w = 0, h = 0;
  window->ClientSize(w, h);
  if (w < 1 || h < 1) return;
  PrintImage& img = *g_reading;
  std::vector<uint8_t> rows;
  try {
    rows.resize(static_cast<std::size_t>(w) * h * 3);
    img.pixels.resize(rows.size());
  } catch (const std::bad_alloc&) {
    img = PrintImage{};
    return;
  }
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
  glPopClientAttrib();
  // GL's rows run bottom-up.
  const std::size_t row = static_cast<std::size_t>(w) * 3;
  for (int y = 0; y < h; ++y)
    std::memcpy(img.pixels.data() + static_cast<std::size_t>(y) * row,
                rows.data() + static_cast<std::size_t>(h - 1 - y) * row, row);
  img.width = w;
  img.height = h;
  img.channels = 3;
}

}  // namespace

PrintImage read_view_image(bool use_print_background, const std::array<float, 3>& print_background) {
  PrintImage image;
  GlWindowNode* active = gl_window_current();
  if (!active || !active->window || redraw_running) return image;
  RgbColour& background = display_values().background();
  const RgbColour kept = background;
  const bool replace = use_print_background && (background[0] != print_background[0] ||
                                                background[1] != print_background[1] ||
                                                background[2] != print_background[2]);
  if (replace) {
    background = {print_background[0], print_background[1], print_background[2]};
    if (active->window->MakeCurrent()) gl_set_background();
  }
  RedrawHooks& hooks = redraw_hooks();
  g_kept_hook = hooks.keep_finished_scene;
  g_reading = &image;
  hooks.keep_finished_scene = read_back_buffer;
  redraw_all_views("PreparePrintBitmap");
  hooks.keep_finished_scene = g_kept_hook;
  g_kept_hook = nullptr;
  g_reading = nullptr;
  if (replace) {
    background = kept;
    if (active->window->MakeCurrent()) gl_set_background();
    redraw_all_views("Ending PreparePrintBitmap");
  }
  return image;
}

bool PreparePrintBitmap(bool use_print_background, const std::array<float, 3>& print_background,
                        PrintImage* bitmap) {
  if (!bitmap) return false;
  *bitmap = read_view_image(use_print_background, print_background);
  return !bitmap->empty();
}

bool curve_page_map(const double lo[2], const double hi[2], int mode, double scale,
                    const PrintRect& area, double px_per_mm, CurvePageMap* map) {
  const double aw = area.right - area.left, ah = area.bottom - area.top;
  if (!map || aw < 1 || ah < 1) return false;
  const double w = hi[0] - lo[0], h = hi[1] - lo[1];
  double k = 0;
  if (mode == 0) {
    if (w <= 0 && h <= 0) return false;
    k = std::min(w > 0 ? aw / w : ah / h, h > 0 ? ah / h : aw / w);
  } else {
    if (!(scale > 0) || !(px_per_mm > 0)) return false;
    k = scale * px_per_mm;
  }
  map->k = k;
  map->ox = (area.left + area.right) / 2.0 - k * (lo[0] + hi[0]) / 2.0;
  map->oy = (area.top + area.bottom) / 2.0 + k * (lo[1] + hi[1]) / 2.0;
  return true;
}
