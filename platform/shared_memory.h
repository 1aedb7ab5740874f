// Named shared memory that another program reads: the image block of quiet
// mode. The block is made by this process alone (never opened when it already
// exists), readable and writable by the user only, and its name is removed
// again when the process lets it go.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// 1 to 29 characters of A-Z, a-z, 0-9, '.', '_' and '-', not only dots.
bool shared_memory_name_valid(std::string_view name);

class SharedMemoryBlock {
 public:
  SharedMemoryBlock() = default;
  SharedMemoryBlock(const SharedMemoryBlock&) = delete;
  SharedMemoryBlock& operator=(const SharedMemoryBlock&) = delete;
  ~SharedMemoryBlock() { close(); }

  // Creates the block "/<name>" exclusively with mode 0600, sizes it and maps
  // it for reading and writing. 0 on success; otherwise the errno value
  // (EINVAL for an invalid name or a size of 0, EEXIST when the name is
  // taken, EBUSY when this object already holds a block) and nothing is left.
  int create(std::string_view name, std::size_t size);
  // Unmaps the block and removes its name; nothing when none is held.
  void close();

  bool is_open() const { return data_ != nullptr; }
  unsigned char* data() const { return data_; }
  std::size_t size() const { return size_; }
  const std::string& name() const { return name_; }

 private:
  unsigned char* data_ = nullptr;
  std::size_t size_ = 0;
  std::string name_;  // with the leading '/'
};

// The program's image block of quiet mode: width x height pixels of 3 bytes
// and one status byte. map_file creates it (width and height each 1 to
// 100000); 1 when the block is mapped, else 0 with the reason in
// shared_image_error(). unmap_shared_image lets it go (name removed).
int map_file(const char* name, int width, int height);
void unmap_shared_image();
// errno value of the last failed map_file (0 after a success).
int shared_image_error();
// The program's block (not open when none was mapped).
const SharedMemoryBlock& shared_image_block();
