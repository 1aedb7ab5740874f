// Named shared memory that another program reads: the frame block of quiet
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

// The program's frame block of quiet mode: width x height RGB pixels, rows
// from the top, then one status byte. Status codes 1 to 4 (1 a new view
// frame, 2 ray tracing running, 3 stop requested, 4 ray tracing finished)
// are stored as the code minus 1, any other code as 255; a byte other than 0
// to 3 reads as 0. The pixels are written first, the status byte last with a
// release store: a reader that sees the status sees the frame.
struct FrameBlock {
  SharedMemoryBlock memory;
  int width = 0;
  int height = 0;
};

// Creates the block (width and height each 1 to 100000, size width x height
// x 3 + 1); 1 when mapped, else 0 with the reason in frame_block_error().
int map_file(const char* name, int width, int height);
// Lets the block go (name removed).
void unmap_frame_block();
// errno value of the last failed map_file (0 after a success).
int frame_block_error();
const FrameBlock& frame_block();
// The pixel area, or null without a block.
unsigned char* frame_block_pixels();
// 1 and the size, or 0 without a block.
int frame_block_dims(int* width, int* height);
// Code 1-4, or 0 without a block or for another byte.
int frame_block_status();
// 1, or 0 without a block.
int set_frame_block_status(int code);
