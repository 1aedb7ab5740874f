#include "platform/local_ipc.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/folders.h"
#include "platform/shared_memory.h"

namespace fs = std::filesystem;

namespace {

const char* env(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
}

// The private temporary folder: the first of TMP, TEMP, TEMPDIR, TMPDIR,
// else /tmp, with the user's subfolder.
fs::path private_temp_folder() {
  fs::path base = "/tmp";
  for (const char* name : {"TMP", "TEMP", "TEMPDIR", "TMPDIR"}) {
    if (const char* v = env(name)) {
      base = v;
      break;
    }
  }
  const std::string mine = "morvel-" + std::to_string(::getuid());
  if (base.filename() == mine) return base;
  return base / mine;
}

// The address of a socket path. A path longer than an address holds is
// reached through its folder opened beside it (/proc/self/fd/N/NAME), which
// the address keeps open while it lives.
class SocketAddress {
 public:
  explicit SocketAddress(const fs::path& path) {
    std::memset(&a_, 0, sizeof a_);
    a_.sun_family = AF_UNIX;
    std::string s = path.native();
    if (s.size() + 1 > sizeof a_.sun_path) {
      dir_ = ::open(path.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (dir_ < 0) return;
      s = "/proc/self/fd/" + std::to_string(dir_) + "/" + path.filename().string();
      if (s.size() + 1 > sizeof a_.sun_path) return;
    }
    std::memcpy(a_.sun_path, s.c_str(), s.size() + 1);
    ok_ = true;
  }
  ~SocketAddress() {
    if (dir_ >= 0) ::close(dir_);
  }
  SocketAddress(const SocketAddress&) = delete;
  SocketAddress& operator=(const SocketAddress&) = delete;
  bool ok() const { return ok_; }
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&a_); }
  socklen_t size() const { return sizeof a_; }

 private:
  sockaddr_un a_;
  int dir_ = -1;
  bool ok_ = false;
};

int set_flags(int fd) {
  const int fl = ::fcntl(fd, F_GETFL);
  if (fl < 0 || ::fcntl(fd, F_SETFL, fl | O_NONBLOCK) < 0) return -1;
  return ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// Writes all bytes, waiting while the peer's buffer is full.
bool send_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, 1000) <= 0) return false;
      continue;
    }
    return false;
  }
  return true;
}

// Whether a server answers on the socket path.
bool socket_is_live(const fs::path& path) {
  const int fd = local_ipc_connect(path);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace

fs::path local_ipc_folder() {
  if (const char* run = env("XDG_RUNTIME_DIR")) return fs::path(run) / "MorvelPro";
  return private_temp_folder() / "MorvelPro";
}

std::string local_ipc_frame(std::string_view text) {
  std::string out(4, '\0');
  const auto n = static_cast<uint32_t>(text.size());
  for (int i = 0; i < 4; ++i) out[static_cast<std::size_t>(i)] = static_cast<char>((n >> (8 * i)) & 0xff);
  out.append(text);
  return out;
}

bool utf8_count(std::string_view text, std::size_t* chars) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t len = 0;
    uint32_t cp = 0;
    if (c < 0x80) {
      len = 1;
      cp = c;
    } else if ((c & 0xe0) == 0xc0) {
      len = 2;
      cp = c & 0x1f;
    } else if ((c & 0xf0) == 0xe0) {
      len = 3;
      cp = c & 0x0f;
    } else if ((c & 0xf8) == 0xf0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > text.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
      const auto d = static_cast<unsigned char>(text[i + k]);
      if ((d & 0xc0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3f);
    }
    // Overlong forms, surrogates and values past U+10FFFF are refused.
    static constexpr uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
    i += len;
    ++count;
  }
  if (chars) *chars = count;
  return true;
}

FrameState take_request(std::string& buffer, std::string& request) {
  if (buffer.size() < 4) return FrameState::kNeedMore;
  uint32_t n = 0;
  for (int i = 0; i < 4; ++i)
    n |= static_cast<uint32_t>(static_cast<unsigned char>(buffer[static_cast<std::size_t>(i)])) << (8 * i);
  if (n == 0 || n > kLocalIpcMaxBytes) return FrameState::kBad;
  if (buffer.size() < 4 + static_cast<std::size_t>(n)) return FrameState::kNeedMore;
  std::string text = buffer.substr(4, n);
  std::size_t chars = 0;
  if (!utf8_count(text, &chars) || chars > kLocalIpcMaxChars ||
      text.find('\0') != std::string::npos)
    return FrameState::kBad;
  buffer.erase(0, 4 + static_cast<std::size_t>(n));
  request = std::move(text);
  return FrameState::kRequest;
}

