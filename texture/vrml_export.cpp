#include "texture/vrml_export.h"

#include <fcntl.h>
#include <unistd.h>

#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <system_error>

#include "core/alloc.h"
#include "core/entity.h"
#include "core/file_io.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/scene.h"
#include "core/shell.h"
#include "core/tree_edit.h"
#include "mesh/mesh_context.h"
#include "mesh/tricolour.h"
#include "mesh/triangles.h"
#include "model/io/triangle_collect.h"
#include "model/materials.h"
#include "model/triangle_topology.h"
#include "model/ops/surface_triangulate.h"
#include "model/temp_files.h"
#include "texture/texture_files.h"
#include "texture/texture_images.h"
#include "texture/texture_projection.h"
#include "texture/textured_triangles.h"

namespace {

namespace fs = std::filesystem;

// ---- Numbers in the C locale --------------------------------------------------------

void put_fixed(std::string& s, double v, int decimals) {
  char b[400];
  const auto r = std::to_chars(b, b + sizeof b, v, std::chars_format::fixed, decimals);
  s.append(b, r.ec == std::errc() ? r.ptr : b);
}

// v as printf("%.3f") writes it (C locale) at p; the end. Values below 1e6
// in size whose thousandths are not within reach of a tie go the fast way,
// the others through to_chars, so both give the same digits.
char* put_fixed3(char* p, double v) {
  const double s = v * 1000.0;
  const double frac = std::fabs(s - std::trunc(s));
  if (!(std::fabs(s) < 1e9) || std::fabs(frac - 0.5) < 1e-5) {
    char b[400];
    const auto r = std::to_chars(b, b + sizeof b, v, std::chars_format::fixed, 3);
    const std::size_t n = r.ec == std::errc() ? static_cast<std::size_t>(r.ptr - b) : 0;
    std::memcpy(p, b, n);
    return p + n;
  }
  if (std::signbit(v)) *p++ = '-';
  auto n = static_cast<uint64_t>(std::llround(std::fabs(s)));
  const uint64_t whole = n / 1000, part = n % 1000;
  p = std::to_chars(p, p + 24, whole).ptr;
  *p++ = '.';
  *p++ = static_cast<char>('0' + part / 100);
  *p++ = static_cast<char>('0' + part / 10 % 10);
  *p++ = static_cast<char>('0' + part % 10);
  return p;
}

// Room for one number of a float (or a value held to 0 .. 1): at most 39
// digits, the sign, the point and three decimals.
constexpr std::size_t kNumberRoom = 48;

char* put_text(char* p, const char* text, std::size_t n) {
  std::memcpy(p, text, n);
  return p + n;
}


void put_triple(std::string& s, const char* indent, double x, double y, double z, int decimals) {
  s += indent;
  put_fixed(s, x, decimals);
  s += ' ';
  put_fixed(s, y, decimals);
  s += ' ';
  put_fixed(s, z, decimals);
}

// ---- Shapes ---------------------------------------------------------------------------

struct ShapeTexture {
  std::string image;  // the image's file name
  int32_t number = 0;
  double box[4] = {};
  int32_t word16 = 0;
};

struct Shape {
  std::vector<float> positions, normals, colours, uv;  // 9, 9, 9, 6 a triangle
  std::string material;
  bool textured = false;
  bool render_material = false;  // a texture without image: the material list's values
  float view_colour[3] = {1, 1, 1};
  ShapeTexture texture;
  std::size_t count() const { return positions.size() / 9; }
};

struct Box {
  double lo[3] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                  std::numeric_limits<double>::max()};
  double hi[3] = {-std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
                  -std::numeric_limits<double>::max()};
  bool empty() const { return lo[0] > hi[0]; }
  void add(const float* p) {
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], static_cast<double>(p[k]));
      hi[k] = std::max(hi[k], static_cast<double>(p[k]));
    }
  }
  void add(const Box& b) {
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], b.lo[k]);
      hi[k] = std::max(hi[k], b.hi[k]);
    }
  }
};

// The spooled shape files: removed when the export ends, whichever way.
class SpoolSet {
 public:
  SpoolSet() = default;
  SpoolSet(const SpoolSet&) = delete;
  SpoolSet& operator=(const SpoolSet&) = delete;
  ~SpoolSet() {
    for (const fs::path& p : files_) ::unlink(p.c_str());
  }
  // A new spool file (O_CREAT|O_EXCL in the private folder): its descriptor,
  // or invalid with *path the name tried.
  UniqueFd create(fs::path* path) {
    if (get_temp_dir().empty()) temp_dir_init();
    *path = get_temp_dir().empty() ? fs::path() : make_numbered_path(get_temp_dir(), "RVWRL", "");
    if (path->empty()) {
      *path = get_temp_dir() / "RVWRL";
      return UniqueFd();
    }
    files_.push_back(*path);
    UniqueFd fd(::open(path->c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC));
    return fd;
  }
  const std::vector<fs::path>& files() const { return files_; }

 private:
  std::vector<fs::path> files_;
};

// Buffered writes to a descriptor; failed() after any short write.
class ByteSink {
 public:
  explicit ByteSink(int fd) : fd_(fd) { buf_.reserve(kSize); }
  void put(const void* p, std::size_t n) {
    if (bad_) return;
    if (buf_.size() + n > kSize) flush();
    if (n >= kSize) {
      bad_ = !write_full(fd_, p, n);
      return;
    }
    buf_.append(static_cast<const char*>(p), n);
  }
  void put(const std::string& s) { put(s.data(), s.size()); }
  void flush() {
    if (!bad_ && !buf_.empty()) bad_ = !write_full(fd_, buf_.data(), buf_.size());
    buf_.clear();
  }
  bool failed() const { return bad_; }

