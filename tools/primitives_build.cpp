// Writes the primitive model files the program reads from its primitives
// folder, each a native model file holding ROOT > GROUP > SURFACE, a Bezier
// surface of rows of cubic patches, closed where the shape is: the unit
// shapes of the primitive shells, `cobj_plane` the square -1..1 in X and Y at
// z = 0 (1 x 1 patch), `cobj_box` the cube -1..1 (4 x 3 patches: the four
// sides around z, with the bottom and top quarters), `cobj_ball` the unit
// sphere (16 x 7), `cobj_cyl` the cylinder of radius 1 about the Z axis from
// z = -1 to z = 1 with both caps (16 x 3: bottom cap, side, top cap) and
// `cobj_cone` the cone with its apex at the origin and its base of radius 1
// at z = 1 with the base (16 x 2: side, base); and the parts of the VRML
// import's cylinder and cone: `cobj_cylside`, `cobj_cylbottom`, `cobj_cyltop`
// (16 x 1 each), `cobj_coneside` and `cobj_conebottom` (16 x 2 each).
// The mould boxes of the empty block span -1..1 too: `cobj_moldf1` a
// triangle model of the cube (12 faces), `cobj_molds1` six flat 1 x 1 patch
// surfaces, one per side. Every surface and face faces outwards.
//
// Usage: primitives_build FOLDER
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "core/native_file.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "tools/tool_main.h"

namespace {

// A Bezier surface of cols x rows cubic patches; point(i, j) gives control
// point i of row j (i < 4 cols, j < 4 rows).
template <class F>
std::vector<int32_t> bezier_surface(int cols, int rows, F point) {
  const auto head = static_cast<std::size_t>(get_header_length_for_subtype(SURFACE));
  const auto row_head = static_cast<std::size_t>(get_header_length_for_subtype(CONTROL));
  const std::size_t row_words = 12 * static_cast<std::size_t>(cols);
  std::vector<int32_t> surf(head + 4 * static_cast<std::size_t>(rows) * (row_head + row_words), 0);
  init_record(surf.data(), NODE, SURFACE);
  int32_t* w = surf.data() + head;
  for (int j = 0; j < 4 * rows; ++j) {
    init_record(w, BEZ_CTRL3, CONTROL);
    w[W_DATALEN] = static_cast<int32_t>(row_words);
    for (int i = 0; i < 4 * cols; ++i) {
      float p[3];
      point(i, j, p);
      for (int k = 0; k < 3; ++k) rec_data(w)[3 * i + k] = float_word(p[k]);
    }
    surf[W_DATALEN] += rec_totlen(w);
    w += rec_totlen(w);
  }
  return surf;
}

// Rounding noise of the angle functions (cos(pi / 2), sin(2 pi)) as 0, so
// that poles and seams meet exactly.
double snap(double v) { return std::fabs(v) < 1e-12 ? 0.0 : v; }

// Control point c (0..3) of the cubic arc of the unit circle from a0 to a1.
void arc_point(double a0, double a1, int c, double out[2]) {
  const double k = 4.0 / 3.0 * std::tan((a1 - a0) / 4.0);
  switch (c) {
    case 0: out[0] = std::cos(a0), out[1] = std::sin(a0); break;
    case 1: out[0] = std::cos(a0) - k * std::sin(a0), out[1] = std::sin(a0) + k * std::cos(a0); break;
    case 2: out[0] = std::cos(a1) + k * std::sin(a1), out[1] = std::sin(a1) - k * std::cos(a1); break;
    default: out[0] = std::cos(a1), out[1] = std::sin(a1); break;
  }
  out[0] = snap(out[0]);
  out[1] = snap(out[1]);
}

constexpr double kPi = 3.14159265358979323846;

// A surface of revolution about z: 16 patches around; profile(j, rho_z)
// gives the (radius, z) of control row j.
template <class P>
std::vector<int32_t> revolution(int rows, P profile) {
  return bezier_surface(16, rows, [&](int i, int j, float p[3]) {
    const int patch = i / 4;
    double c[2], rz[2];
    arc_point(2 * kPi * patch / 16, 2 * kPi * (patch + 1) / 16, i % 4, c);
    profile(j, rz);
    p[0] = static_cast<float>(rz[0] * c[0]);
    p[1] = static_cast<float>(rz[0] * c[1]);
    p[2] = static_cast<float>(rz[1]);
  });
}

// Control row j of a straight profile from (r0, z0) to (r1, z1) in `rows` patches.
void line_profile(int j, int rows, double r0, double z0, double r1, double z1, double out[2]) {
  const double t = (j / 4 + (j % 4) / 3.0) / rows;
  out[0] = r0 + (r1 - r0) * t;
  out[1] = z0 + (z1 - z0) * t;
}

// A profile of straight pieces through the (radius, z) corners, one patch a
// piece, turned about z.
std::vector<int32_t> polyline_revolution(const std::vector<std::array<double, 2>>& corners) {
  const int rows = static_cast<int>(corners.size()) - 1;
  return revolution(rows, [&](int j, double out[2]) {
    const auto& a = corners[static_cast<std::size_t>(j / 4)];
    const auto& b = corners[static_cast<std::size_t>(j / 4 + 1)];
    const double t = (j % 4) / 3.0;
    out[0] = a[0] + (b[0] - a[0]) * t;
    out[1] = a[1] + (b[1] - a[1]) * t;
  });
}

std::vector<int32_t> plane() {
  return bezier_surface(1, 1, [](int i, int j, float p[3]) {
    p[0] = static_cast<float>(-1 + 2 * i / 3.0);
    p[1] = static_cast<float>(-1 + 2 * j / 3.0);
    p[2] = 0;
  });
}

std::vector<int32_t> box() {
  static const double q[5][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}, {-1, -1}};
  return bezier_surface(4, 3, [](int i, int j, float p[3]) {
    const int side = i / 4;
    const double s = (i % 4) / 3.0;
    const double x = q[side][0] + (q[side + 1][0] - q[side][0]) * s;
    const double y = q[side][1] + (q[side + 1][1] - q[side][1]) * s;
    const int band = j / 4;
    const double t = (j % 4) / 3.0;
    double f = 1, z = 0;
    if (band == 0) f = t, z = -1;             // bottom: centre to edge
    else if (band == 1) z = -1 + 2 * t;       // side
    else f = 1 - t, z = 1;                    // top: edge to centre
    p[0] = static_cast<float>(f * x);
    p[1] = static_cast<float>(f * y);
    p[2] = static_cast<float>(z);
  });
}

