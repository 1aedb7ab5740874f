#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/local_ipc.h"

namespace platform_local_ipc_test {

namespace fs = std::filesystem;

namespace {

fs::path scratch(const char* stem) {
  const fs::path p = fs::temp_directory_path() / (std::string(stem) + std::to_string(::getpid()));
  fs::remove_all(p);
  return p;
}

// Runs the client on a thread while the server polls, until the client is
// done.
template <class Client>
void exchange(LocalIpcServer& server, const LocalIpcServer::Handler& handler, Client client) {
  std::atomic<bool> done{false};
  std::thread t([&] {
    client();
    done = true;
  });
  while (!done) {
    server.poll(handler);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  t.join();
}

int echo(const std::string& request, std::string& reply) {
  if (request == "quiet") return 0;
  reply = "got " + request;
  return 1;
}

}  // namespace

TEST(LocalIpcFrames, RequestsAreCheckedBeforeTheyAreHandedOn) {
  struct Case {
    std::string bytes;
    FrameState state;
    std::string text;
  };
  const std::string long_chars(266, 'a');
  std::string max_bytes;
  for (int i = 0; i < 265; ++i) max_bytes += "\xe2\x82\xac";  // 795 bytes, 265 characters
  const Case cases[] = {
      {local_ipc_frame("FIT"), FrameState::kRequest, "FIT"},
      {local_ipc_frame("FIT").substr(0, 5), FrameState::kNeedMore, ""},
      {std::string("\x03\x00", 2), FrameState::kNeedMore, ""},
      {local_ipc_frame(""), FrameState::kBad, ""},
      {local_ipc_frame(long_chars), FrameState::kBad, ""},
      {local_ipc_frame(max_bytes), FrameState::kRequest, max_bytes},
      {local_ipc_frame(std::string(2000, 'a')).substr(0, 4), FrameState::kBad, ""},
      {local_ipc_frame("\xff\xfe"), FrameState::kBad, ""},
      {local_ipc_frame("\xc0\xaf"), FrameState::kBad, ""},  // overlong '/'
      {local_ipc_frame(std::string("A\0B", 3)), FrameState::kBad, ""},
  };
  for (const Case& c : cases) {
    std::string buffer = c.bytes;
    std::string text;
    EXPECT_EQ(take_request(buffer, text), c.state) << c.bytes.size();
    if (c.state == FrameState::kRequest) {
      EXPECT_EQ(text, c.text);
      EXPECT_TRUE(buffer.empty());
    }
  }
}

TEST(LocalIpcFrames, TwoRequestsInOneReadAreTakenInTurn) {
  std::string buffer = local_ipc_frame("IN") + local_ipc_frame("OUT");
  std::string text;
  ASSERT_EQ(take_request(buffer, text), FrameState::kRequest);
  EXPECT_EQ(text, "IN");
  ASSERT_EQ(take_request(buffer, text), FrameState::kRequest);
  EXPECT_EQ(text, "OUT");
  EXPECT_EQ(take_request(buffer, text), FrameState::kNeedMore);
}

TEST(LocalIpcServer, ServesRepliesAndAnEmptyFrameForUnhandled) {
  const fs::path folder = scratch("ipc-a");
  LocalIpcServer server;
  ASSERT_EQ(server.open(folder, "view1"), 0);
  struct stat st {};
  ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::lstat(server.path().c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  std::string a, b;
  int ra = -1, rb = -1;
  exchange(server, echo, [&] {
    ra = local_ipc_request(server.path(), "FIT", a);
    rb = local_ipc_request(server.path(), "quiet", b);
  });
  EXPECT_EQ(ra, 0);
  EXPECT_EQ(a, "got FIT");
  EXPECT_EQ(rb, 0);
  EXPECT_EQ(b, "");

  const fs::path path = server.path();
  server.close();
  EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
  fs::remove_all(folder);
}

TEST(LocalIpcServer, AnOverlongFrameClosesTheConnectionUnhandled) {
  const fs::path folder = scratch("ipc-b");
  LocalIpcServer server;
  ASSERT_EQ(server.open(folder, "view2"), 0);
  int handled = 0;
  auto count = [&](const std::string& r, std::string& reply) {
    ++handled;
    return echo(r, reply);
  };
  std::string reply;
  int r = -1;
  exchange(server, count, [&] {
    const int fd = local_ipc_connect(server.path());
    r = local_ipc_exchange(fd, local_ipc_frame(std::string(2000, 'x')), reply, 3000);
    ::close(fd);
  });
  EXPECT_EQ(r, ECONNRESET);
  EXPECT_EQ(handled, 0);
  EXPECT_EQ(server.connection_count(), 0u);
  server.close();
  fs::remove_all(folder);
}

TEST(LocalIpcServer, APeerOfAnotherUidGetsNoAnswer) {
  const fs::path folder = scratch("ipc-c");
  LocalIpcServer server;
  server.set_expected_uid(::getuid() + 1);
  ASSERT_EQ(server.open(folder, "view3"), 0);
  int handled = 0;
  auto count = [&](const std::string& r, std::string& reply) {
    ++handled;
    return echo(r, reply);
  };
  std::string reply;
  int r = -1;
  exchange(server, count, [&] { r = local_ipc_request(server.path(), "FIT", reply, 3000); });
  EXPECT_NE(r, 0);
  EXPECT_EQ(reply, "");
  EXPECT_EQ(handled, 0);
  server.close();
  fs::remove_all(folder);
}

TEST(LocalIpcServer, ALiveNameRefusesAndAStaleOneIsReplaced) {
  const fs::path folder = scratch("ipc-d");
  LocalIpcServer first;
  ASSERT_EQ(first.open(folder, "view4"), 0);
  LocalIpcServer second;
  EXPECT_EQ(second.open(folder, "view4"), EADDRINUSE);
  EXPECT_EQ(second.open(folder, "bad/name"), EINVAL);

  // A socket file without a server behind it.
  const fs::path stale = folder / "view5.sock";
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::snprintf(a.sun_path, sizeof a.sun_path, "%s", stale.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ::close(fd);
  ASSERT_TRUE(fs::exists(fs::symlink_status(stale)));
  EXPECT_EQ(second.open(folder, "view5"), 0);
  second.close();
  first.close();
  fs::remove_all(folder);
}

TEST(LocalIpcServer, AFolderThatIsASymlinkIsRefused) {
  const fs::path real = scratch("ipc-e-real");
  const fs::path link = scratch("ipc-e-link");
  fs::create_directory(real);
  fs::create_directory_symlink(real, link);
  LocalIpcServer server;
  EXPECT_EQ(server.open(link, "view6"), EACCES);
  EXPECT_TRUE(fs::is_empty(real));
  fs::remove(link);
  fs::remove_all(real);
}

TEST(LocalIpcFolder, RuntimeFolderFirstElseThePrivateTemporaryFolder) {
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  const std::string keep = saved ? saved : "";
  ::setenv("XDG_RUNTIME_DIR", "/run/user/77", 1);
  EXPECT_EQ(local_ipc_folder(), fs::path("/run/user/77/MorvelPro"));
  ::unsetenv("XDG_RUNTIME_DIR");
  const fs::path f = local_ipc_folder();
  EXPECT_EQ(f.filename(), "MorvelPro");
  EXPECT_EQ(f.parent_path().filename(), "morvel-" + std::to_string(::getuid()));
  if (saved) ::setenv("XDG_RUNTIME_DIR", keep.c_str(), 1);
}

TEST(LocalIpcServer, ASocketPathLongerThanAnAddressIsReachedThroughItsFolder) {
  const fs::path base = scratch("ipc-f");
  const fs::path folder = base / std::string(120, 'd');
  fs::create_directories(base);
  LocalIpcServer server;
  ASSERT_EQ(server.open(folder, "view7"), 0);
  ASSERT_GT(server.path().native().size(), 108u);
  EXPECT_TRUE(fs::exists(fs::symlink_status(server.path())));
  std::string reply;
  int r = -1;
  exchange(server, echo, [&] { r = local_ipc_request(server.path(), "FIT", reply); });
  EXPECT_EQ(r, 0);
  EXPECT_EQ(reply, "got FIT");
  server.close();
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "view7.sock")));
  fs::remove_all(base);
}

}  // namespace platform_local_ipc_test
