// The material library files: reading, writing and listing ".mat" files,
// the record-format "cmat_" files, free names and the library file name.
#include "render/material_library.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <fstream>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/finders.h"
#include "core/records.h"

namespace render_material_library_test {

namespace fs = std::filesystem;

namespace {

class MaterialLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("rv_matlib_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  void put(const std::string& file, const std::string& text) {
    std::ofstream(dir_ / file, std::ios::binary) << text;
  }
  std::string bytes(const std::string& file) {
    std::ifstream in(dir_ / file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path dir_;
};

}  // namespace

TEST_F(MaterialLibrary, MissingKeywordsKeepTheirDefaults) {
  put("glass.mat", "NAME glass\r\nTRANSPARENCY 0.9\r\n");
  MaterialValues v;
  ASSERT_TRUE(load_material_library_entry(dir_, "glass.mat", v));
  EXPECT_EQ(v.name, "glass");
  for (double c : v.rgb) EXPECT_EQ(c, 1.0);
  EXPECT_EQ(v.factor[kMatAmbient], 0.2);
  EXPECT_EQ(v.factor[kMatDiffuse], 0.8);
  EXPECT_EQ(v.factor[kMatTransparency], 0.9);
  EXPECT_EQ(v.factor[kMatRefraction], 1.6);
  EXPECT_EQ(v.factor[kMatSpecular], 0.0);
}

TEST_F(MaterialLibrary, NamesAreTheRestOfTheLineAndMadeFreeWithANumber) {
  struct Case {
    const char* text;
    std::vector<std::string> listed;
    const char* expected;
  };
  const Case cases[] = {
      {"RED 0.5\n", {}, "defmat"},
      {"RED 0.5\n", {"default", "DEFMAT"}, "defmat2"},
      {"NAME dark red\n", {"default"}, "dark red"},
      {"NAME dark red  \r\n", {"dark red", "dark red2"}, "dark red3"},
      {"NAME\tglass\nNAME steel\n", {}, "steel"},  // the last one counts
      {"name lower\n", {}, "defmat"},               // keywords match exactly
  };
  for (const Case& c : cases) {
    put("x.mat", c.text);
    MaterialValues v;
    ASSERT_TRUE(load_material_library_entry(dir_, "x.mat", v)) << c.text;
    EXPECT_EQ(free_material_name(c.listed, v.name), c.expected) << c.text;
  }
}

TEST_F(MaterialLibrary, ASavedMaterialLoadsBackWithItsBlanksAndValues) {
  MaterialValues v;
  material_file_defaults(v);
  v.name = "dark red";
  v.rgb[1] = 0.125;
  v.factor[kMatBump] = 0.33333;
  ASSERT_TRUE(write_material_file(dir_, material_file_name(v.name), v));
  const std::string text = bytes("dark red.mat");
  EXPECT_EQ(text.rfind("RVMATERIAL 1.1\nNAME dark red\nRED 1.00000\nGREEN 0.12500\n", 0), 0u) << text;
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_NE(text.find("\nREFRINDEX 1.60000\nBUMP 0.33333\n"), std::string::npos);
  MaterialValues back;
  ASSERT_TRUE(load_material_library_entry(dir_, "dark red.mat", back));
  EXPECT_EQ(back.name, "dark red");
  EXPECT_EQ(back.rgb[1], 0.125);
  EXPECT_EQ(back.factor[kMatBump], 0.33333);
  // No temporary left beside it.
  EXPECT_EQ(list_material_library(dir_), std::vector<std::string>{"dark red.mat"});
}

TEST_F(MaterialLibrary, TheBytesDoNotDependOnTheLocale) {
  MaterialValues v;
  material_file_defaults(v);
  v.factor[kMatSpecular] = 0.5;
  ASSERT_TRUE(write_material_file(dir_, "c.mat", v));
  const std::string old = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "no German locale here";
  std::locale::global(std::locale(""));
  const bool written = write_material_file(dir_, "de.mat", v);
  MaterialValues back;
  const bool read = read_material_file(dir_, "c.mat", back);
  std::locale::global(std::locale::classic());
  std::setlocale(LC_ALL, old.c_str());
  ASSERT_TRUE(written && read);
  EXPECT_EQ(bytes("c.mat"), bytes("de.mat"));
  EXPECT_EQ(back.factor[kMatSpecular], 0.5);
}

TEST_F(MaterialLibrary, ValuesOutOfRangeAreNotLoaded) {
  const char* bad[] = {"NAME a\nREFRINDEX 0.005\n", "NAME a\nRED 1.2\n", "NAME a\nBUMP -0.1\n",
                       "NAME a\nAMBIENT nan\n"};
  for (const char* text : bad) {
    put("bad.mat", text);
    MaterialValues v;
    EXPECT_FALSE(load_material_library_entry(dir_, "bad.mat", v)) << text;
  }
  MaterialValues v;
  EXPECT_FALSE(load_material_library_entry(dir_, "missing.mat", v));
  put("ok.mat", "NAME a\nREFRINDEX 0.01\nSHININESS x\n");  // no number reads as 0
  ASSERT_TRUE(load_material_library_entry(dir_, "ok.mat", v));
  EXPECT_EQ(v.factor[kMatShininess], 0.0);
}

TEST_F(MaterialLibrary, TheFileNameIsTheBaseNameOfTheMaterial) {
  EXPECT_EQ(material_file_name("steel"), "steel.mat");
  EXPECT_EQ(material_file_name("../../etc/passwd"), "passwd.mat");
  EXPECT_EQ(material_file_name("a/b"), "b.mat");
  EXPECT_EQ(material_file_name(".."), "defmat.mat");
  EXPECT_EQ(material_file_name("x/"), "defmat.mat");
  // Saving steel while STEEL.MAT is listed is an overwrite.
  EXPECT_TRUE(material_name_listed({"STEEL.MAT"}, material_file_name("steel")));
}

TEST_F(MaterialLibrary, TheListingTakesMatAndCmatFilesOnceWithoutChangingFolder) {
  for (const char* f : {"b.MAT", "a.mat", "cmat_steel.dat", "CMAT_x.mat", "notes.txt", "mat", ".mat"}) put(f, "");
  fs::create_directory(dir_ / "sub.mat");
  const fs::path here = fs::current_path();
  EXPECT_EQ(list_material_library(dir_), (std::vector<std::string>{"a.mat", "b.MAT", "cmat_steel.dat", "CMAT_x.mat"}));
  EXPECT_EQ(fs::current_path(), here);
  EXPECT_TRUE(list_material_library(dir_ / "none").empty());
}

TEST_F(MaterialLibrary, ACmatFileGivesTheNameFromItsFileName) {
  model_block_init();
  clear_material_list();
  const double f[kMaterialFactors] = {0.3, 0.7, 0.9, 0.5, 0.0, 0.25, 0.0, 1.2, 0.05};
  add_material("anything", 0.25f, 0.5f, 0.75f, f);
  ASSERT_EQ(write_materials_record(), 1);
  const int32_t* rec = find_material_by_name(model_buffer, "anything");
  ASSERT_NE(rec, nullptr);
  std::string words;
  for (int32_t i = 0; i < rec_totlen(rec); ++i)
    for (int k = 0; k < 4; ++k) words += static_cast<char>((static_cast<uint32_t>(rec[i]) >> (8 * k)) & 0xff);
  clear_material_list();
  put("cmat_steel.dat", words);
  MaterialValues v;
  ASSERT_TRUE(load_material_library_entry(dir_, "cmat_steel.dat", v));
  EXPECT_EQ(v.name, "steel");
  EXPECT_FLOAT_EQ(static_cast<float>(v.rgb[2]), 0.75f);
  EXPECT_FLOAT_EQ(static_cast<float>(v.factor[kMatMirroring]), 0.25f);
  EXPECT_FLOAT_EQ(static_cast<float>(v.factor[kMatRefraction]), 1.2f);
  // A cut record and a file of other bytes are refused.
  put("cmat_cut.dat", words.substr(0, words.size() - 4));
  EXPECT_FALSE(load_material_library_entry(dir_, "cmat_cut.dat", v));
  put("cmat_big.dat", std::string(9000, '\0'));
  EXPECT_FALSE(load_material_library_entry(dir_, "cmat_big.dat", v));
}

}  // namespace render_material_library_test
