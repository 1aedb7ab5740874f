// Printing the 3D view: the print bitmap read from the view's back buffer
// after a redraw (with the print background when that option is on), the
// layout that fits it between the page-setup margins keeping its
// proportions and centring it, the box-averaging converter that brings it
// to the printed size, and the page drawing with its two-line caption
// (title, date and time) on the first page only.
//
// Units: the paper and margins are in the page setup's units (mm), the page
// and everything placed on it in device pixels. Images are RGB (3 bytes) or
// grey (1 byte) rows, top row first, without padding.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct PrintImage {
  int width = 0, height = 0;
  int channels = 3;  // 3 RGB, 1 grey
  std::vector<uint8_t> pixels;
  bool empty() const { return width < 1 || height < 1 || pixels.empty(); }
};

struct PrintRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// Program-wide print state (UI thread only).
struct PrintState {
  std::array<int, 2> paper_size{};     // 0 until the first print, then the page
  std::array<int, 4> page_margins{};   // left, top, right, bottom
  std::array<int, 2> print_origin{};   // top-left of the printed image on the page
  std::array<int, 2> print_image_size{};
  int caption_height = 75;
  int print_done = 0;
  int in_print_preview = 0;
};
PrintState& print_state();

// The page-setup sample: paper a x b and margins M in the dialog's units, S
// the sample rectangle in pixels; sets paper_size, print_origin,
// print_image_size and page_margins for a print without print info.
void SetSampleLayout(PrintState& s, int a, int b, const PrintRect& sample, const PrintRect& margins);

// Places a bitmap of bw x bh on a page of pw x ph device pixels: with print
// info the origin comes from the margins, without it it stays as
// SetSampleLayout left it. A paper size of 0 takes the page's. The image
// fills the printable width (centred vertically) or height (centred
// horizontally), whichever keeps the bitmap's proportions; the caption
// height is 75/2000 of the image's height, at least 1. False (nothing set
// but the paper size) for an empty bitmap or no printable area.
bool layout_print_page(PrintState& s, int pw, int ph, int bw, int bh, bool with_info);

// The image scaled to dw x dh: each destination pixel (c, r) averages the
// source box x from (int)(c*sx) to (int)((c+1)*sx + 0.5), y likewise
// (sx = source width / dw), at least one sample, only samples inside the
// source counting. grey gives one byte, 0.299 R + 0.587 G + 0.114 B, of a
// colour source. Empty for an empty source or size.
PrintImage box_average_image(const PrintImage& src, int dw, int dh, bool grey);

// Where a page is drawn: the printer's or preview's device context, or a
// test's log.
class PrintPage {
 public:
  virtual ~PrintPage() = default;
  virtual void put_image(int x, int y, const PrintImage& image) = 0;
  // A line of text with its top-left corner at (x, y), height in pixels.
  virtual void put_text(int x, int y, int height, const std::string& text) = 0;
};

struct PrintPageJob {
  int page = 1;            // page number, from 1
  bool with_info = true;   // false: the page-setup sample
  bool grey = false;       // a monochrome printer
  int page_width = 0, page_height = 0;
  std::string title, date;
};

// One page: the bitmap laid out, converted and put on the page, print_done
// set, and the caption on page 1 (and in the sample). False when no image
// could be placed (the caption is still drawn).
bool print_view_page(PrintState& s, const PrintImage& bitmap, const PrintPageJob& job, PrintPage& page);

// The view's picture, read from the active view's back buffer during a
// redraw of all views: with use_print_background the background colour is
// replaced by print_background (RGB 0-1) while it is drawn, then put back
// and the views drawn again. An empty image without an active view or
// when the view could not be drawn.
PrintImage read_view_image(bool use_print_background, const std::array<float, 3>& print_background);
// The print bitmap: the view's picture as printing takes it.
bool PreparePrintBitmap(bool use_print_background, const std::array<float, 3>& print_background,
                        PrintImage* bitmap);

// Curves on paper: page x = ox + k * model x, page y = oy - k * model y.
struct CurvePageMap {
  double k = 0, ox = 0, oy = 0;
};
// The map for curves spanning lo..hi (model x, y) in the printable area
// (device pixels): mode 0 fits the span into the area, keeping its
// proportions; the others take k = scale x px_per_mm. Either way the span's
// centre lands on the area's centre. False for an empty area, a scale not
// above 0 or no pixels per millimetre.
bool curve_page_map(const double lo[2], const double hi[2], int mode, double scale,
                    const PrintRect& area, double px_per_mm, CurvePageMap* map);
