// The geofont_build program on Hershey font files of its own.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/tests/tool_process.h"

namespace tools_geofont_build_test {

namespace {

using namespace tooltest;

#ifdef RV_GEOFONT_BUILD
const char* kProgram = RV_GEOFONT_BUILD;
#else
const char* kProgram = "";
#endif

// The Hershey line of 'A' (Roman simplex).
const std::string kA = "  501  9I[RFJ[ RRFZ[ RMTWT";

std::string repeat(const std::string& line, int n) {
  std::string s;
  for (int k = 0; k < n; ++k) s += line + "\n";
  return s;
}

std::string bytes_of(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class GeofontBuild : public ::testing::Test {
 protected:
  Scratch scratch;

  void SetUp() override {
    if (!*kProgram || !fs::exists(kProgram)) GTEST_SKIP() << "geofont_build is not built";
    ASSERT_FALSE(scratch.dir.empty());
  }

  ProcessResult run(const std::string& jhf, const fs::path& out) {
    const fs::path in = scratch.dir / "in.jhf";
    std::ofstream(in, std::ios::binary) << jhf;
    return run_tool(kProgram, {in.string(), out.string()}, scratch.dir);
  }
};

TEST_F(GeofontBuild, AGlyphMayRunOverSeveralLines) {
  const fs::path one = scratch.dir / "one", two = scratch.dir / "two";
  ASSERT_EQ(run(repeat(kA, 95), one).code, 0);
  // The same glyphs, each broken after its limits and inside a pen lift, with
  // CR-LF line ends.
  std::string broken;
  for (int k = 0; k < 95; ++k) broken += "  501  9I[\r\nRFJ[ \nRRFZ[ RMTWT\r\n";
  ASSERT_EQ(run(broken, two).code, 0);
  EXPECT_GT(fs::file_size(one), 0u);
  EXPECT_EQ(bytes_of(one), bytes_of(two));
}

TEST_F(GeofontBuild, AFileThatIsNoHersheyFontWritesNothing) {
  const struct {
    const char* name;
    std::string jhf;
  } cases[] = {
      {"94 glyphs", repeat(kA, 94)},
      {"pairs missing at the end", repeat(kA, 94) + "  501 12I[RFJ[ RRFZ[ RMTWT\n"},
      {"count not a number", repeat(kA, 94) + "  501  xI[RFJ[\n"},
      {"no count", repeat(kA, 94) + "  501   I[RFJ[\n"},
      {"control character", repeat(kA, 94) + "  501  2I[R\x01\n"},
      {"short line", repeat(kA, 94) + "  50\n"},
  };
  for (const auto& c : cases) {
    const fs::path out = scratch.dir / "font";
    const ProcessResult r = run(c.jhf, out);
    EXPECT_EQ(r.code, 1) << c.name;
    EXPECT_NE(r.err.find("no Hershey font"), std::string::npos) << c.name << ": " << r.err;
    EXPECT_FALSE(fs::exists(out)) << c.name;
  }
  EXPECT_EQ(run_tool(kProgram, {(scratch.dir / "missing.jhf").string(), (scratch.dir / "f").string()},
                     scratch.dir)
                .code,
            1);
  EXPECT_EQ(run_tool(kProgram, {"only-one"}, scratch.dir).code, 2);
}

}  // namespace

}  // namespace tools_geofont_build_test