 private:
  static constexpr std::size_t kSize = std::size_t{1} << 20;
  int fd_;
  std::string buf_;
  bool bad_ = false;
};

// ---- BXM little-endian fields ------------------------------------------------------------

void le_int(std::string& s, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  for (int k = 0; k < 4; ++k) s += static_cast<char>((u >> (8 * k)) & 0xFF);
}
void le_float(std::string& s, float v) { le_int(s, std::bit_cast<int32_t>(v)); }
void le_text(std::string& s, const std::string& t) {
  le_int(s, static_cast<int32_t>(t.size()));
  s += t;
}
void le_floats(ByteSink& out, const std::vector<float>& v) {
  if constexpr (std::endian::native == std::endian::little) {
    out.put(v.data(), v.size() * sizeof(float));
  } else {
    std::string s;
    for (float f : v) le_float(s, f);
    out.put(s);
  }
}

// ---- Writing -------------------------------------------------------------------------

constexpr const char* kEol = "\r\n";
constexpr std::size_t kChunk = 8192;  // triangles formatted together

const MaterialEntry& material_of(const std::string& name, MaterialEntry* fallback) {
  const MaterialEntry* e = material_lookup_cached(name.empty() ? kDefaultMaterialName : name.c_str());
  if (!e) e = material_lookup_cached(kDefaultMaterialName);
  if (e) return *e;
  *fallback = default_material_entry();
  return *fallback;
}

struct Exporter {
  int32_t* model = nullptr;
  VrmlExportOptions o;
  std::string title;
  std::vector<std::string> materials;
  Box box;
  SpoolSet spools;
  int shapes = 0;
  int64_t triangles = 0;
  std::vector<std::string> textures;
  std::vector<TextureImage*> loaded;  // images this export loaded, freed at its end

  ~Exporter() {
    for (TextureImage* i : loaded) free_texture_image(i);
    set_current_texture_image(nullptr);
  }

  int material_index(const std::string& name) const {
    const auto it = std::find(materials.begin(), materials.end(), name);
    return it == materials.end() ? 0 : static_cast<int>(it - materials.begin());
  }
  void note_material(const std::string& name) {
    if (std::find(materials.begin(), materials.end(), name) == materials.end()) materials.push_back(name);
  }

  // The chunk buffers, kept from section to section.
  static constexpr std::size_t kBatch = 16;
  struct Slot {
    std::unique_ptr<char[]> buf;
    std::size_t cap = 0, used = 0;
  };
  std::vector<Slot> slots;

  // Lines of a shape's section, room bytes at most a triangle: fn(p, t)
  // writes triangle t's lines at p and answers their end. Chunks are
  // formatted on all threads and written in order.
  template <class Fn>
  void put_lines(ByteSink& out, std::size_t n, std::size_t room, Fn fn) {
    const std::size_t chunks = (n + kChunk - 1) / kChunk;
    if (slots.size() < std::min(chunks, kBatch)) slots.resize(std::min(chunks, kBatch));
    for (std::size_t first = 0; first < chunks; first += kBatch) {
      const std::size_t m = std::min(kBatch, chunks - first);
      tbb::parallel_for(std::size_t{0}, m, [&](std::size_t i) {
        Slot& slot = slots[i];
        const std::size_t a = (first + i) * kChunk, b = std::min(n, a + kChunk);
        const std::size_t need = (b - a) * room;
        if (slot.cap < need) {
          slot.buf.reset(new char[need]);
          slot.cap = need;
        }
        char* p = slot.buf.get();
        for (std::size_t t = a; t < b; ++t) p = fn(p, t);
        slot.used = static_cast<std::size_t>(p - slot.buf.get());
      });
      for (std::size_t i = 0; i < m; ++i) out.put(slots[i].buf.get(), slots[i].used);
    }
  }

  void put_index_section(ByteSink& out, const char* name, std::size_t n) {
    out.put(std::string("\t\t") + name + kEol + "\t\t\t[" + kEol);
    put_lines(out, n, 80, [](char* p, std::size_t t) {
      p = put_text(p, "\t\t\t", 3);
      p = std::to_chars(p, p + 20, 3 * t).ptr;
      p = put_text(p, ", ", 2);
      p = std::to_chars(p, p + 20, 3 * t + 1).ptr;
      p = put_text(p, ", ", 2);
      p = std::to_chars(p, p + 20, 3 * t + 2).ptr;
      return put_text(p, ", -1,\r\n", 7);
    });
    out.put(std::string("\t\t\t]") + kEol);
  }

  void put_vectors(ByteSink& out, const std::vector<float>& v, std::size_t n, bool clamp) {
    // Floats only: kNumberRoom holds each number.
    out.put(std::string("\t\t\t\t[") + kEol);
    put_lines(out, n, 3 * (12 + 3 * kNumberRoom), [&](char* p, std::size_t t) {
      for (std::size_t c = 0; c < 3; ++c) {
        const float* q = &v[9 * t + 3 * c];
        p = put_text(p, "\t\t\t\t", 4);
        for (int k = 0; k < 3; ++k) {
          const double x = clamp ? std::clamp(static_cast<double>(q[k]), 0.0, 1.0) : static_cast<double>(q[k]);
          p = put_fixed3(p, x);
          *p++ = ' ';
        }
        p = put_text(p, ",\r\n", 3);
      }
      return p;
    });
    out.put(std::string("\t\t\t\t]") + kEol + "\t\t\t}" + kEol);
  }

