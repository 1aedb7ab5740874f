// The tools' output files: the mode rule of the program's saves, and targets
// that are no regular files refused.
#include "mesh/output_beside.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/file_io.h"

namespace mesh_output_beside_test {

namespace fs = std::filesystem;

namespace {

class OutputBeside : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string t = (fs::temp_directory_path() / "output_beside_test_XXXXXX").string();
    ASSERT_NE(::mkdtemp(t.data()), nullptr);
    dir_ = t;
    old_mask_ = ::umask(022);
  }
  void TearDown() override {
    ::umask(old_mask_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::size_t entries() const {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++n;
    return n;
  }
  fs::path dir_;
  mode_t old_mask_ = 0;
};

}  // namespace

// A new file gets the mode the umask (022 here) leaves, a replaced one keeps
// its mode (that of a link's target for a link).
TEST_F(OutputBeside, NewFilesFollowTheUmaskReplacedOnesKeepTheirMode) {
  std::ofstream(dir_ / "old.stl") << "old";
  fs::permissions(dir_ / "old.stl", static_cast<fs::perms>(0640));
  fs::create_symlink("old.stl", dir_ / "link.stl");
  struct Row {
    const char* name;
    mode_t mode;
  } const rows[] = {{"new.stl", 0644}, {"old.stl", 0640}, {"link.stl", 0640}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(output_mode(dir_ / r.name), r.mode);
    std::string tmp;
    const int fd = open_beside(dir_ / r.name, &tmp);
    ASSERT_GE(fd, 0);
    struct stat st {};
    ASSERT_EQ(::fstat(fd, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, r.mode);
    EXPECT_EQ(fs::path(tmp).parent_path(), dir_);
    ::close(fd);
    ::unlink(tmp.c_str());
  }
}

// FIFOs, device nodes, folders and links to them are refused before
// anything is created.
TEST_F(OutputBeside, TargetsThatAreNoRegularFilesAreRefused) {
  ASSERT_EQ(::mkfifo((dir_ / "fifo.stl").c_str(), 0600), 0);
  fs::create_symlink("fifo.stl", dir_ / "to_fifo.stl");
  fs::create_directory(dir_ / "folder.stl");
  const bool device =
      ::mknod((dir_ / "device.stl").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
  if (::geteuid() == 0) {
    EXPECT_TRUE(device);
  }
  struct Row {
    const char* name;
    int error;
  } const rows[] = {{"fifo.stl", kIsFifo},
                    {"to_fifo.stl", kIsFifo},
                    {"folder.stl", EISDIR},
                    {"device.stl", kIsCharDevice}};
  const std::size_t before = entries();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    if (!fs::exists(fs::symlink_status(dir_ / r.name))) continue;
    std::string tmp;
    errno = 0;
    EXPECT_EQ(open_beside(dir_ / r.name, &tmp), -1);
    EXPECT_EQ(errno, r.error);
    EXPECT_EQ(entries(), before);
  }
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(dir_ / "fifo.stl")));
  EXPECT_TRUE(fs::is_symlink(dir_ / "to_fifo.stl"));
}

// Through a symbolic link the new file is made beside the link's target and
// put in place of the target; the link stays. A link to nothing (its file or
// its folder missing) is refused, and nothing is made.
TEST_F(OutputBeside, ALinkStaysAndItsTargetIsReplacedALinkToNothingIsRefused) {
  const fs::path other = dir_ / "elsewhere";
  fs::create_directory(other);
  std::ofstream(other / "real.stl") << "old";
  fs::create_symlink(other / "real.stl", dir_ / "to_real.stl");
  fs::create_symlink("to_real.stl", dir_ / "to_to_real.stl");
  for (const char* name : {"to_real.stl", "to_to_real.stl"}) {
    SCOPED_TRACE(name);
    std::string tmp;
    const int fd = open_beside(dir_ / name, &tmp);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(fs::path(tmp).parent_path(), other);
    ASSERT_TRUE(write_full(fd, name, std::strlen(name)));
    ASSERT_EQ(::close(fd), 0);
    ASSERT_TRUE(replace_with_temporary(tmp, dir_ / name));
    EXPECT_TRUE(fs::is_symlink(dir_ / name));
    std::ifstream in(other / "real.stl");
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, name);
    EXPECT_EQ(std::distance(fs::directory_iterator(other), fs::directory_iterator()), 1);
  }
  fs::create_symlink("missing.stl", dir_ / "to_missing.stl");
  fs::create_symlink(dir_ / "no" / "such.stl", dir_ / "to_missing_folder.stl");
  const std::size_t before = entries();
  for (const char* name : {"to_missing.stl", "to_missing_folder.stl"}) {
    SCOPED_TRACE(name);
    std::string tmp;
    errno = 0;
    EXPECT_EQ(open_beside(dir_ / name, &tmp), -1);
    EXPECT_EQ(errno, kDanglingLink);
    EXPECT_EQ(entries(), before);
    EXPECT_TRUE(fs::is_symlink(dir_ / name));
  }
}

}  // namespace mesh_output_beside_test
