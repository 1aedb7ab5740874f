// The local socket of remote control: another program of the same user sends
// text requests and reads the replies. The socket is an AF_UNIX stream socket
// "NAME.sock" in a private folder ($XDG_RUNTIME_DIR/MorvelPro, else the
// private temporary folder's "MorvelPro"): the folder is made with mode 0700
// and must be a real folder of the user, the socket has mode 0600 and is
// unlinked when the server closes. A peer whose uid (SO_PEERCRED) is not ours
// is closed unanswered.
//
// A request is one frame: a 4-byte little-endian length, then 1 to 1060
// bytes of UTF-8 of at most 265 characters. A longer or malformed frame
// closes the connection and nothing is handled. Each request gets one reply
// frame in the same exchange: the reply text, length 0 when there is none
// or the request was not handled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::size_t kLocalIpcMaxBytes = 1060;
inline constexpr std::size_t kLocalIpcMaxChars = 265;

// The folder the sockets live in (not made here).
std::filesystem::path local_ipc_folder();

// A frame for the text: its length in 4 little-endian bytes, then the text.
std::string local_ipc_frame(std::string_view text);

// What take_request found at the start of a connection's bytes.
enum class FrameState { kNeedMore, kRequest, kBad };
// Takes one whole request from the front of buffer (the bytes are removed):
// kRequest with the text, kNeedMore while the frame is incomplete, kBad for a
// length of 0 or above kLocalIpcMaxBytes, text that is not UTF-8, more than
// kLocalIpcMaxChars characters or a NUL byte.
FrameState take_request(std::string& buffer, std::string& request);

// Whether text is well-formed UTF-8; its character count into *chars.
bool utf8_count(std::string_view text, std::size_t* chars);

class LocalIpcServer {
 public:
  // Answers a request: 1 and the reply when handled, else 0.
  using Handler = std::function<int(const std::string& request, std::string& reply)>;

  LocalIpcServer() = default;
  LocalIpcServer(const LocalIpcServer&) = delete;
  LocalIpcServer& operator=(const LocalIpcServer&) = delete;
  ~LocalIpcServer() { close(); }

  // Listens on "NAME.sock" in folder (made private when missing). 0, or an
  // errno value: EINVAL for a name shared_memory_name_valid refuses, EACCES
  // for a folder that is not ours, EADDRINUSE when a live server holds the
  // name (a stale socket is replaced), ENAMETOOLONG for a path too long.
  int open(const std::filesystem::path& folder, std::string_view name);
  // Closes every connection, the listening socket and unlinks it.
  void close();
  bool is_open() const { return listen_fd_ >= 0; }
  const std::filesystem::path& path() const { return path_; }
  int listen_fd() const { return listen_fd_; }

  // Accepts waiting peers and serves every whole request that has arrived,
  // in arrival order, without blocking. The number of requests handed on.
  int poll(const Handler& handler);
  std::size_t connection_count() const { return connections_.size(); }

  // The uid a peer must have; the process's own unless a test sets another.
  void set_expected_uid(unsigned uid) {
    expected_uid_ = uid;
    uid_set_ = true;
  }

 private:
  struct Connection {
    int fd = -1;
    std::string in;
  };
  void accept_waiting();
  // false when the connection is to be closed.
  bool serve(Connection& c, const Handler& handler, int& served);

  int listen_fd_ = -1;
  std::filesystem::path path_;
  std::vector<Connection> connections_;
  unsigned expected_uid_ = 0;
  bool uid_set_ = false;
};

// Client side: sends the request on a new connection to the socket and waits
// up to timeout_ms for the reply. 0 with the reply; else an errno value
// (ECONNRESET when the server closed without a reply).
int local_ipc_request(const std::filesystem::path& socket, std::string_view request,
                      std::string& reply, int timeout_ms = 5000);
// The same over an open connection (the caller keeps it).
int local_ipc_connect(const std::filesystem::path& socket);
int local_ipc_exchange(int fd, std::string_view frame_bytes, std::string& reply, int timeout_ms);
