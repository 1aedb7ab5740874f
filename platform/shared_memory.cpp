#include "platform/shared_memory.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

bool shared_memory_name_valid(std::string_view name) {
  if (name.empty() || name.size() > 29) return false;
  bool only_dots = true;
  for (const char c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == '-';
    if (!ok) return false;
    if (c != '.') only_dots = false;
  }
  return !only_dots;
}

int SharedMemoryBlock::create(std::string_view name, std::size_t size) {
  if (data_) return EBUSY;
  if (!shared_memory_name_valid(name) || size == 0) return EINVAL;
  std::string full = "/";
  full += name;
  const int fd = ::shm_open(full.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  // The mode may have been narrowed by the umask; widen it to exactly 0600.
  int err = 0;
  if (::fchmod(fd, 0600) != 0 || ::ftruncate(fd, static_cast<off_t>(size)) != 0) err = errno;
  void* p = MAP_FAILED;
  if (!err) {
    p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) err = errno;
  }
  ::close(fd);
  if (err) {
    ::shm_unlink(full.c_str());
    return err;
  }
  data_ = static_cast<unsigned char*>(p);
  size_ = size;
  name_ = std::move(full);
  return 0;
}

void SharedMemoryBlock::close() {
  if (!data_) return;
  ::munmap(data_, size_);
  ::shm_unlink(name_.c_str());
  data_ = nullptr;
  size_ = 0;
  name_.clear();
}

namespace {

FrameBlock g_frame;
int g_frame_error = 0;

}  // namespace

int map_file(const char* name, int width, int height) {
  if (!name || width < 1 || width > 100000 || height < 1 || height > 100000) {
    g_frame_error = EINVAL;
    return 0;
  }
  const std::size_t size =
      static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3u + 1u;
  g_frame_error = g_frame.memory.create(name, size);
  if (g_frame_error != 0) return 0;
  g_frame.width = width;
  g_frame.height = height;
  return 1;
}

void unmap_frame_block() {
  g_frame.memory.close();
  g_frame.width = g_frame.height = 0;
}

int frame_block_error() { return g_frame_error; }

const FrameBlock& frame_block() { return g_frame; }

unsigned char* frame_block_pixels() { return g_frame.memory.data(); }

int frame_block_dims(int* width, int* height) {
  if (!g_frame.memory.is_open()) return 0;
  if (width) *width = g_frame.width;
  if (height) *height = g_frame.height;
  return 1;
}

int frame_block_status() {
  if (!g_frame.memory.is_open()) return 0;
  unsigned char& byte = g_frame.memory.data()[g_frame.memory.size() - 1];
  const unsigned char b = std::atomic_ref<unsigned char>(byte).load(std::memory_order_acquire);
  return b <= 3 ? b + 1 : 0;
}

int set_frame_block_status(int code) {
  if (!g_frame.memory.is_open()) return 0;
  const unsigned char b = code >= 1 && code <= 4 ? static_cast<unsigned char>(code - 1) : 255;
  unsigned char& byte = g_frame.memory.data()[g_frame.memory.size() - 1];
  std::atomic_ref<unsigned char>(byte).store(b, std::memory_order_release);
  return 1;
}
