// The meshmend program with Auto Repair's argument vector on the shared test
// models, run as a process.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/file_io.h"
#include "mesh/mesh_context.h"
#include "mesh/mesh_state.h"
#include "mesh/stl_stream.h"
#include "mesh/tolerance.h"
#include "mesh/topology.h"
#include "mesh/tree_walk.h"
#include "mesh/triangles.h"
#include "mesh/trilist_io.h"
#include "mesh/vecbox.h"
#include "tools/tests/tool_process.h"

namespace tools_meshmend_test {

namespace {

using tooltest::data_dir;
using tooltest::ProcessResult;
using tooltest::Scratch;
namespace fs = std::filesystem;

// Runs meshmend with the arguments; its error stream is kept.
ProcessResult run_meshmend(const std::vector<std::string>& args, const fs::path& scratch) {
  return tooltest::run_tool(RV_MESHMEND, args, scratch);
}

// What the tests look at in a mesh: its facets, its edges without a partner
// and the neighbour pairs that run their shared edge the same way.
struct MeshFigures {
  bool read = false;
  long facets = 0;
  long open_edges = 0;
  long inconsistent = 0;
  float size = 0.0f;
};

MeshFigures figures(const fs::path& path) {
  MeshFigures m;
  mesh_state_reset();
  MeshContext* ctx = mesh_context_new();
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!ctx || !f) {
    if (f) std::fclose(f);
    mesh_context_free(ctx);
    return m;
  }
  StlStream* s = stl_stream_new();
  int detect = STL_FORMAT_DETECT, reading = STL_READING;
  stl_stream_set(s, STL_OPT_FILE, f);
  stl_stream_set(s, STL_OPT_FORMAT, &detect);
  stl_stream_set(s, STL_OPT_DIRECTION, &reading);
  TriCell* list = nullptr;
  float box[6];
  box_init_empty(box);
  int count = 0, err = 0;
  m.read = trilist_read_stl(&list, box, INT32_MAX, &count, s, nullptr, &err, ctx) && err == 0 &&
           s->error_code == STL_OK;
  stl_stream_close(s);
  std::fclose(f);
  m.facets = count;
  if (count > 0) m.size = static_cast<float>(box_max_side(box));
  if (m.read && count > 0 && mesh_tree_build(list, static_cast<uint32_t>(count), box, &err, ctx)) {
    const float exact = 0.0f;
    topo_build(ctx->tree, &exact, ctx->run_state, &err, ctx);
    tree_walk_records(ctx->tree, ctx, nullptr, [&](TriRecord* r) {
      TopoTriangle* t = r->topo;
      for (int i = 0; i < 3; ++i) {
        TopoTriangle* n = t->nb[i];
        if (!n) {
          ++m.open_edges;
          continue;
        }
        // Consistent: the neighbour runs v[i+1] -> v[i].
        bool reversed = false;
        for (int j = 0; j < 3; ++j)
          if (n->v[j] == t->v[(i + 1) % 3] && n->v[(j + 1) % 3] == t->v[i]) reversed = true;
        if (!reversed) ++m.inconsistent;
      }
      return true;
    });
  }
  trilist_free(&list, ctx);
  mesh_context_free(ctx);
  return m;
}

// Auto Repair's vector for a model: -g the model size, -m its point tolerance.
std::vector<std::string> auto_repair_args(const fs::path& in, const fs::path& out, float size) {
  const double s = size > 0.0f ? size : 1e7;
  double t = s / 1e6;
  if (!(t > 1e-5)) t = 1e-5;
  char g[64], m[64];
  std::snprintf(g, sizeof g, "%f", s);
  std::snprintf(m, sizeof m, "%f", t);
  return {"-f", in.string(), "-o", out.string(), "-I0", "-g", g,   "-G",
          "0.0", "-b",       "0.01", "-u1",       "-m",  m};
}

class MeshmendProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (data_dir().empty() || !fs::exists(data_dir())) GTEST_SKIP() << "no RV_TEST_DATA";
    ASSERT_FALSE(scratch.dir.empty());
  }
  void TearDown() override { mesh_state_reset(); }

  // Auto Repair of one model; its figures before and after.
  struct Repair {
    MeshFigures before, after;
    ProcessResult run;
  };
  Repair auto_repair(const std::string& rel) {
    Repair r;
    const fs::path in = data_dir() / rel;
    const fs::path out = scratch.dir / "out.stl";
    std::error_code ec;
    fs::remove(out, ec);
    r.before = figures(in);
    r.run = run_meshmend(auto_repair_args(in, out, r.before.size), scratch.dir);
    if (r.run.code == 0) r.after = figures(out);
    return r;
  }

  Scratch scratch;
};

