#include "view/pixel_format.h"

namespace {

int colour_score(int bits) {
  if (bits >= 32) return 9;
  if (bits >= 24) return 8;
  if (bits >= 15) return 7;
  return 1;
}

// 16 to 23 bits score highest.
int depth_score(int bits) {
  if (bits >= 32) return 6;
  if (bits >= 24) return 7;
  if (bits >= 16) return 8;
  return 1;
}

int acceleration_score(uint32_t flags) {
  const bool generic = flags & PFD_GENERIC_FORMAT;
  const bool accelerated = flags & PFD_GENERIC_ACCELERATED;
  if (generic && accelerated) return 10;
  if (!generic && !accelerated) return 9;
  return 0;
}

void append_flag(std::string& s, const char* label, uint32_t flags, uint32_t bit) {
  s += label;
  s += (flags & bit) ? "1" : "0";
}

void append_num(std::string& s, const char* label, int n) {
  s += label;
  s += std::to_string(n);
}

}  // namespace

PixelFormatDesc requested_pixel_format() {
  PixelFormatDesc d;
  d.flags = PFD_DOUBLEBUFFER | PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_STEREO_DONTCARE;
  d.pixel_type = PFD_TYPE_RGBA;
  d.colour_bits = 24;
  d.depth_bits = 16;
  return d;
}

int pixel_format_score(const PixelFormatDesc& d, bool for_bitmap) {
  const uint32_t target = for_bitmap ? PFD_DRAW_TO_BITMAP : PFD_DRAW_TO_WINDOW;
  if (!(d.flags & target) || !(d.flags & PFD_SUPPORT_OPENGL) || d.pixel_type != PFD_TYPE_RGBA ||
      d.layer != PFD_MAIN_PLANE)
    return -1;
  const int buffers = (!for_bitmap && (d.flags & PFD_DOUBLEBUFFER)) ? 10 : 0;
  return buffers + colour_score(d.colour_bits) + depth_score(d.depth_bits) +
         acceleration_score(d.flags);
}

int ChooseBestPixelFormat(const std::vector<PixelFormatDesc>& offered, bool for_bitmap,
                          PixelFormatDesc* out, int* score) {
  int best = -1;
  int chosen = 0;
  for (std::size_t i = 0; i < offered.size(); ++i) {
    const int index = static_cast<int>(i) + 1;
    const int s = pixel_format_score(offered[i], for_bitmap);
    if (s > best) {
      best = s;
      chosen = index;
      if (out) *out = offered[i];
    }
    if (offered.size() == 1) {
      if (out) *out = offered[i];
      if (score) *score = best;
      return 1;
    }
  }
  if (score) *score = best;
  return chosen;
}

int pixel_format_warning_kind(const PixelFormatDesc& used, int noted) {
  if (used.colour_bits < 16 || used.depth_bits < 16 || !(used.flags & PFD_DOUBLEBUFFER)) return 2;
  return noted;
}

std::string pixel_format_report(const PixelFormatDesc& d, int index, const std::string& vendor,
                                const std::string& renderer, const std::string& version) {
  std::string s = "\r\nImplementation: " + vendor + "; " + renderer + "; " + version;
  append_num(s, "\r\nIndex=", index);
  s += "\r\nFlags:";
  append_flag(s, "\r\n\tDoublebuffer=", d.flags, PFD_DOUBLEBUFFER);
  append_flag(s, "\tDrawToWindow=", d.flags, PFD_DRAW_TO_WINDOW);
  append_flag(s, "\tDrawToBitmap=", d.flags, PFD_DRAW_TO_BITMAP);
  append_flag(s, "\r\n\tSupportGDI=", d.flags, PFD_SUPPORT_GDI);
  append_flag(s, "\tSupportOpenGL=", d.flags, PFD_SUPPORT_OPENGL);
  append_flag(s, "\r\n\tGenericFormat=", d.flags, PFD_GENERIC_FORMAT);
  append_flag(s, "\tGenericAccel=", d.flags, PFD_GENERIC_ACCELERATED);
  append_flag(s, "\r\n\tNeedPalette=", d.flags, PFD_NEED_PALETTE);
  append_flag(s, "\tNeedSysPalette=", d.flags, PFD_NEED_SYSTEM_PALETTE);
  s += "\r\nPixeltype: ";
  s += d.pixel_type == PFD_TYPE_RGBA ? "RGBA" : d.pixel_type == PFD_TYPE_COLORINDEX ? "COLORINDEX" : "??";
  append_num(s, "\r\nColor bit planes: ", d.colour_bits);
  s += "\r\nColor plane info: ";
  append_num(s, " red bits=", d.red_bits);
  append_num(s, " shift=", d.red_shift);
  append_num(s, " green bits=", d.green_bits);
  append_num(s, " shift=", d.green_shift);
  append_num(s, " blue bits=", d.blue_bits);
  append_num(s, " shift=", d.blue_shift);
  append_num(s, " alpha bits=", d.alpha_bits);
  append_num(s, " shift=", d.alpha_shift);
  s += "\r\nAccumulation buffer: ";
  append_num(s, " bits=", d.accum_bits);
  append_num(s, " red=", d.accum_red);
  append_num(s, " green=", d.accum_green);
  append_num(s, " blue=", d.accum_blue);
  append_num(s, " alpha=", d.accum_alpha);
  append_num(s, "\r\nDepth buffer bits: ", d.depth_bits);
  append_num(s, "\r\nStencil buffer bits: ", d.stencil_bits);
  append_num(s, "\r\nAux buffer bits: ", d.aux_buffers);
  append_num(s, "\r\nOverlay planes: ", d.overlay_planes);
  return s;
}

const char* gl_error_text(int code) {
  static const char* const texts[] = {"No Error",
                                      "Unable to get a DC",
                                      "ChoosePixelFormat failed",
                                      "SelectPixelFormat failed",
                                      "wglCreateContext failed",
                                      "wglMakeCurrent failed",
                                      "wglDeleteContext failed",
                                      "SwapBuffers failed",
                                      "DescribePixelFormat failed"};
  if (code < 0 || code > 8) return texts[0];
  return texts[code];
}
