#include "app/profile.h"

#include <wx/fileconf.h>

#include "app/settings_store.h"

namespace {

wxFileConfig* g_profile = nullptr;
std::filesystem::path g_path;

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

}  // namespace

int profile_open(const std::string& app_name) {
  profile_close();
  const std::filesystem::path dir = settings_get_app_data_dir();
  g_path = dir.empty() ? std::filesystem::path{} : dir / file_name_of(app_name);
  const wxString local = g_path.empty() ? wxString() : wxString::FromUTF8(g_path.string());
  g_profile = new wxFileConfig(wxString::FromUTF8(app_name), "Tarvolund Oy", local, wxString(),
                               g_path.empty() ? 0 : wxCONFIG_USE_LOCAL_FILE);
  g_profile->SetUmask(0077);
  delete wxConfigBase::Set(g_profile);
  return g_path.empty() ? 0 : 1;
}

int profile_flush() {
  if (!g_profile || g_path.empty()) return 1;
  return g_profile->Flush() ? 1 : 0;
}

void profile_close() {
  if (!g_profile) return;
  profile_flush();
  if (wxConfigBase::Get(false) == g_profile) wxConfigBase::Set(nullptr);
  delete g_profile;
  g_profile = nullptr;
  g_path.clear();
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