  void write_vrml_shape(ByteSink& out, const Shape& sh) {
    std::string h;
    h += "Shape\r\n\t{\r\n\tappearance Appearance\r\n\t\t{\r\n\t\tmaterial Material\r\n\t\t\t{\r\n";
    double diffuse[3], emissive[3], specular[3], transparency = 0, shininess = 0;
    if (o.material_mode == 1 || sh.render_material) {
      MaterialEntry fallback;
      const MaterialEntry& m = material_of(sh.material, &fallback);
      const double rgb[3] = {m.r, m.g, m.b};
      for (int k = 0; k < 3; ++k) {
        emissive[k] = rgb[k] * m.factor[kMatAmbient];
        diffuse[k] = rgb[k] * m.factor[kMatDiffuse];
        specular[k] = rgb[k] * m.factor[kMatSpecular];
      }
      transparency = m.factor[kMatTransparency];
      shininess = m.factor[kMatShininess];
    } else {
      for (int k = 0; k < 3; ++k) {
        emissive[k] = diffuse[k] = sh.view_colour[k];
        specular[k] = sh.view_colour[k] * o.view_specular;
      }
      shininess = o.view_shininess;
    }
    put_triple(h, "\t\t\tdiffuseColor ", diffuse[0], diffuse[1], diffuse[2], 3);
    h += kEol;
    h += "\t\t\ttransparency ";
    put_fixed(h, transparency, 3);
    h += kEol;
    put_triple(h, "\t\t\temissiveColor ", emissive[0], emissive[1], emissive[2], 3);
    h += kEol;
    put_triple(h, "\t\t\tspecularColor ", specular[0], specular[1], specular[2], 3);
    h += kEol;
    h += "\t\t\tshininess ";
    put_fixed(h, shininess, 3);
    h += "\r\n\t\t\t}\r\n";
    if (sh.textured) {
      std::string stem = sh.texture.image;
      const std::size_t slash = stem.find_last_of("/\\");
      if (slash != std::string::npos) stem.erase(0, slash + 1);
      const std::size_t dot = stem.find_last_of('.');
      if (dot != std::string::npos) stem.erase(dot);
      h += "\t\ttexture ImageTexture\r\n\t\t\t{\r\n\t\t\turl \"" + stem + "." + o.texture_extension +
           "\"\r\n\t\t\trepeatS TRUE\r\n\t\t\trepeatT TRUE\r\n\t\t\t}\r\n";
    }
    h += "\t\t}\r\n\tgeometry IndexedFaceSet\r\n\t\t{\r\n\t\tsolid ";
    h += o.show_back_faces ? "FALSE" : "TRUE";
    h += "\r\n\t\tcoord Coordinate\r\n\t\t\t{\r\n\t\t\tpoint\r\n";
    out.put(h);
    const std::size_t n = sh.count();
    put_vectors(out, sh.positions, n, false);
    put_index_section(out, "coordIndex", n);
    out.put("\t\tnormal Normal\r\n\t\t\t{\r\n\t\t\tvector\r\n");
    put_vectors(out, sh.normals, n, false);
    put_index_section(out, "normalIndex", n);
    if (!sh.colours.empty()) {
      out.put("\t\tcolor Color\r\n\t\t\t{\r\n\t\t\tcolor\r\n");
      put_vectors(out, sh.colours, n, true);
      put_index_section(out, "colorIndex", n);
    }
    if (sh.textured) {
      out.put("\t\ttexCoord TextureCoordinate\r\n\t\t\t{\r\n\t\t\tpoint\r\n\t\t\t\t[\r\n");
      put_lines(out, n, 3 * (12 + 2 * kNumberRoom), [&](char* p, std::size_t t) {
        for (std::size_t c = 0; c < 3; ++c) {
          p = put_text(p, "\t\t\t\t", 4);
          p = put_fixed3(p, sh.uv[6 * t + 2 * c]);
          *p++ = ' ';
          p = put_fixed3(p, sh.uv[6 * t + 2 * c + 1]);
          p = put_text(p, " ,\r\n", 4);
        }
        return p;
      });
      out.put("\t\t\t\t]\r\n\t\t\t}\r\n");
      put_index_section(out, "texCoordIndex", n);
    }
    out.put("\t\t}\r\n\t}\r\n");
  }

  void write_bxm_shape(ByteSink& out, const Shape& sh, int number) {
    std::string h;
    le_int(h, number);
    le_text(h, title + std::to_string(number));
    le_int(h, o.lod);
    le_float(h, static_cast<float>(o.tolerance));
    le_int(h, o.remove_trims);
    le_int(h, material_index(sh.material));
    le_int(h, sh.textured ? 1 : 0);
    le_int(h, static_cast<int32_t>(sh.count()));
    out.put(h);
    le_floats(out, sh.positions);
    le_floats(out, sh.normals);
    if (!sh.textured) return;
    h.clear();
    le_int(h, 0);
    le_int(h, sh.texture.number);
    le_text(h, sh.texture.image);
    le_int(h, number);
    le_int(h, material_index(sh.material));
    le_int(h, 0);
    const double* b = sh.texture.box;
    for (const double v : {b[1], b[0], b[3], b[2]}) le_float(h, static_cast<float>(v));
    le_int(h, 1);
    le_int(h, 1);
    le_int(h, sh.texture.word16 ? 1 : 0);
    le_int(h, static_cast<int32_t>(sh.count()));
    out.put(h);
    le_floats(out, sh.uv);
  }

