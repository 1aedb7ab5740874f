#include "view/scene_file.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <new>
#include <sstream>
#include <vector>

#include "core/file_io.h"
#include "model/materials.h"
#include "view/scene_settings.h"

namespace {

RenderLight* g_head = nullptr;
RenderLight* g_tail = nullptr;
RenderLight* g_selected = nullptr;
std::filesystem::path g_default_name;

constexpr std::size_t kLinePiece = 255;
constexpr std::size_t kMaterialNameMax = 99;

// ---- Writing -------------------------------------------------------------------------

std::string num(double v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
  return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0.000000");
}

void line(std::string& out, const char* key) {
  out += key;
  out += '\n';
}
void line(std::string& out, const char* key, double v) {
  out += key;
  out += ' ' + num(v) + '\n';
}
void line3(std::string& out, const char* key, const double v[3]) {
  out += key;
  for (int i = 0; i < 3; ++i) out += ' ' + num(v[i]);
  out += '\n';
}
void line_int(std::string& out, const char* key, int32_t v) {
  out += key;
  out += ' ' + std::to_string(v) + '\n';
}
void line_name(std::string& out, const char* key, const std::string& name) {
  out += key;
  out += " \"" + name + "\"\n";
}

// ---- Reading ---------------------------------------------------------------------------

struct Line {
  std::string text;
  std::vector<std::string> tokens;
};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::vector<Line> split_lines(std::string_view text) {
  std::vector<Line> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view whole = text.substr(at, end - at);
    at = end + 1;
    // Pieces of at most 255 characters, each a line of its own.
    for (std::size_t p = 0; p < whole.size() || p == 0; p += kLinePiece) {
      Line l;
      l.text = std::string(whole.substr(p, kLinePiece));
      std::size_t i = 0;
      while (i < l.text.size()) {
        while (i < l.text.size() && is_blank(l.text[i])) ++i;
        const std::size_t s = i;
        while (i < l.text.size() && !is_blank(l.text[i])) ++i;
        if (i > s) l.tokens.push_back(l.text.substr(s, i - s));
      }
      if (!l.tokens.empty()) lines.push_back(std::move(l));
      if (whole.size() <= kLinePiece) break;
    }
  }
  return lines;
}

double to_number(const std::string& t) {
  double v = 0.0;
  const char* b = t.data();
  const char* e = b + t.size();
  if (b != e && *b == '+') ++b;
  if (std::from_chars(b, e, v).ec != std::errc()) return 0.0;
  return v;
}
int32_t to_int(const std::string& t) {
  long long v = 0;
  const char* b = t.data();
  const char* e = b + t.size();
  if (b != e && *b == '+') ++b;
  if (std::from_chars(b, e, v).ec != std::errc()) return 0;
  if (v > INT32_MAX || v < INT32_MIN) return 0;
  return static_cast<int32_t>(v);
}

// n numbers after the keyword; false (nothing stored) with fewer.
bool numbers(const Line& l, int n, double* out) {
  if (l.tokens.size() < static_cast<std::size_t>(n) + 1) return false;
  for (int i = 0; i < n; ++i) out[i] = to_number(l.tokens[static_cast<std::size_t>(i) + 1]);
  return true;
}
bool integer(const Line& l, int32_t* out) {
  if (l.tokens.size() < 2) return false;
  *out = to_int(l.tokens[1]);
  return true;
}

// The text after the keyword and one blank, up to the closing quote or the
// line's end; the opening quote may be missing. Empty for an empty name.
std::string quoted(const Line& l) {
  const std::string& t = l.text;
  std::size_t i = t.find(l.tokens[0]);
  i += l.tokens[0].size();
  if (i < t.size()) ++i;  // the separating blank
  if (i < t.size() && t[i] == '"') ++i;
  std::size_t end = t.find('"', i);
  if (end == std::string::npos) end = t.size();
  std::string name = t.substr(i, end - i);
  while (!name.empty() && (name.back() == '\r' || name.back() == '\n')) name.pop_back();
  return name;
}

bool is(const Line& l, const char* key) { return l.tokens[0] == key; }

