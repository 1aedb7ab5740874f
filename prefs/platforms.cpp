#include "prefs/platforms.h"

#include <unistd.h>

#include <cctype>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

#include "app/settings_store.h"
#include "app/shell_doc.h"
#include "core/file_io.h"
#include "model/front_utils.h"
#include "model/operation_values.h"
#include "prefs/number_text.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kNameMax = 511;

std::string six_decimals(float v) {
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(v),
                               std::chars_format::fixed, 6);
  return std::string(buf, r.ec == std::errc() ? r.ptr : buf);
}

// Words of the text as the C library's scanning reads them.
class Words {
 public:
  explicit Words(std::string_view text) : t_(text) {}
  void SkipBlanks() {
    while (p_ < t_.size() && std::isspace(static_cast<unsigned char>(t_[p_]))) ++p_;
  }
  bool AtEnd() {
    SkipBlanks();
    return p_ >= t_.size();
  }
  // A word of at most max characters.
  std::string Word(std::size_t max) {
    SkipBlanks();
    const std::size_t start = p_;
    while (p_ < t_.size() && p_ - start < max && !std::isspace(static_cast<unsigned char>(t_[p_])))
      ++p_;
    return std::string(t_.substr(start, p_ - start));
  }
  bool Int(int32_t* out) {
    SkipBlanks();
    std::size_t q = p_;
    if (q < t_.size() && t_[q] == '+') ++q;
    int32_t v = 0;
    const auto r = std::from_chars(t_.data() + q, t_.data() + t_.size(), v);
    if (r.ptr == t_.data() + q || r.ec != std::errc()) return false;
    p_ = static_cast<std::size_t>(r.ptr - t_.data());
    *out = v;
    return true;
  }
  bool Float(float* out) {
    SkipBlanks();
    std::size_t q = p_;
    if (q < t_.size() && t_[q] == '+') ++q;
    if (q < t_.size() && (t_[q] == '+' || t_[q] == '-') && q != p_) return false;
    float v = 0;
    const auto r = std::from_chars(t_.data() + q, t_.data() + t_.size(), v);
    if (r.ptr == t_.data() + q || r.ec == std::errc::invalid_argument) return false;
    p_ = static_cast<std::size_t>(r.ptr - t_.data());
    if (r.ec == std::errc()) *out = v;
    return true;
  }

 private:
  std::string_view t_;
  std::size_t p_ = 0;
};

}  // namespace

CPlatform new_platform() {
  CPlatform p;
  p.name = "Undefined";
  return p;
}

std::vector<CPlatform>& platform_list() {
  static std::vector<CPlatform> list;
  return list;
}

fs::path platforms_path() {
  const fs::path dir = settings_get_app_data_dir();
  return dir.empty() ? fs::path() : dir / "RVplatforms";
}

std::string platforms_text(const std::vector<CPlatform>& list) {
  std::string out;
  for (const CPlatform& p : list) {
    out += p.name;
    out += '\n';
    out += std::to_string(p.shape);
    for (float v : p.values) {
      out += ' ';
      out += six_decimals(v);
    }
    out += '\n';
  }
  return out;
}

std::vector<CPlatform> parse_platforms(std::string_view text) {
  std::vector<CPlatform> list;
  Words w(text);
  while (!w.AtEnd()) {
    CPlatform p = new_platform();
    p.name = w.Word(kNameMax);
    if (w.AtEnd()) break;
    if (w.Int(&p.shape))
      for (float& v : p.values)
        if (!w.Float(&v)) break;
    list.push_back(std::move(p));
  }
  return list;
}

bool load_platforms(const fs::path& path, std::vector<CPlatform>& list) {
  if (path.empty()) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) return false;
  list = parse_platforms(s.str());
  return true;
}

