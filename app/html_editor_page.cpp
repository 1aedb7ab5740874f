#include "app/html_editor_page.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "app/html_message_box.h"
#include "core/header_fields.h"
#include "platform/process.h"
#include "texture/image_files.h"
#include "texture/texture_cache.h"

namespace {

void replace_all(std::string& s, const std::string& what, const std::string& with) {
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
    s.replace(at, what.size(), with);
}

// The login name; without a terminal (a program started from the desktop)
// the name of the user's account.
std::string login_name() {
  char name[261] = {};
  if (::getlogin_r(name, sizeof name - 1) == 0 && name[0]) return name;
  std::vector<char> room(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, room.data(), room.size(), &found) == 0 && found && found->pw_name &&
      found->pw_name[0])
    return std::string(found->pw_name).substr(0, 260);
  return {};
}

}  // namespace

std::string html_template_fill(const std::string& page, const std::string& html_dir, const std::tm& now,
                               const std::string& user) {
  std::string out = page;
  replace_all(out, "%%HTMLDOCDIR%%", html_escape(html_dir));
  char date[64];
  std::snprintf(date, sizeof date, "%4d-%02d-%02d %02d:%02d:%02d", now.tm_year + 1900, now.tm_mon + 1,
                now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec);
  replace_all(out, "%%CURRDATE%%", date);
  if (!user.empty()) replace_all(out, "%%USER%%", html_escape(user.substr(0, 260)));
  return out;
}

std::string html_template_fill_now(const std::string& page) {
  const std::time_t t = std::time(nullptr);
  std::tm now{};
  localtime_r(&t, &now);
  std::string user = login_name();
  if (user.empty())
    if (const char* u = std::getenv("USER")) user = u;
  return html_template_fill(page, (program_folder() / "html").string() + "/", now, user);
}

std::vector<uint8_t> html_image_rgba(const uint8_t* rgb, int width, int height, bool transparent,
                                     const float key[3]) {
  if (!rgb || width <= 0 || height <= 0) return {};
  uint8_t k[3] = {0, 0, 0};
  for (int c = 0; c < 3 && key; ++c) {
    const float v = key[c] * 255.9f;
    k[c] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
  }
  const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  std::vector<uint8_t> out(4 * n);
  for (std::size_t i = 0; i < n; ++i) {
    const uint8_t* p = rgb + 3 * i;
    out[4 * i] = p[0];
    out[4 * i + 1] = p[1];
    out[4 * i + 2] = p[2];
    out[4 * i + 3] = transparent && key && p[0] == k[0] && p[1] == k[1] && p[2] == k[2] ? 0 : 255;
  }
  return out;
}

std::filesystem::path html_image_write(const std::vector<uint8_t>& rgba, int width, int height) {
  if (width <= 0 || height <= 0 ||
      rgba.size() != 4 * static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
    return {};
  const std::filesystem::path dir = get_texture_cache_dir();
  if (dir.empty()) return {};
  const uint32_t stamp = next_modification_stamp(nullptr, 0);
  if (stamp == 0) return {};  // no model: no stamps to keep names apart
  const std::filesystem::path path = dir / ("tx" + std::to_string(stamp) + ".png");
  if (!write_png_file(rgba.data(), width, height, 4, path)) return {};
  return path;
}
