// ReplacementFile against targets that are no regular files, saves killed
// half-way, and the temporary files such saves left behind.
#include "core/file_io.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace core_file_io_test {

namespace fs = std::filesystem;

namespace {

class FileIo : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string t = (fs::temp_directory_path() / "file_io_test_XXXXXX").string();
    ASSERT_NE(::mkdtemp(t.data()), nullptr);
    dir_ = t;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  fs::path dir_;
};

void put_text(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

std::string text_of(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A time long before this program started.
void make_old(const fs::path& p) {
  const timespec t[2] = {{1000000000, 0}, {1000000000, 0}};
  ::utimensat(AT_FDCWD, p.c_str(), t, AT_SYMLINK_NOFOLLOW);
}

}  // namespace

// Folders, FIFOs, sockets and device nodes are refused, links to them too,
// with the kind named; nothing is created and the node stays what it was.
TEST_F(FileIo, OnlyRegularFilesAreReplaced) {
  fs::create_directory(dir_ / "folder");
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  fs::create_symlink("fifo", dir_ / "to_fifo");
  fs::create_symlink(dir_ / "to_fifo", dir_ / "to_to_fifo");
  {
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const std::string path = (dir_ / "socket").string();
    ASSERT_LT(path.size(), sizeof a.sun_path);
    std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::close(s);
  }
  // Device nodes of our own folder (the numbers of /dev/null and of a loop
  // device); only root makes them.
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::mknod((dir_ / "char").c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);
    ASSERT_EQ(::mknod((dir_ / "block").c_str(), S_IFBLK | 0600, makedev(7, 0)), 0);
    fs::create_symlink("char", dir_ / "to_char");
  }
  struct Row {
    const char* name;
    int error;
    const char* text;
    fs::file_type kind;  // of the node the name ends at
  };
  const Row rows[] = {
      {"folder", EISDIR, "Is a directory", fs::file_type::directory},
      {"fifo", kIsFifo, "A FIFO is not a regular file", fs::file_type::fifo},
      {"to_fifo", kIsFifo, "A FIFO is not a regular file", fs::file_type::fifo},
      {"to_to_fifo", kIsFifo, "A FIFO is not a regular file", fs::file_type::fifo},
      {"socket", kIsSocket, "A socket is not a regular file", fs::file_type::socket},
      {"char", kIsCharDevice, "A character device is not a regular file",
       fs::file_type::character},
      {"to_char", kIsCharDevice, "A character device is not a regular file",
       fs::file_type::character},
      {"block", kIsBlockDevice, "A block device is not a regular file", fs::file_type::block},
  };
  const std::vector<std::string> before = names();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    if (!fs::exists(fs::symlink_status(dir_ / r.name))) {
      ASSERT_FALSE(root);
      continue;
    }
    ReplacementFile f(dir_ / r.name);
    EXPECT_FALSE(f.is_open());
    EXPECT_EQ(f.error(), r.error);
    EXPECT_EQ(file_error_text(f.error()), r.text);
    EXPECT_FALSE(f.write("x", 1));
    EXPECT_FALSE(f.commit());
    EXPECT_EQ(fs::status(dir_ / r.name).type(), r.kind);
    EXPECT_EQ(names(), before);
  }
  EXPECT_TRUE(fs::is_symlink(dir_ / "to_fifo"));
}

// A new file gets the mode the umask leaves (0600 when private), a replaced
// one keeps its own.
TEST_F(FileIo, NewFilesFollowTheUmaskReplacedOnesKeepTheirMode) {
  struct Row {
    mode_t mask;
    const char* name;
    ReplacementFile::Access access;
    mode_t mode;
  } const rows[] = {
      {022, "new.stl", ReplacementFile::kShared, 0644},
      {027, "new.stl", ReplacementFile::kShared, 0640},
      {077, "new.stl", ReplacementFile::kShared, 0600},
      {022, "new.stl", ReplacementFile::kPrivate, 0600},
      {022, "old.stl", ReplacementFile::kShared, 0604},
      {022, "old.stl", ReplacementFile::kPrivate, 0604},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.name) + " mask " + std::to_string(r.mask));
    fs::remove(dir_ / "new.stl");
    std::ofstream(dir_ / "old.stl") << "old";
    fs::permissions(dir_ / "old.stl", static_cast<fs::perms>(0604));
    const mode_t old_mask = ::umask(r.mask);
    EXPECT_EQ(new_file_mode(), 0666 & ~r.mask);
    {
      ReplacementFile f(dir_ / r.name, r.access);
      ASSERT_TRUE(f.write("new", 3));
      ASSERT_TRUE(f.commit());
    }
    ::umask(old_mask);
    struct stat st {};
    ASSERT_EQ(::stat((dir_ / r.name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, r.mode);
  }
}