// Reads a block of entries from lines[i] (the line after the block's head)
// up to `end_key`; `item` is called with the index of each `item_key` line and
// answers the index of the item's last line.
template <typename Item>
std::size_t read_block(const std::vector<Line>& lines, std::size_t i, const char* item_key,
                       const char* end_key, Item item) {
  for (; i < lines.size(); ++i) {
    if (is(lines[i], end_key)) return i;
    if (is(lines[i], item_key)) i = item(i);
  }
  return i;
}

std::size_t read_material(const std::vector<Line>& lines, std::size_t i) {
  const MaterialEntry d = default_material_entry();
  std::string name;
  bool named = false;
  double rgb[3] = {d.r, d.g, d.b};
  double f[kMaterialFactors];
  for (int k = 0; k < kMaterialFactors; ++k) f[k] = d.factor[k];
  static const char* const kFactorKeys[kMaterialFactors] = {
      "AMBIENT", "DIFFUSE", "SPECULAR", "SHININESS", "EMISSION", "MIRRORING", "TRANSPARENCY", "REFRINDEX", "BUMP"};
  ++i;
  for (; i < lines.size(); ++i) {
    const Line& l = lines[i];
    // A block without its end line ends at the next block or the list's end.
    if (is(l, "ENDMATERIAL")) break;
    if (is(l, "MATERIAL") || is(l, "ENDMATERIALS")) {
      --i;
      break;
    }
    if (is(l, "NAME")) {
      name = quoted(l).substr(0, kMaterialNameMax);
      named = !name.empty();
    } else if (is(l, "RGBCOLOR")) {
      numbers(l, 3, rgb);
    } else {
      for (int k = 0; k < kMaterialFactors; ++k)
        if (is(l, kFactorKeys[k])) numbers(l, 1, &f[k]);
    }
  }
  if (!named) return i;
  const float r = static_cast<float>(rgb[0]), g = static_cast<float>(rgb[1]), b = static_cast<float>(rgb[2]);
  MaterialEntry* e = const_cast<MaterialEntry*>(material_lookup_cached(name.c_str()));
  if (e) {
    set_material_values(e, name.c_str(), r, g, b, f);
    update_material_display_values(*e);
  } else {
    add_material(name.c_str(), r, g, b, f);
  }
  return i;
}

std::size_t read_light(const std::vector<Line>& lines, std::size_t i) {
  RenderLight v = default_render_light();
  ++i;
  for (; i < lines.size(); ++i) {
    const Line& l = lines[i];
    if (is(l, "ENDLIGHT")) break;
    if (is(l, "LIGHT") || is(l, "ENDLIGHTS")) {
      --i;
      break;
    }
    if (is(l, "POSITION")) numbers(l, 3, v.position);
    else if (is(l, "TARGET")) numbers(l, 3, v.target);
    else if (is(l, "COLOR")) numbers(l, 3, v.color);
    else if (is(l, "INTENSITY")) numbers(l, 1, &v.intensity);
    else if (is(l, "ATTENUATION")) numbers(l, 1, &v.attenuation);
    else if (is(l, "ANGLE")) numbers(l, 1, &v.angle);
    else if (is(l, "CUTOFF")) numbers(l, 1, &v.exponent);
    else if (is(l, "SOFTNARROWSIZE")) numbers(l, 1, &v.soft_narrow);
    else if (is(l, "SOFTWIDESIZE")) numbers(l, 1, &v.soft_wide);
    else if (is(l, "SOFTCUSTOMSIZE")) numbers(l, 1, &v.soft_custom);
    else if (is(l, "TYPE")) integer(l, &v.type);
    else if (is(l, "SHOW_SHADOWS")) integer(l, &v.shadows);
    else if (is(l, "ON_OFF")) integer(l, &v.on);
    else if (is(l, "SOFT_SHADOWS")) integer(l, &v.soft_shadows);
    else if (is(l, "SOFTSHADOW_MODE")) integer(l, &v.soft_mode);
  }
  add_render_light_values(v);
  return i;
}

}  // namespace

