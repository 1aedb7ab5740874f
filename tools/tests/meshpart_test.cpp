// The meshpart program, run as the program's separation command runs it.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tools/tests/tool_process.h"

namespace tools_meshpart_test {

namespace {

using namespace tooltest;

#ifdef RV_MESHPART_BIN
const char* kProgram = RV_MESHPART_BIN;
#else
const char* kProgram = "";
#endif

class MeshpartProgram : public ::testing::Test {
 protected:
  Scratch scratch;

  void SetUp() override {
    if (!*kProgram || !fs::exists(kProgram)) GTEST_SKIP() << "meshpart is not built";
    ASSERT_FALSE(scratch.dir.empty());
  }

  // The arguments the separation command passes, with type given as one
  // element ("-t 3") or as two.
  std::vector<std::string> args(const fs::path& in, const fs::path& out, bool one_element) {
    std::vector<std::string> a = {"-Fb", "-f", in.string(), "-V7", "-Ob", "-o", out.string()};
    if (one_element) a.push_back("-t 3");
    else a.insert(a.end(), {"-t", "3"});
    a.insert(a.end(), {"-b", "0", "-m", "0.001000"});
    return a;
  }

  // Facets with two corners closer than twice the merge tolerance 0.001 in
  // every coordinate: the only ones the topology build may drop (two corners
  // welded into one).
  static std::size_t near_degenerate(const std::vector<Tri>& tris) {
    auto close = [](const std::array<float, 3>& p, const std::array<float, 3>& q) {
      for (int k = 0; k < 3; ++k)
        if (std::fabs(p[k] - q[k]) > 0.002f) return false;
      return true;
    };
    std::size_t n = 0;
    for (const Tri& t : tris) n += close(t[0], t[1]) || close(t[1], t[2]) || close(t[0], t[2]);
    return n;
  }