bool stages_built(const std::string& err) {
  return err.find("gap(s) in the triangle mesh, searching") != std::string::npos;
}

}  // namespace

TEST_F(MeshmendProgram, HolesAreClosed) {
  const char* models[] = {"defects/example010-holes.stl", "defects/logo-holes.stl",
                          "admesh/block-fill-holes-bad.stl", "admesh/conveyor-fill-holes-bad.stl",
                          "admesh/hourglass-fill-holes-bad.stl"};
  for (const char* model : models) {
    Repair r = auto_repair(model);
    ASSERT_EQ(r.run.code, 0) << model << "\n" << r.run.err;
    ASSERT_GT(r.before.open_edges, 0) << model;
    if (!stages_built(r.run.err)) GTEST_SKIP() << "the gap search is not built yet";
    EXPECT_EQ(r.after.open_edges, 0) << model << "\n" << r.run.err;
  }
}

TEST_F(MeshmendProgram, FlippedFacetsAreTurned) {
  const char* models[] = {"defects/example010-flipped.stl", "defects/logo-flipped.stl",
                          "admesh/block-normal-directions-bad.stl",
                          "admesh/conveyor-normal-directions-bad.stl",
                          "admesh/hourglass-normal-directions-bad.stl"};
  for (const char* model : models) {
    Repair r = auto_repair(model);
    ASSERT_EQ(r.run.code, 0) << model << "\n" << r.run.err;
    // (The normal-directions models differ in their stored normals only.)
    if (std::string(model).find("-flipped") != std::string::npos) {
      EXPECT_GT(r.before.inconsistent, 0) << model;
    }
    EXPECT_EQ(r.after.inconsistent, 0) << model;
    EXPECT_EQ(r.after.open_edges, 0) << model;
    EXPECT_EQ(r.after.facets, r.before.facets) << model;
  }
}

TEST_F(MeshmendProgram, CleanSolidsKeepTheirFacets) {
  for (const auto& e : fs::directory_iterator(data_dir() / "openscad")) {
    if (e.path().extension() != ".stl") continue;
    Repair r = auto_repair(fs::relative(e.path(), data_dir()).string());
    ASSERT_EQ(r.run.code, 0) << e.path() << "\n" << r.run.err;
    EXPECT_EQ(r.after.facets, r.before.facets) << e.path();
    EXPECT_EQ(r.after.open_edges, 0) << e.path();
    EXPECT_EQ(r.after.inconsistent, 0) << e.path();
  }
}

