#include "render/raylune/raylune.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>
#include <string_view>
#include <vector>

#include <tbb/parallel_for.h>

#include "model/temp_files.h"
#include "platform/folders.h"
#include "platform/spawn.h"
#include "texture/image_files.h"

namespace {

namespace fs = std::filesystem;

using Vec = std::array<double, 3>;

Vec sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec add(const Vec& a, const Vec& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec mul(const Vec& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec cross(const Vec& a, const Vec& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Vec unit(const Vec& a, const Vec& otherwise = {0, 0, 1}) {
  const double l = std::sqrt(dot(a, a));
  return l > 1e-300 && std::isfinite(l) ? mul(a, 1.0 / l) : otherwise;
}

std::mutex g_config_mutex;
std::atomic<bool> g_keep_scene{false};
fs::path g_run_parent;

struct Light {
  Vec position{0, 100, 100};
  Vec colour{1, 1, 1};
  double intensity = 1.0;
  double gain = -1.0;
  double soft_size = 1.0;
  int soft_level = 1;
  bool spot = false;
  Vec target{0, 0, 0};
  double spot_angle = 45.0;
  double spot_exponent = 0.0;
  bool shadows = true;
  bool on = true;
};

struct Material {
  Vec colour{1, 1, 1};
  double ambient = 0.2, diffuse = 0.8, specular = 0.0, shininess = 1.0, refraction = 1.0,
         transparency = 0.0, bump = 0.0, mirroring = 0.0;
  bool refracts = false, mirrors = false;
  std::string name;
};

struct Mesh {
  std::vector<float> xyz;        // vertices
  std::vector<uint32_t> tris;    // three vertex numbers from 0 each
};

// A texture by its number: an image file ("tex") or a pattern ("che",
// "sqt", "str", "mrb") numbered in the order they come.
struct TextureDef {
  enum Kind { kImage, kChecker, kSquares, kStripes, kPattern } kind = kImage;
  fs::path file;
  int material = 0, other = 0;  // the pattern's two materials (0: none)
  int pattern = 0;              // "mrb" code
  double value = 1.0;           // size of the checks, squares, stripes or the pattern's scale
};

// An "otx" placement of a texture on an object, with its repeats ("tmu").
struct Placement {
  int texture = -1;
  int material = 0;
  double box[4] = {0, 0, 1, 1};  // ymin, xmin, ymax, xmax as sent
  int across = 1, along = 1;
};

struct Object {
  int type = 1;  // 1 "mdl", 2 "spl", 3 sphere ("sph"), 4 block ("blk")
  std::string file;
  int material = 0;
  std::vector<Placement> textures;
  int checker = 0;  // "otx n c": a checker of "che a b n" from 1, 0 none
  Vec centre{0, 0, 0};
  Vec size{0, 0, 0};  // the sphere's radius in [0]; the block's edges
  std::vector<int> lights_inside;
  Mesh mesh;
  bool loaded = false;
};

struct Checker {
  int first = 0, second = 0, squares = 1;
};

struct Camera {
  Vec eye{100, 0, 100};
  Vec centre{0, 0, 0};
  Vec up{0, 0, 1};
  double width = 100.0;
};

struct Frame {
  Vec d, r, u;
  double w = 1, h = 1;
};

std::string fmt(double v) {
  if (!std::isfinite(v)) v = 0.0;
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 9);
  return std::string(buf, res.ptr);
}
std::string fmt(const Vec& v) {
  std::string s = "<";
  for (int k = 0; k < 3; ++k) {
    if (k) s += ", ";
    s += fmt(v[static_cast<std::size_t>(k)]);
  }
  s += '>';
  return s;
}

bool to_double(const std::string& t, double& out) {
  const char* b = t.data();
  const char* e = b + t.size();
  if (b != e && *b == '+') ++b;
  double v = 0;
  const auto r = std::from_chars(b, e, v);
  if (r.ec != std::errc() || r.ptr != e || !std::isfinite(v)) return false;
  out = v;
  return true;
}
bool to_int(const std::string& t, int& out) {
  double v = 0;
  if (!to_double(t, v) || v < -1e9 || v > 1e9) return false;
  out = static_cast<int>(v);
  return true;
}

std::vector<std::string> split(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  std::string t;
  while (in >> t) out.push_back(t);
  return out;
}

// ---- Geometry files ----------------------------------------------------------------

// A whole file's bytes; false when it cannot be read.
bool read_bytes(const fs::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec) return false;
  out.resize(static_cast<std::size_t>(size));
  in.read(out.data(), static_cast<std::streamsize>(out.size()));
  return static_cast<std::size_t>(in.gcount()) == out.size();
}

// Numbers of a "phd" text, read in the C locale.
class PhdReader {
 public:
  explicit PhdReader(const std::string& text) : p_(text.data()), end_(text.data() + text.size()) {}
  bool word(std::string_view w) {
    skip();
    if (static_cast<std::size_t>(end_ - p_) < w.size() || std::string_view(p_, w.size()) != w) return false;
    p_ += w.size();
    return true;
  }
  template <typename T>
  bool number(T& v) {
    skip();
    if (p_ < end_ && *p_ == '+') ++p_;
    const auto r = std::from_chars(p_, end_, v);
    if (r.ec != std::errc()) return false;
    p_ = r.ptr;
    return true;
  }
  std::size_t left() const { return static_cast<std::size_t>(end_ - p_); }

 private:
  void skip() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }
  const char* p_;
  const char* end_;
};

bool read_phd(const fs::path& path, Mesh& m) {
  std::string text;
  if (!read_bytes(path, text)) return false;
  PhdReader in(text);
  long long nv = 0, nf = 0;
  if (!in.word("phd") || !in.number(nv) || !in.number(nf) || nv < 0 || nf < 0) return false;
  // Each vertex takes at least 6 bytes of text, each face 4.
  if (static_cast<unsigned long long>(nv) > in.left() / 6 || static_cast<unsigned long long>(nf) > in.left() / 4)
    return false;
  m.xyz.resize(static_cast<std::size_t>(nv) * 3);
  for (float& f : m.xyz) {
    double v = 0;
    if (!in.number(v) || !std::isfinite(v)) return false;
    f = static_cast<float>(v);
  }
  std::vector<uint32_t> face;
  for (long long i = 0; i < nf; ++i) {
    long long n = 0;
    if (!in.number(n) || n < 0 || n > nv) return false;
    face.clear();
    for (long long k = 0; k < n; ++k) {
      long long v = 0;
      if (!in.number(v) || v < 1 || v > nv) return false;
      face.push_back(static_cast<uint32_t>(v - 1));
    }
    for (std::size_t k = 2; k < face.size(); ++k) {
      m.tris.push_back(face[0]);
      m.tris.push_back(face[k - 1]);
      m.tris.push_back(face[k]);
    }
  }
  return true;
}

bool inside_loops(const std::vector<std::vector<std::array<float, 2>>>& loops, double x, double y) {
  bool in = false;
  for (const auto& loop : loops) {
    const std::size_t n = loop.size();
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
      const double xi = loop[i][0], yi = loop[i][1], xj = loop[j][0], yj = loop[j][1];
      if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
    }
  }
  return in;
}

