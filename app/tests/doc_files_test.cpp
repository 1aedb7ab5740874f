#include "app/doc_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "model/io/file_input.h"

namespace app_doc_files_test {

namespace fs = std::filesystem;

namespace {

TEST(DocFiles, FullProductSavesOnlyCvlAndQnr) {
  const auto rows = save_type_rows({2, 1, 0, 0});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].patterns, "*.cvl");
  EXPECT_EQ(rows[1].patterns, "*.qnr");
  const auto plain = save_type_rows({2, 0, 0, 0});
  ASSERT_GE(plain.size(), 3u);
  EXPECT_EQ(plain[0].type, FT_STL);
  EXPECT_EQ(plain[1].patterns, "*.cvl");
  ASSERT_EQ(plain.size(), 5u);
  EXPECT_EQ(plain[3].type, FT_IGES);  // after QNR, before DXF
  EXPECT_EQ(plain[3].patterns, "*.igs");
  EXPECT_EQ(filter_text(rows), "Tarvolund (*.cvl)|*.cvl|Quendle (*.qnr)|*.qnr");
}

TEST(DocFiles, OpenFiltersPerEdition) {
  const auto full = open_filter_rows({2, 1, 0, 0}, false);
  ASSERT_GE(full.size(), 3u);
  EXPECT_EQ(full[2].label, "All Supported Files (*.cvl,*.stl,*.astl,*.ast,*.wrl,*.qnr,*.vda,*.dxf)");
  const auto plain = open_filter_rows({2, 0, 0, 0}, false);
  EXPECT_EQ(plain[2].type, FT_STL);
  EXPECT_EQ(plain.back().label, "Tarvolund All (*.rv,*.rve,geom_*)");
  // No CAD converter is beside the test.
  const auto cad = open_filter_rows({2, 0, 0, 0}, true);
  EXPECT_EQ(cad.size(), plain.size());
}

// Every edition offers the types whose reader reads and no other; "All
// Supported Files" lists the patterns of those rows, each of which names a
// readable type.
TEST(DocFiles, OpenFiltersListTheReadersThatRead) {
  const EditionValues editions[] = {{2, 1, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0},
                                    {3, 0, 0, 0}, {4, 0, 0, 0}, {5, 0, 0, 0}};
  for (const EditionValues& e : editions)
    for (const bool cad : {false, true}) {
      const std::string where = "edition " + std::to_string(e.edition) +
                                (e.mvp_flag ? " full" : "") + (cad ? " cad" : "");
      const auto rows = open_filter_rows(e, cad);
      std::set<int> types;
      std::string typed_patterns;
      for (const auto& r : rows) {
        if (r.type == FT_NONE) continue;
        EXPECT_TRUE(file_type_readable(r.type)) << where << ": " << r.label;
        types.insert(r.type);
        typed_patterns += (typed_patterns.empty() ? "" : ";") + r.patterns;
      }
      for (const int t : {FT_NATIVE_SIBLING, FT_STL, FT_QNR, FT_VDA, FT_DXF, FT_VRML})
        EXPECT_EQ(types.count(t), 1u) << where << ": type " << t;
      for (const int t : {FT_CLI, FT_IGES, FT_STEP})
        EXPECT_EQ(types.count(t), 0u) << where << ": type " << t;
      const bool full = is_full_product(e);
      // Nastran and OBJ outside the full product, XYZ also not in edition 3, as the row list has it.
      EXPECT_EQ(types.count(FT_NASTRAN), full ? 0u : 1u) << where;
      EXPECT_EQ(types.count(FT_OBJ), full ? 0u : 1u) << where;
      EXPECT_EQ(types.count(FT_XYZ), full || e.edition == 3 ? 0u : 1u) << where;
      if (!is_full_product(e)) continue;
      ASSERT_GE(rows.size(), 3u);
      const OpenFilterRow& all = rows[2];
      EXPECT_EQ(all.type, FT_NONE);
      EXPECT_EQ(all.patterns, typed_patterns) << where;
      std::string_view rest = all.patterns;
      while (!rest.empty()) {
        const std::string pattern(rest.substr(0, rest.find(';')));
        rest.remove_prefix(std::min(rest.size(), pattern.size() + 1));
        ASSERT_EQ(pattern.rfind("*.", 0), 0u) << pattern;
        EXPECT_TRUE(file_type_readable(file_type_from_name("model", pattern.substr(1))))
            << where << ": " << pattern;
      }
    }
}