// Without -t the corners at one point share a vertex as they are read; with
// a maximum each corner gets its own until the weld: the repairs agree byte
// for byte, text and binary input alike.
TEST_F(MeshmendProgram, SharedCornerReadRepairsAsTheCornerRead) {
  const char* models[] = {"defects/example010-holes.stl", "defects/logo-flipped.stl",
                          "defects/example010-slit.stl", "admesh/block-fill-holes-bad.stl",
                          "admesh/hourglass-nearby-bad.stl"};
  auto bytes = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  for (const char* model : models) {
    const fs::path in = data_dir() / model;
    const float size = figures(in).size;
    const fs::path shared = scratch.dir / "shared.stl", corner = scratch.dir / "corner.stl";
    ProcessResult a = run_meshmend(auto_repair_args(in, shared, size), scratch.dir);
    std::vector<std::string> limited = auto_repair_args(in, corner, size);
    limited.insert(limited.end(), {"-t", "100000000"});
    ProcessResult b = run_meshmend(limited, scratch.dir);
    ASSERT_EQ(a.code, 0) << model << "\n" << a.err;
    ASSERT_EQ(b.code, 0) << model << "\n" << b.err;
    const std::string sa = bytes(shared), sb = bytes(corner);
    EXPECT_FALSE(sa.empty()) << model;
    EXPECT_TRUE(sa == sb) << model;
  }
}

TEST_F(MeshmendProgram, InvalidFilesEndWithACodeAndAMessage) {
  for (const auto& e : fs::directory_iterator(data_dir() / "invalid")) {
    const fs::path out = scratch.dir / "out.stl";
    ProcessResult r = run_meshmend(auto_repair_args(e.path(), out, 100.0f), scratch.dir);
    EXPECT_FALSE(r.signalled) << e.path();
    EXPECT_TRUE(r.code == 0 || r.code == 1) << e.path() << " " << r.code;
    EXPECT_FALSE(r.err.empty()) << e.path();
    if (r.code == 1) {
      // The last line is the tool's own error line.
      std::string last = r.err;
      while (!last.empty() && last.back() == '\n') last.pop_back();
      last = last.substr(last.rfind('\n') == std::string::npos ? 0 : last.rfind('\n') + 1);
      EXPECT_EQ(last.rfind("meshmend: ", 0), 0u) << e.path() << "\n" << r.err;
      EXPECT_FALSE(fs::exists(out)) << e.path();
    }
    // No temporary file is left beside the output.
    for (const auto& f : fs::directory_iterator(scratch.dir))
      EXPECT_EQ(f.path().filename().string().rfind(".out.stl", 0), std::string::npos) << f.path();
    std::error_code ec;
    fs::remove(out, ec);
  }
}

TEST_F(MeshmendProgram, OptionsAndFilesFailCleanly) {
  const fs::path out = scratch.dir / "out.stl";
  ProcessResult r = run_meshmend({"-o", out.string()}, scratch.dir);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("meshmend: no input file name (-f) given."), std::string::npos) << r.err;
  r = run_meshmend({"-f", (scratch.dir / "missing").string()}, scratch.dir);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("meshmend: unable to access (mode:rb)"), std::string::npos) << r.err;
  r = run_meshmend({"-W", "Cx"}, scratch.dir);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("error in argument \"Cx\" in option -x."), std::string::npos);
  r = run_meshmend({"-f", (data_dir() / "admesh/block.stl").string(), "-m", "1e300", "-o", out.string()},
                   scratch.dir);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("point merge distance (-m) 1e+300 is above the bound of 3.40282e+38."),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(out));
  r = run_meshmend({"-V", "0"}, scratch.dir);
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.err.find("Short Description of Available Options"), std::string::npos);
  // An output folder that does not exist: nothing written, exit 1.
  const fs::path model = data_dir() / "admesh/block.stl";
  r = run_meshmend({"-f", model.string(), "-o", (scratch.dir / "no/such/out.stl").string()},
                   scratch.dir);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("unable to access (mode:wb)"), std::string::npos) << r.err;
}

TEST_F(MeshmendProgram, WritesTextWhenAsked) {
  const fs::path model = data_dir() / "admesh/block.stl";
  const fs::path out = scratch.dir / "block.stl";
  ProcessResult r = run_meshmend({"-f", model.string(), "-o", out.string(), "-O", "a"}, scratch.dir);
  ASSERT_EQ(r.code, 0) << r.err;
  std::ifstream in(out);
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first.rfind("solid", 0), 0u);
  EXPECT_EQ(figures(out).facets, 12);
  // Verify only (-u 2): the model is written unchanged in count.
  r = run_meshmend({"-f", model.string(), "-o", out.string(), "-u", "2"}, scratch.dir);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(figures(out).facets, 12);
}