bool read_spl(const fs::path& path, int steps, Mesh& m) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t at = 0;
  const auto word = [&](int32_t& v) {
    if (bytes.size() - at < 4) return false;
    v = static_cast<int32_t>(static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
                             static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24);
    at += 4;
    return true;
  };
  const auto real = [&](float& f) {
    int32_t w = 0;
    if (!word(w)) return false;
    f = std::bit_cast<float>(w);
    return std::isfinite(f);
  };
  int32_t marker = 0, loops = 0, one = 0, marker2 = 0, four_a = 0, four_b = 0, rows = 0, cols = 0;
  if (!word(marker) || marker != 9999 || !word(loops) || !word(one) || !word(marker2) || marker2 != -9999 ||
      !word(four_a) || !word(four_b) || !word(rows) || !word(cols))
    return false;
  if (rows < 4 || cols < 4 || (rows - 1) % 3 || (cols - 1) % 3 || loops < 0) return false;
  const std::size_t points = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
  if (points > (bytes.size() - at) / 12) return false;
  std::vector<Vec> net(points);
  for (Vec& p : net)
    for (double& c : p) {
      float f = 0;
      if (!real(f)) return false;
      c = f;
    }
  std::vector<std::vector<std::array<float, 2>>> trims;
  for (int32_t l = 0; l < loops; ++l) {
    int32_t tag = 0, n = 0;
    if (!word(tag) || !word(n) || n < 0 || static_cast<std::size_t>(n) > (bytes.size() - at) / 8) return false;
    std::vector<std::array<float, 2>> loop(static_cast<std::size_t>(n));
    for (auto& p : loop)
      if (!real(p[0]) || !real(p[1])) return false;
    if (loop.size() >= 3) trims.push_back(std::move(loop));
  }
  steps = std::clamp(steps, 1, 200);
  const auto bern = [](double t, double b[4]) {
    const double s = 1 - t;
    b[0] = s * s * s;
    b[1] = 3 * t * s * s;
    b[2] = 3 * t * t * s;
    b[3] = t * t * t;
  };
  const int prow = (rows - 1) / 3, pcol = (cols - 1) / 3;
  const std::size_t g = static_cast<std::size_t>(steps) + 1;
  for (int pr = 0; pr < prow; ++pr)
    for (int pc = 0; pc < pcol; ++pc) {
      const uint32_t base = static_cast<uint32_t>(m.xyz.size() / 3);
      std::vector<char> keep(g * g, 1);
      for (std::size_t i = 0; i < g; ++i)
        for (std::size_t j = 0; j < g; ++j) {
          const double v = static_cast<double>(i) / steps, u = static_cast<double>(j) / steps;
          double bv[4], bu[4];
          bern(v, bv);
          bern(u, bu);
          Vec p{0, 0, 0};
          for (int a = 0; a < 4; ++a)
            for (int b = 0; b < 4; ++b) {
              const Vec& c = net[static_cast<std::size_t>(3 * pr + a) * static_cast<std::size_t>(cols) +
                                 static_cast<std::size_t>(3 * pc + b)];
              p = add(p, mul(c, bv[a] * bu[b]));
            }
          for (double c : p) m.xyz.push_back(static_cast<float>(c));
          if (!trims.empty()) keep[i * g + j] = inside_loops(trims, pc + u, pr + v) ? 1 : 0;
        }
      for (std::size_t i = 0; i + 1 < g; ++i)
        for (std::size_t j = 0; j + 1 < g; ++j) {
          const std::size_t a = i * g + j, b = a + 1, c = a + g, d = c + 1;
          if (keep[a] && keep[b] && keep[d]) {
            m.tris.push_back(base + static_cast<uint32_t>(a));
            m.tris.push_back(base + static_cast<uint32_t>(b));
            m.tris.push_back(base + static_cast<uint32_t>(d));
          }
          if (keep[a] && keep[d] && keep[c]) {
            m.tris.push_back(base + static_cast<uint32_t>(a));
            m.tris.push_back(base + static_cast<uint32_t>(d));
            m.tris.push_back(base + static_cast<uint32_t>(c));
          }
        }
    }
  return true;
}

// ",<a,b,c>" for each of n triples appended to out, formatted in blocks on
// every core and joined in order (the same text for any number of threads).
template <typename T>
void mesh_vectors(std::string& out, const T* v, std::size_t n) {
  constexpr std::size_t kBlock = 16384;
  std::vector<std::string> parts((n + kBlock - 1) / kBlock);
  tbb::parallel_for(std::size_t{0}, parts.size(), [&](std::size_t b) {
    std::string& block = parts[b];
    const std::size_t end = std::min(n, (b + 1) * kBlock);
    block.reserve((end - b * kBlock) * 40);
    char buf[96];
    for (std::size_t i = b * kBlock; i < end; ++i) {
      char* p = buf;
      *p++ = ',';
      *p++ = '<';
      for (int c = 0; c < 3; ++c) {
        if (c) *p++ = ',';
        p = std::to_chars(p, buf + sizeof buf, v[3 * i + static_cast<std::size_t>(c)]).ptr;
      }
      *p++ = '>';
      block.append(buf, p);
    }
  });
  std::size_t size = out.size();
  for (const std::string& part : parts) size += part.size();
  out.reserve(size);
  for (std::string& part : parts) {
    out += part;
    part = std::string();
  }
}

}  // namespace

// ---- The tracer -------------------------------------------------------------------

