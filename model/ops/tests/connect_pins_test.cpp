// Connectors groups, pins and the connect run with a stub meshcsg that logs
// its arguments, keeps each run's second operand and copies a fixture result.
#include "model/ops/connect_pins.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/finders.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "mesh/exchange.h"
#include "mesh/mesh_context.h"
#include "mesh/triangles.h"
#include "model/io/tests/group_contexts.h"
#include "model/io/triangle_collect.h"
#include "model/ops/boolean_ops.h"
#include "model/ops/tests/model_tree_fixture.h"
#include "model/ops/tests/tool_sandbox.h"
#include "model/ops/transform_hooks.h"
#include "model/selection.h"
#include "model/temp_files.h"
#include "model/triangle_topology.h"

namespace model_ops_connect_pins_test {

namespace fs = std::filesystem;

namespace {

class ConnectTest : public ToolModelTest {
 protected:
  void SetUp() override {
    ModelTreeTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(enter_sandbox("rv_connect", {"fix", "seen"}));
    install_collecting_boxes(false);
    connect_hole_scale() = 1.0f;
    write_stub(0);
  }
  void TearDown() override {
    connect_hole_scale() = 1.0f;
    transform_hooks_reset();
    free_contexts(model_buffer);
    leave_sandbox();
    ModelTreeTest::TearDown();
  }
  // meshcsg: logs its arguments, keeps the second operand as seen/b<run>.cvl
  // and copies fix/out.cvl to -o.
  void write_stub(int code) {
    const fs::path p = base_ / "program" / "meshcsg";
    const std::string fix = (base_ / "fix").string();
    const std::string seen = (base_ / "seen").string();
    std::ofstream(p) << "#!/bin/sh\n"
                     << "printf '%s\\n' \"$@\" >> '" << (base_ / "args.log").string() << "'\n"
                     << "n=$(ls '" << seen << "' | wc -l)\n"
                     << "out=\n"
                     << "while [ $# -gt 0 ]; do case \"$1\" in\n"
                     << "  -o) out=\"$2\"; shift;;\n"
                     << "  */RVboolean2*) cp \"$1\" '" << seen << "'/b$n.cvl;;\n"
                     << "esac; shift; done\n"
                     << "[ -f '" << fix << "/out.cvl' ] && cp '" << fix << "/out.cvl' \"$out\"\n"
                     << "exit " << code << "\n";
    ::chmod(p.c_str(), 0755);
  }
  void fixture(int n) {
    const fs::path path = base_ / "fix" / "out.cvl";
    MeshContext* ctx = mesh_context_new();
    TriCell* list = nullptr;
    int count = 0;
    const Off g = add_model("fixture", n, 100);
    ASSERT_EQ(icktxt_collect_triangles(at(g), &list, &count, nullptr), 1);
    ASSERT_EQ(tri_exchange_write(list, path, 0, 0), 1);
    trilist_free(&list, ctx);
    mesh_context_free(ctx);
    release_group_mesh_topology(at(g));
    delete_record(at(g), model_buffer);
  }
  // A connectors group of cylinder pins of one triangle each at the offsets.
  static Off add_pins(const std::vector<float>& dx) {
    const Off g = add_group("connectors____");
    for (float d : dx) set_record_word20(at(add_polyhd(g, 1, d)), kKindPinCylinder);
    return g;
  }
  // Box of the exchange file the stub kept of run n.
  bool seen_box(int n, float box[6]) const {
    std::vector<int32_t> words;
    if (!exchange_file_to_records(base_ / "seen" / ("b" + std::to_string(n) + ".cvl"), &words))
      return false;
    return record_box(words.data(), box) != 0;
  }
  static std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const int32_t* c : children(model_buffer)) out.emplace_back(get_record_name(c));
    return out;
  }
};

TEST_F(ConnectTest, ScalesEachChildAboutItsOwnBoxCentre) {
  const Off g = add_pins({0, 20});
  connect_hole_scale() = 1.1f;
  scale_children_about_centres(at(g), connect_hole_scale());
  const std::vector<const int32_t*> kids = children(at(g));
  ASSERT_EQ(kids.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    float box[6];
    ASSERT_EQ(record_box(const_cast<int32_t*>(kids[i]), box), 1);
    const float x0 = i == 0 ? 0.0f : 20.0f;
    EXPECT_NEAR(box[0], x0 - 0.05f, 1e-5);
    EXPECT_NEAR(box[3], x0 + 1.05f, 1e-5);
    EXPECT_NEAR(box[2], -0.05f, 1e-5);
    EXPECT_NEAR(box[5], 1.05f, 1e-5);
  }
}

