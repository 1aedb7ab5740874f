// meshcsg: booleans of two triangle models.
//
//   meshcsg -f A -e B [-Fm|-Fb] [-Em|-Eb] -o OUT [-Om|-Ob] [-a0|-a1] [-b0|-b1]
//           [-4] [-t8 -u TOL] [-m TOL]
//
// A and B are triangle exchange files (-Fm, -Em; the default) or binary STL
// (-Fb, -Eb); -a1 / -b1 say that operand was written reversed, and it is
// turned back on reading. One output: the union for -a0 -b0, A minus B for
// -a1 -b0, B minus A for -a0 -b1, the intersection for -a1 -b1. With -4 the
// four parts go to OUT without its extension followed by 0 to 3 and OUT's
// extension: 0 A outside B, 1 B inside A, 2 A inside B, 3 B outside A (the
// operands' surfaces cut along their intersection; with -t8, the cut of A by
// B, parts 0 and 2 are the closed pieces A minus B and A inside B; an open A,
// a face of a shell, gives its surface pieces outside and inside B). -u is the
// distance within which a part counts as lying on the other operand (then
// inside); -m welds corners within that distance (else only equal ones).
// The output is an exchange file (-Om; the default) or binary STL (-Ob); an
// empty part is an empty file. -V<n>, -I and -J are accepted and change
// nothing. Outputs replace their targets only when every one is complete.
// Exit status 0 on success, else 1 with one line on stderr.
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_io.h"
#include "mesh/indexed_mesh.h"
#include "model/ops/model_init.h"
#include "tools/meshcsg_engine.h"
#include "tools/tool_main.h"
#include "tools/tool_numbers.h"

namespace {

namespace fs = std::filesystem;

struct Args {
  std::string a, b, out;
  bool a_stl = false, b_stl = false, out_stl = false;
  bool a_reversed = false, b_reversed = false;
  bool four = false, cut = false;
  double side_tol = 0.0, weld_tol = 0.0;
};

bool parse_args(int argc, char** argv, Args* args, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "-Fm" || a == "-Fb") args->a_stl = a == "-Fb";
    else if (a == "-Em" || a == "-Eb") args->b_stl = a == "-Eb";
    else if (a == "-Om" || a == "-Ob") args->out_stl = a == "-Ob";
    else if (a == "-a0" || a == "-a1") args->a_reversed = a == "-a1";
    else if (a == "-b0" || a == "-b1") args->b_reversed = a == "-b1";
    else if (a == "-4") args->four = true;
    else if (a == "-t8") args->cut = true;
    else if (a == "-I" || a == "-J" || (a.size() > 2 && a.substr(0, 2) == "-V")) continue;
    else if (a.size() >= 2 && a[0] == '-' && std::string_view("feoum").find(a[1]) != std::string_view::npos) {
      std::string_view value = a.substr(2);
      if (value.empty()) {
        if (i + 1 >= argc) {
          *error = std::string("no value after ") + std::string(a);
          return false;
        }
        value = argv[++i];
      }
      switch (a[1]) {
        case 'f': args->a = value; break;
        case 'e': args->b = value; break;
        case 'o': args->out = value; break;
        case 'u':
        case 'm':
          if (!parse_nonnegative(value, a[1] == 'u' ? &args->side_tol : &args->weld_tol)) {
            *error = std::string("bad value \"") + std::string(value) + "\" of -" + a[1];
            return false;
          }
          break;
      }
    } else {
      *error = std::string("unknown argument \"") + std::string(a) + "\"";
      return false;
    }
  }
  if (args->a.empty()) *error = "no operand A (-f) given";
  else if (args->b.empty()) *error = "no operand B (-e) given";
  else if (args->out.empty()) *error = "no output (-o) given";
  else return true;
  return false;
}

// The path of part i: OUT without its extension, i, OUT's extension.
fs::path part_path(const fs::path& out, int i) {
  fs::path p = out;
  p.replace_filename(out.stem().string() + std::to_string(i) + out.extension().string());
  return p;
}

int run(int argc, char** argv, std::string* error) {
  Args args;
  if (!parse_args(argc, argv, &args, error)) return 1;
  const MeshFileFormat fa = args.a_stl ? MeshFileFormat::stl : MeshFileFormat::exchange;
  const MeshFileFormat fb = args.b_stl ? MeshFileFormat::stl : MeshFileFormat::exchange;
  CsgMesh a, b;
  if (!indexed_mesh_read(args.a, fa, args.a_reversed, args.weld_tol, &a, error) ||
      !indexed_mesh_read(args.b, fb, args.b_reversed, args.weld_tol, &b, error))
    return 1;
  std::vector<CsgMesh> results;
  std::vector<fs::path> targets;
  if (args.four || args.cut) {
    CsgMesh parts[4];
    const bool ok = args.cut ? csg_cut(a, b, args.side_tol, parts, error)
                             : csg_surface_parts(a, b, args.side_tol, parts, error);
    if (!ok) return 1;
    for (int i = 0; i < 4; ++i) {
      results.push_back(std::move(parts[i]));
      targets.push_back(part_path(args.out, i));
    }
  } else {
    const CsgOp op = args.a_reversed ? (args.b_reversed ? CsgOp::intersect : CsgOp::a_minus_b)
                                     : (args.b_reversed ? CsgOp::b_minus_a : CsgOp::unite);
    CsgMesh r;
    if (!csg_boolean(a, b, op, &r, error)) return 1;
    results.push_back(std::move(r));
    targets.push_back(args.out);
  }
  // Every output is complete before the first replaces its target.
  std::vector<std::string> pending;
  bool ok = true;
  for (std::size_t i = 0; i < results.size() && ok; ++i) {
    std::string tmp;
    ok = indexed_mesh_write_beside(targets[i], results[i], args.out_stl, &tmp, error) != 0;
    if (ok) pending.push_back(tmp);
  }
  for (std::size_t i = 0; i < pending.size(); ++i) {
    if (ok && !replace_with_temporary(pending[i], targets[i])) {
      *error = std::string("cannot write \"") + targets[i].string() + "\": " + file_error_text(errno);
      ok = false;
    }
    if (!ok) ::unlink(pending[i].c_str());
  }
  return ok ? 0 : 1;
}

}  // namespace

static int tool_body(int argc, char** argv) {
  model_init();
  std::string error;
  const int status = run(argc, argv, &error);
  if (status != 0) std::fprintf(stderr, "meshcsg: %s\n", error.c_str());
  return status;
}

int main(int argc, char** argv) { return tool_main("meshcsg", argc, argv, tool_body); }