std::vector<int32_t> ball() {
  return revolution(7, [](int j, double out[2]) {
    const int patch = j / 4;
    double a[2];
    arc_point(-kPi / 2 + kPi * patch / 7, -kPi / 2 + kPi * (patch + 1) / 7, j % 4, a);
    out[0] = a[0];
    out[1] = a[1];
  });
}

// Writes ROOT > GROUP > records as folder/name; false after a message.
bool write_parts(const std::filesystem::path& folder, const char* name,
                 const std::vector<std::vector<int32_t>>& recs);

// The cube -1..1: corner k has x, y, z = -1 or 1 by its bits 0, 1, 2.
float cube_corner(int k, int axis) { return (k >> axis) & 1 ? 1.f : -1.f; }

// The sides of the cube as corner quadruples, counter-clockwise from outside.
constexpr int kCubeSides[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                  {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};

std::vector<int32_t> mould_faceted() {
  const auto head = static_cast<std::size_t>(get_header_length_for_subtype(POLYHD));
  const auto face_head = static_cast<std::size_t>(get_header_length_for_subtype(FACE));
  std::vector<int32_t> hd(head + 12 * (face_head + 9), 0);
  init_record(hd.data(), NODE, POLYHD);
  int32_t* w = hd.data() + head;
  for (const auto& side : kCubeSides) {
    for (const auto& tri : {std::array<int, 3>{side[0], side[1], side[2]}, std::array<int, 3>{side[0], side[2], side[3]}}) {
      init_record(w, POLYG3, FACE);
      w[W_DATALEN] = 9;
      for (int k = 0; k < 3; ++k)
        for (int a = 0; a < 3; ++a) rec_data(w)[3 * k + a] = float_word(cube_corner(tri[static_cast<std::size_t>(k)], a));
      hd[W_DATALEN] += rec_totlen(w);
      w += rec_totlen(w);
    }
  }
  return hd;
}

std::vector<std::vector<int32_t>> mould_surfaces() {
  std::vector<std::vector<int32_t>> out;
  for (const auto& side : kCubeSides) {
    out.push_back(bezier_surface(1, 1, [&](int i, int j, float p[3]) {
      const double s = i / 3.0, t = j / 3.0;
      for (int a = 0; a < 3; ++a) {
        const double c0 = cube_corner(side[0], a), c1 = cube_corner(side[1], a);
        const double c3 = cube_corner(side[3], a), c2 = cube_corner(side[2], a);
        p[a] = static_cast<float>((1 - t) * ((1 - s) * c0 + s * c1) + t * ((1 - s) * c3 + s * c2));
      }
    }));
  }
  return out;
}

// Writes ROOT > GROUP > record as folder/name; false after a message.
bool write_part(const std::filesystem::path& folder, const char* name, const std::vector<int32_t>& rec) {
  return write_parts(folder, name, {rec});
}

bool write_parts(const std::filesystem::path& folder, const char* name,
                 const std::vector<std::vector<int32_t>>& recs) {
  std::size_t words = 1000;
  for (const auto& r : recs) words += 2 * r.size();
  std::vector<int32_t> tree(words, 0);
  init_record(tree.data(), NODE, ROOT);
  tree[W_DATALEN] = 0;
  std::vector<int32_t> group(static_cast<std::size_t>(get_header_length_for_subtype(GROUP)));
  init_record(group.data(), NODE, GROUP);
  int32_t* g = lastinsert(tree.data(), tree.data(), group.data());
  bool ok = g != nullptr;
  for (const auto& r : recs) ok = ok && lastinsert(g, tree.data(), r.data());
  if (!ok) {
    std::fprintf(stderr, "primitives_build: cannot build %s\n", name);
    return false;
  }
  if (write_native_model_file(tree.data(), folder / name, 0) == 0) {
    std::fprintf(stderr, "primitives_build: cannot write %s\n", (folder / name).c_str());
    return false;
  }
  return true;
}

}  // namespace