// A save killed before its commit leaves the old file whole and nothing beside it.
TEST_F(FileIo, AKilledSaveLeavesNothing) {
  const fs::path p = dir_ / "model.stl";
  put_text(p, "old");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    ReplacementFile f(p);
    const std::string big(1 << 20, 'n');
    const bool ok = f.is_open() && f.write(big.data(), big.size());
    const char c = ok ? 'y' : 'n';
    (void)!::write(ready[1], &c, 1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::close(ready[0]);
  EXPECT_EQ(c, 'y');
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(text_of(p), "old");
  EXPECT_EQ(names(), std::vector<std::string>{"model.stl"});

  // The next save goes through as usual.
  ReplacementFile f(p);
  ASSERT_TRUE(f.write("new", 3));
  ASSERT_TRUE(f.commit());
  EXPECT_EQ(text_of(p), "new");
  EXPECT_EQ(names(), std::vector<std::string>{"model.stl"});
}

// The first save to a folder removes the temporary files of earlier runs:
// only this user's regular files of the temporary name, older than the
// program, that nobody holds.
TEST_F(FileIo, StaleTemporaryFilesOfEarlierRunsGo) {
  const fs::path outside = dir_ / "outside";
  fs::create_directory(outside);
  put_text(outside / "kept", "kept");
  fs::create_directory(dir_ / "in");
  const fs::path in = dir_ / "in";
  put_text(in / "model.stl", "old");
  struct Row {
    const char* name;
    bool old;
    bool removed;
  };
  const Row rows[] = {
      {".model.stl.AbC123.rvtmp", true, true},
      {".other.qnr.zZ09zz.rvtmp", true, true},
      {".model.stl.AbC124.rvtmp", false, false},  // newer than the program
      {".notes.txt.backup", true, false},         // not a name of ours
      {".model.stl.AbC1.rvtmp", true, false},
      {".model.stl.AbC1_3.rvtmp", true, false},
      {"model.stl.AbC123.rvtmp", true, false},
      {"..Ab1234.rvtmp", true, false},
      {".held.stl.Held12.rvtmp", true, false},    // a save in progress holds it
  };
  for (const Row& r : rows) {
    put_text(in / r.name, "part");
    if (r.old) make_old(in / r.name);
  }
  fs::create_symlink(outside / "kept", in / ".link.stl.Link12.rvtmp");
  fs::create_directory(in / ".dir.stl.Dir123.rvtmp");
  make_old(in / ".dir.stl.Dir123.rvtmp");
  const int held = ::open((in / ".held.stl.Held12.rvtmp").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  const bool root = ::geteuid() == 0;
  if (root) {
    put_text(in / ".nobody.stl.Nobody.rvtmp", "theirs");
    ASSERT_EQ(::chown((in / ".nobody.stl.Nobody.rvtmp").c_str(), 65534, 65534), 0);
    make_old(in / ".nobody.stl.Nobody.rvtmp");
  }

  ReplacementFile f(in / "model.stl");
  ASSERT_TRUE(f.write("new", 3));
  ASSERT_TRUE(f.commit());
  ::close(held);

  for (const Row& r : rows) EXPECT_EQ(fs::exists(in / r.name), !r.removed) << r.name;
  EXPECT_TRUE(fs::is_symlink(in / ".link.stl.Link12.rvtmp"));
  EXPECT_TRUE(fs::is_directory(in / ".dir.stl.Dir123.rvtmp"));
  EXPECT_EQ(text_of(outside / "kept"), "kept");
  if (root) {
    EXPECT_TRUE(fs::exists(in / ".nobody.stl.Nobody.rvtmp"));
  }
  EXPECT_EQ(text_of(in / "model.stl"), "new");

  // A temporary file made beside a target has that name and mode 0600, and
  // is held while open.
  std::string tmp;
  const int fd = create_temporary_beside(in / "x.stl", &tmp);
  ASSERT_GE(fd, 0);
  const std::string name = fs::path(tmp).filename().string();
  EXPECT_EQ(name.rfind(".x.stl.", 0), 0u) << name;
  EXPECT_EQ(name.size(), std::string(".x.stl.123456.rvtmp").size()) << name;
  struct stat st {};
  ASSERT_EQ(::stat(tmp.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  const int other = ::open(tmp.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
  ::close(other);
  ::close(fd);
  ::unlink(tmp.c_str());
}

}  // namespace core_file_io_test
