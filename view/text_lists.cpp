#include "view/text_lists.h"

#include <GL/gl.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/settings.h>

#include <cerrno>
#include <vector>

#include "core/shell.h"

int text_list_base = 0;
int text_list_count = 0;

namespace {

TextListCounts g_counts;

// The glyph of one Latin-1 character as a glBitmap list; false when the font
// could not be drawn.
bool build_glyph(wxMemoryDC& dc, wxBitmap& scratch, const wxFont& font, int code, int list) {
  const wxString text(static_cast<wxUniChar>(code));
  wxCoord w = 0, h = 0, descent = 0;
  dc.SetFont(font);
  dc.GetTextExtent(text, &w, &h, &descent);
  glNewList(static_cast<GLuint>(list), GL_COMPILE);
  if (code < 32 || w <= 0 || h <= 0) {
    glBitmap(0, 0, 0.0f, 0.0f, static_cast<GLfloat>(w > 0 ? w : 0), 0.0f, nullptr);
    glEndList();
    return true;
  }
  wxBitmap bitmap(w, h, 24);
  if (!bitmap.IsOk()) {
    glEndList();
    return false;
  }
  dc.SelectObject(bitmap);
  dc.SetBackground(*wxBLACK_BRUSH);
  dc.Clear();
  dc.SetTextForeground(*wxWHITE);
  dc.SetFont(font);
  dc.DrawText(text, 0, 0);
  dc.SelectObject(scratch);  // measuring needs a bitmap in the DC
  const wxImage image = bitmap.ConvertToImage();
  const int row_bytes = (w + 7) / 8;
  std::vector<GLubyte> bits(static_cast<std::size_t>(row_bytes) * h, 0);
  for (int y = 0; y < h; ++y) {
    const int gl_row = h - 1 - y;  // glBitmap rows go bottom-up
    for (int x = 0; x < w; ++x)
      if (image.GetGreen(x, y) > 127)
        bits[static_cast<std::size_t>(gl_row) * row_bytes + x / 8] |=
            static_cast<GLubyte>(0x80 >> (x % 8));
  }
  glBitmap(w, h, 0.0f, static_cast<GLfloat>(descent), static_cast<GLfloat>(w), 0.0f, bits.data());
  glEndList();
  return true;
}

}  // namespace

int text_lists_create() {
  if (text_list_base) return 1;
  glListBase(0);
  const GLuint base = glGenLists(256);
  if (!base) {
    MsgBoxOk("Text display list allocation problem");
    return 0;
  }
  text_list_base = static_cast<int>(base);
  text_list_count = 256;
  g_counts.generated += 256;
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
  wxBitmap scratch(8, 8, 24);
  wxMemoryDC dc;
  dc.SelectObject(scratch);
  bool ok = font.IsOk() && scratch.IsOk() && dc.IsOk();
  for (int code = 0; code < 256 && ok; ++code)
    ok = build_glyph(dc, scratch, font, code, text_list_base + code);
  dc.SelectObject(wxNullBitmap);
  if (!ok)
    MsgBoxOk(("wglUseFontBitmaps failed, err=" + std::to_string(errno)).c_str());
  glListBase(static_cast<GLuint>(text_list_base));
  return 1;
}

void text_lists_delete() {
  if (!text_list_base) return;
  glDeleteLists(static_cast<GLuint>(text_list_base), text_list_count);
  g_counts.deleted += text_list_count;
  text_list_base = 0;
  text_list_count = 0;
  glListBase(0);
}

std::string utf8_to_latin1(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    int len = 0;
    unsigned cp = 0;
    if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    }
    bool ok = len > 0 && i + len <= s.size();
    for (int k = 1; ok && k < len; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (!ok) {
      out.push_back('?');
      ++i;
      continue;
    }
    out.push_back(cp <= 0xFF ? static_cast<char>(cp) : '?');
    i += len;
  }
  return out;
}

void draw_text_lists(std::string_view utf8) {
  if (!text_list_base) return;
  const std::string bytes = utf8_to_latin1(utf8);
  glListBase(static_cast<GLuint>(text_list_base));
  glCallLists(static_cast<GLsizei>(bytes.size()), GL_UNSIGNED_BYTE, bytes.data());
}

const TextListCounts& text_list_counts() { return g_counts; }
