// raylune: the stand-alone renderer of batch scenes.
//
//   raylune SCENE.sce
//
// Reads the scene command file that a batch of the ray-trace window wrote,
// line by line, and hands each command to the Raylune plug-in as the window
// does; "res W H" gives the image size, "fil IMAGE" renders and saves the
// image, "est X Y Z IMAGE" renders the scene's eye and the second eye at X Y
// Z and saves the two side by side (left: the scene's eye). A scene file that
// is not the user's own, or that others may write, is refused: the batch
// runner starts this program on the files its records name.
// Exit status 0 when every image was written, 1 when one was not, 2 for a
// refused or unreadable scene file or a wrong call.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "model/temp_files.h"
#include "render/raylune/raylune.h"
#include "texture/image_files.h"
#include "tools/tool_main.h"

namespace {

// The picture as the plug-in hands it over, RGB rows from the top.
struct Picture {
  int width = 0;
  std::vector<unsigned char> rgb;
};
Picture g_picture;

int on_error(const char* text) {
  std::fprintf(stderr, "raylune: %s\n", text ? text : "");
  return 1;
}

int on_rows(int row, int rows, const unsigned char* pixels) {
  if (rows <= 0 || !pixels || row < 0 || g_picture.width < 1) return 0;
  const std::size_t w = static_cast<std::size_t>(g_picture.width);
  const std::size_t need = (static_cast<std::size_t>(row) + rows) * w * 3;
  if (g_picture.rgb.size() < need) g_picture.rgb.resize(need, 0);
  for (int r = 0; r < rows; ++r) {
    unsigned char* d = g_picture.rgb.data() + (static_cast<std::size_t>(row) + r) * w * 3;
    const unsigned char* s = pixels + static_cast<std::size_t>(r) * w * 4;
    for (std::size_t x = 0; x < w; ++x) {
      d[3 * x] = s[4 * x + 3];
      d[3 * x + 1] = s[4 * x + 2];
      d[3 * x + 2] = s[4 * x + 1];
    }
  }
  return 0;
}

// The scene file's text, when it is a regular file of ours that nobody else may write.
bool read_scene(const char* path, std::string& text) {
  const int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "raylune: cannot open %s: %s\n", path, std::strerror(errno));
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
      (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    ::close(fd);
    std::fprintf(stderr, "raylune: %s is refused: not the user's own file, or others may write it\n", path);
    return false;
  }
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      std::fprintf(stderr, "raylune: cannot read %s\n", path);
      return false;
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

// The text after the first `skip` words.
std::string after_words(const std::string& line, int skip) {
  std::size_t at = 0;
  for (int s = 0; s < skip; ++s) {
    at = line.find_first_not_of(' ', at);
    if (at == std::string::npos) return {};
    at = line.find(' ', at);
    if (at == std::string::npos) return {};
  }
  at = line.find_first_not_of(' ', at);
  return at == std::string::npos ? std::string() : line.substr(at);
}

class Renderer {
 public:
  bool start() {
    if (!load_raylune(plugin_)) {
      std::fprintf(stderr, "raylune: POV-Ray is not installed\n");
      return false;
    }
    plugin_.raylune_cb_errout(on_error);
    plugin_.raylune_cb_sync(on_rows);
    plugin_.raylune_main(0, 0);
    return true;
  }
  void end() {
    if (plugin_.EndProcs) plugin_.EndProcs();
    free_raylune(plugin_);
  }
  // One line of the scene file; false when an image was not written.
  bool line(const std::string& l) {
    if (l.empty()) return true;
    int w = 0, h = 0;
    if (l.rfind("res ", 0) == 0) {
      if (std::sscanf(l.c_str() + 4, "%d %d", &w, &h) == 2 && w > 0 && h > 0 && w <= 16384 && h <= 16384) {
        width_ = w;
        height_ = h;
        send("set size " + std::to_string(w) + " " + std::to_string(h));
      }
      return true;
    }
    if (l.rfind("eye ", 0) == 0) eye_ = l;
    if (l.rfind("set size ", 0) == 0 && std::sscanf(l.c_str() + 9, "%d %d", &w, &h) == 2) {
      // The window's size stands until the batch size comes.
      if (width_ == 0) {
        send(l);
        preview_w_ = w;
        preview_h_ = h;
      }
      return true;
    }
    if (l.rfind("fil ", 0) == 0) return fil(after_words(l, 1));
    if (l.rfind("est ", 0) == 0) {
      double x = 0, y = 0, z = 0;
      if (std::sscanf(l.c_str() + 4, "%lf %lf %lf", &x, &y, &z) != 3) return false;
      return est(x, y, z, after_words(l, 4));
    }
    send(l);
    return true;
  }

 private:
  void send(const std::string& l) { plugin_.RyParseCommandLine(l.c_str(), 0); }
  bool draw() {
    g_picture = Picture{};
    g_picture.width = width_ ? width_ : preview_w_;
    return plugin_.RyParseCommandLine("dra", 0) == 1 && raylune_last_stats(plugin_).rendered;
  }
  bool fil(const std::string& image) {
    if (image.empty() || !draw()) return false;
    if (plugin_.RyParseCommandLine(("sav " + image).c_str(), 0) != 1) {
      std::fprintf(stderr, "raylune: cannot write %s\n", image.c_str());
      return false;
    }
    return true;
  }
  bool est(double x, double y, double z, const std::string& image) {
    if (image.empty() || !draw()) return false;
    const Picture left = g_picture;
    char second[160];
    std::snprintf(second, sizeof second, "eye %.6f %.6f %.6f", x, y, z);
    send(second);
    const bool ok = draw();
    if (!eye_.empty()) send(eye_);
    const int w = left.width;
    const std::size_t rows = w > 0 ? left.rgb.size() / (static_cast<std::size_t>(w) * 3) : 0;
    if (!ok || rows == 0 || g_picture.rgb.size() != left.rgb.size()) return false;
    std::vector<unsigned char> pair(left.rgb.size() * 2);
    const std::size_t row_bytes = static_cast<std::size_t>(w) * 3;
    for (std::size_t r = 0; r < rows; ++r) {
      std::memcpy(pair.data() + r * 2 * row_bytes, left.rgb.data() + r * row_bytes, row_bytes);
      std::memcpy(pair.data() + r * 2 * row_bytes + row_bytes, g_picture.rgb.data() + r * row_bytes, row_bytes);
    }
    if (!write_image_file(pair.data(), 2 * w, static_cast<int32_t>(rows), 3, raylune_image_code(image), image)) {
      std::fprintf(stderr, "raylune: cannot write %s\n", image.c_str());
      return false;
    }
    return true;
  }

  RaylunePlugin plugin_;
  int width_ = 0, height_ = 0;
  int preview_w_ = 0, preview_h_ = 0;
  std::string eye_;
};

int run(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: raylune SCENE.sce\n");
    return 2;
  }
  std::string text;
  if (!read_scene(argv[1], text)) return 2;
  temp_dir_init();
  Renderer r;
  if (!r.start()) return 1;
  bool ok = true;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string l = text.substr(at, end - at);
    at = end + 1;
    while (!l.empty() && (l.back() == '\r' || l.back() == ' ')) l.pop_back();
    ok = r.line(l) && ok;
  }
  r.end();
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) { return tool_main("raylune", argc, argv, run); }
