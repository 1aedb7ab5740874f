// firstframe: a model opened by the program on an X display, up to the
// first frame that shows it.
//
//   firstframe [--x X] [--y Y] [--background RRGGBB] [--shot FILE.ppm] PROGRAM FILE
//
// Starts PROGRAM FILE on $DISPLAY (an Xvfb of the caller's, without a window
// manager) and watches the screen point (X, Y) (default: the middle of the
// view in a 1280 x 1024 screen): once it showed the view's background
// (default 000080) and then shows anything else, the model's first frame
// is drawn (--shot keeps the screen of that moment). Then ends the
// program and prints `stage window SECONDS` (the main window came),
// `stage first_frame SECONDS` and the program's exit status. Exit status 1
// when the program ended first or no frame came within 600 seconds.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

unsigned long pixel_at(Display* d, int x, int y) {
  XImage* img = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
  if (img == nullptr) return 0;
  const unsigned long p = XGetPixel(img, 0, 0) & 0xffffff;
  XDestroyImage(img);
  return p;
}

// Whether a mapped top-level window's title starts with the text.
bool window_titled(Display* d, const char* title) {
  Window root = DefaultRootWindow(d), parent, *children = nullptr;
  unsigned n = 0;
  bool found = false;
  if (!XQueryTree(d, root, &root, &parent, &children, &n)) return false;
  for (unsigned i = 0; i < n && !found; ++i) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
    char* name = nullptr;
    if (XFetchName(d, children[i], &name) && name) {
      found = std::strncmp(name, title, std::strlen(title)) == 0;
      XFree(name);
    }
  }
  if (children) XFree(children);
  return found;
}

// The whole screen as a binary PPM file.
void save_screen(Display* d, const char* path) {
  XWindowAttributes a;
  XGetWindowAttributes(d, DefaultRootWindow(d), &a);
  XImage* img = XGetImage(d, DefaultRootWindow(d), 0, 0, static_cast<unsigned>(a.width),
                          static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
  if (img == nullptr) return;
  if (FILE* f = std::fopen(path, "wb")) {
    std::fprintf(f, "P6\n%d %d\n255\n", a.width, a.height);
    for (int y = 0; y < a.height; ++y)
      for (int x = 0; x < a.width; ++x) {
        const unsigned long p = XGetPixel(img, x, y);
        const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                      static_cast<unsigned char>(p)};
        std::fwrite(rgb, 1, 3, f);
      }
    std::fclose(f);
  }
  XDestroyImage(img);
}

}  // namespace

int main(int argc, char** argv) {
  int x = 780, y = 560;
  unsigned long background = 0x000080;
  const char* shot = nullptr;
  int a = 1;
  while (a + 1 < argc && std::strncmp(argv[a], "--", 2) == 0) {
    if (std::strcmp(argv[a], "--x") == 0)
      x = std::atoi(argv[a + 1]);
    else if (std::strcmp(argv[a], "--y") == 0)
      y = std::atoi(argv[a + 1]);
    else if (std::strcmp(argv[a], "--shot") == 0)
      shot = argv[a + 1];
    else if (std::strcmp(argv[a], "--background") == 0)
      background = std::strtoul(argv[a + 1], nullptr, 16);
    else
      break;
    a += 2;
  }
  if (argc - a != 2) {
    std::fprintf(stderr, "usage: firstframe [--x X] [--y Y] [--background RRGGBB] [--shot FILE.ppm] PROGRAM FILE\n");
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) {
    std::fprintf(stderr, "firstframe: no display\n");
    return 2;
  }
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    execl(argv[a], argv[a], argv[a + 1], static_cast<char*>(nullptr));
    _exit(127);
  }
  double window_s = -1, frame_s = -1;
  bool background_seen = false;
  int status = 0;
  bool ended = false;
  const auto limit = start + std::chrono::seconds(600);
  while (Clock::now() < limit) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      ended = true;
      break;
    }
    if (window_s < 0 && window_titled(d, "Morvel Pro")) window_s = seconds(start, Clock::now());
    const unsigned long p = pixel_at(d, x, y);
    if (p == background) {
      background_seen = true;
    } else if (background_seen) {
      frame_s = seconds(start, Clock::now());
      if (shot) save_screen(d, shot);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!ended) {
    kill(pid, SIGTERM);
    const auto stop = Clock::now() + std::chrono::seconds(30);
    while (waitpid(pid, &status, WNOHANG) != pid) {
      if (Clock::now() > stop) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  XCloseDisplay(d);
  std::printf("stage window %.3f\nstage first_frame %.3f\nexit %d\n", window_s, frame_s,
              WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  return frame_s < 0 ? 1 : 0;
}