const RenderLight& default_render_light() {
  static const RenderLight d{};
  return d;
}

RenderLight* new_render_light() {
  RenderLight* l = new (std::nothrow) RenderLight(default_render_light());
  if (l) l->next = nullptr;
  return l;
}

int append_render_light(RenderLight* light) {
  if (!light) return 0;
  light->next = nullptr;
  if (g_tail) g_tail->next = light;
  else g_head = light;
  g_tail = light;
  return 1;
}

RenderLight* add_render_light_values(const RenderLight& values) {
  RenderLight* l = new_render_light();
  if (!l) return nullptr;
  copy_render_light(l, &values);
  l->number = 1;
  append_render_light(l);
  return l;
}

int copy_render_light(RenderLight* destination, const RenderLight* source) {
  if (!destination || !source) return 0;
  const int32_t number = destination->number;
  RenderLight* next = destination->next;
  *destination = *source;
  destination->number = number;
  destination->next = next;
  return 1;
}

int remove_render_light(RenderLight* light) {
  RenderLight* prev = nullptr;
  for (RenderLight* l = g_head; l; prev = l, l = l->next) {
    if (l != light) continue;
    if (prev) prev->next = l->next;
    else g_head = l->next;
    if (g_tail == l) g_tail = prev;
    if (g_selected == l) g_selected = nullptr;
    l->next = nullptr;
    return 1;
  }
  return 0;
}

RenderLight* render_light_at(int index) {
  if (index < 0) return nullptr;
  RenderLight* l = g_head;
  for (; l && index > 0; --index) l = l->next;
  return l;
}

RenderLight* first_render_light() { return g_head; }

int count_render_lights() {
  int n = 0;
  for (RenderLight* l = g_head; l; l = l->next) ++n;
  return n;
}

void clear_render_lights() {
  while (g_head) {
    RenderLight* next = g_head->next;
    delete g_head;
    g_head = next;
  }
  g_tail = nullptr;
  g_selected = nullptr;
}

RenderLight*& selected_render_light() { return g_selected; }

std::string_view scene_edition_suffix(int edition_word) {
  switch (edition_word) {
    case 1: return "OV";
    case 2: return "CVL";
    case 3: return "GV";
    case 4: return "MV";
    case 5: return "TV";
    default: return "";
  }
}

void make_default_scene_name(const std::filesystem::path& folder, int edition_word) {
  g_default_name.clear();
  if (folder.empty()) return;
  std::string file = "defscene";
  file += scene_edition_suffix(edition_word);
  file += ".rfs";
  g_default_name = folder / file;
}

const std::filesystem::path& get_default_scene_name() { return g_default_name; }

