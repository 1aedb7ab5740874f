#include "vrml/vrml_pixtex.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

std::filesystem::path (*vrml_texture_cache_dir)() = nullptr;

namespace {

void put_le32(std::vector<uint8_t>& out, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(u >> (8 * k)));
}

bool write_all(int fd, const std::vector<uint8_t>& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

int vrml_write_pixel_texture(int32_t width, int32_t height, int32_t components,
                             const std::vector<uint8_t>& bytes, std::string& name) {
  name.clear();
  if (width <= 0 || height <= 0 || components <= 0) return 0;
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (bytes.size() < pixels * static_cast<size_t>(components)) return 0;
  if (!vrml_texture_cache_dir) return 0;
  const std::filesystem::path folder = vrml_texture_cache_dir();
  if (folder.empty()) return 0;

  std::vector<uint8_t> data;
  data.reserve(8 + pixels * 3);
  put_le32(data, width);
  put_le32(data, height);
  for (int32_t j = 0; j < height; ++j) {
    const size_t row = static_cast<size_t>(height - 1 - j) * static_cast<size_t>(width);
    for (int32_t i = 0; i < width; ++i) {
      const uint8_t* p = bytes.data() + (row + static_cast<size_t>(i)) * static_cast<size_t>(components);
      if (components <= 2) {
        data.insert(data.end(), {p[0], p[0], p[0]});
      } else {
        data.insert(data.end(), {p[0], p[1], p[2]});
      }
    }
  }

  for (int number = 0; number <= 998; ++number) {
    char file[32];
    std::snprintf(file, sizeof file, "%s%04d%s", "pixtex", number, ".rgb");
    const std::filesystem::path path = folder / file;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) continue;  // taken (or not creatable): the next number
    const bool ok = write_all(fd, data);
    if (::close(fd) != 0 || !ok) {
      ::unlink(path.c_str());
      return 0;
    }
    name = file;
    return 1;
  }
  return 0;
}