  // One shape into its own spool; skipped with the message when no spool
  // can be made or written.
  void write_shape(Shape& sh) {
    if (sh.count() == 0) return;
    fs::path path;
    UniqueFd fd = spools.create(&path);
    bool ok = fd.valid();
    if (ok) {
      ByteSink out(fd.get());
      if (o.bxm_only)
        write_bxm_shape(out, sh, shapes);
      else
        write_vrml_shape(out, sh);
      out.flush();
      ok = !out.failed() && fd.close() == 0;
    }
    if (!ok) {
      std::string text = "Cannot create temporary file " + path.string() + " for surface " + std::to_string(shapes);
      MsgBoxOk(text.c_str());
      if (!path.empty()) {
        ::unlink(path.c_str());
      }
      return;
    }
    for (std::size_t i = 0; i < sh.positions.size(); i += 3) box.add(&sh.positions[i]);
    if (sh.textured) textures.push_back(sh.texture.image);
    ++shapes;
    triangles += static_cast<int64_t>(sh.count());
  }

  // ---- Header -----------------------------------------------------------------------

  std::string vrml_header() const {
    double c[3] = {0, 0, 0}, d[3] = {0, 0, 0};
    if (!box.empty())
      for (int k = 0; k < 3; ++k) {
        c[k] = (box.lo[k] + box.hi[k]) / 2;
        d[k] = box.hi[k] - box.lo[k];
      }
    std::string s = "#VRML V2.0 utf8\r\n";
    s += "NavigationInfo\r\n\t{\r\n\theadlight TRUE\r\n\ttype \"EXAMINE\"\r\n\t}\r\n";
    s += "WorldInfo\r\n\t{\r\n\tinfo \"VRML Model created in Marrant Veltra\"\r\n\ttitle \"" + title +
         "\"\r\n\t}\r\n";
    struct View {
      const char* name;
      double p[3];
      double axis[4];
    };
    const View views[4] = {
        {"Front", {c[0], c[1], c[2] + 20 * d[2]}, {0, 0, 1, 0}},
        {"Side", {c[0] + 20 * d[0], c[1], c[2]}, {0, 1, 0, 1.57}},
        {"Top", {c[0], c[1] + 20 * d[1], c[2]}, {1, 0, 0, -1.57}},
        {"Iso", {c[0] + 20 * d[0], c[1] + 20 * d[1], c[2] + 20 * d[2]}, {1, 1, 1, 0.785}},
    };
    for (const View& v : views) {
      s += "Viewpoint\r\n\t{\r\n\tfieldOfView ";
      put_fixed(s, 0.08, 6);
      s += kEol;
      put_triple(s, "\tposition ", v.p[0], v.p[1], v.p[2], 3);
      s += kEol;
      put_triple(s, "\torientation ", v.axis[0], v.axis[1], v.axis[2], 3);
      s += ' ';
      put_fixed(s, v.axis[3], 3);
      s += std::string(kEol) + "\tdescription \"" + v.name + "\"\r\n\t}\r\n";
    }
    s += "Background\r\n\t{\r\n\tskyColor [ 0.00 0.00 0.00 ]\r\n\t}\r\n";
    const auto light = [&s](const double colour[3], const double at[3]) {
      s += "PointLight\r\n\t{\r\n\ton TRUE\r\n";
      put_triple(s, "\tcolor ", colour[0], colour[1], colour[2], 3);
      s += kEol;
      put_triple(s, "\tlocation ", at[0], at[1], at[2], 3);
      s += "\r\n\t}\r\n";
    };
    if (o.material_mode == 1) {
      const int lights = model_buffer ? count_scene_lights(model_buffer) : 0;
      for (int i = 1; i < lights; ++i) {
        float rgb[3] = {1, 1, 1}, p[3] = {0, 0, 0}, gain = 1;
        if (!get_light_intensity(model_buffer, i, &gain) || gain < 0.001f) continue;
        get_light_colour(model_buffer, i, rgb);
        get_light_position(model_buffer, i, p);
        const double colour[3] = {rgb[0] * gain, rgb[1] * gain, rgb[2] * gain};
        const double at[3] = {p[0], p[1], p[2]};
        light(colour, at);
      }
    } else {
      static const int kDirs[8][3] = {{1, 1, 1},  {1, -1, 1},  {-1, -1, 1},  {-1, 1, 1},
                                      {1, 1, -1}, {1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}};
      const double white[3] = {1, 1, 1};
      for (const auto& dir : kDirs) {
        const double at[3] = {c[0] + 20 * dir[0], c[1] + 20 * dir[1], c[2] + 20 * dir[2]};
        light(white, at);
      }
    }
    return s;
  }

  std::string bxm_header() const {
    std::string s = "\x87\xFF\xB5\x52";
    le_int(s, 2);
    le_text(s, "Comments will appear here");
    le_int(s, static_cast<int32_t>(materials.size()));
    le_int(s, shapes);
    for (std::size_t i = 0; i < materials.size(); ++i) {
      MaterialEntry fallback;
      const MaterialEntry& m = material_of(materials[i], &fallback);
      le_int(s, static_cast<int32_t>(i));
      le_text(s, materials[i]);
      le_float(s, m.r);
      le_float(s, m.g);
      le_float(s, m.b);
      for (const int f : {kMatAmbient, kMatDiffuse, kMatSpecular, kMatShininess, kMatMirroring, kMatTransparency,
                          kMatRefraction})
        le_float(s, static_cast<float>(m.factor[f]));
    }
    return s;
  }