std::string scene_file_text() {
  const SceneSettings& s = default_scene_settings();
  std::string out;
  out += "RVSCENE 1.0\n";
  line3(out, "CAMERA_POSITION", s.eye);
  line3(out, "CAMERA_TARGET", s.target);
  line(out, "CAMERA_ANGLE", s.view_angle);
  line_int(out, "PERSPECTIVE", s.perspective);
  line(out, "GLOBAL_AMBIENT", s.global_ambient);
  line(out, "TOTAL_INTENSITY", s.total_intensity);
  line_int(out, "BACKG_TYPE", s.background_type);
  line3(out, "BACKG_COLOR", s.background_color);
  line_name(out, "BACKG_IMAGEFILE", s.background_image);
  line_int(out, "ENVMAP_USE", s.envmap_enabled);
  line_name(out, "ENVMAP_IMAGEFILE", s.envmap_image);
  line(out, "MATERIALS");
  for (const MaterialEntry* m = get_material_list(); m; m = m->next) {
    line(out, "MATERIAL");
    line_name(out, "NAME", m->name);
    const double rgb[3] = {m->r, m->g, m->b};
    line3(out, "RGBCOLOR", rgb);
    static const char* const kKeys[kMaterialFactors] = {
        "AMBIENT", "DIFFUSE", "SPECULAR", "SHININESS", "EMISSION", "MIRRORING", "TRANSPARENCY", "REFRINDEX", "BUMP"};
    for (int k = 0; k < kMaterialFactors; ++k) line(out, kKeys[k], m->factor[k]);
    line(out, "ENDMATERIAL");
  }
  line(out, "ENDMATERIALS");
  line(out, "LIGHTS");
  for (const RenderLight* l = g_head; l; l = l->next) {
    line(out, "LIGHT");
    line_int(out, "NUMBER", l->number);
    line3(out, "POSITION", l->position);
    line3(out, "TARGET", l->target);
    line3(out, "COLOR", l->color);
    line(out, "INTENSITY", l->intensity);
    line_int(out, "TYPE", l->type);
    line_int(out, "SHOW_SHADOWS", l->shadows);
    line_int(out, "ON_OFF", l->on);
    line(out, "ATTENUATION", l->attenuation);
    line(out, "ANGLE", l->angle);
    line(out, "CUTOFF", l->exponent);
    line_int(out, "SOFT_SHADOWS", l->soft_shadows);
    line_int(out, "SOFTSHADOW_MODE", l->soft_mode);
    line(out, "SOFTNARROWSIZE", l->soft_narrow);
    line(out, "SOFTWIDESIZE", l->soft_wide);
    line(out, "SOFTCUSTOMSIZE", l->soft_custom);
    line(out, "ENDLIGHT");
  }
  line(out, "ENDLIGHTS");
  return out;
}

int write_scene_file(const std::filesystem::path& path) {
  if (path.empty()) return 0;
  const std::string text = scene_file_text();
  ReplacementFile file(path, ReplacementFile::kPrivate);
  if (!file.is_open()) return 0;
  if (!file.write(text.data(), text.size())) return 0;
  return file.commit() ? 1 : 0;
}

int read_scene_text(std::string_view text) {
  const std::vector<Line> lines = split_lines(text);
  SceneSettings& s = default_scene_settings();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Line& l = lines[i];
    if (is(l, "MATERIALS")) {
      i = read_block(lines, i + 1, "MATERIAL", "ENDMATERIALS",
                     [&](std::size_t at) { return read_material(lines, at); });
    } else if (is(l, "LIGHTS")) {
      clear_render_lights();
      i = read_block(lines, i + 1, "LIGHT", "ENDLIGHTS",
                     [&](std::size_t at) { return read_light(lines, at); });
    } else if (is(l, "CAMERA_POSITION")) {
      double v[3];
      if (numbers(l, 3, v)) std::copy(v, v + 3, s.eye);
    } else if (is(l, "CAMERA_TARGET")) {
      double v[3];
      if (numbers(l, 3, v)) std::copy(v, v + 3, s.target);
    } else if (is(l, "CAMERA_ANGLE")) {
      numbers(l, 1, &s.view_angle);
    } else if (is(l, "PERSPECTIVE")) {
      integer(l, &s.perspective);
    } else if (is(l, "GLOBAL_AMBIENT")) {
      numbers(l, 1, &s.global_ambient);
    } else if (is(l, "TOTAL_INTENSITY")) {
      numbers(l, 1, &s.total_intensity);
    } else if (is(l, "BACKG_TYPE")) {
      integer(l, &s.background_type);
    } else if (is(l, "BACKG_COLOR")) {
      double v[3];
      if (numbers(l, 3, v)) std::copy(v, v + 3, s.background_color);
    } else if (is(l, "BACKG_IMAGEFILE")) {
      const std::string name = quoted(l);
      if (!name.empty()) s.background_image = name.substr(0, kSceneFileNameMax);
    } else if (is(l, "ENVMAP_USE")) {
      integer(l, &s.envmap_enabled);
    } else if (is(l, "ENVMAP_IMAGEFILE")) {
      const std::string name = quoted(l);
      if (!name.empty()) s.envmap_image = name.substr(0, kSceneFileNameMax);
    }
  }
  return 1;
}

int read_scene_file(const std::filesystem::path& path) {
  if (path.empty()) return 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) return 0;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return 0;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return 0;
  return read_scene_text(text);
}