static int tool_body(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: primitives_build FOLDER\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const auto line = [](double r0, double z0, double r1, double z1, int rows) {
    return revolution(rows, [=](int j, double out[2]) { line_profile(j, rows, r0, z0, r1, z1, out); });
  };
  const bool ok = write_part(folder, "cobj_plane", plane()) && write_part(folder, "cobj_box", box()) &&
                  write_part(folder, "cobj_cyl", polyline_revolution({{0, -1}, {1, -1}, {1, 1}, {0, 1}})) &&
                  write_part(folder, "cobj_cone", polyline_revolution({{0, 0}, {1, 1}, {0, 1}})) &&
                  write_part(folder, "cobj_ball", ball()) &&
                  write_part(folder, "cobj_cylside", line(1, -1, 1, 1, 1)) &&
                  write_part(folder, "cobj_cylbottom", line(0, -1, 1, -1, 1)) &&
                  write_part(folder, "cobj_cyltop", line(0, 1, 1, 1, 1)) &&
                  write_part(folder, "cobj_coneside", line(0, 0, 1, 1, 2)) &&
                  write_part(folder, "cobj_conebottom", line(0, 1, 1, 1, 2)) &&
                  write_part(folder, "cobj_moldf1", mould_faceted()) &&
                  write_parts(folder, "cobj_molds1", mould_surfaces());
  return ok ? 0 : 1;
}

int main(int argc, char** argv) { return tool_main("primitives_build", argc, argv, tool_body); }