  // The header, then the spools in order; false (nothing left behind) when
  // the output cannot be made whole.
  bool write_output() {
    ReplacementFile out(o.path);
    if (!out.is_open()) {
      const std::string text = "Problem creating file " + o.path.string();
      MsgBoxOk(text.c_str());
      return false;
    }
    const std::string head = o.bxm_only ? bxm_header() : vrml_header();
    bool ok = out.write(head.data(), head.size());
    std::vector<char> buf;
    for (const fs::path& p : spools.files()) {
      UniqueFd in(::open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
      ok = ok && in.valid();
      // In the kernel where it can, else through a buffer.
      bool by_kernel = true;
      while (ok && by_kernel) {
        const ssize_t n = ::copy_file_range(in.get(), nullptr, out.fd(), nullptr, std::size_t{1} << 30, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) break;
        if (n < 0) {
          by_kernel = false;
          ok = errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP;
        }
      }
      while (ok && !by_kernel) {
        if (buf.empty()) buf.resize(std::size_t{1} << 20);
        const ssize_t n = ::read(in.get(), buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          ok = n == 0;
          break;
        }
        ok = out.write(buf.data(), static_cast<std::size_t>(n));
      }
      ::unlink(p.c_str());
    }
    ok = ok && out.commit();
    if (!ok) {
      const std::string text = "Problem creating file " + o.path.string();
      MsgBoxOk(text.c_str());
    }
    return ok;
  }

  // ---- Objects ---------------------------------------------------------------------

  Shape new_shape(int32_t* object) const {
    Shape sh;
    const char* m = object_material_name(object);
    sh.material = m && *m ? m : kDefaultMaterialName;
    // A record without a colour of its own shows its kind's.
    if (!entity_get_color(object, sh.view_colour)) kind_colour(entity_get_kind(object), sh.view_colour);
    return sh;
  }

  // A triangle kept on the object's own shape: normals as they come.
  static void append(Shape& sh, const double p[9], const double n[9], const double* uv, const double* c,
                     bool colours) {
    for (int k = 0; k < 9; ++k) sh.positions.push_back(static_cast<float>(p[k]));
    for (int k = 0; k < 9; ++k) sh.normals.push_back(static_cast<float>(n[k]));
    if (colours)
      for (int k = 0; k < 9; ++k) sh.colours.push_back(c ? static_cast<float>(c[k]) : -1.0f);
    if (uv && sh.textured)
      for (int k = 0; k < 6; ++k) sh.uv.push_back(static_cast<float>(uv[k]));
  }

  // The image of a texture record: one of the list's loaded images of its
  // file name, else loaded now; the image of kind 10 for a record without
  // file name. Null when it does not load.
  TextureImage* image_for(const int32_t* texture, const fs::path& document_dir) {
    const char* long_name = get_texture_long_name(texture);
    const std::string name = long_name && *long_name ? long_name : get_record_name(texture);
    if (name.empty()) {
      TextureImage* none = new_texture_image();
      if (none) {
        none->kind = kImageWithoutFile;
        loaded.push_back(none);
      }
      return none;
    }
    const std::size_t slash = name.find_last_of("/\\");
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    for (TextureImage* i : listed_texture_images())
      if (i->loaded && i->kind != kImageNone && i->kind != kImageWithoutFile && i->file_name == base) return i;
    TextureImage* image = new_texture_image();
    if (!image) return nullptr;
    if (load_texture_image_searched(name, {}, document_dir, image).empty()) {
      free_texture_image(image);
      return nullptr;
    }
    loaded.push_back(image);
    return image;
  }

  // The object's textures into the projection table; false when none applies.
  bool fill_projections(int32_t* object, const fs::path& document_dir) {
    texture_projection_reset();
    return fill_object_projections(object, [&](int32_t* texture) {
      const char* m = get_record_material_name(texture);
      if (m && *m) note_material(m);
      return image_for(texture, document_dir);
    });
  }

  // A claimed buffer of the cycle as one textured shape.
  void write_texture_buffer(int32_t* object, const TexturedVertex* v, std::size_t count) {
    if (count < 3) return;
    const TexturedTriangleBuffers& b = textured_triangle_buffers();
    const TexturingState& st = texturing_state();
    const TextureProjection* p = nullptr;
    for (std::size_t j = 0; j < b.vertices.size() && j < st.projections.size(); ++j)
      if (!b.vertices[j].empty() && b.vertices[j].data() == v) p = &st.projections[j];
    if (!p) return;
    const int32_t* texture = projection_record(p->texture_record);
    Shape sh = new_shape(object);
    const char* tm = texture ? get_record_material_name(texture) : nullptr;
    const bool has_image = p->image && p->image->kind != kImageWithoutFile;
    if (tm && *tm) sh.material = tm;
    if (has_image) {
      sh.textured = true;
      const char* long_name = texture ? get_texture_long_name(texture) : nullptr;
      sh.texture.image = long_name && *long_name ? long_name : (texture ? get_record_name(texture) : "");
      if (sh.texture.image.empty()) sh.texture.image = p->image->file_name;
      const int32_t w17 = texture ? get_record_word17(texture) : 0;
      sh.texture.number = texture ? get_record_word14(texture) - (w17 > 0 ? 0 : 1) : 0;
      sh.texture.word16 = texture ? get_record_word16(texture) : 0;
      std::copy(p->box, p->box + 4, sh.texture.box);
    } else {
      sh.render_material = true;
    }
    const std::size_t n = count / 3;
    sh.positions.reserve(9 * n);
    sh.normals.reserve(9 * n);
    for (std::size_t i = 0; i < 3 * n; ++i) {
      for (int k = 0; k < 3; ++k) sh.positions.push_back(static_cast<float>(v[i].position[k]));
      for (int k = 0; k < 3; ++k) sh.normals.push_back(v[i].normal[k]);
      if (o.stl_colours)
        for (int k = 0; k < 3; ++k) sh.colours.push_back(static_cast<float>(v[i].colour[k]));
      if (sh.textured)
        for (int k = 0; k < 2; ++k) sh.uv.push_back(static_cast<float>(v[i].uv[k]));
    }
    write_shape(sh);
  }

  // Triangles with textures applying: through the splitter (normals turned
  // inwards as its facing test takes them, back on what it leaves); the
  // unclaimed pieces stay on the object's shape, the claimed ones follow as
  // shapes of their own.
  template <class Source>
  void export_textured(int32_t* object, Shape& own, std::size_t n, int split_option, bool colours, Source source) {
    set_texture_split_option(split_option);
    build_texture_split_lines(nullptr, 0);
    if (!alloc_textured_triangle_buffers()) {
      set_current_texture_image(nullptr);
      for (std::size_t i = 0; i < n; ++i) {
        double p[9], nr[9], uv[6], c[9];
        bool has_c = false;
        source(i, p, nr, uv, c, &has_c);
        append(own, p, nr, nullptr, has_c ? c : nullptr, colours);
      }
      write_shape(own);
      return;
    }
    TriangleArrays tris;
    for (std::size_t i = 0; i < n; ++i) {
      double p[9], nr[9], uv[6], c[9];
      bool has_c = false;
      source(i, p, nr, uv, c, &has_c);
      for (double& x : nr) x = -x;
      tris.set_one(p, nr, uv, has_c ? c : nullptr);
      split_triangles_by_texture(tris, object);
      for (std::size_t t = 0; t < tris.count(); ++t) {
        double q[9], m[9];
        for (int k = 0; k < 9; ++k) {
          q[k] = tris.positions[9 * t + static_cast<std::size_t>(k)];
          m[k] = -tris.normals[9 * t + static_cast<std::size_t>(k)];
        }
        const double* tc = tris.has_colours && tris.colours.size() >= 9 * (t + 1) ? &tris.colours[9 * t] : nullptr;
        append(own, q, m, nullptr, tc, colours);
      }
    }
    write_shape(own);
    draw_textured_triangles(0, object, [&](const int32_t*, TextureImage*, const TexturedVertex* v, std::size_t count) {
      write_texture_buffer(object, v, count);
    });
    set_current_texture_image(nullptr);
  }

  void export_polygons(int32_t* object, const fs::path& document_dir) {
    std::vector<const int32_t*> faces;
    rec_for_each_child(object, [&](int32_t* c) {
      if (rec_subtype(c) == FACE && rec_datalen(c) >= 9) faces.push_back(c);
      return true;
    });
    const bool colours = o.stl_colours != 0;
    const auto source = [&](std::size_t i, double p[9], double n[9], double uv[6], double c[9], bool* has_c) {
      const int32_t* f = faces[i];
      const int32_t* d = f + rec_headlen(f);
      for (int k = 0; k < 9; ++k) p[k] = word_float(d[k]);
      // Newell's normal over the face's points.
      const int points = rec_datalen(f) / 3;
      double nx = 0, ny = 0, nz = 0;
      for (int a = 0; a < points; ++a) {
        const int b = (a + 1) % points;
        const double ya = word_float(d[3 * a + 1]), za = word_float(d[3 * a + 2]), xa = word_float(d[3 * a]);
        const double yb = word_float(d[3 * b + 1]), zb = word_float(d[3 * b + 2]), xb = word_float(d[3 * b]);
        nx += (ya - yb) * (za + zb);
        ny += (za - zb) * (xa + xb);
        nz += (xa - xb) * (ya + yb);
      }
      const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
      if (len > 0) nx /= len, ny /= len, nz /= len;
      for (int k = 0; k < 3; ++k) n[3 * k] = nx, n[3 * k + 1] = ny, n[3 * k + 2] = nz;
      float rgb[3][3];
      trirec_get_vertex_colors(f, rgb);
      for (int k = 0; k < 9; ++k) c[k] = rgb[k / 3][k % 3];
      *has_c = true;
      float t[6];
      trirec_get_uvs(f, t);
      for (int k = 0; k < 6; ++k) uv[k] = t[k];
    };
    Shape own = new_shape(object);
    if (o.export_textures && fill_projections(object, document_dir)) {
      export_textured(object, own, faces.size(), 0, colours, source);
      return;
    }
    set_current_texture_image(nullptr);
    for (std::size_t i = 0; i < faces.size(); ++i) {
      double p[9], n[9], uv[6], c[9];
      bool has_c = false;
      source(i, p, n, uv, c, &has_c);
      append(own, p, n, nullptr, c, colours);
    }
    write_shape(own);
  }

  void export_mesh(int32_t* object, const fs::path& document_dir) {
    TriCell* list = nullptr;
    int count = 0;
    icktxt_collect_triangles(object, &list, &count, nullptr);
    std::vector<const TopoTriangle*> tris;
    tris.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (TriCell* c = list; c; c = c->next)
      if (c->tri && c->tri->topo) tris.push_back(c->tri->topo);
    const bool colours = o.stl_colours != 0;
    const auto source = [&](std::size_t i, double p[9], double n[9], double uv[6], double c[9], bool* has_c) {
      const TopoTriangle* t = tris[i];
      for (int v = 0; v < 3; ++v) {
        p[3 * v] = t->v[v]->x, p[3 * v + 1] = t->v[v]->y, p[3 * v + 2] = t->v[v]->z;
        for (int k = 0; k < 3; ++k) n[3 * v + k] = t->normal[k];
      }
      for (int k = 0; k < 6; ++k) uv[k] = 0;
      const CornerRgb& rgb = toptri_rgb(t);
      *has_c = false;
      for (int v = 0; v < 3; ++v) {
        if ((rgb[v] & 0xFFFFFF00u) == (TOPTRI_DEFAULT_RGB & 0xFFFFFF00u)) {
          for (int k = 0; k < 3; ++k) c[3 * v + k] = -1;
          continue;
        }
        *has_c = true;
        c[3 * v] = ((rgb[v] >> 24) & 0xFF) / 255.0;
        c[3 * v + 1] = ((rgb[v] >> 16) & 0xFF) / 255.0;
        c[3 * v + 2] = ((rgb[v] >> 8) & 0xFF) / 255.0;
      }
    };
    Shape own = new_shape(object);
    if (o.export_textures && fill_projections(object, document_dir)) {
      export_textured(object, own, tris.size(), 0, colours, source);
    } else {
      set_current_texture_image(nullptr);
      const std::size_t n = tris.size();
      own.positions.resize(9 * n);
      own.normals.resize(9 * n);
      if (colours) own.colours.resize(9 * n);
      tbb::parallel_for(std::size_t{0}, n, [&](std::size_t i) {
        double p[9], nr[9], uv[6], c[9];
        bool has_c = false;
        source(i, p, nr, uv, c, &has_c);
        for (int k = 0; k < 9; ++k) {
          own.positions[9 * i + static_cast<std::size_t>(k)] = static_cast<float>(p[k]);
          own.normals[9 * i + static_cast<std::size_t>(k)] = static_cast<float>(nr[k]);
          if (colours) own.colours[9 * i + static_cast<std::size_t>(k)] = static_cast<float>(c[k]);
        }
      });
      write_shape(own);
    }
    if (list) trilist_free(&list, icktxt_context(find_parent_record(object, model_buffer)));
  }

  // The surface triangulation's triangles: corners, the normals as written
  // (turned), the corners' (u, v).
  struct SurfaceTriangles {
    std::vector<double> corners, normals, params;
  };
  static void surface_triangle(const double corners[9], const double normals[9], const double params[6],
                               void* data) {
    auto* t = static_cast<SurfaceTriangles*>(data);
    t->corners.insert(t->corners.end(), corners, corners + 9);
    for (int k = 0; k < 9; ++k) t->normals.push_back(-normals[k]);
    t->params.insert(t->params.end(), params, params + 6);
  }

  // Triangulated with texture output off; the textures then split the
  // triangles by their (u, v) as the surface's drawing does.
  void export_surface(int32_t* object, int32_t* trims, const fs::path& document_dir) {
    SurfaceTriangles tris;
    {
      ScopedSurfaceTriangleCallback guard(surface_triangle, &tris);
      int n = 0;
      triangulate_surface(object, trims, o.tolerance, 100 * o.tolerance, 1, &n);
    }
    const std::size_t count = tris.corners.size() / 9;
    const auto source = [&](std::size_t i, double p[9], double n[9], double uv[6], double c[9], bool* has_c) {
      std::copy_n(&tris.corners[9 * i], 9, p);
      std::copy_n(&tris.normals[9 * i], 9, n);
      std::copy_n(&tris.params[6 * i], 6, uv);
      std::fill_n(c, 9, -1.0);
      *has_c = false;
    };
    Shape own = new_shape(object);
    if (o.export_textures && count && fill_projections(object, document_dir)) {
      export_textured(object, own, count, 1, false, source);
      return;
    }
    set_current_texture_image(nullptr);
    for (std::size_t i = 0; i < count; ++i) append(own, &tris.corners[9 * i], &tris.normals[9 * i], nullptr, nullptr, false);
    write_shape(own);
  }

  void run(const fs::path& document_dir) {
    title = get_record_name(model) ? get_record_name(model) : "";
    int32_t* end = rec_end(model);
    std::vector<int32_t*> children;
    rec_for_each_child(model, [&](int32_t* c) {
      children.push_back(c);
      return true;
    });
    for (std::size_t i = 0; i < children.size(); ++i) {
      int32_t* c = children[i];
      if (!is_surface_like_record(c) || get_record_listdepth(c) != LEVEL_OBJECT) continue;
      const int32_t sub = rec_subtype(c);
      if (sub == BFLAT || sub == BOUNDING) continue;
      const char* m = object_material_name(c);
      note_material(m && *m ? m : kDefaultMaterialName);
      if (sub == POLYHD) {
        export_polygons(c, document_dir);
      } else if (sub == ICSURF) {
        export_mesh(c, document_dir);
      } else {
        int32_t* trims = nullptr;
        if (!o.remove_trims && i + 1 < children.size() && children[i + 1] < end &&
            rec_subtype(children[i + 1]) == INTERSET2)
          trims = children[i + 1];
        export_surface(c, trims, document_dir);
      }
    }
  }
};

}  // namespace

