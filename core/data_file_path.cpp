#include "core/data_file_path.h"

namespace {

std::filesystem::path g_base[2];
std::string g_subfolder;

}  // namespace

std::filesystem::path& data_base_folder(int choice) { return g_base[choice == 0 ? 0 : 1]; }
std::string& data_default_subfolder() { return g_subfolder; }

bool build_data_file_path(const char* subfolder, std::string_view kind, std::string_view name,
                          std::filesystem::path* out, int choice) {
  if (name.empty() || name.find_first_of("/\\") != std::string_view::npos ||
      name.find("..") != std::string_view::npos)
    return false;
  std::filesystem::path p = data_base_folder(choice);
  const std::string sub = subfolder ? subfolder : g_subfolder;
  if (!sub.empty()) p /= sub;
  p /= std::string(kind) + "_" + std::string(name);
  *out = p;
  return true;
}
