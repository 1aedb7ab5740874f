#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "model/batch_control.h"

namespace model_batch_control_test {

namespace fs = std::filesystem;

namespace {

std::string read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::time_t local_time(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

class BatchControl : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = fs::temp_directory_path() / ("rv_batch_control_" + std::to_string(getpid()));
    fs::remove_all(home_);
    fs::create_directories(home_);
    for (const char* name : {"RYLBATCHDIR", "RV_HOMEDIR"}) {
      if (const char* v = std::getenv(name)) saved_.emplace_back(name, v);
      unsetenv(name);
    }
    setenv("RV_HOMEDIR", home_.c_str(), 1);
    rylbatch_reset();
    rylbatch_set_retry(1, 0, 0);
    rylbatch_set_clock([] { return local_time(2000, 1, 2, 0, 0, 10); });
  }
  void TearDown() override {
    rylbatch_reset();
    rylbatch_set_clock(nullptr);
    rylbatch_set_retry(10, 10, 0);
    unsetenv("RV_HOMEDIR");
    for (const auto& [k, v] : saved_) setenv(k.c_str(), v.c_str(), 1);
    std::error_code ec;
    fs::permissions(home_ / "rylbatch.dir", fs::perms::owner_all, ec);
    fs::remove_all(home_, ec);
  }
  // A queued job's fields.
  static void fill(int h) {
    ASSERT_EQ(rylbatch_set_text(h, kRylJob, "/u/a_0000.sce"), 1);
    ASSERT_EQ(rylbatch_set_field(h, kRylStatus, kRylQueue), 1);
    ASSERT_EQ(rylbatch_set_text(h, kRylProg, "/opt/morvel/raylune"), 1);
    ASSERT_EQ(rylbatch_set_field(h, kRylWid, 640), 1);
  }
  fs::path home_;
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(BatchControl, FolderIsMadePrivateInTheHomeFolder) {
  ASSERT_NE(rylbatch_init(kRylBatchWrite), 0) << rylbatch_error();
  EXPECT_EQ(rylbatch_folder(), home_ / "rylbatch.dir");
  struct stat st {};
  ASSERT_EQ(::stat((home_ / "rylbatch.dir").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST_F(BatchControl, BatchFolderVariableComesFirst) {
  const fs::path other = home_ / "queue";
  fs::create_directories(other);
  setenv("RYLBATCHDIR", other.c_str(), 1);
  EXPECT_NE(rylbatch_init(0), 0);
  unsetenv("RYLBATCHDIR");
  EXPECT_EQ(rylbatch_folder(), other / "rylbatch.dir");
}

TEST_F(BatchControl, PlainFileOfTheNameShiftsToTheNameWithOne) {
  std::ofstream(home_ / "rylbatch.dir") << "x";
  ASSERT_NE(rylbatch_init(0), 0);
  EXPECT_EQ(rylbatch_folder(), home_ / "rylbatch.dir1");
  EXPECT_TRUE(fs::is_directory(home_ / "rylbatch.dir1"));
}

TEST_F(BatchControl, FolderOthersMayWriteIsRefused) {
  fs::create_directories(home_ / "rylbatch.dir");
  ::chmod((home_ / "rylbatch.dir").c_str(), 0777);
  EXPECT_EQ(rylbatch_init(kRylBatchWrite), 0);
  EXPECT_EQ(rylbatch_error(), "Cannot open folder " + (home_ / "rylbatch.dir").string());
}

TEST_F(BatchControl, SymlinkInPlaceOfTheFolderIsNotFollowed) {
  const fs::path elsewhere = home_ / "elsewhere";
  fs::create_directories(elsewhere);
  fs::create_directory_symlink(elsewhere, home_ / "rylbatch.dir");
  ASSERT_NE(rylbatch_init(0), 0);
  EXPECT_EQ(rylbatch_folder(), home_ / "rylbatch.dir1");
}

TEST_F(BatchControl, IdCountsSecondsSince2000AndTwoJobsInOneSecondDiffer) {
  const int h = rylbatch_init(kRylBatchWrite);
  ASSERT_NE(h, 0);
  fill(h);
  EXPECT_EQ(rylbatch_write_new(h, 0), 86410);
  EXPECT_EQ(rylbatch_write_new(h, 0), 86411);
  EXPECT_EQ(rylbatch_write_new(h, 5), 86415);
  rylbatch_free(h);
  const std::string text = read_bytes(rylbatch_folder() / "86410.ctl");
  const std::string want = std::string(
                               "ID=86410\r\r\nJob=/u/a_0000.sce\r\r\nStatus=Queue\r\r\nImage=\r\r\nCre=\r\r\nTrig=\r\r\n"
                               "Seq=\r\r\nProg=/opt/morvel/raylune\r\r\nWid=640\r\r\nHei=\r\r\nTime=\r\r\nRdy=\r\r\n"
                               "Proc=\r\r\n") +
                           '\0';
  EXPECT_EQ(text, want);
  EXPECT_TRUE(fs::exists(rylbatch_folder() / "86411.ctl"));
  struct stat st {};
  ASSERT_EQ(::stat((rylbatch_folder() / "86410.ctl").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0u);
}

TEST_F(BatchControl, ReadOnlyModeWritesNothing) {
  const int h = rylbatch_init(0);
  fill(h);
  EXPECT_EQ(rylbatch_write_new(h, 0), 0);
  EXPECT_EQ(rylbatch_rewrite(h, 86410), 0);
  EXPECT_TRUE(fs::is_empty(rylbatch_folder()));
}

TEST_F(BatchControl, FailedWriteAnswersZero) {
  const int h = rylbatch_init(kRylBatchWrite);
  fill(h);
  ::chmod(rylbatch_folder().c_str(), 0500);
  if (::access(rylbatch_folder().c_str(), W_OK) == 0) GTEST_SKIP() << "root writes anywhere";
  EXPECT_EQ(rylbatch_write_new(h, 0), 0);
  EXPECT_EQ(rylbatch_error(), "Can't create control file");
}

TEST_F(BatchControl, FieldsAreSetByNumberAndByText) {
  const int h = rylbatch_init(0);
  EXPECT_EQ(rylbatch_set_field(h, kRylStatus, kRylReady), 1);
  EXPECT_EQ(rylbatch_set_field(h, kRylStatus, 7), 0);
  EXPECT_EQ(rylbatch_get_field(h, kRylStatus), "Ready");
  EXPECT_EQ(rylbatch_set_text(h, kRylStatus, "Done"), 0);
  EXPECT_EQ(rylbatch_get_int(h, kRylStatus), kRylReady);
  EXPECT_EQ(rylbatch_set_text(h, kRylStatus, "-Run-"), 1);
  EXPECT_EQ(rylbatch_get_int(h, kRylStatus), kRylRun);
  EXPECT_EQ(rylbatch_set_field(h, kRylRdy, 42), 1);
  EXPECT_EQ(rylbatch_get_field(h, kRylRdy), "00042");
  EXPECT_EQ(rylbatch_get_int(h, kRylRdy), 42);
  EXPECT_EQ(rylbatch_set_text(h, kRylJob, ""), 0);
  EXPECT_EQ(rylbatch_set_text(h, 0, "x"), 0);
  EXPECT_EQ(rylbatch_get_field(h, 0), "");
  EXPECT_EQ(rylbatch_get_int(h, kRylHei), -1);
  // Text that would end the value early on reading is refused.
  EXPECT_EQ(rylbatch_set_text(h, kRylJob, "a\r\nID=1"), 0);
  EXPECT_EQ(rylbatch_set_text(h, kRylJob, "a$b"), 0);
  EXPECT_EQ(rylbatch_get_field(h, kRylJob), "");
}

TEST(BatchControlParse, ValuesEndAtDollarAndLineEnds) {
  struct Case {
    std::string text;
    std::string id, job, wid;
  };
  const Case cases[] = {
      {"ID=12\r\r\nJob=a b\r\r\nWid=3\r\r\n", "12", "a b", "3"},
      {"ID=12\nJob=x$tail\nWid=4", "12", "x", "4"},
      {"Wid=5\r\n\r\nID=7$\r\nOther=1\r\n", "7", "", "5"},
      {"no equals sign", "", "", ""},
      {std::string("ID=9\r\r\n") + '\0' + "Job=hidden", "9", "", ""},
      {"ID=\r\nJob==z", "", "=z", ""},
  };
  for (const Case& c : cases) {
    RylBatchValues f;
    rylbatch_parse_text(c.text, f);
    EXPECT_EQ(f[kRylId - 1], c.id) << c.text;
    EXPECT_EQ(f[kRylJob - 1], c.job) << c.text;
    EXPECT_EQ(f[kRylWid - 1], c.wid) << c.text;
  }
}

TEST_F(BatchControl, RewriteKeepsTheCallersValuesOverTheFile) {
  int h = rylbatch_init(kRylBatchWrite);
  fill(h);
  const int id = rylbatch_write_new(h, 0);
  ASSERT_EQ(id, 86410);
  rylbatch_free(h);

  h = rylbatch_init(kRylBatchWrite);
  ASSERT_EQ(rylbatch_find_id(h, id), 1);
  EXPECT_EQ(rylbatch_get_field(h, kRylJob), "/u/a_0000.sce");
  EXPECT_EQ(rylbatch_set_field(h, kRylStatus, kRylReady), 1);
  EXPECT_EQ(rylbatch_set_field(h, kRylRdy, 100), 1);
  EXPECT_EQ(rylbatch_rewrite(h, id), 1);
  rylbatch_free(h);
  const std::string text = read_bytes(rylbatch_folder() / "86410.ctl");
  EXPECT_NE(text.find("Status=Ready\r\r\n"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 5), "Proc=");

  h = rylbatch_init(0);
  EXPECT_EQ(rylbatch_read_next(h), 1);
  EXPECT_EQ(rylbatch_get_int(h, kRylStatus), kRylReady);
  EXPECT_EQ(rylbatch_get_field(h, kRylRdy), "00100");
  EXPECT_EQ(rylbatch_get_field(h, kRylProg), "/opt/morvel/raylune");
  EXPECT_EQ(rylbatch_read_next(h), 0);
  EXPECT_EQ(rylbatch_find_id(h, 5), 0);
  EXPECT_EQ(rylbatch_rewrite(h, 5), 0);
  rylbatch_free(h);
  EXPECT_EQ(std::distance(fs::directory_iterator(rylbatch_folder()), fs::directory_iterator()), 1);
}

TEST_F(BatchControl, FileLockedByTheRunnerEndsTheReading) {
  int h = rylbatch_init(kRylBatchWrite);
  fill(h);
  const int id = rylbatch_write_new(h, 0);
  rylbatch_free(h);
  int ready[2], done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  const std::string path = (rylbatch_folder() / (std::to_string(id) + ".ctl")).string();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int fd = ::open(path.c_str(), O_RDWR);
    struct flock l {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    const char c = ::fcntl(fd, F_SETLK, &l) == 0 ? 'y' : 'n';
    (void)!::write(ready[1], &c, 1);
    char wait = 0;
    (void)!::read(done[0], &wait, 1);
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  h = rylbatch_init(0);
  EXPECT_EQ(rylbatch_read_next(h), 0);
  EXPECT_EQ(rylbatch_error(), "Can't lock control file");
  rylbatch_free(h);
  (void)!::write(done[1], "x", 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  h = rylbatch_init(0);
  EXPECT_EQ(rylbatch_find_id(h, id), 1);
  rylbatch_free(h);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
}

TEST(BatchControlTime, TimeTextIsTwoDigitsEach) {
  std::tm t{};
  t.tm_year = 126;
  t.tm_mon = 0;
  t.tm_mday = 5;
  t.tm_hour = 9;
  t.tm_min = 3;
  EXPECT_EQ(rylbatch_time_text(t), "2601050903");
  EXPECT_EQ(rylbatch_seconds_since_2000(local_time(2000, 1, 1, 0, 0, 0)), 0);
}

}  // namespace

}  // namespace model_batch_control_test
