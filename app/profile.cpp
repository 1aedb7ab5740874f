#include "app/profile.h"

#include <wx/fileconf.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include <cstdio>

#include "app/settings_store.h"
#include "core/file_io.h"

namespace {

wxFileConfig* g_profile = nullptr;
std::filesystem::path g_path;
std::string g_written;  // the file's text as last read or written

std::string file_name_of(const std::string& app_name) {
  std::string name;
  for (const char c : app_name)
    if (c != ' ' && c != '/') name += c;
  if (name.empty()) name = "profile";
  return name + ".ini";
}

wxString path_key(const std::string& section, const std::string& key) {
  return "/" + wxString::FromUTF8(section) + "/" + wxString::FromUTF8(key);
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The entries one line adds: a group header one per level of its path, a
// key one per level of its name, comments and blank lines none.
std::size_t entries_of(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && is_blank(line[i])) ++i;
  if (i == line.size() || line[i] == ';' || line[i] == '#') return 0;
  const bool group = line[i] == '[';
  std::size_t n = 1;
  for (; i < line.size() && (group || line[i] != '='); ++i)
    if (line[i] == '/') ++n;
  return n;
}

// The profile file's text, empty when it cannot be read or is too large
// (then *why says so).
std::string read_profile_file(const std::filesystem::path& path, std::string* why) {
  std::uint64_t size = 0;
  const UniqueFd fd = open_regular_file(path, &size);
  if (!fd.valid()) return {};
  if (size > kProfileMaxBytes) {
    *why = std::to_string(size) + " bytes, more than " + std::to_string(kProfileMaxBytes);
    return {};
  }
  std::string text(static_cast<std::size_t>(size), '\0');
  if (size && !read_full_at(fd.get(), text.data(), text.size(), 0)) return {};
  return text;
}

}  // namespace

bool profile_text_within_bounds(std::string_view text, std::string* why) {
  auto refuse = [why](std::string reason) {
    if (why) *why = std::move(reason);
    return false;
  };
  if (text.size() > kProfileMaxBytes)
    return refuse(std::to_string(text.size()) + " bytes, more than " +
                  std::to_string(kProfileMaxBytes));
  std::size_t entries = 0, line_number = 0;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    ++line_number;
    if (end - at > kProfileLineMaxBytes)
      return refuse("line " + std::to_string(line_number) + " is longer than " +
                    std::to_string(kProfileLineMaxBytes) + " bytes");
    entries += entries_of(text.substr(at, end - at));
    if (entries > kProfileMaxEntries)
      return refuse("more than " + std::to_string(kProfileMaxEntries) +
                    " groups and keys by line " + std::to_string(line_number));
    at = end + 1;
  }
  return true;
}

std::unique_ptr<wxFileConfig> profile_parse(std::string_view text, std::string* why) {
  if (!profile_text_within_bounds(text, why)) text = {};
  const wxLogNull quiet;
  wxMemoryInputStream in(text.data(), text.size());
  return std::make_unique<wxFileConfig>(in, wxConvAuto());
}

std::string profile_text(wxFileConfig& config) {
  wxMemoryOutputStream out;
  if (!config.Save(out, wxConvUTF8)) return {};
  std::string text(out.GetSize(), '\0');
  if (!text.empty()) out.CopyTo(text.data(), text.size());
  return text;
}

std::string profile_reparsed(std::string_view text, std::string* why) {
  return profile_text(*profile_parse(text, why));
}

int profile_open(const std::string& app_name) {
  profile_close();
  const std::filesystem::path dir = settings_get_app_data_dir();
  g_path = dir.empty() ? std::filesystem::path{} : dir / file_name_of(app_name);
  std::string why;
  g_written = g_path.empty() ? std::string() : read_profile_file(g_path, &why);
  std::unique_ptr<wxFileConfig> config = profile_parse(g_written, &why);
  if (!why.empty()) {
    std::fprintf(stderr, "%s: %s; the profile starts empty\n",
                 g_path.filename().string().c_str(), why.c_str());
    g_written.clear();
  }
  g_profile = config.release();
  delete wxConfigBase::Set(g_profile);
  return g_path.empty() ? 0 : 1;
}

int profile_flush() {
  if (!g_profile || g_path.empty()) return 1;
  const std::string text = profile_text(*g_profile);
  if (text == g_written) return 1;
  std::error_code ec;
  std::filesystem::create_directories(g_path.parent_path(), ec);
  ReplacementFile file(g_path, ReplacementFile::kPrivate);
  if (!file.is_open() || !file.write(text.data(), text.size()) || !file.commit()) return 0;
  g_written = text;
  return 1;
}

void profile_close() {
  if (!g_profile) return;
  profile_flush();
  if (wxConfigBase::Get(false) == g_profile) wxConfigBase::Set(nullptr);
  delete g_profile;
  g_profile = nullptr;
  g_path.clear();
  g_written.clear();
}

std::filesystem::path profile_path() { return g_path; }

std::string profile_get_string(const std::string& section, const std::string& key,
                               const std::string& fallback) {
  if (!g_profile) return fallback;
  wxString value;
  if (!g_profile->Read(path_key(section, key), &value)) return fallback;
  return value.utf8_string();
}

void profile_set_string(const std::string& section, const std::string& key,
                        const std::string& value) {
  if (g_profile) g_profile->Write(path_key(section, key), wxString::FromUTF8(value));
}
