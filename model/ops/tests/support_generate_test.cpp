// Hatch supports with a stub propgen: a shell script in a temporary program
// folder that logs its arguments, keeps the parameter file and copies
// fixture files to the outputs it is given.
#include "model/ops/support_generate.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/entity.h"
#include "core/header_fields.h"
#include "mesh/slice/support_params.h"
#include "model/io/tests/group_contexts.h"
#include "model/ops/support_ops.h"
#include "model/ops/tests/tool_sandbox.h"
#include "model/selection.h"
#include "model/triangle_topology.h"

namespace model_ops_support_generate_test {

namespace fs = std::filesystem;

namespace {

void set_param(const char* key, int value) {
  for (int i = 0; i < SUPP_PARAM_COUNT; ++i)
    if (std::strcmp(supp_param_keyword(i), key) == 0) support_params.integer[i] = value;
}

class SupportGenerateTest : public ToolModelTest {
 protected:
  void SetUp() override {
    ModelTreeTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(enter_sandbox("rv_support_generate", {"fix"}));
    install_collecting_boxes(true);
    supp_params_clear(&support_params);
    set_param("web_supp", 1);
    write_stub(0);
  }
  void TearDown() override {
    free_contexts(model_buffer);
    supp_params_clear(&support_params);
    leave_sandbox();
    ModelTreeTest::TearDown();
  }

  // propgen: logs its arguments, keeps the parameter file as params.par and
  // copies fix/main*.stl, fix/soft*.stl and fix/chain*.stl to the -o, -u and
  // -r paths (fix/main-s000.stl to <-o without .stl>-s000.stl), then exits
  // with the code.
  void write_stub(int code) {
    const fs::path p = base_ / "program" / "propgen";
    const std::string fix = (base_ / "fix").string();
    std::ofstream(p) << "#!/bin/sh\n"
                     << "printf '%s\\n' \"$@\" > '" << (base_ / "args.log").string() << "'\n"
                     << "out=; soft=; chain=\n"
                     << "while [ $# -gt 0 ]; do case \"$1\" in\n"
                     << "  -o) out=\"$2\"; shift;; -u) soft=\"$2\"; shift;; -r) chain=\"$2\"; shift;;\n"
                     << "  -g) cp \"$2\" '" << (base_ / "params.par").string() << "'; shift;;\n"
                     << "  -f|-m) shift;;\n"
                     << "esac; shift; done\n"
                     << "put() { for f in '" << fix << "'/$1*.stl; do [ -f \"$f\" ] || continue;\n"
                     << "  n=$(basename \"$f\" .stl); n=${n#$1}\n"
                     << "  if [ -z \"$n\" ]; then cp \"$f\" \"$2\"; else cp \"$f\" \"${2%.stl}$n.stl\"; fi; done; }\n"
                     << "[ -n \"$out\" ] && put main \"$out\"\n"
                     << "[ -n \"$soft\" ] && put soft \"$soft\"\n"
                     << "[ -n \"$chain\" ] && put chain \"$chain\"\n"
                     << "exit " << code << "\n";
    ::chmod(p.c_str(), 0755);
  }
  void fixture(const char* name, int facets) { write_stl(base_ / "fix" / name, facets); }

