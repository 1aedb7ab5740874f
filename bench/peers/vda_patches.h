// The SURF elements of a VDA-FS file (power-form patches, as
// bench/saddle_vda.py writes them) as OCCT Bezier surfaces, for the OCCT
// peers. Only what the saddle needs is read: SURF elements, their
// continuation lines, columns 73 on ignored; other elements are skipped.
#pragma once

#include <BRepBuilderAPI_MakeFace.hxx>
#include <Geom_BezierSurface.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Builder.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Face.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <gp_Pnt.hxx>

#include <cctype>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace vda_patches {

struct Patch {
  int ku = 0, kv = 0;
  std::vector<double> c;  // coordinate c, (s power a, t power b) at c * ku * kv + b * ku + a
};

// The elements of the file as "NAME = KEYWORD / args" texts, continuation
// lines joined.
inline std::vector<std::string> elements(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> out;
  std::string line, current;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > 72) line.resize(72);
    if (line.find('=') != std::string::npos && !line.empty() && !std::isspace(static_cast<unsigned char>(line[0]))) {
      if (!current.empty()) out.push_back(current);
      current = line;
    } else {
      current += " " + line;
    }
  }
  if (!current.empty()) out.push_back(current);
  return out;
}

inline bool numbers(const std::string& text, std::vector<double>* out) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    while (p < end && (*p == ' ' || *p == ',')) ++p;
    if (p == end) break;
    double v = 0;
    auto [q, ec] = std::from_chars(p, end, v);
    if (ec != std::errc() || q == p) return false;
    out->push_back(v);
    p = q;
  }
  return true;
}

// The patches of one SURF's arguments.
inline bool surf_patches(const std::vector<double>& a, std::vector<Patch>* patches) {
  if (a.size() < 2) return false;
  const int nps = static_cast<int>(a[0]), npt = static_cast<int>(a[1]);
  std::size_t at = 2 + static_cast<std::size_t>(nps + 1) + static_cast<std::size_t>(npt + 1);
  for (int k = 0; k < nps * npt; ++k) {
    if (at + 2 > a.size()) return false;
    Patch p;
    p.ku = static_cast<int>(a[at]);
    p.kv = static_cast<int>(a[at + 1]);
    at += 2;
    const std::size_t n = 3 * static_cast<std::size_t>(p.ku) * static_cast<std::size_t>(p.kv);
    if (p.ku < 1 || p.ku > 4 || p.kv < 1 || p.kv > 4 || at + n > a.size()) return false;
    p.c.assign(a.begin() + static_cast<std::ptrdiff_t>(at), a.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
    patches->push_back(std::move(p));
  }
  return true;
}

// The Bezier poles of a power-form patch, cubic by cubic.
inline Handle(Geom_BezierSurface) bezier_of(const Patch& p) {
  static const double M[4][4] = {{1, 0, 0, 0}, {1, 1.0 / 3, 0, 0}, {1, 2.0 / 3, 1.0 / 3, 0}, {1, 1, 1, 1}};
  TColgp_Array2OfPnt poles(1, 4, 1, 4);
  for (int r = 0; r < 4; ++r)
    for (int s = 0; s < 4; ++s) {
      double xyz[3] = {0, 0, 0};
      for (int c = 0; c < 3; ++c)
        for (int a = 0; a < p.ku; ++a)
          for (int b = 0; b < p.kv; ++b)
            xyz[c] += M[r][a] * p.c[static_cast<std::size_t>(c * p.ku * p.kv + b * p.ku + a)] * M[s][b];
      poles.SetValue(r + 1, s + 1, gp_Pnt(xyz[0], xyz[1], xyz[2]));
    }
  return new Geom_BezierSurface(poles);
}


// The patches of every SURF of the file; false (after a message naming
// `who`) for a SURF it cannot read.
inline bool read_patches(const char* path, const char* who, std::vector<Patch>* patches) {
  for (const std::string& e : elements(path)) {
    const std::size_t eq = e.find('=');
    const std::size_t slash = e.find('/', eq);
    if (slash == std::string::npos) continue;
    std::string keyword = e.substr(eq + 1, slash - eq - 1);
    keyword.erase(0, keyword.find_first_not_of(' '));
    keyword.erase(keyword.find_last_not_of(' ') + 1);
    if (keyword != "SURF") continue;
    std::vector<double> a;
    if (!numbers(e.substr(slash + 1), &a) || !surf_patches(a, patches)) {
      std::fprintf(stderr, "%s: a SURF it cannot read\n", who);
      return false;
    }
  }
  return true;
}

// One face a patch, in one compound; false when a face could not be made.
inline bool faces_of(const std::vector<Patch>& patches, TopoDS_Compound* all) {
  TopoDS_Builder builder;
  builder.MakeCompound(*all);
  for (const Patch& p : patches) {
    BRepBuilderAPI_MakeFace face(bezier_of(p), 1e-7);
    if (!face.IsDone()) return false;
    builder.Add(*all, face.Face());
  }
  return true;
}

}  // namespace vda_patches