VrmlExportResult vrml_export(int32_t* model, const VrmlExportOptions& options) {
  VrmlExportResult r;
  if (!model) return r;
  Exporter e;
  e.model = model;
  e.o = options;
  try {
    e.run(options.document_dir);
  } catch (const std::bad_alloc&) {
    free_textured_triangle_buffers();
    MsgBoxOk("Not enough memory for the VRML export.");
    return r;
  }
  r.written = e.write_output();
  r.shapes = r.written ? e.shapes : 0;
  r.triangles = r.written ? e.triangles : 0;
  r.textures = std::move(e.textures);
  return r;
}

fs::path vrml_level_path(const fs::path& base, int level, bool several, bool bxm) {
  const std::string ext = bxm ? ".bxm" : ".wrl";
  std::string name = base.string();
  if (name.size() >= ext.size()) {
    std::string tail = name.substr(name.size() - ext.size());
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char ch) { return std::tolower(ch); });
    if (tail == ext) name.erase(name.size() - ext.size());
  }
  if (several) name += "_LOD" + std::to_string(level);
  return fs::path(name + ext);
}

VrmlLevelRun vrml_export_levels(int32_t* model, const VrmlLevelSet& levels, VrmlExportOptions options,
                                const fs::path& document_dir) {
  VrmlLevelRun run;
  run.report = GetLangTextOr(40754, "The following BXM files were created:");
  const int on = (levels.use[0] != 0) + (levels.use[1] != 0) + (levels.use[2] != 0);
  options.document_dir = document_dir;
  fs::path last;
  for (int k = 1; k <= 3; ++k) {
    if (!levels.use[k - 1]) continue;
    options.path = vrml_level_path(levels.base, k, on > 1, options.bxm_only != 0);
    options.tolerance = levels.tolerance[k - 1];
    options.lod = k;
    VrmlExportResult r = vrml_export(model, options);
    run.files.push_back(options.path);
    run.triangles.push_back(r.triangles);
    fs::path stem = options.path;
    stem.replace_extension();
    run.report += "\r\n" + stem.string() + ": ";
    if (r.triangles > 0)
      run.report += std::to_string(r.triangles) + GetLangTextOr(40755, " triangles");
    else
      run.report += GetLangTextOr(40756, "error!");
    run.textures = std::move(r.textures);
    last = options.path;
  }
  if (!run.textures.empty())
    run.report += vrml_copy_textures(run.textures, last.parent_path(), options.texture_extension, document_dir);
  return run;
}

