#include "formats/iges_export.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "formats/tests/record_words.h"

namespace formats_iges_export_test {

namespace {

using formats_record_words::node;
using formats_record_words::record;
using formats_record_words::Words;

// The P-section contents of the file written for the tree, one string per
// entity (its lines' columns 1-64 joined, blanks trimmed).
struct Written {
  int result = 0;
  std::vector<std::string> lines;
  std::vector<std::string> entities;
};

Written write(const Words& tree) {
  Written w;
  std::FILE* file = std::tmpfile();
  w.result = write_iges_file(tree.data(), file);
  std::rewind(file);
  std::string text;
  char b[4096];
  std::size_t n;
  while ((n = std::fread(b, 1, sizeof b, file)) > 0) text.append(b, n);
  std::fclose(file);
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) break;
    w.lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  std::string pending;
  for (const std::string& l : w.lines) {
    if (l.size() != 80 || l[72] != 'P') continue;
    std::string c = l.substr(0, 64);
    while (!c.empty() && c.back() == ' ') c.pop_back();
    pending += c;
    if (!pending.empty() && pending.back() == ';') {
      w.entities.push_back(pending);
      pending.clear();
    }
  }
  return w;
}

class IgesExport : public ::testing::Test {
 protected:
  void SetUp() override {
    model_block_init();
    shell_services_install(shell_services_headless());
  }
};

TEST_F(IgesExport, ClosedTriangleGivesThreeLinesAndAComposite) {
  const Words tree = node(ROOT, nullptr, {node(GROUP, "g", {node(INTERSET3, nullptr,
      {record(POLYG3, TMP, {0, 0, 0, 1, 0, 0, 0, 2, 0})})})});
  ASSERT_TRUE(iges_writes_directly(tree.data()));
  const Written w = write(tree);
  ASSERT_EQ(w.result, 1);
  ASSERT_EQ(w.entities.size(), 4u);
  EXPECT_EQ(w.entities[0], "110,0.,0.,0.,1.,0.,0.;");
  EXPECT_EQ(w.entities[1], "110,1.,0.,0.,0.,2.,0.;");
  EXPECT_EQ(w.entities[2], "110,0.,2.,0.,0.,0.,0.;");  // back to the first point
  EXPECT_EQ(w.entities[3], "102,3,1,3,5;");            // the LINEs' directory entries
  for (const std::string& l : w.lines) EXPECT_EQ(l.size(), 80u);
  // G5 and G23 of the export.
  std::string g;
  for (const std::string& l : w.lines)
    if (l[72] == 'G') g += l.substr(0, 72);
  EXPECT_NE(g.find(",9HTarvolund,"), std::string::npos);
  EXPECT_NE(g.find(",9,"), std::string::npos);
  // LINEs are physically dependent and labelled.
  EXPECT_EQ(w.lines[3].substr(64, 8), "000100  ");  // after one S and two G lines
  EXPECT_EQ(w.lines[4].substr(56, 8), "LINE    ");
}

TEST_F(IgesExport, OpenChainOfTwoPointsGivesOneLine) {
  const Words tree = node(POLYHD, nullptr, {record(POLYL3, TMP, {0.1f, 0, 0, 0, 0, 1})});
  const Written w = write(tree);
  ASSERT_EQ(w.result, 1);
  ASSERT_EQ(w.entities.size(), 2u);
  // The model's floats in full.
  EXPECT_EQ(w.entities[0], "110,0.100000001490116,0.,0.,0.,0.,1.;");
  EXPECT_EQ(w.entities[1], "102,1,1;");
}

TEST_F(IgesExport, NothingToWriteLeavesAnEmptyFile) {
  const Words tree = node(ROOT, nullptr, {node(GROUP, "g", {})});
  const Written w = write(tree);
  EXPECT_EQ(w.result, 1);
  EXPECT_TRUE(w.lines.empty());
}

TEST_F(IgesExport, CurvesAndSurfacesAreNotWrittenDirectly) {
  const Words curve = node(ROOT, nullptr, {node(GROUP, "g", {record(POLYL3, TMP, {0, 0, 0, 1, 1, 1})})});
  EXPECT_FALSE(iges_writes_directly(curve.data()));
  const Words scene = node(ROOT, nullptr, {node(SCENE, "s", {record(POLYL3, TMP, {0, 0, 0, 1, 1, 1})})});
  EXPECT_TRUE(iges_writes_directly(scene.data()));
}

TEST_F(IgesExport, FailingDiskIsNotASuccess) {
  std::FILE* full = std::fopen("/dev/full", "w");
  if (!full) GTEST_SKIP() << "no /dev/full";
  const Words tree = node(INTERSET3, nullptr, {record(POLYG3, TMP, {0, 0, 0, 1, 0, 0, 0, 2, 0})});
  EXPECT_EQ(write_iges_file(tree.data(), full), 0);
  std::fclose(full);
}

}  // namespace

}  // namespace formats_iges_export_test