class RayluneTracer {
 public:
  int errout(RylErrOut f) {
    errout_ = f;
    return 1;
  }
  int setpixel(RylSetPixel f) {
    setpixel_ = f;
    return 1;
  }
  int sync(RylSync f) {
    sync_ = f;
    return 1;
  }
  int hwnd(RylHwnd f) {
    hwnd_ = f;
    return 1;
  }
  int main(int, int) {
    *this = RayluneTracer{errout_, setpixel_, sync_, hwnd_};
    return 1;
  }
  int end() {
    objects_.clear();
    textures_.clear();
    texture_count_ = 0;
    return 1;
  }
  int parse(const char* text);
  int view(RylView* v) const {
    if (!v) return 0;
    v->width = width_;
    v->height = height_;
    return 1;
  }
  int object(int i, RylObject* o) const {
    if (!o || i < 0 || static_cast<std::size_t>(i) >= objects_.size()) return 0;
    const Object& ob = objects_[static_cast<std::size_t>(i)];
    o->id = i + 1;
    o->type = ob.type;
    o->file = ob.file;
    const auto m = materials_.find(ob.material);
    o->material = m != materials_.end() ? m->second.name : std::string();
    return 1;
  }
  int pick(int* object, double* point, double* uv, const int* window_point);
  // In: a window point (and a width in pixels); out: the point on the
  // picture plane through the camera target (and the width there).
  int zoom_to(double* centre, double* width) const;
  int centre_at(double* centre) const;
  // In: a window point in position[0..1]; out: the light's position at that
  // distance from the hit point from which its highlight falls there.
  int highlight_at(int light, double* position, double distance);
  int find_material(const char* name, int* result) const {
    int n = 0;
    if (name)
      for (const auto& [number, m] : materials_)
        if (m.name == name) {
          n = number;
          break;
        }
    if (result) *result = n;
    return n;
  }
  int light(int n, double* position) const {
    const auto l = lights_.find(n);
    if (l == lights_.end()) return 0;
    if (position)
      for (int k = 0; k < 3; ++k) position[k] = l->second.position[static_cast<std::size_t>(k)];
    return 1;
  }
  int object_count() const { return static_cast<int>(objects_.size()); }

  RayluneStats stats;
  std::string last_scene;

 private:
  RayluneTracer(RylErrOut e, RylSetPixel s, RylSync y, RylHwnd h) : errout_(e), setpixel_(s), sync_(y), hwnd_(h) {}

 public:
  RayluneTracer() = default;

 private:
  void error(const std::string& text) const {
    if (errout_) errout_(text.c_str());
  }
  int render();
  bool save(const std::string& file) const;
  Frame frame() const;
  std::string scene_text(const fs::path& run);
  bool load_geometry();
  std::string finish_of(int material) const;
  std::string colour_of(int material) const;

  RylErrOut errout_ = nullptr;
  RylSetPixel setpixel_ = nullptr;
  RylSync sync_ = nullptr;
  RylHwnd hwnd_ = nullptr;

  int width_ = 400, height_ = 400;
  fs::path folder_;  // "chd"
  Camera camera_;
  std::map<int, Light> lights_;
  bool shadows_ = false;
  int cap_ = 50;
  int reflections_ = 6;
  int antialias_ = 4;
  int antialias_threshold_ = 20;
  double ambient_ = 1.0;
  std::vector<Object> objects_;
  std::vector<Checker> checkers_;
  std::map<int, Material> materials_;
  int background_kind_ = 0;  // 0 colour, 1 sliding, 2 texture
  Vec background_{0.6, 0.6, 0.6};
  std::vector<std::pair<double, Vec>> slide_keys_;
  int background_texture_ = 0;
  std::map<int, TextureDef> textures_;
  int texture_count_ = 0;
  // The pigment of a texture on an object; empty when it cannot be had.
  std::string texture_pigment(const Placement& p, const Object& o, const fs::path& run);
  std::vector<uint8_t> image_;  // RGB rows from the top
  int image_w_ = 0, image_h_ = 0;
  int jpeg_quality_ = 75;
  Vec last_normal_{0, 0, 1};
  Vec window_point_on_plane(double x, double y) const;
};

