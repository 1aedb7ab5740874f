// Choice of the view's pixel format among the formats the display offers, and
// the texts of the pixel-format report and warnings. Pure functions; the GL
// context code fills the descriptions from the display's visuals.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Flags of a format description, as the platform's descriptor kept them.
constexpr uint32_t PFD_DOUBLEBUFFER = 0x00000001;
constexpr uint32_t PFD_STEREO = 0x00000002;
constexpr uint32_t PFD_DRAW_TO_WINDOW = 0x00000004;
constexpr uint32_t PFD_DRAW_TO_BITMAP = 0x00000008;
constexpr uint32_t PFD_SUPPORT_GDI = 0x00000010;
constexpr uint32_t PFD_SUPPORT_OPENGL = 0x00000020;
constexpr uint32_t PFD_GENERIC_FORMAT = 0x00000040;
constexpr uint32_t PFD_NEED_PALETTE = 0x00000080;
constexpr uint32_t PFD_NEED_SYSTEM_PALETTE = 0x00000100;
constexpr uint32_t PFD_GENERIC_ACCELERATED = 0x00001000;
constexpr uint32_t PFD_STEREO_DONTCARE = 0x80000000;

constexpr int PFD_TYPE_RGBA = 0;
constexpr int PFD_TYPE_COLORINDEX = 1;
constexpr int PFD_MAIN_PLANE = 0;

// One pixel format as offered by the display.
struct PixelFormatDesc {
  uint32_t flags = 0;
  int pixel_type = PFD_TYPE_RGBA;
  int colour_bits = 0;
  int red_bits = 0, red_shift = 0;
  int green_bits = 0, green_shift = 0;
  int blue_bits = 0, blue_shift = 0;
  int alpha_bits = 0, alpha_shift = 0;
  int accum_bits = 0, accum_red = 0, accum_green = 0, accum_blue = 0, accum_alpha = 0;
  int depth_bits = 0;
  int stencil_bits = 0;
  int aux_buffers = 0;
  int layer = PFD_MAIN_PLANE;  // 0 main plane, above 0 overlay, below 0 underlay
  int overlay_planes = 0;
  int visual_id = 0;           // the display's own id of the format (0 none)
};

// The format the view asks for: double buffered, for a window, OpenGL, RGBA,
// 24 colour bits and 16 depth bits.
PixelFormatDesc requested_pixel_format();

// The score of one format, or -1 when it cannot serve (not for a window or a
// bitmap as asked, no OpenGL, not RGBA, not in the main plane).
int pixel_format_score(const PixelFormatDesc& d, bool for_bitmap);

// Picks the best of the offered formats (index 1 is offered[0]). Returns the
// chosen index, or 0 when none qualifies; *score is the best score (-1 when
// none). A display that offers exactly one format gets that one, whatever
// its score. Equal scores keep the lower index. out and score may be null.
int ChooseBestPixelFormat(const std::vector<PixelFormatDesc>& offered, bool for_bitmap,
                          PixelFormatDesc* out, int* score);

// Warning kind after the format was set: 2 when it has fewer than 16 colour
// or depth bits or no double buffer, else the kind noted before (0 or 1).
int pixel_format_warning_kind(const PixelFormatDesc& used, int noted);

// The report of WarnPixelFormat(0): implementation, index, flags, pixel type
// and buffer sizes, lines separated by "\r\n".
std::string pixel_format_report(const PixelFormatDesc& d, int index, const std::string& vendor,
                                const std::string& renderer, const std::string& version);

// Texts of the view's GL set-up failures by code 0-8 ("No Error" for others).
const char* gl_error_text(int code);
