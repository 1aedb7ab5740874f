#include "surfaces/font_outlines.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <memory>

#include "core/records.h"
#include "surfaces/text_outlines.h"

namespace {

struct LibraryCloser {
  void operator()(FT_Library l) const { FT_Done_FreeType(l); }
};
struct FaceCloser {
  void operator()(FT_Face f) const { FT_Done_Face(f); }
};
using Library = std::unique_ptr<FT_LibraryRec_, LibraryCloser>;
using Face = std::unique_ptr<FT_FaceRec_, FaceCloser>;

// The decomposition's pen: the outline's last point and the glyph's x offset.
struct Walk {
  float x_offset = 0.0f;
  float last[3] = {};
  bool failed = false;
};

void point_of(const FT_Vector* v, const Walk* w, float out[3]) {
  glyph_point(out, pos26_6_to_double(v->x), pos26_6_to_double(v->y), w->x_offset);
}

int move_to(const FT_Vector* to, void* user) {
  auto* w = static_cast<Walk*>(user);
  point_of(to, w, w->last);
  return 0;
}

int line_to(const FT_Vector* to, void* user) {
  auto* w = static_cast<Walk*>(user);
  float b[3];
  point_of(to, w, b);
  if (!contour_add_line(w->last, b)) w->failed = true;
  std::copy(b, b + 3, w->last);
  return w->failed ? 1 : 0;
}

int conic_to(const FT_Vector* control, const FT_Vector* to, void* user) {
  auto* w = static_cast<Walk*>(user);
  float c[3], b[3];
  point_of(control, w, c);
  point_of(to, w, b);
  if (!contour_add_quadratic(w->last, c, b)) w->failed = true;
  std::copy(b, b + 3, w->last);
  return w->failed ? 1 : 0;
}

int cubic_to(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  auto* w = static_cast<Walk*>(user);
  float p1[3], p2[3], b[3];
  point_of(c1, w, p1);
  point_of(c2, w, p2);
  point_of(to, w, b);
  if (!contour_add_cubic(w->last, p1, p2, b)) w->failed = true;
  std::copy(b, b + 3, w->last);
  return w->failed ? 1 : 0;
}

constexpr FT_Outline_Funcs kFuncs = {move_to, line_to, conic_to, cubic_to, 0, 0};

// The walk over a face that opened.
int collect(FT_Face face, std::u32string_view text, int size) {
  if (size <= 0 || FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(size) * 64, 72, 72) != 0)
    return -1;
  if (!text_shell_begin(static_cast<int>(text.size()))) return -2;
  double pen = 0.0;  // 26.6 units
  int glyphs = 0;
  for (const char32_t c : text) {
    const FT_UInt index = FT_Get_Char_Index(face, c);
    if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
      continue;
    const FT_GlyphSlot g = face->glyph;
    if (g->format == FT_GLYPH_FORMAT_OUTLINE && g->outline.n_contours > 0) {
      if (!glyph_begin() || !contour_begin()) return -2;
      Walk w;
      w.x_offset = static_cast<float>(pos26_6_to_double(static_cast<int64_t>(pen)));
      const FT_Error bad = FT_Outline_Decompose(&g->outline, &kFuncs, &w);
      if (w.failed) return -2;
      // A glyph whose outline is broken or gave no segment stays out, as one
      // without outline.
      const int32_t* contour = current_contour();
      if (!bad && contour && rec_datalen(contour) > 0) {
        if (!glyph_commit(glyphs, c)) return -2;
        ++glyphs;
      }
    }
    pen += static_cast<double>(g->advance.x);
  }
  return glyphs;
}

}  // namespace

FontFile find_font_file(std::string_view family) {
  FontFile out;
  // A configuration of this call's own: nothing stays behind in fontconfig.
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) return out;
  const std::string name(family);
  if (FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name.c_str()))) {
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    FcChar8* file = nullptr;
    int index = 0;
    if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
      out.path = reinterpret_cast<const char*>(file);
      if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) out.index = index;
    }
    if (match) FcPatternDestroy(match);
  }
  FcConfigDestroy(config);
  return out;
}

int collect_text_outlines(const FontFile& font, std::u32string_view text, int size) {
  FT_Library raw = nullptr;
  if (font.path.empty() || FT_Init_FreeType(&raw) != 0) return -1;
  Library lib(raw);
  FT_Face f = nullptr;
  if (FT_New_Face(lib.get(), font.path.c_str(), font.index, &f) != 0) return -1;
  Face face(f);
  return collect(face.get(), text, size);
}

int collect_text_outlines(const uint8_t* data, std::size_t bytes, int index,
                          std::u32string_view text, int size) {
  FT_Library raw = nullptr;
  if (!data || bytes == 0 || FT_Init_FreeType(&raw) != 0) return -1;
  Library lib(raw);
  FT_Face f = nullptr;
  if (FT_New_Memory_Face(lib.get(), data, static_cast<FT_Long>(bytes), index, &f) != 0) return -1;
  Face face(f);
  return collect(face.get(), text, size);
}