TEST_F(ConnectTest, GroupIsFoundAfterItsModelOnlyWhenItHoldsPins) {
  const Off m = add_model("Part1", 2);
  EXPECT_EQ(find_connectors_group(at(m)), nullptr);
  int32_t* g = connectors_group_create(at(m), "Pin");
  ASSERT_NE(g, nullptr);
  EXPECT_STREQ(get_record_name(g), "Part1 (Pin)");
  EXPECT_EQ(get_group_word20(g), 1);
  EXPECT_EQ(is_connectors_group(g), 0);  // empty
  EXPECT_EQ(find_connectors_group(at(m)), nullptr);
  const Off p = add_polyhd(off(g), 1);
  set_record_word20(at(p), kKindPinSphere);
  EXPECT_EQ(find_connectors_group(at(m)), rec_end(at(m)));
  EXPECT_EQ(is_connectors_group(model_buffer), 0);
  int32_t* owner = nullptr;
  EXPECT_EQ(connectors_owner_record(&owner), 0);
  EXPECT_EQ(owner, at(m));
}

TEST_F(ConnectTest, ResultsReplaceBothWhereTheConnectorStoodWithScaledHoles) {
  fixture(6);
  const Off hole = add_model("Hole", 3, 10);
  const Off conn = add_model("Peg", 2);
  const Off pins = add_pins({0, 20});
  add_model("Other", 1, 30);
  connect_hole_scale() = 1.1f;
  std::vector<int32_t*> made;
  int32_t* r = connect_models_with_pins(1, at(conn), at(hole), at(pins), "Connected", &made);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(r, made[1]);
  // The hole lay first: its result first, where the connector stood.
  const std::vector<const int32_t*> kids = children(model_buffer);
  ASSERT_EQ(kids.size(), 4u);
  EXPECT_EQ(kids[0], made[0]);
  EXPECT_EQ(kids[1], made[1]);
  EXPECT_STREQ(get_record_name(kids[2]), "connectors____");
  EXPECT_STREQ(get_record_name(kids[3]), "Other");
  for (int32_t* m : made) {
    EXPECT_EQ(rec_subtype(m), ICKTXT);
    EXPECT_EQ(icktxt_triangle_count(m), 6);
  }
  EXPECT_NE(std::string(get_record_name(made[0])).find("Hole"), std::string::npos);
  EXPECT_NE(std::string(get_record_name(made[1])).find("Peg"), std::string::npos);
  // The union saw the pins as they are, the difference 10 % larger about
  // each pin's own centre; the group itself kept its size.
  float b[6];
  ASSERT_TRUE(seen_box(0, b));
  EXPECT_NEAR(b[0], 0.0f, 1e-4);
  EXPECT_NEAR(b[3], 21.0f, 1e-4);
  ASSERT_TRUE(seen_box(1, b));
  EXPECT_NEAR(b[0], -0.05f, 1e-4);
  EXPECT_NEAR(b[3], 21.05f, 1e-4);
  EXPECT_NEAR(b[5], 1.05f, 1e-4);
  ASSERT_EQ(record_box(const_cast<int32_t*>(kids[2]), b), 1);
  EXPECT_NEAR(b[3], 21.0f, 1e-5);
  EXPECT_TRUE(temp_files().empty());
}

TEST_F(ConnectTest, ConnectorFirstGivesItsResultFirst) {
  fixture(4);
  add_model("Before", 1, 40);
  const Off conn = add_model("Peg", 2);
  const Off hole = add_model("Hole", 3, 10);
  const Off pins = add_pins({0});
  std::vector<int32_t*> made;
  ASSERT_NE(connect_models_with_pins(1, at(conn), at(hole), at(pins), "Connected", &made), nullptr);
  const std::vector<std::string> n = names();
  ASSERT_EQ(n.size(), 4u);
  EXPECT_EQ(n[0], "Before");
  EXPECT_NE(n[1].find("Peg"), std::string::npos);
  EXPECT_NE(n[2].find("Hole"), std::string::npos);
  EXPECT_EQ(n[3], "connectors____");
}

TEST_F(ConnectTest, FailedRunLeavesBothModels) {
  const Off hole = add_model("Hole", 3, 10);
  const Off conn = add_model("Peg", 2);
  const Off pins = add_pins({0});
  const std::vector<std::string> before = names();
  // No result file, then a failing tool: the second run fails after the
  // first succeeded as well.
  EXPECT_EQ(connect_models_with_pins(1, at(conn), at(hole), at(pins), "Connected", nullptr),
            nullptr);
  EXPECT_EQ(names(), before);
  fixture(4);
  // The second run fails: the stub exits 1 after one good run.
  const fs::path p = base_ / "program" / "meshcsg";
  std::ofstream(p) << "#!/bin/sh\n"
                   << "seen='" << (base_ / "seen").string() << "'\n"
                   << "out=\n"
                   << "while [ $# -gt 0 ]; do case \"$1\" in -o) out=\"$2\"; shift;; esac; shift; done\n"
                   << "[ -f \"$seen/once\" ] && exit 1\n"
                   << "touch \"$seen/once\"; cp '" << (base_ / "fix" / "out.cvl").string()
                   << "' \"$out\"\n";
  ::chmod(p.c_str(), 0755);
  EXPECT_EQ(connect_models_with_pins(1, at(conn), at(hole), at(pins), "Connected", nullptr),
            nullptr);
  EXPECT_EQ(names(), before);
  EXPECT_TRUE(temp_files().empty());
}

}  // namespace

}  // namespace model_ops_connect_pins_test
