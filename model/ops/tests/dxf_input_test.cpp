// DXF files opened through the file input dispatcher and merged into the
// model as File > Open and File > Insert do.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/header_fields.h"
#include "formats/exchange_readers.h"
#include "core/records.h"
#include "core/tests/record_fixture.h"
#include "mesh/mesh_context.h"
#include "model/io/file_input.h"
#include "model/model_list.h"
#include "model/ops/tests/model_file_fixture.h"

namespace model_ops_dxf_input_test {

namespace fs = std::filesystem;

namespace {

class DxfInput : public ModelFileTest {
 protected:
  DxfInput() : ModelFileTest("dxf_input_test", {3, 110, 313, 3053, 3057, 3422}) {}
  void TearDown() override {
    model_release_meshes();
    ModelFileTest::TearDown();
  }
  static std::vector<int32_t*> groups() { return child_records(model_buffer); }
  // Triangles of the meshes and records of the curve lists below rec.
  static void count(int32_t* rec, std::int64_t& triangles, std::int64_t& curves) {
    rec_for_each_child(rec, [&](int32_t* c) {
      if (rec_subtype(c) == ICKTXT)
        if (const MeshContext* m = mesh_context_from_handle(get_record_word26_ptr(c)))
          triangles += m->tri_count;
      if (rec_listtype(c) == NODE && rec_subtype(c) == INTERSET3)
        rec_for_each_child(c, [&](int32_t*) { return ++curves, true; });
      else if (rec_listtype(c) == NODE)
        count(c, triangles, curves);
      return true;
    });
  }
};

TEST_F(DxfInput, LineTestOpensWithItsFacesAndItsCurve) {
  const char* data = std::getenv("RV_TEST_DATA");
  if (!data) GTEST_SKIP() << "RV_TEST_DATA is not set";
  const fs::path p = fs::path(data) / "assimp" / "dxf" / "lineTest.dxf";
  int result = 0;
  std::string short_name, base_name;
  int32_t* records = nullptr;
  int32_t* first = processfile(p, &result, &short_name, &base_name, &records);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(result, IR_DXF);
  EXPECT_EQ(first, last_input_record);
  ASSERT_NE(merge_input_into_model(1, result, nullptr, short_name, base_name, "", "", records),
            nullptr);
  std::int64_t triangles = 0, curves = 0;
  count(model_buffer, triangles, curves);
  EXPECT_EQ(triangles, 3);
  EXPECT_EQ(curves, 1);
  bool named = false;
  for (int32_t* g : groups()) named = named || std::string(get_record_name(g)) == "lineTest";
  EXPECT_TRUE(named);
}

TEST_F(DxfInput, InsertedDxfKeepsTheModelBeforeIt) {
  const fs::path a = dir_ / "a.dxf";
  std::ofstream(a) << "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n11\n1\n0\nENDSEC\n0\nEOF\n";
  ASSERT_TRUE(read_into_model(a, 1));
  const std::size_t before = groups().size();
  ASSERT_TRUE(read_into_model(a, 0));
  EXPECT_GT(groups().size(), before);
  // A file with nothing to read adds nothing.
  const fs::path empty = dir_ / "empty.dxf";
  std::ofstream(empty) << "0\nEOF\n";
  const std::size_t now = groups().size();
  EXPECT_FALSE(read_into_model(empty, 0));
  EXPECT_EQ(groups().size(), now);
}

// What is no regular file is refused at once (a FIFO never waited on, a
// device never read for ever), a file without entities is refused, each with
// one box naming the file and why; entities on layers the file does not
// define are read, with one notice naming the layers.
TEST_F(DxfInput, RefusalsAndNoticesNameTheFile) {
  fs::create_directories(dir_ / "folder.dxf");
  ASSERT_EQ(::mkfifo((dir_ / "fifo.dxf").c_str(), 0600), 0);
  const fs::path empty = dir_ / "empty.dxf";
  std::ofstream(empty) << "0\nEOF\n";
  const fs::path header_only = dir_ / "header.dxf";
  std::ofstream(header_only) << "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n0\nENDSEC\n"
                                "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n";
  const fs::path other_layer = dir_ / "layers.dxf";
  std::ofstream(other_layer) << "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n70\n1\n"
                                "0\nLAYER\n2\nA\n70\n0\n62\n7\n6\nCONTINUOUS\n0\nENDTAB\n0\nENDSEC\n"
                                "0\nSECTION\n2\nENTITIES\n"
                                "0\nLINE\n8\nB\n10\n0\n20\n0\n30\n0\n11\n1\n21\n0\n31\n0\n"
                                "0\nLINE\n8\nA\n10\n0\n20\n0\n30\n0\n11\n0\n21\n1\n31\n0\n"
                                "0\nLINE\n8\nB\n10\n0\n20\n0\n30\n0\n11\n0\n21\n0\n31\n1\n"
                                "0\nENDSEC\n0\nEOF\n";
  struct Row {
    fs::path file;
    bool read;
    std::string box;  // expect_file_boxes' spec
  };
  const Row rows[] = {
      {dir_ / "fifo.dxf", false, "M110:: Not a regular file."},
      {dir_ / "folder.dxf", false, "M110:: Is a directory."},
      {"/dev/zero", false, "M110:: Not a regular file."},
      {dir_ / "missing.dxf", false, "M110:: No such file or directory."},
      {empty, false, "M313:: M3053."},
      {header_only, false, "M313:: M3053."},
      {other_layer, true, "M3057:: B."},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.file.string());
    g_boxes.clear();
    EXPECT_EQ(read_dxf_file(r.file), r.read ? 1 : 0);
    expect_file_boxes(r.file, r.box);
  }
}

}  // namespace

}  // namespace model_ops_dxf_input_test