int RayluneTracer::parse(const char* text) {
  if (!text) return 0;
  const std::string line = text;
  const std::vector<std::string> t = split(line);
  if (t.empty()) return 1;
  const std::string& k = t[0];
  const auto num = [&](std::size_t i, double& v) { return i < t.size() && to_double(t[i], v); };
  const auto integer = [&](std::size_t i, int& v) { return i < t.size() && to_int(t[i], v); };
  const auto vec = [&](std::size_t i, Vec& v) {
    Vec r{};
    for (int c = 0; c < 3; ++c)
      if (!num(i + static_cast<std::size_t>(c), r[static_cast<std::size_t>(c)])) return false;
    v = r;
    return true;
  };
  const auto yes = [&](std::size_t i) { return i < t.size() && (t[i] == "y" || t[i] == "true"); };
  // The text after the first `skip` tokens (file names may hold blanks).
  const auto rest = [&](std::size_t skip) {
    std::size_t at = 0;
    for (std::size_t s = 0; s < skip; ++s) {
      at = line.find_first_not_of(' ', at);
      if (at == std::string::npos) return std::string();
      at = line.find(' ', at);
      if (at == std::string::npos) return std::string();
    }
    at = line.find_first_not_of(' ', at);
    return at == std::string::npos ? std::string() : line.substr(at);
  };
  int n = 0;
  if (k == "com" || k == "win" || k == "pix" || k == "imc" || k == "shc" || k == "res") return 1;
  if (k == "set") {
    if (t.size() >= 4 && t[1] == "size") {
      int w = 0, h = 0;
      if (!integer(2, w) || !integer(3, h) || w < 1 || h < 1 || w > 16384 || h > 16384) return 0;
      width_ = w;
      height_ = h;
      return 1;
    }
    if (t.size() >= 3 && t[1] == "rgbthres") return integer(2, antialias_threshold_) ? 1 : 0;
    return 1;  // shadeps, classic
  }
  if (k == "chd") {
    folder_ = rest(1);
    return 1;
  }
  if (k == "eye") return vec(1, camera_.eye) ? 1 : 0;
  if (k == "cnt") return vec(1, camera_.centre) ? 1 : 0;
  if (k == "upv") return vec(1, camera_.up) ? 1 : 0;
  if (k == "wid") return num(1, camera_.width) ? 1 : 0;
  if (k == "csh") {
    shadows_ = yes(1);
    return 1;
  }
  if (k == "cap") return integer(1, cap_) ? 1 : 0;
  if (k == "nrf") return integer(1, reflections_) ? 1 : 0;
  if (k == "nsb") return integer(1, antialias_) ? 1 : 0;
  if (k == "amb") return num(1, ambient_) ? 1 : 0;
  if (k == "spo" || k == "lum" || k == "lga" || k == "lsr" || k == "lss" || k == "spt" || k == "lsh" ||
      k == "lig") {
    if (!integer(1, n) || n < 0) return 0;
    Light& l = lights_[n];
    if (k == "spo") return vec(2, l.position) ? 1 : 0;
    if (k == "lum") return num(2, l.intensity) && vec(3, l.colour) ? 1 : 0;
    if (k == "lga") return num(2, l.gain) ? 1 : 0;
    if (k == "lsr") return num(2, l.soft_size) ? 1 : 0;
    if (k == "lss") return integer(2, l.soft_level) ? 1 : 0;
    if (k == "lsh") {
      l.shadows = yes(2);
      return 1;
    }
    if (k == "lig") {
      l.on = yes(2);
      return 1;
    }
    // spt: target, cone angle, exponent; an angle of 360 is no spot.
    double angle = 360, exponent = 0;
    Vec target{};
    if (!vec(2, target) || !num(5, angle) || !num(6, exponent)) return 0;
    l.spot = angle < 359.0;
    l.target = target;
    l.spot_angle = angle;
    l.spot_exponent = exponent;
    return 1;
  }
  if (k == "mdl" || k == "spl") {
    Object o;
    o.type = k == "mdl" ? 1 : 2;
    o.file = rest(1);
    objects_.push_back(std::move(o));
    return 1;
  }
  if (k == "sph" || k == "blk") {
    // "sph x y z r", "blk x y z dx dy dz": centre and radius or edges.
    Object o;
    o.type = k == "sph" ? 3 : 4;
    if (!vec(1, o.centre)) return 0;
    if (o.type == 3 ? !num(4, o.size[0]) || o.size[0] <= 0 : !vec(4, o.size)) return 0;
    o.loaded = true;
    objects_.push_back(std::move(o));
    return 1;
  }
  // The short forms of the material preview's floor; the texture records'
  // longer "che" and "otx" follow below.
  if (k == "che" && t.size() == 4) {
    // "che a b n": materials a and b in n squares along the object's edge.
    Checker c;
    if (!integer(1, c.first) || !integer(2, c.second) || !integer(3, c.squares) || c.squares < 1) return 0;
    checkers_.push_back(c);
    return 1;
  }
  if (k == "otx" && t.size() == 3) {
    int c = 0;
    if (!integer(1, n) || !integer(2, c) || n < 1 || static_cast<std::size_t>(n) > objects_.size()) return 0;
    objects_[static_cast<std::size_t>(n - 1)].checker = c;
    return 1;
  }
  if (k == "act" || k == "mem") return 1;  // every kind is on; memory is not reserved
  if (k == "cma") {
    int m = 0;
    if (!integer(1, n) || !integer(2, m) || n < 1 || static_cast<std::size_t>(n) > objects_.size()) return 0;
    objects_[static_cast<std::size_t>(n - 1)].material = m;
    return 1;
  }
  if (k == "olm") {
    int l = 0;
    if (!integer(1, n) || !integer(2, l) || n < 1 || static_cast<std::size_t>(n) > objects_.size()) return 0;
    if (l > 0) objects_[static_cast<std::size_t>(n - 1)].lights_inside.push_back(l);
    return 1;
  }
  if (k == "rgb" || k == "col" || k == "sop" || k == "bmp" || k == "ref" || k == "miw" || k == "mir") {
    if (!integer(1, n) || n < 1) return 0;
    Material& m = materials_[n];
    if (k == "rgb") return vec(2, m.colour) ? 1 : 0;
    if (k == "col") return 1;
    if (k == "sop") {
      if (!num(2, m.ambient) || !num(3, m.diffuse) || !num(4, m.specular) || !num(5, m.shininess) ||
          !num(6, m.refraction) || !num(7, m.transparency))
        return 0;
      m.name = rest(8);
      return 1;
    }
    if (k == "bmp") return num(2, m.bump) ? 1 : 0;
    if (k == "miw") return num(2, m.mirroring) ? 1 : 0;
    if (k == "ref") m.refracts = yes(2);
    if (k == "mir") m.mirrors = yes(2);
    return 1;
  }
  if (k == "bac") {
    if (t.size() >= 5 && t[1] == "rgb") {
      Vec c{};
      if (!vec(2, c)) return 0;
      background_kind_ = 0;
      background_ = c;
      return 1;
    }
    if (t.size() >= 2 && t[1] == "slide") {
      background_kind_ = 1;
      slide_keys_.clear();
      return 1;
    }
    if (t.size() >= 3 && t[1] == "texture") {
      if (!integer(2, background_texture_)) return 0;
      background_kind_ = 2;
      return 1;
    }
    return 0;
  }
  if (k == "bcl") {
    double at = 0;
    Vec c{};
    if (t.size() >= 2 && t[1] == "del") return 1;
    if (!num(1, at) || !vec(2, c)) return 0;
    slide_keys_.emplace_back(at, c);
    return 1;
  }
  if (k == "tex") {
    TextureDef d;
    d.file = rest(1);
    textures_[++texture_count_] = d;
    return 1;
  }
  if (k == "che" || k == "sqt" || k == "str") {
    TextureDef d;
    d.kind = k == "che" ? TextureDef::kChecker : k == "sqt" ? TextureDef::kSquares : TextureDef::kStripes;
    if (!integer(1, d.material) || !integer(2, d.other) || !num(4, d.value)) return 0;
    textures_[++texture_count_] = d;
    return 1;
  }
  if (k == "mrb") {
    TextureDef d;
    d.kind = TextureDef::kPattern;
    if (!integer(1, d.pattern)) return 0;
    // 6: x 0.3 y z m; 5: m x y z; 4: x 10.0; 3: m x.
    const bool material_first = d.pattern == 5 || d.pattern == 3;
    if (material_first ? !integer(2, d.material) || !num(3, d.value) : !num(2, d.value)) return 0;
    if (d.pattern == 6 && !integer(6, d.material)) return 0;
    textures_[++texture_count_] = d;
    return 1;
  }
  if (k == "otx") {
    Placement pl;
    if (!integer(1, n) || !integer(2, pl.texture) || !integer(3, pl.material) || n < 1 ||
        static_cast<std::size_t>(n) > objects_.size())
      return 0;
    for (int c = 0; c < 4; ++c)
      if (!num(4 + static_cast<std::size_t>(c), pl.box[c])) return 0;
    objects_[static_cast<std::size_t>(n - 1)].textures.push_back(pl);
    return 1;
  }
  if (k == "tmu") {
    int t = 0, a = 1, b = 1;
    if (!integer(1, n) || !integer(2, t) || !integer(3, a) || !integer(4, b) || n < 1 ||
        static_cast<std::size_t>(n) > objects_.size())
      return 0;
    for (Placement& pl : objects_[static_cast<std::size_t>(n - 1)].textures)
      if (pl.texture == t) pl.across = std::clamp(a, 1, 1000), pl.along = std::clamp(b, 1, 1000);
    return 1;
  }
  // Placement details POV-Ray's planar image maps have no use for, and the
  // flattened and bounding-surface forms, which are taken as given.
  if (k == "pse" || k == "tdr" || k == "tsp" || k == "teb" || k == "tin" || k == "tsc" || k == "map" ||
      k == "fla" || k == "bsu" || k == "tpr" || k == "tbs")
    return 1;
  if (k == "etx") return 1;
  if (k == "jpg") {
    int q = 0;
    if (!integer(1, q) || q < 0 || q > 100) return 0;
    jpeg_quality_ = q;
    return 1;
  }
  if (k == "sav") return save(rest(1)) ? 1 : 0;
  if (k == "dra") return render();
  if (k == "end") return end();
  error("Raylune: unknown command " + k.substr(0, 16));
  return 0;
}