bool save_platforms(const fs::path& path, const std::vector<CPlatform>& list, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (path.empty()) return fail("There is no configuration folder for the platform list.");
  const std::string text = platforms_text(list);
  // As a save: only a regular file is replaced, whole or not at all.
  ReplacementFile out(path);
  if (!out.is_open() || !out.write(text.data(), text.size()) || !out.commit())
    return fail("Cannot write " + path.string() + ": " + file_error_text(out.error()));
  return true;
}

const CPlatform* current_platform() {
  const int i = operation_values().print.platform_index;
  const std::vector<CPlatform>& list = platform_list();
  return i >= 0 && static_cast<std::size_t>(i) < list.size() ? &list[static_cast<std::size_t>(i)]
                                                             : nullptr;
}

void install_platform_access() {
  PlatformAccess& a = platform_access();
  a.at = [](int index) -> CPlatform* {
    std::vector<CPlatform>& list = platform_list();
    return index >= 0 && static_cast<std::size_t>(index) < list.size() ? &list[static_cast<std::size_t>(index)]
                                                                      : nullptr;
  };
  a.shape = [](const CPlatform* p, float values[5]) {
    for (int k = 0; k < 5; ++k) values[k] = p->values[k];
    return static_cast<int>(p->shape);
  };
}

// ---- PlatformsEdit ----

PlatformsEdit::PlatformsEdit(const fs::path& path) : path_(path) {
  if (!load_platforms(path_, list_)) list_ = platform_list();
  if (list_.empty()) {
    index_ = -1;
    return;
  }
  index_ = operation_values().print.platform_index;
  if (index_ < 0 || static_cast<std::size_t>(index_) >= list_.size()) index_ = 0;
}

void PlatformsEdit::Select(int index) {
  if (index >= 0 && static_cast<std::size_t>(index) < list_.size()) index_ = index;
}

void PlatformsEdit::Add(const CPlatform& platform) {
  list_.push_back(platform);
  index_ = static_cast<int>(list_.size()) - 1;
}

void PlatformsEdit::Replace(int index, const CPlatform& platform) {
  if (index < 0 || static_cast<std::size_t>(index) >= list_.size()) return;
  list_[static_cast<std::size_t>(index)] = platform;
  index_ = index;
}

void PlatformsEdit::Delete(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= list_.size()) return;
  list_.erase(list_.begin() + index);
  if (list_.empty())
    index_ = -1;
  else
    index_ = index >= static_cast<int>(list_.size()) ? index - 1 : index;
}

bool PlatformsEdit::Ok(std::string* error) {
  platform_list() = list_;
  operation_values().print.platform_index = index_;
  return save_platforms(path_, list_, error);
}

// ---- Platform Settings ----

PlatformSettingsData platform_settings_new() {
  const CPlatform p = new_platform();
  PlatformSettingsData d;
  d.name = p.name;
  d.shape = kPlatformBox;
  const char* texts[8] = {"0.0", "0.0", "0.0", "100.0", "100.0", "100.0", "0.1", "0.1"};
  for (int i = 0; i < 8; ++i) d.values[i] = texts[i];
  return d;
}

PlatformSettingsData platform_settings_of(const CPlatform& platform) {
  PlatformSettingsData d;
  d.name = platform.name;
  d.shape = platform.shape;
  for (int i = 0; i < 8; ++i) d.values[i] = pref_number_text(platform.values[i]);
  return d;
}

bool platform_settings_store(const PlatformSettingsData& data, CPlatform* platform,
                             std::string* error) {
  std::string name = data.name;
  for (char& c : name)
    if (std::isspace(static_cast<unsigned char>(c))) c = '_';
  if (name.empty() || name.size() > kNameMax) {
    if (error)
      *error = name.empty() ? "Please give the platform a name."
                            : "The platform name is too long.";
    return false;
  }
  platform->name = name;
  platform->shape = data.shape == kPlatformCylinder ? kPlatformCylinder : kPlatformBox;
  for (int i = 0; i < 8; ++i) pref_number_read(data.values[i], &platform->values[i]);
  return true;
}
