#include "app/object_library.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <istream>

namespace fs = std::filesystem;

std::string library_item_folder(const std::string& path) {
  const std::size_t at = path.find_last_of("/\\");
  return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}

namespace {

// The first word is read no further than this ("model" is all it may be);
// the model name no further than a path may run.
constexpr std::size_t kMaxFirstWord = 104;
constexpr std::size_t kMaxModelName = 4096;

bool blank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Whether the path lies under the root once both are resolved through the
// links that exist.
bool inside_root(const fs::path& path, const fs::path& root) {
  std::error_code ec;
  const fs::path full = fs::weakly_canonical(fs::absolute(path, ec), ec);
  if (ec) return false;
  const fs::path base = fs::weakly_canonical(fs::absolute(root, ec), ec);
  if (ec) return false;
  const fs::path rel = full.lexically_relative(base);
  if (rel.empty()) return false;
  const std::string first = rel.begin()->string();
  return first != ".." && first != ".";
}

// A name that names its own place: a separator or a drive in front.
bool absolute_name(const std::string& name) {
  if (name[0] == '/' || name[0] == '\\') return true;
  return name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]));
}

}  // namespace

std::optional<std::string> read_library_item_name(std::istream& in) {
  std::streambuf* buf = in.rdbuf();
  if (!buf) return std::nullopt;
  constexpr int eof = std::char_traits<char>::eof();
  int c = buf->sgetc();
  while (c != eof && blank(c)) c = buf->snextc();
  std::string word;
  while (c != eof && !blank(c) && word.size() < kMaxFirstWord) {
    word.push_back(static_cast<char>(c));
    c = buf->snextc();
  }
  if (word != "model" || (c != eof && !blank(c))) return std::nullopt;
  while (c == ' ' || c == '\t') c = buf->snextc();
  std::string name;
  while (c != eof && c != '\r' && c != '\n') {
    if (name.size() == kMaxModelName) return std::nullopt;
    name.push_back(static_cast<char>(c));
    c = buf->snextc();
  }
  if (name.empty()) return std::nullopt;
  return name;
}

std::optional<fs::path> library_item_model(const std::string& item_file, const fs::path& root) {
  std::ifstream in(item_file, std::ios::binary);
  if (!in) return std::nullopt;
  const std::optional<std::string> name = read_library_item_name(in);
  if (!name || absolute_name(*name)) return std::nullopt;
  std::string joined = library_item_folder(item_file) + *name;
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
