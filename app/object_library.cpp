#include "app/object_library.h"

#include <algorithm>
#include <fstream>

namespace fs = std::filesystem;

std::string library_item_folder(const std::string& path) {
  const std::size_t at = path.find_last_of("/\\");
  return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}

namespace {

// Whether the path lies under the root, both taken lexically.
bool inside_root(const fs::path& path, const fs::path& root) {
  std::error_code ec;
  const fs::path rel = fs::absolute(path, ec).lexically_normal().lexically_relative(
      fs::absolute(root, ec).lexically_normal());
  if (ec || rel.empty()) return false;
  const std::string first = rel.begin()->string();
  return first != ".." && first != ".";
}

}  // namespace

std::optional<fs::path> library_item_model(const std::string& item_file, const fs::path& root) {
  std::ifstream in(item_file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string word;
  if (!(in >> word) || word != "model") return std::nullopt;
  std::string name;
  std::getline(in, name, '\n');
  if (const std::size_t cr = name.find('\r'); cr != std::string::npos) name.resize(cr);
  name.erase(0, name.find_first_not_of(" \t"));
  if (name.empty()) return std::nullopt;
  std::string joined = library_item_folder(item_file) + name;
  for (char& c : joined)
    if (c == '\\') c = '/';
  const fs::path model(joined);
  if (!root.empty() && !inside_root(model, root)) return std::nullopt;
  return model;
}

int write_library_item(const fs::path& item_file, const std::string& model_name) {
  std::ofstream out(item_file, std::ios::binary | std::ios::trunc);
  if (!out) return 0;
  out << "model " << model_name << "\r\n";
  return out.good() ? 1 : 0;
}

std::string library_thumbnail(const unsigned char* rgb, int width, int height) {
  constexpr int n = kLibraryThumbSide;
  std::string out(static_cast<std::size_t>(n) * n * 3, '\xff');
  if (!rgb || width <= 0 || height <= 0) return out;
  const int side = std::min(width, height);
  const int x0 = (width - side) / 2, y0 = (height - side) / 2;
  for (int y = 0; y < n; ++y) {
    const int sy = y0 + static_cast<int>(static_cast<long long>(y) * side / n);
    const unsigned char* row = rgb + static_cast<std::size_t>(sy) * static_cast<std::size_t>(width) * 3;
    for (int x = 0; x < n; ++x) {
      const int sx = x0 + static_cast<int>(static_cast<long long>(x) * side / n);
      for (int c = 0; c < 3; ++c)
        out[(static_cast<std::size_t>(y) * n + x) * 3 + c] = static_cast<char>(row[sx * 3 + c]);
    }
  }
  return out;
}