Frame RayluneTracer::frame() const {
  Frame f;
  f.d = unit(sub(camera_.centre, camera_.eye), {0, 0, -1});
  Vec up = unit(camera_.up);
  if (std::fabs(dot(up, f.d)) > 0.999999) up = std::fabs(f.d[2]) < 0.9 ? Vec{0, 0, 1} : Vec{0, 1, 0};
  f.r = unit(cross(f.d, up), {1, 0, 0});
  f.u = unit(cross(f.r, f.d), {0, 1, 0});
  f.w = camera_.width > 0 && std::isfinite(camera_.width) ? camera_.width : 1.0;
  f.h = f.w * height_ / std::max(1, width_);
  return f;
}

bool RayluneTracer::load_geometry() {
  for (Object& o : objects_) {
    if (o.loaded) continue;
    o.mesh = Mesh{};
    const bool ok = o.type == 1 ? read_phd(o.file, o.mesh) : read_spl(o.file, cap_, o.mesh) || read_phd(o.file, o.mesh);
    if (!ok) {
      o.mesh = Mesh{};
      error("Raylune: cannot read the geometry of object " + std::to_string(&o - objects_.data() + 1));
    }
    o.loaded = true;
  }
  return true;
}

std::string RayluneTracer::scene_text(const fs::path& run) {
  std::string s;
  s.reserve(1 << 16);
  const Frame f = frame();
  s += "global_settings { assumed_gamma 1.0 max_trace_level " + std::to_string(std::clamp(reflections_, 1, 64)) +
       " ambient_light rgb " + fmt(Vec{ambient_, ambient_, ambient_}) + " }\n";
  // An orthographic camera with explicit axes: the picture's right and up
  // are the scene's, whatever POV-Ray's own handedness.
  const Vec location = sub(camera_.centre, mul(f.d, std::max(1.0, std::sqrt(dot(sub(camera_.centre, camera_.eye),
                                                                                  sub(camera_.centre, camera_.eye))))));
  s += "camera { orthographic location " + fmt(location) + " direction " + fmt(f.d) + " right " +
       fmt(mul(f.r, f.w)) + " up " + fmt(mul(f.u, f.h)) + " }\n";
  if (background_kind_ == 1 && slide_keys_.size() >= 2) {
    std::vector<std::pair<double, Vec>> keys = slide_keys_;
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    s += "sky_sphere { pigment { gradient " + fmt(f.u) + " color_map {";
    for (const auto& [at, c] : keys)
      s += " [" + fmt(std::clamp((at + 1.0) / 2.0, 0.0, 1.0)) + " rgb " + fmt(c) + "]";
    s += " } scale 2 translate " + fmt(mul(f.u, -1.0)) + " } }\n";
  } else if (background_kind_ == 2 && textures_.count(background_texture_) &&
             textures_[background_texture_].kind == TextureDef::kImage) {
    // The image is copied into the run folder under a name of our own.
    const fs::path src = textures_[background_texture_].file;
    std::string ext = src.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    const char* kind = ext == ".png" ? "png" : ext == ".jpg" || ext == ".jpeg" ? "jpeg" : nullptr;
    std::error_code ec;
    if (kind && fs::copy_file(src, run / ("background" + ext), ec) && !ec)
      s += std::string("background { rgb ") + fmt(background_) + " }\nsky_sphere { pigment { image_map { " + kind +
           " \"" + (run / ("background" + ext)).string() + "\" map_type 1 } } }\n";
    else
      s += "background { rgb " + fmt(background_) + " }\n";
  } else {
    s += "background { rgb " + fmt(background_) + " }\n";
  }
  for (const auto& [n, l] : lights_) {
    if (n < 1 || !l.on || l.intensity <= 0.001) continue;
    s += "light_source { " + fmt(l.position) + " color rgb " + fmt(mul(l.colour, l.intensity));
    if (l.spot) {
      const double half = std::clamp(l.spot_angle / 2.0, 0.0, 90.0);
      s += " spotlight point_at " + fmt(l.target) + " radius " + fmt(half * 0.8) + " falloff " + fmt(half) +
           " tightness " + fmt(std::clamp(l.spot_exponent, 0.0, 100.0));
    }
    if (l.soft_level >= 2 && l.soft_size > 0) {
      const Vec a = mul(f.r, l.soft_size), b = mul(f.u, l.soft_size);
      const int k = std::clamp(l.soft_level, 2, 5);
      s += " area_light " + fmt(a) + ", " + fmt(b) + ", " + std::to_string(k) + ", " + std::to_string(k) +
           " adaptive 1 jitter";
    }
    if (!shadows_ || !l.shadows) s += " shadowless";
    s += " }\n";
  }
  for (const auto& [n, m] : materials_) {
    const double tr = std::clamp(m.transparency, 0.0, 1.0);
    s += "#declare Material" + std::to_string(n) + "_texture = texture { pigment { rgbt <" + fmt(m.colour[0]) +
         ", " + fmt(m.colour[1]) + ", " + fmt(m.colour[2]) + ", " + fmt(m.refracts ? tr : 0.0) +
         "> } finish { ambient " + fmt(m.ambient) + " diffuse " + fmt(m.diffuse) + " specular " +
         fmt(m.specular) + " roughness " + fmt(std::clamp(1.0 / std::max(m.shininess, 1.0), 0.0005, 1.0));
    if (m.mirrors) s += " reflection " + fmt(std::clamp(m.mirroring, 0.0, 1.0));
    s += " }";
    if (m.bump > 0.0) s += " normal { bumps " + fmt(std::clamp(m.bump, 0.0, 1.0)) + " scale 0.5 }";
    s += " }\n#declare Material" + std::to_string(n) + " = material { texture { Material" + std::to_string(n) +
         "_texture }";
    if (m.refracts) s += " interior { ior " + fmt(std::clamp(m.refraction, 1.0, 4.0)) + " }";
    s += " }\n";
  }
  stats.objects = 0;
  stats.triangles = 0;
  const auto material_of = [&](int m) {
    return materials_.count(m) ? " material { Material" + std::to_string(m) + " }"
                               : std::string(" texture { pigment { rgb 1 } finish { ambient 0.2 diffuse 0.8 } }");
  };
  for (const Object& o : objects_) {
    if (o.type != 3 && o.type != 4) continue;
    ++stats.objects;
    if (o.type == 3) {
      s += "sphere { " + fmt(o.centre) + ", " + fmt(o.size[0]) + material_of(o.material) + " }\n";
      continue;
    }
    const Vec half = mul(o.size, 0.5);
    s += "box { " + fmt(sub(o.centre, half)) + ", " + fmt(add(o.centre, half));
    if (o.checker >= 1 && static_cast<std::size_t>(o.checker) <= checkers_.size()) {
      const Checker& c = checkers_[static_cast<std::size_t>(o.checker - 1)];
      const double square = std::max(o.size[0], o.size[1]) / c.squares;
      const auto side = [&](int m) {
        return materials_.count(m) ? "texture { Material" + std::to_string(m) + "_texture }" : std::string("texture { pigment { rgb 1 } }");
      };
      s += " texture { checker " + side(c.first) + " " + side(c.second) + " scale " + fmt(std::max(square, 1e-6)) + " }";
    } else {
      s += material_of(o.material);
    }
    s += " }\n";
  }
  for (std::size_t i = 0; i < objects_.size(); ++i) {
    const Object& o = objects_[i];
    if (o.mesh.tris.empty()) continue;
    ++stats.objects;
    stats.triangles += o.mesh.tris.size() / 3;
    const std::size_t nv = o.mesh.xyz.size() / 3;
    s += "mesh2 { vertex_vectors { " + std::to_string(nv);
    mesh_vectors(s, o.mesh.xyz.data(), nv);
    s += " }\n face_indices { " + std::to_string(o.mesh.tris.size() / 3);
    mesh_vectors(s, o.mesh.tris.data(), o.mesh.tris.size() / 3);
    s += " }\n";
    std::string pigment;
    for (const Placement& pl : o.textures)
      if (pigment.empty()) pigment = texture_pigment(pl, o, run);
    if (!pigment.empty())
      s += " texture { pigment { " + pigment + " } finish { " + finish_of(o.material) + " } }";
    else if (materials_.count(o.material))
      s += " material { Material" + std::to_string(o.material) + " }";
    else
      s += " texture { pigment { rgb 1 } finish { ambient 0.2 diffuse 0.8 } }";
    // An object holding a light casts no shadow of it: no shadow at all.
    if (!o.lights_inside.empty()) s += " no_shadow";
    s += " }\n";
  }
  return s;
}

