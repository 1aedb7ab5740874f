#include "model/io/qnr_dump_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/header_fields.h"
#include "core/records.h"
#include "formats/qnr_arrays.h"
#include "model/temp_files.h"

namespace model_io_qnr_dump_file_test {

namespace fs = std::filesystem;

namespace {

class QnrDumpFile : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = fs::temp_directory_path() / ("rv_qnr_dump_" + std::to_string(getpid()));
    fs::remove_all(base_);
    fs::create_directories(base_);
    for (const char* name : {"TMP", "TEMP", "TMPDIR"})
      if (const char* v = std::getenv(name)) saved_.emplace_back(name, v);
    saved_folder_ = get_temp_dir();
    ASSERT_EQ(temp_dir_set(base_), 1);
    qnr_arrays_free(1);
    root_.assign(static_cast<std::size_t>(get_header_length_for_subtype(ROOT)), 0);
    init_record(root_.data(), NODE, ROOT);
  }
  void TearDown() override {
    temp_files_state().folder = saved_folder_;
    for (const char* name : {"TMP", "TEMP", "TMPDIR"}) unsetenv(name);
    for (auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
    fs::remove_all(base_);
  }
  static std::string text_of(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path base_;
  fs::path saved_folder_;
  std::vector<std::pair<std::string, std::string>> saved_;
  std::vector<int32_t> root_;
};

}  // namespace

TEST_F(QnrDumpFile, NumberedFilesOfTheirOwnInThePrivateFolder) {
  const fs::path dir = get_temp_dir();
  ASSERT_EQ(dir.filename(), "morvel-" + std::to_string(getuid()));
  // Names already there are neither written nor followed.
  { std::ofstream(dir / "RVdump000.txt") << "keep"; }
  fs::create_symlink(base_ / "planted.txt", dir / "RVdump001.txt");
  fs::path first, second;
  ASSERT_EQ(dump_qnr_blocks("RVdump", root_.data(), &first), 1);
  ASSERT_EQ(dump_qnr_blocks("RVdump", root_.data(), &second), 1);
  EXPECT_EQ(first, dir / "RVdump002.txt");
  EXPECT_EQ(second, dir / "RVdump003.txt");
  EXPECT_EQ(text_of(dir / "RVdump000.txt"), "keep");
  EXPECT_FALSE(fs::exists(base_ / "planted.txt"));
  struct stat st{};
  ASSERT_EQ(::stat(first.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string text = text_of(first);
  EXPECT_EQ(text.rfind("-------", 0), 0u);
  EXPECT_NE(text.find("**** ROOT (listdepth: 0) ***** \n0. maintype = 900 (ROOT) \n"), std::string::npos);
  EXPECT_NE(text.find("\nend - Tarvolund data\nQNR data blocks\n\nTexture block:\n"), std::string::npos);
  EXPECT_TRUE(text.ends_with("\nend - QNR data blocks"));
}

TEST_F(QnrDumpFile, NoFolderNoFile) {
  temp_files_state().folder.clear();
  fs::path p = "unchanged";
  EXPECT_EQ(dump_qnr_blocks("RVdump", root_.data(), &p), 0);
  EXPECT_EQ(p, "unchanged");
}

}  // namespace model_io_qnr_dump_file_test
