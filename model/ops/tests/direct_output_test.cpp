#include "model/io/direct_output.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/entity.h"
#include "model/entity_kinds.h"
#include "model/ops/tests/output_fixture.h"

namespace model_ops_direct_output_test {

namespace fs = std::filesystem;

namespace {

const char* const kSurfaceQuestion =
    "By default STL data is ouputted as 3D curves in the IGES or VDA file.\n"
    "You can also output the STL triangles as IGES or VDA surfaces.\n"
    "However, this will generate very large files.\n\nOutput STL as surfaces?";

class DirectOutput : public OutputTest {
 protected:
  static int32_t* add(int32_t* parent, int32_t listtype, int32_t subtype) {
    std::vector<int32_t> h(static_cast<std::size_t>(get_header_length_for_subtype(subtype)));
    init_record(h.data(), listtype, subtype);
    h[W_DATALEN] = 0;
    return lastinsert(parent, model_buffer, h.data());
  }
  // A GROUP holding records of the given subtypes (NODE lists); its offset.
  static std::ptrdiff_t group_of(std::initializer_list<int32_t> subtypes) {
    int32_t* g = add(nullptr, NODE, GROUP);
    const std::ptrdiff_t at = g - model_buffer;
    for (int32_t s : subtypes) add(model_buffer + at, NODE, s);
    return at;
  }
  int vda(int32_t* e, const fs::path& p, int scope) {
    return output_vda_file(e, p, kOutputCreator, 0, 1, scope);
  }
  int iges(int32_t* e, const fs::path& p, const fs::path& tmp, int scope) {
    return output_iges_file(e, p, tmp, kOutputCreator, 0, 1, 1, 0.001f, scope);
  }
};

TEST_F(DirectOutput, QnrOfNothingVisibleWritesNothing) {
  const std::ptrdiff_t g = group_of({POLYHD});
  entity_set_draw_flags_tree(model_buffer + g, DRAW_SHADED);  // hidden
  const fs::path p = dir_ / "part.qnr";
  EXPECT_EQ(output_qnr_file(nullptr, p, kOutputCreator, OUT_DXF_VISIBLE), 0);
  EXPECT_EQ(g_boxes, std::vector<std::string>{"No visible objects to output."});
  EXPECT_FALSE(fs::exists(p));
}

TEST_F(DirectOutput, SurfaceQuestionForMeshesOfTheFormat) {
  struct Row {
    std::initializer_list<int32_t> children;
    bool vda_asks;
    bool iges_asks;
    int iges_written;  // without the question
  };
  const Row rows[] = {
      {{POLYHD, POLYHD}, true, true, 0},
      {{ICSURF}, false, true, 0},
      {{POLYHD, MISCDATA}, true, true, 0},
      {{POLYHD, CURVESET}, false, false, 0},
      {{}, false, false, 1},  // IGES: an empty file
  };
  const fs::path p = dir_ / "part.vda", tmp = dir_ / "vda_1", igs = dir_ / "part.igs";
  for (const Row& r : rows) {
    int32_t* g = model_buffer + group_of(r.children);
    g_questions.clear();
    g_answer = 2;  // Cancel
    EXPECT_EQ(vda(g, p, OUT_DXF_CURRENT), r.vda_asks ? 2 : 0);
    EXPECT_EQ(g_questions.size(), r.vda_asks ? 1u : 0u);
    if (r.vda_asks) {
      EXPECT_EQ(g_questions[0], kSurfaceQuestion);
    }
    g_questions.clear();
    EXPECT_EQ(iges(g, igs, tmp, OUT_DXF_CURRENT), r.iges_asks ? 2 : r.iges_written);
    EXPECT_EQ(g_questions.size(), r.iges_asks ? 1u : 0u);
  }
  // A mesh object alone asks too.
  int32_t* poly = children(model_buffer + group_of({POLYHD}))[0];
  g_questions.clear();
  EXPECT_EQ(vda(poly, p, OUT_DXF_CURRENT), 2);
  EXPECT_EQ(g_questions.size(), 1u);
  EXPECT_FALSE(fs::exists(p));
}

TEST_F(DirectOutput, AnswersOfTheSurfaceQuestion) {
  int32_t* g = model_buffer + group_of({POLYHD});
  const fs::path p = dir_ / "part.vda";
  g_answer = 1;  // Yes: a mesh without triangles has nothing to convert
  EXPECT_EQ(vda(g, p, OUT_DXF_CURRENT), 0);
  EXPECT_EQ(g_boxes, std::vector<std::string>{"No STL data to convert to Iges."});
  g_boxes.clear();
  // With a triangle the patches go to the writer and the model stays.
  std::vector<int32_t> f(static_cast<std::size_t>(get_header_length_for_subtype(FACE)) + 8);
  init_record(f.data(), POLYG3, FACE);
  f.resize(static_cast<std::size_t>(rec_headlen(f.data())));
  for (float v : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f}) f.push_back(float_word(v));
  f[W_DATALEN] = 9;
  lastinsert(children(g)[0], model_buffer, f.data());
  // The records (the ROOT's stamp words move with every new record).
  const std::vector<int32_t> model(model_buffer + rec_headlen(model_buffer), rec_end(model_buffer));
  EXPECT_EQ(vda(g, p, OUT_DXF_CURRENT), 0);
  EXPECT_EQ(g_boxes, std::vector<std::string>{"Writing VDA-FS files is not available."});
  EXPECT_EQ(
      std::vector<int32_t>(model_buffer + rec_headlen(model_buffer), rec_end(model_buffer)),
      model);
  g_boxes.clear();
  g_answer = 0;  // No: the meshes go as curves, to the writer
  EXPECT_EQ(vda(g, p, OUT_DXF_CURRENT), 0);
  EXPECT_EQ(g_boxes, std::vector<std::string>{"Writing VDA-FS files is not available."});
  EXPECT_FALSE(fs::exists(p));
}

TEST_F(DirectOutput, IgesLeavesNoTemporaryFileAndStartsNothing) {
  group_of({CURVESET});
  const fs::path p = dir_ / "part.igs", tmp = dir_ / "vda_abc";
  put_bytes(tmp, "x", 1);
  EXPECT_EQ(iges(nullptr, p, tmp, OUT_DXF), 0);
  EXPECT_EQ(g_boxes, std::vector<std::string>{"The converter vdatoiges is not available."});
  EXPECT_FALSE(fs::exists(tmp));
  EXPECT_FALSE(fs::exists(p));
  put_bytes(tmp, "x", 1);
  g_answer = 2;
  EXPECT_EQ(iges(model_buffer + group_of({ICSURF}), p, tmp, OUT_DXF_CURRENT), 2);
  EXPECT_FALSE(fs::exists(tmp));
}

TEST_F(DirectOutput, IgesWritesLineSetsDirectly) {
  const std::ptrdiff_t g = group_of({INTERSET3});
  std::vector<int32_t> c(static_cast<std::size_t>(get_header_length_for_subtype(TMP)));
  init_record(c.data(), POLYG3, TMP);
  for (float v : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f}) c.push_back(float_word(v));
  c[W_DATALEN] = 9;
  lastinsert(children(model_buffer + g)[0], model_buffer, c.data());
  const fs::path p = dir_ / "part.igs", tmp = dir_ / "vda_abc";
  ASSERT_EQ(iges(model_buffer + g, p, tmp, OUT_DXF_CURRENT), 1);
  EXPECT_TRUE(g_boxes.empty());
  std::ifstream in(p, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t lines = 0;
  for (std::size_t at = text.find("110,"); at != std::string::npos; at = text.find("110,", at + 1)) ++lines;
  EXPECT_EQ(lines, 3u);
  EXPECT_NE(text.find("102,3,1,3,5;"), std::string::npos);
}

TEST_F(DirectOutput, ObjWritesTheModelAndQnrWritesNoModelWithoutMeshes) {
  group_of({POLYHD});
  // The model's group line, with a warning that no curve or surface went.
  EXPECT_EQ(output_obj_file(nullptr, dir_ / "a.obj", kOutputCreator, OUT_DXF), 1);
  EXPECT_EQ(g_boxes.size(), 1u);
  EXPECT_TRUE(fs::exists(dir_ / "a.obj"));
  g_boxes.clear();
  EXPECT_EQ(output_qnr_file(nullptr, dir_ / "a.qnr", kOutputCreator, OUT_DXF), 0);
  EXPECT_TRUE(g_boxes.empty());
  EXPECT_FALSE(fs::exists(dir_ / "a.qnr"));
  EXPECT_TRUE(g_questions.empty());
}

}  // namespace

}  // namespace model_ops_direct_output_test