  // The pieces written beside out: file name -> facets.
  std::map<std::string, std::vector<Tri>> pieces(const fs::path& out) {
    std::map<std::string, std::vector<Tri>> found;
    const std::string stem = out.filename().string() + "-";
    for (const auto& e : fs::directory_iterator(out.parent_path())) {
      const std::string name = e.path().filename().string();
      if (name.rfind(stem, 0) == 0) found[name] = read_binary_stl(e.path());
    }
    return found;
  }
};

TEST_F(MeshpartProgram, ABoxFallsIntoUpDownAndSidePieces) {
  std::vector<Tri> box;
  add_box(box, {0, 0, 0}, {2, 3, 1});
  const fs::path in = scratch.dir / "box.stl";
  ASSERT_TRUE(write_binary_stl(in, box));
  const fs::path out = scratch.dir / "box_out";
  const ProcessResult r = run_tool(kProgram, args(in, out, true), scratch.dir);
  ASSERT_EQ(r.code, 0) << r.err;
  const auto found = pieces(out);
  std::vector<std::string> names;
  std::size_t facets = 0;
  for (const auto& [name, tris] : found) {
    names.push_back(name);
    facets += tris.size();
  }
  EXPECT_EQ(facets, box.size());
  EXPECT_EQ(std::count(names.begin(), names.end(), "box_out-up0.stl"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "box_out-down0.stl"), 1);
  EXPECT_EQ(found.at("box_out-up0.stl").size(), 2u);
  EXPECT_EQ(found.at("box_out-down0.stl").size(), 2u);
}

TEST_F(MeshpartProgram, EveryModelsPiecesAddUpToTheModel) {
  if (data_dir().empty() || !fs::exists(data_dir() / "openscad")) GTEST_SKIP() << "no RV_TEST_DATA";
  int models = 0;
  for (const auto& e : fs::directory_iterator(data_dir() / "openscad")) {
    if (e.path().extension() != ".stl") continue;
    SCOPED_TRACE(e.path().filename().string());
    const std::vector<Tri> model = read_text_stl(e.path());
    ASSERT_FALSE(model.empty());
    const fs::path in = scratch.dir / e.path().filename();
    ASSERT_TRUE(write_binary_stl(in, model));
    std::map<std::string, std::vector<Tri>> runs[2];
    for (int one = 0; one < 2; ++one) {
      const fs::path out = scratch.dir / (e.path().stem().string() + (one ? "_a" : "_b"));
      const ProcessResult r = run_tool(kProgram, args(in, out, one == 1), scratch.dir);
      ASSERT_EQ(r.code, 0) << r.err;
      std::size_t facets = 0;
      for (const auto& [name, tris] : pieces(out)) {
        facets += tris.size();
        runs[one][name.substr(out.filename().string().size())] = tris;
      }
      EXPECT_LE(facets, model.size());
      EXPECT_LE(model.size() - facets, near_degenerate(model));
    }
    // "-t 3" as one element and as two give the same files.
    EXPECT_EQ(runs[0], runs[1]);
    ++models;
  }
  EXPECT_GT(models, 0);
}

TEST_F(MeshpartProgram, FailuresEndWithACodeAndAMessage) {
  std::vector<Tri> box;
  add_box(box, {0, 0, 0}, {1, 1, 1});
  const fs::path in = scratch.dir / "b.stl";
  ASSERT_TRUE(write_binary_stl(in, box));
  const fs::path empty = scratch.dir / "empty.stl";
  ASSERT_TRUE(write_binary_stl(empty, {}));
  struct Case {
    std::vector<std::string> words;
    const char* message;
  };
  const Case cases[] = {
      {{"-f", in.string(), "-a", "5x", "-t", "3", "-o", "x"}, "error in argument \"5x\" in option -a."},
      {{"-f", in.string(), "-m", "-1", "-t", "3", "-o", "x"}, "tolerance (-m) must be positive."},
      {{"-f", in.string(), "-m", "1e300", "-t", "3", "-o", "x"},
       "point merge distance (-m) 1e+300 is above the bound of 3.40282e+38."},
      {{"-f", (scratch.dir / "missing.stl").string(), "-t", "3", "-o", "x"}, "unable to access (mode:rb)"},
      {{"-f", empty.string(), "-t", "3", "-o", (scratch.dir / "e").string()}, "0 triangles read."},
      {{"-f", in.string(), "-t", "3"}, "no output file name (-o) given."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const ProcessResult r = run_tool(kProgram, c.words, scratch.dir);
    EXPECT_NE(r.code, 0);
    EXPECT_FALSE(r.signalled);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // An output file that is a folder: the run stops there, the files before
  // it are in place, none after it and no temporary file is left. Four apart
  // boxes give up0..up3, in set order before or after other kinds.
  std::vector<Tri> boxes;
  for (int i = 0; i < 4; ++i)
    add_box(boxes, {3.0f * static_cast<float>(i), 0, 0}, {3.0f * static_cast<float>(i) + 1, 1, 1});
  const fs::path many = scratch.dir / "boxes.stl";
  ASSERT_TRUE(write_binary_stl(many, boxes));
  const fs::path ok_out = scratch.dir / "ok";
  ASSERT_EQ(run_tool(kProgram, args(many, ok_out, true), scratch.dir).code, 0);
  ASSERT_EQ(pieces(ok_out).count("ok-up3.stl"), 1u);
  const fs::path stop_out = scratch.dir / "stop";
  ASSERT_TRUE(fs::create_directory(scratch.dir / "stop-up1.stl"));
  for (int round = 0; round < 3; ++round) {
    const ProcessResult f = run_tool(kProgram, args(many, stop_out, true), scratch.dir);
    EXPECT_EQ(f.code, 1);
    EXPECT_NE(f.err.find("stop-up1.stl"), std::string::npos) << f.err;
    for (int k = 2; k < 4; ++k)
      EXPECT_FALSE(fs::exists(scratch.dir / ("stop-up" + std::to_string(k) + ".stl"))) << k;
    EXPECT_TRUE(fs::exists(scratch.dir / "stop-up0.stl"));
    for (const auto& e : fs::directory_iterator(scratch.dir))
      EXPECT_EQ(e.path().filename().string().find(".rvtmp"), std::string::npos) << e.path();
  }
  // Verbosity 0: the option summary and success.
  const ProcessResult r = run_tool(kProgram, {"-V", "0"}, scratch.dir);
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.err.find("Short Description of Available Options"), std::string::npos);
}

TEST_F(MeshpartProgram, FewFileDescriptorsGiveTheSameFiles) {
  // Many apart boxes: more pieces than new files that may wait open for
  // their flush under a low descriptor limit.
  std::vector<Tri> boxes;
  for (int i = 0; i < 40; ++i) {
    const float x = 3.0f * static_cast<float>(i % 8), y = 3.0f * static_cast<float>(i / 8);
    add_box(boxes, {x, y, 0}, {x + 1 + 0.1f * static_cast<float>(i % 3), y + 1, 1});
  }
  const fs::path in = scratch.dir / "boxes.stl";
  ASSERT_TRUE(write_binary_stl(in, boxes));
  auto bytes = [&](const fs::path& out) {
    std::map<std::string, std::string> files;
    const std::string stem = out.filename().string();
    for (const auto& e : fs::directory_iterator(out.parent_path())) {
      const std::string name = e.path().filename().string();
      if (name.rfind(stem + "-", 0) != 0) continue;
      std::ifstream f(e.path(), std::ios::binary);
      files[name.substr(stem.size())] = std::string(std::istreambuf_iterator<char>(f), {});
    }
    return files;
  };
  const fs::path plain = scratch.dir / "plain";
  ASSERT_EQ(run_tool(kProgram, args(in, plain, true), scratch.dir).code, 0);
  const auto expected = bytes(plain);
  ASSERT_GT(expected.size(), 40u);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit low = saved;
  low.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 160);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  const fs::path few = scratch.dir / "few";
  const ProcessResult r = run_tool(kProgram, args(in, few, true), scratch.dir);
  ::setrlimit(RLIMIT_NOFILE, &saved);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(bytes(few), expected);
  for (const auto& e : fs::directory_iterator(scratch.dir))
    EXPECT_EQ(e.path().filename().string().find(".rvtmp"), std::string::npos) << e.path();
}

}  // namespace

}  // namespace tools_meshpart_test