std::string RayluneTracer::finish_of(int material) const {
  const auto it = materials_.find(material);
  if (it == materials_.end()) return "ambient 0.2 diffuse 0.8";
  const Material& m = it->second;
  return "ambient " + fmt(m.ambient) + " diffuse " + fmt(m.diffuse) + " specular " + fmt(m.specular);
}

std::string RayluneTracer::colour_of(int material) const {
  const auto it = materials_.find(material);
  return "rgb " + fmt(it == materials_.end() ? Vec{1, 1, 1} : it->second.colour);
}

std::string RayluneTracer::texture_pigment(const Placement& p, const Object& o, const fs::path& run) {
  const auto it = textures_.find(p.texture);
  if (it == textures_.end()) return {};
  const TextureDef& d = it->second;
  const double size = std::max(std::fabs(d.value), 1e-3);
  switch (d.kind) {
    case TextureDef::kChecker:
      return "checker " + colour_of(d.material) + ", " + colour_of(d.other) + " scale " + fmt(size / 10.0);
    case TextureDef::kSquares:
      return "square " + colour_of(d.material) + ", " + colour_of(d.other) + ", " + colour_of(d.material) + ", " +
             colour_of(d.other) + " scale " + fmt(size);
    case TextureDef::kStripes:
      return "gradient x color_map { [0.5 " + colour_of(d.material) + "] [0.5 " + colour_of(d.other) + "] } scale " +
             fmt(size);
    case TextureDef::kPattern: {
      const char* pattern = d.pattern == 6 ? "marble" : d.pattern == 5 ? "granite" : d.pattern == 4 ? "wood" : "bozo";
      const std::string base = d.material > 0 ? colour_of(d.material) : colour_of(o.material);
      return std::string(pattern) + " turbulence 0.5 color_map { [0 " + colour_of(o.material) + "] [1 " + base +
             "] } scale " + fmt(1.0 / size);
    }
    case TextureDef::kImage: break;
  }
  // The image goes into the run folder as PNG unless POV-Ray reads it as it is.
  std::string ext = d.file.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  const std::string stem = "texture" + std::to_string(p.texture);
  std::string kind = ext == ".png" ? "png" : ext == ".jpg" || ext == ".jpeg" ? "jpeg" : ext == ".tif" || ext == ".tiff" ? "tiff" : "";
  std::string name = stem + (kind.empty() ? ".png" : ext);
  std::error_code ec;
  if (!fs::exists(run / name, ec)) {
    if (!kind.empty()) {
      if (!fs::copy_file(d.file, run / name, ec) || ec) return {};
    } else {
      std::vector<uint8_t> bytes;
      ImagePixels px;
      if (!read_image_bytes(d.file, &bytes) || !decode_image_any(bytes, &px) || px.width < 1 || px.height < 1 ||
          !write_png_file(px.pixels.data(), px.width, px.height, px.channels, run / name))
        return {};
      kind = "png";
    }
  }
  if (kind.empty()) kind = "png";
  // Planar over the object's x-y box, repeated as asked.
  float lo[2] = {0, 0}, hi[2] = {1, 1};
  for (std::size_t i = 0; i + 2 < o.mesh.xyz.size(); i += 3)
    for (int k = 0; k < 2; ++k) {
      const float v = o.mesh.xyz[i + static_cast<std::size_t>(k)];
      if (i == 0 || v < lo[k]) lo[k] = v;
      if (i == 0 || v > hi[k]) hi[k] = v;
    }
  const double w = std::max(1e-6, double(hi[0] - lo[0])) / p.across, h = std::max(1e-6, double(hi[1] - lo[1])) / p.along;
  return "image_map { " + kind + " \"" + (run / name).string() + "\" map_type 0 interpolate 2 } scale <" + fmt(w) + ", " + fmt(h) +
         ", 1> translate <" + fmt(lo[0]) + ", " + fmt(lo[1]) + ", 0>";
}

