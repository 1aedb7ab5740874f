// Separation at the parting line with a stub meshpart: a shell script in a
// temporary program folder that logs its arguments and writes the piece
// files listed in pieces.txt (one facet each) under the output name's stem.
#include "model/ops/separation.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/header_fields.h"
#include "core/records.h"
#include "model/io/tests/group_contexts.h"
#include "model/operation_values.h"
#include "model/ops/tests/tool_sandbox.h"

namespace model_ops_separation_test {

namespace fs = std::filesystem;

namespace {

class SeparationTest : public ToolModelTest {
 protected:
  void SetUp() override {
    ModelTreeTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(enter_sandbox("rv_separation", {}));
    install_collecting_boxes(true);
    operation_values().mesh.separate_mode = kSeparateAtPartingLine;
    operation_values().mesh.separate_result = 0;
    separation_split_top() = 0;
    write_stub(0);
  }
  void TearDown() override {
    free_contexts(model_buffer);
    operation_values().mesh = MeshOperationValues{};
    separation_split_top() = 0;
    leave_sandbox();
    ModelTreeTest::TearDown();
  }

  // meshpart: logs its arguments and RV_MESHPART, writes "<stem>-<piece>.stl"
  // for each word of pieces.txt (for "!<piece>" a binary STL header that
  // promises 10 facets and holds none), exits with the code.
  void write_stub(int code) {
    const fs::path p = base_ / "program" / "meshpart";
    std::ofstream(p) << "#!/bin/sh\n"
                     << "printf '%s\\n' \"$@\" > '" << (base_ / "args.log").string() << "'\n"
                     << "printf '%s\\n' \"$RV_MESHPART\" > '" << (base_ / "env.log").string() << "'\n"
                     << "out=\n"
                     << "while [ $# -gt 0 ]; do [ \"$1\" = -o ] && out=\"$2\"; shift; done\n"
                     << "for w in $(cat '" << (base_ / "pieces.txt").string() << "' 2>/dev/null); do\n"
                     << "  f=\"${out%.stl}-${w#!}.stl\"\n"
                     << "  case \"$w\" in !*) printf '%080d\\012\\000\\000\\000' 0 > \"$f\";;\n"
                     << "  *) printf 'solid p\\nfacet normal 0 0 1\\nouter loop\\nvertex 0 0 0\\n"
                        "vertex 1 0 0\\nvertex 0 1 0\\nendloop\\nendfacet\\nendsolid p\\n' > \"$f\";; esac\n"
                     << "done\n"
                     << "exit " << code << "\n";
    ::chmod(p.c_str(), 0755);
  }
  void pieces(const std::string& words) { std::ofstream(base_ / "pieces.txt") << words << "\n"; }

  // The ROOT's groups: name, then the kinds of its objects.
  static std::vector<std::string> layout() {
    std::vector<std::string> out;
    rec_for_each_child(model_buffer, [&](int32_t* g) {
      std::string line = get_record_name(g);
      rec_for_each_child(g, [&](int32_t* o) {
        line += " " + std::to_string(get_record_word20(o));
        return true;
      });
      out.push_back(line);
      return true;
    });
    return out;
  }
  // The ROOT's records (its header holds the stamp counter reads advance).
  static std::vector<int32_t> whole_model() {
    return {model_buffer + rec_headlen(model_buffer), rec_end(model_buffer)};
  }
};

TEST_F(SeparationTest, TheSplitSideGoesToTheToolAsOneArgument) {
  struct Case {
    int top;
    const char* side;
  };
  for (const Case c : {Case{1, "-b 0"}, Case{0, "-b 1"}}) {
    separation_split_top() = c.top;
    const Off model = add_model("Box", 4);
    pieces("up0");
    int count = 0;
    EXPECT_NE(separate_model(at(model), 0, &count, "Separated"), nullptr);
    const std::vector<std::string> a = args();
    ASSERT_EQ(a.size(), 11u);
    EXPECT_EQ(a[0], "-Fb");
    EXPECT_EQ(a[3], "-V7");
    EXPECT_EQ(a[7], "-t 3");
    EXPECT_EQ(a[8], c.side);
    EXPECT_EQ(a[9], "-m");
    EXPECT_EQ(a[10].find(','), std::string::npos);
    EXPECT_NE(a[10].find('.'), std::string::npos);
    std::ifstream env(base_ / "env.log");
    std::string line;
    std::getline(env, line);
    EXPECT_EQ(line, "Separate at parting line");
    EXPECT_TRUE(temp_files().empty());
  }
}

TEST_F(SeparationTest, UpAndDownPiecesReplaceTheModel) {
  add_model("Before", 2);
  const Off model = add_model("Box", 4);
  add_model("After", 2);
  pieces("up0 up_ve0 up1 down0 down_ve0");
  int count = 0;
  int32_t* first = separate_model(at(model), 1, &count, "Separated");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(count, 5);
  const std::vector<std::string> expected = {
      "Before 1", "Box ((STL Upfacing)) 80 80 81", "Box ((STL Downfacing)) 83 84",
      "Box ((STL Vertical))", "After 1"};
  EXPECT_EQ(layout(), expected);
  EXPECT_STREQ(get_record_name(first), "Box ((STL Upfacing))");
  EXPECT_EQ(get_group_word20(first), 0);
  EXPECT_TRUE(temp_files().empty());
}

TEST_F(SeparationTest, EveryPieceAModelOfItsOwn) {
  operation_values().mesh.separate_result = 1;
  const Off model = add_model("Box", 4);
  pieces("up0 vert0 down0");
  int count = 0;
  ASSERT_NE(separate_model(at(model), 1, &count, "Separated"), nullptr);
  EXPECT_EQ(count, 3);
  const std::vector<std::string> l = layout();
  ASSERT_GE(l.size(), 3u);
  EXPECT_EQ(l[0], "Box ((STL Upfacing)) 80");
  EXPECT_EQ(l[1], "Box (Separated) 82");
  EXPECT_EQ(l[2], "Box (Separated) 83");
  EXPECT_TRUE(temp_files().empty());
}

TEST_F(SeparationTest, TheModelStaysWhenNoPieceComesBack) {
  struct Case {
    const char* name;
    const char* pieces;
    int exit_code;
  };
  const Case cases[] = {
      {"no pieces", "", 0},
      {"the tool fails", "up0 down0", 1},
      {"a piece that cannot be read", "up0 down0 !down_ve0", 0},
  };
  for (const Case& c : cases) {
    const Off model = add_model("Box", 4);
    write_stub(c.exit_code);
    pieces(c.pieces);
    const std::vector<int32_t> before = whole_model();
    int count = -1;
    EXPECT_EQ(separate_model(at(model), 1, &count, "Separated"), nullptr) << c.name;
    EXPECT_EQ(count, 0) << c.name;
    EXPECT_EQ(whole_model(), before) << c.name;
    EXPECT_TRUE(temp_files().empty()) << c.name;
    free_contexts(model_buffer);
    delete_record(at(model), model_buffer);
  }
}

TEST_F(SeparationTest, OnlyThePartingLineModeRuns) {
  operation_values().mesh.separate_mode = 0;
  const Off model = add_model("Box", 4);
  pieces("up0");
  int count = -1;
  EXPECT_EQ(separate_model(at(model), 1, &count, "Separated"), nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(args().empty());
}

}  // namespace

}  // namespace model_ops_separation_test
