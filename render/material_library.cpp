#include "render/material_library.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <system_error>

#include "core/file_io.h"

namespace fs = std::filesystem;

namespace {

const char* const kValueKeys[] = {"RED",       "GREEN",     "BLUE",      "AMBIENT",      "DIFFUSE",
                                  "SPECULAR",  "SHININESS", "EMISSION",  "MIRRORING",    "TRANSPARENCY",
                                  "REFRINDEX", "BUMP"};

double* value_slot(MaterialValues& v, std::size_t i) { return i < 3 ? &v.rgb[i] : &v.factor[i - 3]; }
double value_of(const MaterialValues& v, std::size_t i) { return i < 3 ? v.rgb[i] : v.factor[i - 3]; }

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The number at the start of the token, 0 when there is none.
double number_of(const std::string& token) {
  double d = 0.0;
  const char* b = token.data();
  if (*b == '+') ++b;
  const auto r = std::from_chars(b, token.data() + token.size(), d);
  return r.ec == std::errc() ? d : 0.0;
}

void append_value(std::string& out, const char* key, double v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 5);
  out += key;
  out += ' ';
  out.append(buf, r.ec == std::errc() ? r.ptr : buf);
  out += '\n';
}

}  // namespace

void material_file_defaults(MaterialValues& v) {
  v = MaterialValues();
  v.name = kDefaultMaterialFileName;
}

bool material_values_valid(const MaterialValues& v) {
  if (v.name.empty() || v.name.size() > kMaterialNameMax) return false;
  for (std::size_t i = 0; i < std::size(kValueKeys); ++i) {
    const double x = value_of(v, i);
    if (i == 3 + kMatRefraction) {
      if (!(x >= 0.01)) return false;
    } else if (!(x >= 0.0 && x <= 1.0)) {
      return false;
    }
  }
  return true;
}

std::vector<std::string> list_material_library(const fs::path& folder) {
  std::vector<std::string> mats, cmats;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code fe;
    if (!it->is_regular_file(fe)) continue;
    const std::string name = it->path().filename().string();
    const std::string l = lower(name);
    if (l.size() > 4 && l.ends_with(".mat"))
      mats.push_back(name);
    else if (l.starts_with("cmat_"))
      cmats.push_back(name);
  }
  mats.insert(mats.end(), cmats.begin(), cmats.end());
  std::sort(mats.begin(), mats.end(), [](const std::string& a, const std::string& b) {
    const std::string la = lower(a), lb = lower(b);
    return la != lb ? la < lb : a < b;
  });
  return mats;
}

std::string material_file_name(const std::string& material_name) {
  const std::size_t slash = material_name.find_last_of("/\\");
  std::string base = slash == std::string::npos ? material_name : material_name.substr(slash + 1);
  if (base.empty() || base == "." || base == "..") base = kDefaultMaterialFileName;
  return base + ".mat";
}

bool read_material_file(const fs::path& folder, const std::string& file, MaterialValues& v) {
  material_file_defaults(v);
  std::ifstream in(folder / file, std::ios::binary);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    std::size_t a = 0;
    while (a < line.size() && blank(line[a])) ++a;
    std::size_t b = a;
    while (b < line.size() && !blank(line[b])) ++b;
    std::size_t c = b;
    while (c < line.size() && blank(line[c])) ++c;
    if (c >= line.size()) continue;  // fewer than two tokens
    const std::string key = line.substr(a, b - a);
    if (key == "NAME") {
      std::size_t e = line.size();
      while (e > c && blank(line[e - 1])) --e;
      v.name = line.substr(c, std::min(e - c, kMaterialNameMax));
      continue;
    }
    std::size_t d = c;
    while (d < line.size() && !blank(line[d])) ++d;
    const std::string value = line.substr(c, d - c);
    for (std::size_t i = 0; i < std::size(kValueKeys); ++i)
      if (key == kValueKeys[i]) *value_slot(v, i) = number_of(value);
  }
  return true;
}

std::string material_file_text(const MaterialValues& v) {
  std::string out = std::string(kMaterialFileHeader) + "\nNAME " + v.name + "\n";
  for (std::size_t i = 0; i < std::size(kValueKeys); ++i) append_value(out, kValueKeys[i], value_of(v, i));
  return out;
}

bool write_material_file(const fs::path& folder, const std::string& file, const MaterialValues& v) {
  const std::string text = material_file_text(v);
  ReplacementFile out(folder / file);
  return out.is_open() && out.write(text.data(), text.size()) && out.commit();
}

bool load_material_library_entry(const fs::path& folder, const std::string& file, MaterialValues& v) {
  if (lower(file).starts_with("cmat_")) {
    material_file_defaults(v);
    float rgb[3];
    if (!read_cmat_file(folder / file, v.name, rgb, v.factor)) return false;
    for (int k = 0; k < 3; ++k) v.rgb[k] = rgb[k];
  } else if (!read_material_file(folder, file, v)) {
    return false;
  }
  return material_values_valid(v);
}

bool material_names_equal(const std::string& a, const std::string& b) { return lower(a) == lower(b); }

bool material_name_listed(const std::vector<std::string>& names, const std::string& name) {
  return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return material_names_equal(n, name); });
}

std::string free_material_name(const std::vector<std::string>& names, const std::string& name) {
  if (!material_name_listed(names, name)) return name;
  for (int k = 2;; ++k) {
    std::string candidate = name + std::to_string(k);
    if (!material_name_listed(names, candidate)) return candidate;
  }
}