int LocalIpcServer::open(const fs::path& folder, std::string_view name) {
  if (listen_fd_ >= 0) return EBUSY;
  if (!shared_memory_name_valid(name)) return EINVAL;
  if (!uid_set_) expected_uid_ = ::getuid();
  std::string why;
  if (!make_private_folder(folder, &why)) return EACCES;
  const fs::path path = folder / (std::string(name) + ".sock");
  const SocketAddress addr(path);
  if (!addr.ok()) return ENAMETOOLONG;

  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) return EEXIST;
    if (socket_is_live(path)) return EADDRINUSE;
    ::unlink(path.c_str());  // stale: its server is gone
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return errno;
  // The folder is private; the mask keeps the socket 0600 from the start.
  const mode_t old_mask = ::umask(0177);
  const int bound = ::bind(fd, addr.get(), addr.size());
  const int bind_error = errno;
  ::umask(old_mask);
  if (bound != 0) {
    ::close(fd);
    return bind_error;
  }
  if (::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 8) != 0 || set_flags(fd) != 0) {
    const int e = errno;
    ::close(fd);
    ::unlink(path.c_str());
    return e;
  }
  listen_fd_ = fd;
  path_ = path;
  return 0;
}

void LocalIpcServer::close() {
  for (Connection& c : connections_) ::close(c.fd);
  connections_.clear();
  if (listen_fd_ >= 0) {
    ::close(listen_fd_);
    listen_fd_ = -1;
    ::unlink(path_.c_str());
  }
  path_.clear();
}

void LocalIpcServer::accept_waiting() {
  for (;;) {
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return;
    }
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred ||
        cred.uid != expected_uid_) {
      ::close(fd);  // not ours: no answer
      continue;
    }
    connections_.push_back(Connection{fd, {}});
  }
}

bool LocalIpcServer::serve(Connection& c, const Handler& handler, int& served) {
  char chunk[2048];
  bool open_peer = true;
  for (;;) {
    const ssize_t n = ::recv(c.fd, chunk, sizeof chunk, 0);
    if (n > 0) {
      c.in.append(chunk, static_cast<std::size_t>(n));
      // A peer that sends more than a frame can hold is cut off early.
      if (c.in.size() > 4 * (kLocalIpcMaxBytes + 4)) break;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    open_peer = false;  // end of stream or an error
    break;
  }
  for (;;) {
    std::string request;
    const FrameState s = take_request(c.in, request);
    if (s == FrameState::kBad) return false;
    if (s == FrameState::kNeedMore) break;
    std::string reply;
    if (!handler(request, reply)) reply.clear();
    ++served;
    if (reply.size() > 0xffff) reply.resize(0xffff);
    if (!send_all(c.fd, local_ipc_frame(reply))) return false;
  }
  return open_peer;
}

int LocalIpcServer::poll(const Handler& handler) {
  if (listen_fd_ < 0) return 0;
  accept_waiting();
  int served = 0;
  for (std::size_t i = 0; i < connections_.size();) {
    if (serve(connections_[i], handler, served)) {
      ++i;
      continue;
    }
    ::close(connections_[i].fd);
    connections_.erase(connections_.begin() + static_cast<std::ptrdiff_t>(i));
  }
  return served;
}

int local_ipc_connect(const fs::path& socket) {
  const SocketAddress addr(socket);
  if (!addr.ok()) {
    errno = ENAMETOOLONG;
    return -1;
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, addr.get(), addr.size()) != 0) {
    const int e = errno;
    ::close(fd);
    errno = e;
    return -1;
  }
  return fd;
}

int local_ipc_exchange(int fd, std::string_view frame_bytes, std::string& reply, int timeout_ms) {
  reply.clear();
  if (!send_all(fd, std::string(frame_bytes))) return errno ? errno : EPIPE;
  std::string in;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (in.size() >= 4) {
      uint32_t n = 0;
      for (int i = 0; i < 4; ++i)
        n |= static_cast<uint32_t>(static_cast<unsigned char>(in[static_cast<std::size_t>(i)])) << (8 * i);
      if (in.size() >= 4 + static_cast<std::size_t>(n)) {
        reply = in.substr(4, n);
        return 0;
      }
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return ETIMEDOUT;
    pollfd p{fd, POLLIN, 0};
    const int r = ::poll(&p, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return ETIMEDOUT;
    char chunk[2048];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n == 0) return ECONNRESET;
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return errno;
    }
    in.append(chunk, static_cast<std::size_t>(n));
  }
}

int local_ipc_request(const fs::path& socket, std::string_view request, std::string& reply,
                      int timeout_ms) {
  reply.clear();
  const int fd = local_ipc_connect(socket);
  if (fd < 0) return errno;
  const int r = local_ipc_exchange(fd, local_ipc_frame(request), reply, timeout_ms);
  ::close(fd);
  return r;
}