int RayluneTracer::render() {
  stats = RayluneStats{};
  load_geometry();
  const fs::path povray = raylune_povray_path();
  if (povray.empty()) {
    error("Raylune: POV-Ray is not installed");
    return 0;
  }
  fs::path parent;
  {
    std::lock_guard<std::mutex> lock(g_config_mutex);
    parent = g_run_parent;
  }
  if (parent.empty()) parent = get_temp_dir();
  if (parent.empty()) parent = fs::temp_directory_path();
  static std::atomic<int> counter{0};
  const fs::path run = parent / ("raylune-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
  std::string why;
  if (!make_private_folder(run, &why) || !make_private_folder(run / ".povray", &why) ||
      !make_private_folder(run / ".povray" / "3.7", &why)) {
    error("Raylune: cannot make its run folder: " + why);
    return 0;
  }
  struct Cleanup {
    fs::path dir;
    ~Cleanup() {
      std::error_code ec;
      fs::remove_all(dir, ec);
    }
  } cleanup{run};
  std::string scene = scene_text(run);
  const auto write_file = [](const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    return static_cast<bool>(out);
  };
  std::string conf =
      "[File I/O Security]\nrestricted\n[Shellout Security]\nforbidden\n[Permitted Paths]\nread+write* = " +
      run.string() + "\n";
  const bool written = write_file(run / "scene.pov", scene);
  // A big scene's text is not kept unless asked for.
  if (g_keep_scene) last_scene = std::move(scene);
  else last_scene.clear();
  scene = std::string();
  if (!written || !write_file(run / ".povray" / "3.7" / "povray.conf", conf) ||
      !write_file(run / ".povray" / "3.7" / "povray.ini", "")) {
    error("Raylune: cannot write its scene");
    return 0;
  }
  std::vector<std::string> args = {"povray",
                                   "-D",
                                   "+FN",
                                   "-V",
                                   "-GA",
                                   "+GF",
                                   "+I" + (run / "scene.pov").string(),
                                   "+O" + (run / "image.png").string(),
                                   "+W" + std::to_string(width_),
                                   "+H" + std::to_string(height_)};
  if (antialias_ > 1) {
    char a[32];
    const double threshold = std::max(std::clamp(antialias_threshold_, 0, 255) / 255.0, 0.01);
    const auto end = std::to_chars(a, a + sizeof a, threshold, std::chars_format::fixed, 4).ptr;
    args.push_back("+A" + std::string(a, end));
  }
  SpawnEnvironment env;
  env.variables = {{"HOME", run.string()}};
  env.keep_error_text = true;
  env.pass_error_text = false;  // kept for the error message only
  RylSync sync = sync_;
  // POV-Ray ends on SIGTERM with an exit code of its own: a stop we asked
  // for is ours to tell.
  bool asked_stop = false;
  env.should_stop = [&] {
    if (sync && sync(0, 0, nullptr) != 0) asked_stop = true;
    return asked_stop;
  };
  const SpawnResult r = spawn_and_wait_program(povray, args, env);
  if (asked_stop || r.signal == SIGTERM) {
    stats.stopped = true;
    return 1;
  }
  ImagePixels px;
  if (!r.started || r.exit_code != 0 || !read_png_file(run / "image.png", &px) || px.width < 1 || px.height < 1) {
    std::string tail = r.error_text.size() > 400 ? r.error_text.substr(r.error_text.size() - 400) : r.error_text;
    error("Raylune: POV-Ray failed (exit " + std::to_string(r.exit_code) + ")\n" + tail);
    return 0;
  }
  image_w_ = px.width;
  image_h_ = px.height;
  image_.assign(static_cast<std::size_t>(px.width) * static_cast<std::size_t>(px.height) * 3, 0);
  std::vector<unsigned char> row(static_cast<std::size_t>(px.width) * 4);
  stats.rendered = true;
  for (int y = 0; y < px.height; ++y) {
    const uint8_t* src = px.pixels.data() + static_cast<std::size_t>(y) * px.width * px.channels;
    uint8_t* keep = image_.data() + static_cast<std::size_t>(y) * px.width * 3;
    for (int x = 0; x < px.width; ++x) {
      const uint8_t* p = src + static_cast<std::size_t>(x) * px.channels;
      row[4 * x] = 255;
      row[4 * x + 1] = p[2];
      row[4 * x + 2] = p[1];
      row[4 * x + 3] = p[0];
      keep[3 * x] = p[0];
      keep[3 * x + 1] = p[1];
      keep[3 * x + 2] = p[2];
    }
    ++stats.rows;
    if (sync && sync(y, 1, row.data()) != 0) {
      stats.stopped = true;
      break;
    }
  }
  return 1;
}

bool RayluneTracer::save(const std::string& file) const {
  if (file.empty() || image_.empty()) return false;
  return write_image_file(image_.data(), image_w_, image_h_, 3, raylune_image_code(file), file, jpeg_quality_) != 0;
}

int32_t raylune_image_code(const std::string& file) {
  std::string ext = fs::path(file).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  int32_t code = kImagePng;
  if (ext == ".jpg" || ext == ".jpeg") code = kImageJpeg;
  else if (ext == ".tif" || ext == ".tiff") code = kImageTiff;
  else if (ext == ".bmp") code = kImageBmp;
  else if (ext == ".raw" || ext == ".rgb") code = kImageRawRgb;
  return code;
}

Vec RayluneTracer::window_point_on_plane(double x, double y) const {
  const Frame f = frame();
  return add(add(camera_.centre, mul(f.r, f.w * (x / width_ - 0.5))), mul(f.u, f.h * (0.5 - y / height_)));
}

int RayluneTracer::zoom_to(double* centre, double* width) const {
  if (!centre || !width || !(*width > 0) || width_ < 1) return 0;
  const Vec c = window_point_on_plane(centre[0], centre[1]);
  const double w = frame().w * (*width / width_);
  if (!(w > 0) || !std::isfinite(w)) return 0;
  for (int k = 0; k < 3; ++k) centre[k] = c[static_cast<std::size_t>(k)];
  *width = w;
  return 1;
}

int RayluneTracer::centre_at(double* centre) const {
  if (!centre || width_ < 1) return 0;
  const Vec c = window_point_on_plane(centre[0], centre[1]);
  for (int k = 0; k < 3; ++k) centre[k] = c[static_cast<std::size_t>(k)];
  return 1;
}

int RayluneTracer::highlight_at(int light, double* position, double distance) {
  if (!position || lights_.find(light) == lights_.end()) return 0;
  const int wp[2] = {static_cast<int>(position[0]), static_cast<int>(position[1])};
  double hit[3] = {0, 0, 0};
  int object = -1;
  if (!pick(&object, hit, nullptr, wp)) return 0;
  // The light goes where the view ray's mirror image leaves the hit point.
  const Vec to_eye = mul(frame().d, -1.0);
  Vec n = last_normal_;
  if (dot(n, to_eye) < 0) n = mul(n, -1.0);
  const Vec l = unit(sub(mul(n, 2.0 * dot(n, to_eye)), to_eye), to_eye);
  for (int k = 0; k < 3; ++k) position[k] = hit[k] + l[static_cast<std::size_t>(k)] * distance;
  return 1;
}

int RayluneTracer::pick(int* object, double* point, double* uv, const int* window_point) {
  load_geometry();
  const Frame f = frame();
  const double x = window_point ? window_point[0] + 0.5 : width_ / 2.0;
  const double y = window_point ? window_point[1] + 0.5 : height_ / 2.0;
  const Vec origin = add(add(camera_.centre, mul(f.r, f.w * (x / width_ - 0.5))), mul(f.u, f.h * (0.5 - y / height_)));
  double best = HUGE_VAL;
  int hit = -1;
  double bu = 0, bv = 0;
  for (std::size_t i = 0; i < objects_.size(); ++i) {
    const Mesh& m = objects_[i].mesh;
    for (std::size_t t = 0; t + 2 < m.tris.size(); t += 3) {
      Vec p[3];
      for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 3; ++k)
          p[c][static_cast<std::size_t>(k)] = m.xyz[3 * m.tris[t + static_cast<std::size_t>(c)] + static_cast<std::size_t>(k)];
      const Vec e1 = sub(p[1], p[0]), e2 = sub(p[2], p[0]);
      const Vec h = cross(f.d, e2);
      const double a = dot(e1, h);
      if (std::fabs(a) < 1e-14) continue;
      const Vec s = sub(origin, p[0]);
      const double u = dot(s, h) / a;
      if (u < 0 || u > 1) continue;
      const Vec q = cross(s, e1);
      const double v = dot(f.d, q) / a;
      if (v < 0 || u + v > 1) continue;
      const double dist = dot(e2, q) / a;  // along d from the picture plane; nearest to the eye wins
      if (dist < best) {
        best = dist;
        hit = static_cast<int>(i);
        bu = u;
        bv = v;
        last_normal_ = unit(cross(e1, e2), {0, 0, 1});
      }
    }
  }
  if (hit < 0) return 0;
  if (object) *object = hit;
  if (point) {
    const Vec p = add(origin, mul(f.d, best));
    for (int k = 0; k < 3; ++k) point[k] = p[static_cast<std::size_t>(k)];
  }
  if (uv) {
    uv[0] = bu;
    uv[1] = bv;
  }
  return 1;
}