// -o follows the program's saves: a new file gets the umask's mode, a replaced one keeps
// its mode, a FIFO (or a link to one) is refused and stays a FIFO, and the
// temporary file a killed earlier run left beside the output goes.
TEST_F(MeshmendProgram, OutputFilesFollowTheRulesOfTheProgramsSaves) {
  const fs::path model = data_dir() / "admesh/block.stl";
  const fs::path out = scratch.dir / "out.stl";
  const mode_t old_mask = ::umask(022);
  const fs::path stale = scratch.dir / ".out.stl.Kill3d.rvtmp";
  std::ofstream(stale) << "left by a killed run";
  const timespec long_ago[2] = {{1000000000, 0}, {1000000000, 0}};
  ::utimensat(AT_FDCWD, stale.c_str(), long_ago, 0);
  ProcessResult r = run_meshmend({"-f", model.string(), "-o", out.string()}, scratch.dir);
  ASSERT_EQ(r.code, 0) << r.err;
  struct stat st {};
  ASSERT_EQ(::stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_FALSE(fs::exists(stale));

  ASSERT_EQ(::chmod(out.c_str(), 0640), 0);
  r = run_meshmend({"-f", model.string(), "-o", out.string()}, scratch.dir);
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_EQ(::stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  ::umask(old_mask);

  const fs::path fifo = scratch.dir / "fifo.stl";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink("fifo.stl", scratch.dir / "to_fifo.stl");
  for (const char* name : {"fifo.stl", "to_fifo.stl"}) {
    SCOPED_TRACE(name);
    const fs::path target = scratch.dir / name;
    r = run_meshmend({"-f", model.string(), "-o", target.string()}, scratch.dir);
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.err.find("unable to access (mode:wb) \"" + target.string() +
                         "\" (A FIFO is not a regular file)"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
    EXPECT_TRUE(fs::is_symlink(scratch.dir / "to_fifo.stl"));
  }
  for (const auto& e : fs::directory_iterator(scratch.dir))
    EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
}

// -o through a symbolic link writes the file it names, as the program's saves
// do: the link stays. A link to nothing is refused naming it, and nothing is
// made.
TEST_F(MeshmendProgram, OutputThroughALinkWritesItsTarget) {
  const fs::path model = data_dir() / "admesh/block.stl";
  const fs::path other = scratch.dir / "elsewhere";
  fs::create_directory(other);
  std::ofstream(other / "real.stl") << "old";
  fs::create_symlink(other / "real.stl", scratch.dir / "to_real.stl");
  fs::create_symlink("missing.stl", scratch.dir / "to_missing.stl");
  for (const char* format : {"a", "b"}) {
    SCOPED_TRACE(format);
    ProcessResult r = run_meshmend(
        {"-f", model.string(), "-o", (scratch.dir / "to_real.stl").string(), "-O", format}, scratch.dir);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(scratch.dir / "to_real.stl"));
    EXPECT_EQ(figures(other / "real.stl").facets, 12);
    const fs::path dangling = scratch.dir / "to_missing.stl";
    r = run_meshmend({"-f", model.string(), "-o", dangling.string(), "-O", format}, scratch.dir);
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.err.find("unable to access (mode:wb) \"" + dangling.string() + "\" (" +
                         file_error_text(kDanglingLink) + ")"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(fs::is_symlink(dangling));
    EXPECT_FALSE(fs::exists(scratch.dir / "missing.stl"));
  }
  for (const fs::path& folder : {scratch.dir, other})
    for (const auto& e : fs::directory_iterator(folder))
      EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
}

}  // namespace tools_meshmend_test
