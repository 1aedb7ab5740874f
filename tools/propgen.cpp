// propgen: the support generator. Reads a part (STL) and a support
// parameter file and writes the supports as STL.
//
//   propgen [-Fa|-Fb] -f PART.stl [-Oa|-Ob] -o SUPPORTS.stl -g PARAMS.par
//           [-u SOFT.stl] [-r CHAIN.stl] [-m TOLERANCE]
//
// Web supports are built (mesh/support_web.h: web_x_spacing, web_y_spacing,
// web_thickness, minangle, bottom); every other kind switched on in the
// parameter file (and soft supports or chain enforcements asked for) is named
// on the error stream and the run fails. With output_type 1 the supports go
// to SUPPORTS-s000.stl beside the -o path instead of to it (no file when
// there are none). Spacings that would stand more than 10000 walls across
// the part along an axis, or more than 1000000 walls in all, are refused
// once the part is read, before any wall is built.
// Exit status 0 when every output is written whole, else 1 with the reason on
// the error stream; an output that fails leaves the old file as it was.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "mesh/output_beside.h"
#include "mesh/slice/support_params.h"
#include "mesh/stl_stream.h"
#include "mesh/support_web.h"
#include "tools/tool_main.h"
#include "tools/tool_numbers.h"

namespace {

namespace fs = std::filesystem;

struct Args {
  std::string part, output, params, soft, chain;
  int output_format = STL_FORMAT_BINARY;
};

bool fail(const std::string& text) {
  std::fprintf(stderr, "propgen: %s\n", text.c_str());
  return false;
}

bool parse_args(int argc, char** argv, Args* a) {
  for (int i = 1; i < argc; ++i) {
    const std::string o = argv[i];
    if (o == "-Fa" || o == "-Fb") continue;  // the input's form is told by its content
    if (o == "-Oa" || o == "-Ob") {
      a->output_format = o == "-Oa" ? STL_FORMAT_TEXT : STL_FORMAT_BINARY;
      continue;
    }
    std::string* value = o == "-f"   ? &a->part
                         : o == "-o" ? &a->output
                         : o == "-g" ? &a->params
                         : o == "-u" ? &a->soft
                         : o == "-r" ? &a->chain
                                     : nullptr;
    std::string ignored;
    if (o == "-m") value = &ignored;  // the point tolerance: walls need none
    if (!value) return fail("unknown option " + o);
    if (i + 1 >= argc) return fail("option " + o + " needs a value");
    *value = argv[++i];
  }
  if (a->part.empty() || a->output.empty() || a->params.empty())
    return fail("usage: propgen -f PART.stl -o SUPPORTS.stl -g PARAMS.par [-u SOFT.stl] "
                "[-r CHAIN.stl] [-m TOLERANCE]");
  return true;
}

int integer(const SupportParams& p, const char* key) {
  for (int i = 0; i < SUPP_PARAM_COUNT; ++i)
    if (std::strcmp(supp_param_keyword(i), key) == 0) return p.integer[i];
  return 0;
}
double real(const SupportParams& p, const char* key) {
  for (int i = 0; i < SUPP_PARAM_COUNT; ++i)
    if (std::strcmp(supp_param_keyword(i), key) == 0) return static_cast<float>(p.real[i]);
  return 0.0;
}

bool read_params(const std::string& path, SupportParams* p) {
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return fail("cannot open " + path + ": " + std::strerror(errno));
  int err = 0;
  const int ok = supp_params_read(f, p, &err, nullptr);
  std::fclose(f);
  if (!ok) return fail("cannot read " + path);
  return true;
}

// Kinds switched on that are not built here, named one a line.
bool kinds_available(const SupportParams& p, const Args& a) {
  bool ok = true;
  for (const char* key : {"edge_supp", "line_supp", "gusset_supp", "point_supp", "profile_supp",
                          "solid_supp", "point_enforcement"})
    if (integer(p, key) != 0) ok = fail(std::string(key) + ": this support kind is not available");
  if (!a.soft.empty() || integer(p, "soft_support") != 0)
    ok = fail("soft_support: soft supports are not available");
  if (!a.chain.empty() || integer(p, "chain_enforcement") != 0)
    ok = fail("chain_enforcement: chain enforcements are not available");
  if (ok && integer(p, "web_supp") == 0) ok = fail("no support kind is switched on (web_supp 0)");
  return ok;
}

bool read_part(const std::string& path, std::vector<float>* corners) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return fail("cannot open " + path + ": " + std::strerror(errno));
  StlStream* s = stl_stream_new();
  const int format = STL_FORMAT_DETECT, direction = STL_READING;
  bool ok = s && stl_stream_set(s, STL_OPT_FILE, f) && stl_stream_set(s, STL_OPT_FORMAT, &format) &&
            stl_stream_set(s, STL_OPT_DIRECTION, &direction);
  if (ok) {
    StlFacet facet;
    while (stl_stream_read_facet(s, &facet))
      corners->insert(corners->end(), facet.v + 3, facet.v + 12);
    int code = 0;
    stl_stream_get(s, STL_Q_ERROR, &code);
    if (code != STL_OK) {
      ok = fail("cannot read " + path + ": " + stl_stream_error_detail(s));
    }
  } else {
    fail("out of memory");
  }
  stl_stream_close(s);
  std::fclose(f);
  return ok;
}