TEST(DocFiles, PatternsMatchWithoutCase) {
  EXPECT_TRUE(name_matches_patterns("BLOCK.STL", "*.stl;*.astl"));
  EXPECT_TRUE(name_matches_patterns("geom_part", "*.rv;geom_*"));
  EXPECT_TRUE(name_matches_patterns("Part.CATPart", "*.catpart"));
  EXPECT_FALSE(name_matches_patterns("block.stl.bak", "*.stl"));
  EXPECT_FALSE(name_matches_patterns("x", ""));
}

TEST(DocFiles, SaveTargetByExtension) {
  struct Case {
    const char* path;
    bool full;
    const char* out;
    bool native;
  } cases[] = {
      {"/m/a", false, "/m/a.cvl", true},       {"/m/a.CVL", false, "/m/a.CVL", true},
      {"/m/a.rv", true, "/m/a.rv", true},      {"/m/a.Qnr", false, "/m/a.Qnr", false},
      {"/m/a.stl", false, "/m/a.cvl", true},   {"/m/a.stl", true, "/m/a.qnr", false},
  };
  for (const Case& c : cases) {
    const SaveTarget t = save_target_for(false, "", "", c.path, c.full);
    EXPECT_EQ(t.path.string(), c.out) << c.path;
    EXPECT_EQ(t.native, c.native) << c.path;
  }
  EXPECT_EQ(save_target_for(true, "/m", "block", "", false).path.string(), "/m/block.cvl");
}

TEST(DocFiles, PerObjectNamesAreBareNames) {
  EXPECT_EQ(bare_file_name("../../etc/passwd"), "______etc_passwd");
  EXPECT_EQ(bare_file_name("a\\b:c"), "a_b_c");
  EXPECT_EQ(bare_file_name(std::string("x\ny\x01", 4)), "x_y_");
  EXPECT_EQ(bare_file_name(".hidden"), "_hidden");
  EXPECT_EQ(bare_file_name(""), "object");
  EXPECT_EQ(bare_file_name("block"), "block");
  EXPECT_EQ(per_object_stl_path("/out", "/out/base-", true, 1, "x").string(), "/out/base-1.stl");
  EXPECT_EQ(per_object_stl_path("/out", "/out/base-", false, 1, "../x").string(), "/out/___x.stl");
  EXPECT_EQ(stl_files_created_text(0), "No STL files created");
  EXPECT_EQ(stl_files_created_text(1), "1 STL file created");
  EXPECT_EQ(stl_files_created_text(2), "2 STL files created");
}

TEST(DocFiles, NumberedFilesThatExistAreListed) {
  const fs::path dir = fs::temp_directory_path() / ("doc_files_numbered_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "base-0.stl") << "x";
  std::ofstream(dir / "base-2.stl") << "x";
  const std::string base = (dir / "base").string() + "-";
  const auto two = existing_numbered_files(base, 2);
  ASSERT_EQ(two.size(), 1u);
  EXPECT_EQ(two[0], dir / "base-0.stl");
  EXPECT_EQ(existing_numbered_files(base, 3).size(), 2u);
  EXPECT_TRUE(existing_numbered_files(base, 0).empty());
  fs::remove_all(dir);
}

TEST(DocFiles, BatchImportDeletesOnlyWhatLoaded) {
  const fs::path dir = fs::temp_directory_path() / ("doc_files_batch_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const char* n : {"a.stl", "b.stl", "c.txt"}) std::ofstream(dir / n) << "x";
  std::vector<fs::path> seen;
  const fs::path before = fs::current_path();
  const int r = load_and_delete_matching_files(dir, "*.stl", [&](const fs::path& p) {
    seen.push_back(p);
    return p.filename() == "a.stl" ? 1 : 0;  // b fails to load
  });
  EXPECT_EQ(r, 1);
  EXPECT_EQ(fs::current_path(), before);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(seen[0].is_absolute());
  EXPECT_FALSE(fs::exists(dir / "a.stl"));
  EXPECT_TRUE(fs::exists(dir / "b.stl"));
  EXPECT_TRUE(fs::exists(dir / "c.txt"));
  EXPECT_EQ(load_and_delete_matching_files(dir, "*.none", [](const fs::path&) { return 1; }), 0);
  EXPECT_EQ(load_and_delete_matching_files(dir / "missing", "*", [](const fs::path&) { return 1; }), 0);
  fs::remove_all(dir);
}

}  // namespace

}  // namespace app_doc_files_test
