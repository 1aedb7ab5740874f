#include "core/shellemul.h"

#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "core/msgout.h"

namespace {

constexpr int32_t kErrConnect = 316;
constexpr int32_t kErrNotConnected = 317;
constexpr int32_t kErrSend = 319;

struct PipeState {
  int descriptor = -1;
  std::array<char, 1024> buffer{};  // the command with its line feed, then the answer
};

PipeState g_pipe;

// Writes all n bytes; false when a write fails. On a socket the host's going
// away is an error, not a signal that ends the program.
bool write_all(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t put = ::send(fd, p, n, MSG_NOSIGNAL);
    if (put < 0 && errno == ENOTSOCK) put = ::write(fd, p, n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    p += put;
    n -= static_cast<std::size_t>(put);
  }
  return true;
}

// The leading integer of the answer (blanks and a sign first), else -1.
int parse_answer(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
  if (i < s.size() && s[i] == '+' && i + 1 < s.size() && s[i + 1] != '-') ++i;
  int value = -1;
  const auto [p, ec] = std::from_chars(s.data() + i, s.data() + s.size(), value);
  (void)p;
  return ec == std::errc() ? value : -1;
}

}  // namespace

int shellemul_connect(const char*, const char*, int) { return -1; }
void shellemul_disconnect(int) {}
void shellemul_prepare() {}
int read_timer_hook(int) { return 0; }
void shellemul_sent_hook() {}

int shellemul_open() {
  g_pipe.descriptor = shellemul_connect("shellemul", "CSHHOST", 0);
  if (g_pipe.descriptor < 0) {
    report_error_code(kErrConnect);
    return 0;
  }
  return g_pipe.descriptor;
}

int shellemul_command(const char* command) {
  shellemul_prepare();
  if (g_pipe.descriptor < 0) {
    report_error_code(kErrNotConnected);
    return -1;
  }
  if (!command) {
    report_error_code(kErrSend);
    return -1;
  }
  std::string_view text(command);
  const bool has_line_end = !text.empty() && text.back() == '\n';
  if (text.size() - (has_line_end ? 1 : 0) > static_cast<std::size_t>(kShellemulMaxCommand)) {
    report_error_code(kErrSend);
    return -1;
  }
  std::array<char, 1024>& buffer = g_pipe.buffer;
  const char* sent = command;
  std::size_t length = text.size();
  if (!has_line_end) {
    std::memcpy(buffer.data(), text.data(), length);
    buffer[length++] = '\n';
    buffer[length] = '\0';
    sent = buffer.data();
  }
  if (!write_all(g_pipe.descriptor, sent, length + 1)) {
    const int e = errno;
    std::fprintf(stderr, "sysproc write: %s\n", std::strerror(e));
    std::fprintf(stderr, "%s\n", sent);
    report_error_code(kErrSend);
    return -1;
  }
  shellemul_sent_hook();
  for (;;) {
    read_timer_hook(7);
    const ssize_t got = ::read(g_pipe.descriptor, buffer.data(), buffer.size() - 1);
    const int e = errno;
    read_timer_hook(0);
    if (got >= 0) {
      buffer[static_cast<std::size_t>(got)] = '\0';
      return parse_answer(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    }
    if (e == EINTR) continue;
    std::fprintf(stderr, "parent read: %s\n", std::strerror(e));
    return -1;
  }
}

void shellemul_quit() {
  shellemul_command("shellemul_quit");
  shellemul_disconnect(g_pipe.descriptor);
  g_pipe.descriptor = -1;
}

void shellemul_set_descriptor(int descriptor) {
  g_pipe.descriptor = descriptor < 0 ? -1 : descriptor;
}

void shellemul_reset() { g_pipe = PipeState{}; }