// ---- Loading ------------------------------------------------------------------------

fs::path raylune_povray_path() {
  const char* path = std::getenv("PATH");
  return find_program_in_path("povray", path ? path : "");
}

bool load_raylune(RaylunePlugin& plugin) {
  free_raylune(plugin);
  if (raylune_povray_path().empty()) return false;
  auto t = std::make_shared<RayluneTracer>();
  RayluneTracer* p = t.get();
  plugin.instance = t;
  plugin.raylune_cb_errout = [p](RylErrOut f) { return p->errout(f); };
  plugin.raylune_cb_setpixel = [p](RylSetPixel f) { return p->setpixel(f); };
  plugin.raylune_cb_sync = [p](RylSync f) { return p->sync(f); };
  plugin.raylune_cb_hwnd = [p](RylHwnd f) { return p->hwnd(f); };
  plugin.raylune_main = [p](int a, int b) { return p->main(a, b); };
  plugin.RyParseCommandLine = [p](const char* line, int) { return p->parse(line); };
  plugin.EndProcs = [p] { return p->end(); };
  plugin.RylGetView = [p](RylView* v) { return p->view(v); };
  plugin.RylGetObject = [p](int i, RylObject* o) { return p->object(i, o); };
  plugin.RylCmdPickObject = [p](int* o, double* pt, double* uv, const int* wp) { return p->pick(o, pt, uv, wp); };
  // The width, centre and light placement picks need the window's mouse
  // states: nothing is chosen yet.
  plugin.RylCmdWidth = [p](double* c, double* w) { return p->zoom_to(c, w); };
  plugin.RylCmdCenter = [p](double* c) { return p->centre_at(c); };
  plugin.RylCmdHighlight = [p](int l, double* pos, double d) { return p->highlight_at(l, pos, d); };
  plugin.RylFindMaterial = [p](int, const char* name, int* result) { return p->find_material(name, result); };
  plugin.RylGetLight = [p](int n, double* position) { return p->light(n, position); };
  plugin.RylNObjects = [p] { return p->object_count(); };
  return true;
}

void free_raylune(RaylunePlugin& plugin) { plugin = RaylunePlugin{}; }

void raylune_set_run_parent(const fs::path& folder) {
  std::lock_guard<std::mutex> lock(g_config_mutex);
  g_run_parent = folder;
}

RayluneStats raylune_last_stats(const RaylunePlugin& plugin) {
  return plugin.instance ? plugin.instance->stats : RayluneStats{};
}

void raylune_keep_scene_text(bool keep) { g_keep_scene = keep; }

std::string raylune_last_scene(const RaylunePlugin& plugin) {
  return plugin.instance ? plugin.instance->last_scene : std::string();
}