  // The ROOT's children as records.
  static std::vector<int32_t*> groups() {
    std::vector<int32_t*> out;
    rec_for_each_child(model_buffer, [&](int32_t* c) {
      out.push_back(c);
      return true;
    });
    return out;
  }
  // The kind of a support model's first object, with both support marks set.
  static int32_t support_kind(int32_t* g) {
    const std::vector<const int32_t*> kids = children(g);
    if (kids.empty()) return -1;
    EXPECT_EQ(get_record_word22_bit0(g), 1);
    EXPECT_EQ(get_record_word22_bit0(kids[0]), 1);
    return get_record_word20(kids[0]);
  }
};

TEST_F(SupportGenerateTest, WithoutSoftAndChainOneHatchSupportModel) {
  fixture("main.stl", 6);
  add_model("Part1", 3);
  const Off bracket = add_model("Bracket", 2);
  int32_t* r = support_generate(at(bracket), "Hatch Support");
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(get_record_name(r), "Bracket (Hatch Support)");
  EXPECT_EQ(rec_subtype(r), ICKTXT);
  EXPECT_EQ(icktxt_triangle_count(r), 6);
  EXPECT_EQ(support_kind(r), kKindSupport);
  EXPECT_EQ(get_group_word20(r), 0);
  // The new supports are shown.
  rec_for_each_child(r, [](int32_t* c) {
    EXPECT_EQ(entity_get_draw_flags(c, 1), 1);
    return true;
  });
  // Appended after everything; the part stays.
  const std::vector<int32_t*> g = groups();
  ASSERT_EQ(g.size(), 3u);
  EXPECT_EQ(g[2], r);
  EXPECT_STREQ(get_record_name(g[1]), "Bracket");
  EXPECT_EQ(icktxt_triangle_count(g[1]), 2);
  EXPECT_TRUE(collected_boxes().empty());
  EXPECT_TRUE(temp_files().empty());

  const std::vector<std::string> a = args();
  ASSERT_GE(a.size(), 9u);
  EXPECT_EQ(a[0], "-Fb");
  EXPECT_EQ(a[1], "-f");
  EXPECT_EQ(fs::path(a[2]).filename(), "RVsuppin1000.stl");
  EXPECT_EQ(a[3], "-Ob");
  EXPECT_EQ(fs::path(option_value(a, "-o")).filename(), "RVsuppout1000.stl");
  EXPECT_EQ(fs::path(option_value(a, "-g")).filename(), "RVsuppin2000.par");
  EXPECT_EQ(std::find(a.begin(), a.end(), "-u"), a.end());
  EXPECT_EQ(std::find(a.begin(), a.end(), "-r"), a.end());
  EXPECT_EQ(a[a.size() - 2], "-m");
  EXPECT_EQ(a.back(), "0.000100");
  // The whole parameter block went to the tool.
  SupportParams sent;
  ASSERT_EQ(supp_params_load(&sent, base_ / "params.par"), 1);
  EXPECT_EQ(sent, support_params);
}

TEST_F(SupportGenerateTest, SoftAndChainGiveTheirOwnModels) {
  set_param("soft_support", 1);
  set_param("chain_enforcement", 1);
  fixture("main.stl", 4);
  fixture("soft.stl", 2);
  fixture("chain.stl", 3);
  int32_t* r = support_generate(at(add_model("Bracket", 2)), "Hatch Support");
  ASSERT_NE(r, nullptr);
  const std::vector<std::string> a = args();
  EXPECT_EQ(fs::path(option_value(a, "-u")).filename(), "RVsuppout1000_s.stl");
  EXPECT_EQ(fs::path(option_value(a, "-r")).filename(), "RVsuppout1000_ce.stl");
  const std::vector<int32_t*> g = groups();
  ASSERT_EQ(g.size(), 4u);
  EXPECT_EQ(g[1], r);
  // Main, chain enforcements, soft supports.
  const int32_t kinds[3] = {kKindSupport, kKindSupportWall, kKindSoftSupport};
  const int counts[3] = {4, 3, 2};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(support_kind(g[1 + i]), kinds[i]);
    EXPECT_EQ(icktxt_triangle_count(g[1 + i]), counts[i]);
    EXPECT_STREQ(get_record_name(g[1 + i]), "Bracket (Hatch Support)");
  }
  EXPECT_TRUE(temp_files().empty());
}

TEST_F(SupportGenerateTest, NumberedOutputsMergeIntoOneModel) {
  set_param("output_type", 1);
  fixture("main-s000.stl", 4);
  fixture("main-s001.stl", 3);
  fixture("main-s003.stl", 5);  // after a gap: not read
  int32_t* r = support_generate(at(add_model("Bracket", 2)), "Hatch Support");
  ASSERT_NE(r, nullptr);
  const std::vector<int32_t*> g = groups();
  ASSERT_EQ(g.size(), 2u);
  EXPECT_EQ(g[1], r);
  EXPECT_STREQ(get_record_name(r), "Bracket (Hatch Support)");
  EXPECT_EQ(icktxt_triangle_count(r), 7);
  EXPECT_EQ(children(r).size(), 2u);
  EXPECT_EQ(support_kind(r), kKindSupport);
  EXPECT_EQ(get_record_word22_bit0(r), 1);
  EXPECT_TRUE(temp_files().empty());
}

TEST_F(SupportGenerateTest, FailuresLeaveTheModelAndNoTemporaryFiles) {
  struct Case {
    const char* name;
    int code;
    std::vector<const char*> fixtures;
    int chain;
    bool box;
  };
  const Case cases[] = {
      {"tool fails", 1, {"main.stl"}, 0, true},
      {"chain output missing", 0, {"main.stl"}, 1, true},
      {"empty main output", 0, {}, 0, false},
  };
  for (const Case& c : cases) {
    for (const auto& e : fs::directory_iterator(base_ / "fix")) fs::remove(e.path());
    for (const char* f : c.fixtures) fixture(f, 3);
    write_stub(c.code);
    set_param("chain_enforcement", c.chain);
    collected_boxes().clear();
    const Off part = add_model("Bracket", 2);
    const int32_t before = rec_totlen(model_buffer);
    EXPECT_EQ(support_generate(at(part), "Hatch Support"), nullptr) << c.name;
    EXPECT_EQ(rec_totlen(model_buffer), before) << c.name;
    EXPECT_EQ(collected_boxes().empty(), !c.box) << c.name;
    EXPECT_TRUE(temp_files().empty()) << c.name;
  }
  // A group without a mesh runs nothing.
  fs::remove(base_ / "args.log");
  const Off plain = add_group("Plain");
  EXPECT_EQ(support_generate(at(plain), "Hatch Support"), nullptr);
  EXPECT_FALSE(fs::exists(base_ / "args.log"));
  EXPECT_TRUE(temp_files().empty());
}

TEST_F(SupportGenerateTest, AnUnwritableParameterFileRunsNothing) {
  SupportToolPaths p;
  p.part = base_ / "temp" / "part.stl";
  p.params = base_ / "missing" / "params.par";
  p.main = base_ / "temp" / "out.stl";
  EXPECT_EQ(support_tool_run(p), 0);
  EXPECT_FALSE(fs::exists(base_ / "args.log"));
  EXPECT_FALSE(collected_boxes().empty());
}

TEST(SupportOutputName, FourForms) {
  EXPECT_EQ(support_output_name("/t/RVsuppout1000", "s", 1), "/t/RVsuppout1000-s001.stl");
  EXPECT_EQ(support_output_name("base", nullptr, 12), "base-012.stl");
  EXPECT_EQ(support_output_name(nullptr, "s", 0), "-s000.stl");
  EXPECT_EQ(support_output_name(nullptr, nullptr, 7), "-007.stl");
}

}  // namespace

}  // namespace model_ops_support_generate_test
