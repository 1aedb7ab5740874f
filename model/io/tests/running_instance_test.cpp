#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <chrono>
#include <fstream>
#include <thread>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/shell.h"
#include "model/io/running_instance.h"
#include "model/temp_files.h"
#include "model/io/undo_snapshots.h"
#include "model/model_buffer.h"

namespace model_io_running_instance_test {

namespace fs = std::filesystem;

namespace {

class RunningInstance : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"TMP", "TEMP", "TEMPDIR", "TMPDIR"})
      if (const char* v = std::getenv(name)) saved_.emplace_back(name, v);
    base_ = fs::temp_directory_path() / ("rv_running_" + std::to_string(::getpid()));
    fs::create_directories(base_);
    temp_files_reset();
    ASSERT_EQ(temp_dir_set(base_), 1);
  }
  void TearDown() override {
    shell_services_reset();
    set_recovery_document_opener(nullptr);
    running_mutex_release();
    set_another_instance_running(0);
    temp_files_reset();
    fs::remove_all(base_);
    for (const char* name : {"TMP", "TEMP", "TEMPDIR", "TMPDIR"}) ::unsetenv(name);
    for (auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
  }
  // What another process finds: its another_instance_running() as exit code.
  static int other_process_finds() {
    const pid_t pid = ::fork();
    if (pid == 0) {
      running_mutex_create();
      ::_exit(another_instance_running());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  fs::path base_;
  std::vector<std::pair<std::string, std::string>> saved_;
};

}  // namespace

TEST_F(RunningInstance, SecondInstanceCountsAsSecondUntilTheFirstExits) {
  EXPECT_EQ(other_process_finds(), 0);  // nobody runs yet
  running_mutex_create();
  EXPECT_EQ(another_instance_running(), 0);
  EXPECT_EQ(recover_undo_files(), 1);
  EXPECT_EQ(other_process_finds(), 1);
  running_mutex_release();
  EXPECT_EQ(other_process_finds(), 0);
}

TEST_F(RunningInstance, WithoutTemporaryFolderCountsAsSecond) {
  temp_files_reset();
  running_mutex_create();
  EXPECT_EQ(another_instance_running(), 1);
  EXPECT_EQ(recover_undo_files(), 0);  // no folder to look in
}

namespace {

// What the recovery question and the document saw.
struct Seen {
  int questions = 0;
  int answer = 1;
  std::vector<std::string> at_question;  // names in the folder when asked
  std::vector<std::string> boxes;
  std::vector<fs::path> opened;
  std::vector<std::string> opened_names;  // the names the document was given
  std::string opened_bytes;
  int open_result = 1;
};
Seen g_seen;
fs::path g_folder;

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

int ask(const char* text) {
  ++g_seen.questions;
  g_seen.boxes.emplace_back(text);
  g_seen.at_question = names_in(g_folder);
  return g_seen.answer;
}

int box(const char* text) {
  g_seen.boxes.emplace_back(text);
  return 1;
}

int open_document(const fs::path& p, const std::string& name) {
  g_seen.opened.push_back(p);
  g_seen.opened_names.push_back(name);
  std::ifstream in(p, std::ios::binary);
  g_seen.opened_bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return g_seen.open_result;
}

void write_file(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

// Seconds since the epoch as a file time.
void set_mtime(const fs::path& p, long seconds) {
  const timespec t[2] = {{seconds, 0}, {seconds, 0}};
  ::utimensat(AT_FDCWD, p.c_str(), t, AT_SYMLINK_NOFOLLOW);
}

bool birth_times_kept(const fs::path& p) {
  struct statx st {};
  return ::statx(AT_FDCWD, p.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &st) == 0 &&
         (st.stx_mask & STATX_BTIME) != 0;
}

class Recovery : public RunningInstance {
 protected:
  void SetUp() override {
    RunningInstance::SetUp();
    g_seen = Seen{};
    g_folder = get_temp_dir();
    ShellServices s = shell_services_headless();
    s.msg_box_yes_no = ask;
    s.msg_box_ok = box;
    s.msg_box_warn = box;
    shell_services_install(s);
    set_recovery_document_opener(open_document);
  }
  // Three snapshots made one after the other, their modification times in
  // the opposite order; answers the newest by birth time, else by
  // modification time.
  std::string three_snapshots() {
    const char* names[] = {"RVundo11_1", "RVundo7_2", "RVundo9_1"};
    for (int i = 0; i < 3; ++i) {
      write_file(g_folder / names[i], names[i]);
      set_mtime(g_folder / names[i], 2000000000L - i * 100);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return birth_times_kept(g_folder / names[0]) ? names[2] : names[0];
  }
};

}  // namespace

TEST_F(RunningInstance, LockFileIsRVrunningInThePrivateFolder) {
  running_mutex_create();
  EXPECT_TRUE(fs::is_regular_file(get_temp_dir() / "RVrunning"));
}

TEST_F(Recovery, NewestIsOfferedAfterTheOthersWentAndOpenedAsDocument) {
  const std::string newest = three_snapshots();
  running_mutex_create();
  ASSERT_EQ(another_instance_running(), 0);
  EXPECT_EQ(recover_undo_files(), 1);
  ASSERT_EQ(g_seen.questions, 1);
  EXPECT_EQ(g_seen.boxes[0],
            "Recovery information found. Try to recover from last aborted session?");
  EXPECT_EQ(g_seen.at_question, (std::vector<std::string>{"RVrunning", newest}));
  ASSERT_EQ(g_seen.opened.size(), 1u);
  EXPECT_EQ(g_seen.opened[0], g_folder / (newest + ".rv"));
  EXPECT_EQ(g_seen.opened_bytes, newest);
  // A crash left no name: the model comes back untitled.
  EXPECT_EQ(g_seen.opened_names, std::vector<std::string>{""});
  EXPECT_EQ(g_seen.boxes.size(), 1u);
  EXPECT_EQ(names_in(g_folder), std::vector<std::string>{"RVrunning"});
}

TEST_F(Recovery, NoLeavesNoSnapshot) {
  three_snapshots();
  g_seen.answer = 0;
  running_mutex_create();
  EXPECT_EQ(recover_undo_files(), 1);
  EXPECT_EQ(g_seen.questions, 1);
  EXPECT_TRUE(g_seen.opened.empty());
  EXPECT_EQ(names_in(g_folder), std::vector<std::string>{"RVrunning"});
}

TEST_F(Recovery, FailedOpenIsReportedAndTheFileGoes) {
  three_snapshots();
  g_seen.open_result = 0;
  running_mutex_create();
  EXPECT_EQ(recover_undo_files(), 1);
  ASSERT_EQ(g_seen.boxes.size(), 2u);
  EXPECT_EQ(g_seen.boxes[1], "Sorry, could not recover.");
  EXPECT_EQ(names_in(g_folder), std::vector<std::string>{"RVrunning"});
}

namespace {

// A program that took an undo snapshot: a child process that writes one
// through undo_temp_name and then waits until the test lets it end, or is
// killed.
struct Instance {
  pid_t pid = -1;
  int hold = -1;  // closed: the child ends
  std::string snapshot;
};

Instance start_instance(const std::string& bytes) {
  Instance in;
  int ready[2], hold[2];
  if (::pipe(ready) != 0 || ::pipe(hold) != 0) return in;
  in.pid = ::fork();
  if (in.pid == 0) {
    ::close(hold[1]);
    ::close(ready[0]);
    running_mutex_create();
    fs::path p;
    std::string name;
    if (undo_temp_name(p)) {
      write_file(p, bytes);
      name = p.filename().string();
    }
    name += '\n';
    (void)!::write(ready[1], name.data(), name.size());
    char c;
    (void)!::read(hold[0], &c, 1);  // until the test lets it go
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(hold[0]);
  in.hold = hold[1];
  char c;
  while (::read(ready[0], &c, 1) == 1 && c != '\n') in.snapshot += c;
  ::close(ready[0]);
  return in;
}

// Later children hold the pipes of earlier ones too: a byte, not the end
// of the pipe, lets one go.
void end_instance(Instance& in, bool kill) {
  if (kill)
    ::kill(in.pid, SIGKILL);
  else
    (void)!::write(in.hold, "x", 1);
  ::close(in.hold);
  ::waitpid(in.pid, nullptr, 0);
}

}  // namespace

// Three programs run with a snapshot each, a fourth was killed after its
// snapshot: a fifth offers only the killed one's, whichever instance it is,
// and leaves the others' alone, also when the user says No.
TEST_F(Recovery, OnlySnapshotsOfProgramsThatAreGoneAreOffered) {
  for (const int answer : {1, 0}) {
    SCOPED_TRACE(answer);
    g_seen = Seen{};
    g_seen.answer = answer;
    std::vector<Instance> running;
    for (int i = 0; i < 3; ++i) running.push_back(start_instance("running " + std::to_string(i)));
    Instance killed = start_instance("killed");
    for (const Instance& in : running) ASSERT_FALSE(in.snapshot.empty());
    ASSERT_FALSE(killed.snapshot.empty());
    end_instance(killed, true);

    running_mutex_create();
    EXPECT_EQ(another_instance_running(), 1);
    EXPECT_EQ(recover_undo_files(), 1);
    EXPECT_EQ(g_seen.questions, 1);
    if (answer) {
      ASSERT_EQ(g_seen.opened.size(), 1u);
      EXPECT_EQ(g_seen.opened[0], g_folder / (killed.snapshot + ".rv"));
      EXPECT_EQ(g_seen.opened_bytes, "killed");
    } else {
      EXPECT_TRUE(g_seen.opened.empty());
    }
    EXPECT_FALSE(fs::exists(g_folder / killed.snapshot));
    EXPECT_FALSE(fs::exists(g_folder / (killed.snapshot + ".rv")));
    // The killed program's lock file went with it; the running ones' stay.
    EXPECT_FALSE(fs::exists(g_folder / ("RVowner" + std::to_string(killed.pid))));
    for (const Instance& in : running) {
      EXPECT_TRUE(fs::exists(g_folder / in.snapshot)) << in.snapshot;
      EXPECT_TRUE(fs::exists(g_folder / ("RVowner" + std::to_string(in.pid))));
    }

    // Once they ended (without removing their snapshots, as a crash would),
    // the newest of theirs is offered and the others go.
    for (Instance& in : running) end_instance(in, false);
    running_mutex_release();
    g_seen = Seen{};
    EXPECT_EQ(recover_undo_files(), 1);
    EXPECT_EQ(g_seen.questions, 1);
    EXPECT_EQ(names_in(g_folder), std::vector<std::string>{"RVrunning"});
  }
}

namespace {

// What a program that was logged out with unsaved work leaves: a child
// process writes the logout snapshot of its (empty) model for the document
// `name` `times` times, discards it when asked, and ends as SIGTERM ends the
// program. The names in the folder before it ended.
std::vector<std::string> logged_out(const std::string& name, int times, bool discard) {
  int ready[2];
  if (::pipe(ready) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ready[0]);
    model_block_init();
    int ok = 1;
    for (int i = 0; i < times; ++i) ok &= logout_snapshot_write(name);
    if (discard) logout_snapshot_discard();
    std::string names;
    for (const std::string& n : names_in(g_folder)) names += n + "\n";
    (void)!::write(ready[1], names.data(), names.size());
    ::_exit(ok ? 0 : 1);
  }
  ::close(ready[1]);
  std::string text;
  char c;
  while (::read(ready[0], &c, 1) == 1) text += c;
  ::close(ready[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  std::vector<std::string> out;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return out;
  for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
    out.push_back(text.substr(at, end - at));
  return out;
}

// The names of the list that start with prefix.
std::vector<std::string> starting(const std::vector<std::string>& names, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& n : names)
    if (n.rfind(prefix, 0) == 0) out.push_back(n);
  return out;
}

}  // namespace

// A logout with unsaved work: one snapshot (the second write replaced the
// first) with its name file; the next start offers it and gives the document
// its file's name, and nothing of it stays.
TEST_F(Recovery, LogoutSnapshotIsOfferedUnderTheDocumentsName) {
  const std::string doc = "/home/user/models/logo holes.stl";
  const std::vector<std::string> left = logged_out(doc, 2, false);
  const std::vector<std::string> snapshots = starting(left, "RVundo");
  ASSERT_EQ(snapshots.size(), 1u) << testing::PrintToString(left);
  EXPECT_EQ(starting(left, "RVname"),
            std::vector<std::string>{"RVname" + snapshots[0].substr(6)});
  running_mutex_create();
  EXPECT_EQ(recover_undo_files(), 1);
  EXPECT_EQ(g_seen.questions, 1);
  ASSERT_EQ(g_seen.opened.size(), 1u);
  EXPECT_EQ(g_seen.opened[0], g_folder / (snapshots[0] + ".rv"));
  EXPECT_EQ(g_seen.opened_names, std::vector<std::string>{doc});
  EXPECT_EQ(g_seen.boxes.size(), 1u);  // it opened
  EXPECT_EQ(names_in(g_folder), std::vector<std::string>{"RVrunning"});
}

// A clean exit after the snapshot (a session end that did not come) takes
// it back: the next start offers nothing. A name file without its snapshot
// goes at the next start.
TEST_F(Recovery, DiscardedLogoutSnapshotIsNotOffered) {
  const std::vector<std::string> left = logged_out("/m/a.stl", 1, true);
  EXPECT_TRUE(starting(left, "RVundo").empty()) << testing::PrintToString(left);
  EXPECT_TRUE(starting(left, "RVname").empty());
  write_file(g_folder / "RVname99999_3", "/m/b.stl");
  running_mutex_create();
  EXPECT_EQ(recover_undo_files(), 1);
  EXPECT_EQ(g_seen.questions, 0);
  EXPECT_EQ(names_in(g_folder), std::vector<std::string>{"RVrunning"});
}

// Links named like snapshots, other users' files and folders are neither
// offered nor deleted nor followed.
TEST_F(Recovery, OnlyRegularFilesOfTheUserAreTouched) {
  const fs::path outside = base_ / "outside";
  write_file(outside, "keep");
  fs::create_symlink(outside, g_folder / "RVundo_link");
  fs::create_directory(g_folder / "RVundo_dir");
  write_file(g_folder / "RVundo_other", "other");
  const bool chowned = ::chown((g_folder / "RVundo_other").c_str(), 65534, 65534) == 0;
  write_file(g_folder / "Xundo1", "x");
  running_mutex_create();
  EXPECT_EQ(recover_undo_files(), 1);
  EXPECT_EQ(g_seen.questions, chowned ? 0 : 1);
  EXPECT_TRUE(fs::is_symlink(g_folder / "RVundo_link"));
  EXPECT_TRUE(fs::is_directory(g_folder / "RVundo_dir"));
  EXPECT_TRUE(fs::exists(g_folder / "Xundo1"));
  std::ifstream in(outside);
  std::string text;
  in >> text;
  EXPECT_EQ(text, "keep");
  if (chowned) {
    EXPECT_TRUE(fs::exists(g_folder / "RVundo_other"));
  }

  // With a real snapshot beside them, only it is offered and it goes.
  write_file(g_folder / "RVundo5_1", "mine");
  g_seen = Seen{};
  EXPECT_EQ(recover_undo_files(), 1);
  EXPECT_EQ(g_seen.questions, 1);
  EXPECT_EQ(g_seen.opened_bytes, "mine");
  EXPECT_FALSE(fs::exists(g_folder / "RVundo5_1"));
  EXPECT_FALSE(fs::exists(g_folder / "RVundo5_1.rv"));
  EXPECT_TRUE(fs::is_symlink(g_folder / "RVundo_link"));
  EXPECT_TRUE(fs::exists(outside));
}

}  // namespace model_io_running_instance_test