// The spacings against the part: at most kWebMaxPlanes planes across it
// along each axis and kWebMaxWalls walls in all, checked before any wall is
// built.
bool walls_bounded(const std::vector<float>& part, const WebSupportParams& web) {
  if (part.empty()) return true;
  for (int axis = 0; axis < 2; ++axis) {
    double lo = part[axis], hi = part[axis];
    for (std::size_t i = axis; i < part.size(); i += 3) {
      lo = std::min(lo, double(part[i]));
      hi = std::max(hi, double(part[i]));
    }
    const double spacing = axis == 0 ? web.x_spacing : web.y_spacing;
    const double least = web_support_least_spacing(lo, hi);
    if (spacing < least)
      return fail(out_of_bound_text(axis == 0 ? "web_x_spacing" : "web_y_spacing", spacing, false,
                                    least, " for this part (at most " +
                                               tool_number_text(kWebMaxPlanes) + " walls across it)"));
  }
  const double count = web_support_wall_count(part.data(), part.size() / 9, web);
  if (count > kWebMaxWalls)
    return fail("web_x_spacing " + tool_number_text(web.x_spacing) + " and web_y_spacing " +
                tool_number_text(web.y_spacing) + " give " + tool_number_text(count) +
                " walls under this part, above the bound of " + tool_number_text(kWebMaxWalls));
  return true;
}

// Through a new file beside the target, put in its place once complete.
bool write_stl(const fs::path& path, const std::vector<float>& corners, int format) {
  std::string tmp;
  const int fd = open_beside(path, &tmp);
  if (fd < 0) return fail("cannot write " + path.string() + ": " + file_error_text(errno));
  std::FILE* f = ::fdopen(fd, "wb");
  if (!f) {
    const int e = errno;
    ::close(fd);
    ::unlink(tmp.c_str());
    return fail("cannot write " + path.string() + ": " + file_error_text(e));
  }
  StlStream* s = stl_stream_new();
  const int direction = STL_WRITING;
  bool ok = s && stl_stream_set(s, STL_OPT_FILE, f) && stl_stream_set(s, STL_OPT_NAME, "propgen") &&
            stl_stream_set(s, STL_OPT_FORMAT, &format) &&
            stl_stream_set(s, STL_OPT_DIRECTION, &direction);
  for (std::size_t i = 0; ok && i + 9 <= corners.size(); i += 9) {
    StlFacet facet;
    const float* c = corners.data() + i;
    const float u[3] = {c[3] - c[0], c[4] - c[1], c[5] - c[2]};
    const float v[3] = {c[6] - c[0], c[7] - c[1], c[8] - c[2]};
    float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const double len = std::sqrt(double(n[0]) * n[0] + double(n[1]) * n[1] + double(n[2]) * n[2]);
    for (float& x : n) x = len > 0.0 ? static_cast<float>(x / len) : 0.0f;
    std::memcpy(facet.v, n, sizeof n);
    std::memcpy(facet.v + 3, c, 9 * sizeof(float));
    ok = stl_stream_write_facet(s, &facet) != 0;
  }
  if (!stl_stream_close(s)) ok = false;
  if (std::fclose(f) != 0) ok = false;
  if (!ok) ::unlink(tmp.c_str());
  if (!ok || !replace_with_temporary(tmp, path)) return fail("cannot write " + path.string());
  return true;
}

}  // namespace

static int tool_body(int argc, char** argv) {
  Args a;
  if (!parse_args(argc, argv, &a)) return 1;
  SupportParams params;
  if (!read_params(a.params, &params) || !kinds_available(params, a)) return 1;
  WebSupportParams web;
  web.x_spacing = real(params, "web_x_spacing");
  web.y_spacing = real(params, "web_y_spacing");
  web.thickness = real(params, "web_thickness");
  web.min_angle = real(params, "minangle");
  web.bottom = real(params, "bottom");
  if (const std::string why = web_support_check(web); !why.empty()) {
    fail(why);
    return 1;
  }
  std::vector<float> part;
  if (!read_part(a.part, &part)) return 1;
  if (!walls_bounded(part, web)) return 1;
  std::vector<float> walls;
  web_support_walls(part.data(), part.size() / 9, web, &walls);

  if (integer(params, "output_type") == 1) {
    if (walls.empty()) return 0;
    fs::path numbered = a.output;
    numbered.replace_extension();
    numbered += "-s000.stl";
    return write_stl(numbered, walls, a.output_format) ? 0 : 1;
  }
  return write_stl(a.output, walls, a.output_format) ? 0 : 1;
}

int main(int argc, char** argv) { return tool_main("propgen", argc, argv, tool_body); }