namespace {

// Writes the pixels as the target without replacing a file there: a
// temporary file beside it, linked to the target's name.
bool write_new_image(const ImagePixels& px, int32_t code, const fs::path& target) {
  std::string tmp;
  const int fd = create_temporary_beside(target, &tmp);
  if (fd < 0) return false;
  ::close(fd);
  bool ok = write_image_file(px.pixels.data(), px.width, px.height, px.channels, code, tmp) != 0;
  ok = ok && ::link(tmp.c_str(), target.c_str()) == 0;
  ::unlink(tmp.c_str());
  return ok;
}

}  // namespace

std::string vrml_copy_textures(const std::vector<std::string>& images, const fs::path& out_dir,
                               const std::string& extension, const fs::path& document_dir) {
  if (images.empty()) return {};
  const int32_t target_code = extension == "jpg" ? kImageJpeg : kImagePng;
  std::string report = GetLangTextOr(40757, "\r\n\r\nTexture files attached:");
  std::vector<std::string> listed;
  for (auto it = images.rbegin(); it != images.rend(); ++it) {
    const std::string& name = *it;
    const std::size_t slash = name.find_last_of("/\\");
    fs::path base = slash == std::string::npos ? name : name.substr(slash + 1);
    base.replace_extension("." + extension);
    const fs::path target = out_dir.empty() ? base : out_dir / base;
    if (std::find(listed.begin(), listed.end(), target.string()) != listed.end()) continue;
    listed.push_back(target.string());
    std::string treatment;
    ImagePixels px;
    const int32_t code = load_texture_image_file(nullptr, name, &px);
    std::error_code ec;
    if (code == target_code) {
      treatment = GetLangTextOr(40758, "      \t");
    } else {
      std::string found;
      if (!find_texture_file(name, document_dir, &found)) {
        treatment = GetLangTextOr(40760, "(prob)\t");
      } else if (fs::exists(target, ec)) {
        // Never overwritten: what is there stays.
        treatment = GetLangTextOr(40758, "      \t");
      } else {
        std::vector<uint8_t> bytes;
        ImagePixels again;
        const int32_t found_code = read_image_bytes(found, &bytes) ? decode_image_any(bytes, &again) : 0;
        if (found_code == target_code) {
          const bool copied = fs::copy_file(found, target, fs::copy_options::none, ec);
          treatment = copied ? GetLangTextOr(40759, "(copy)\t") : GetLangTextOr(40762, "(err) \t");
        } else if (found_code && !again.pixels.empty() && write_new_image(again, target_code, target)) {
          treatment = GetLangTextOr(40761, "(conv)\t");
        } else {
          treatment = GetLangTextOr(40762, "(err) \t");
        }
      }
    }
    report += "\r\n" + treatment + target.string();
  }
  return report;
}
