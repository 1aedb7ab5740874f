// Kernel memory chains, error markers and the kernel error exit.
//
// A chain is a doubly linked list of heap blocks (newest first) that its owner
// releases whole; the chain's address is its identity. Each block has a
// 32-byte header (its links and its chain), so user areas are 16-byte aligned
// and a block leaves its chain without a walk. A fatal kernel error frees the
// current chain and leaves as a KernelError that carries the code and the
// marker it is meant for; the frame that defined the marker catches it.
#pragma once

#include <cstddef>
#include <cstdio>
#include <exception>

struct KernelBlock;

// Largest user area one block may have; larger requests fail like an
// exhausted heap.
constexpr std::size_t kKernelMaxBlock = std::size_t{1} << 34;

struct KernelError : std::exception {
  explicit KernelError(int error_code, int marker_id = 1) : code(error_code), marker(marker_id) {}
  const char* what() const noexcept override { return "surface kernel error"; }
  int code;
  int marker;
};

// A chain head. Frees its blocks when destroyed, unless they were handed over
// with kernel_chain_drop.
struct KernelChain {
  KernelChain() = default;
  KernelChain(const KernelChain&) = delete;
  KernelChain& operator=(const KernelChain&) = delete;
  ~KernelChain();
  KernelBlock* head = nullptr;
};

// Chain primitives.
int init_chain(KernelChain* chain);
// Null (chain unchanged) when the heap cannot give length bytes.
void* GIVMEM(KernelChain* chain, std::size_t length);
int RELMEM(KernelChain* chain, void* p);
int SYSMEM(KernelChain* chain, void* p);
int free_sysmem_block(void* p);
KernelChain* free_chain(KernelChain* chain);
void splice_chain(KernelChain* source, KernelChain* target);
void dump_chain(KernelChain* chain);
// The blocks leave the chain without being freed; each belongs to whoever
// holds its pointer and is released with free_sysmem_block.
void kernel_chain_drop(KernelChain* chain);
std::size_t kernel_chain_length(const KernelChain* chain);

// Operations on the current chain. kernel_alloc never returns null: a failed
// allocation is kernel error 2.
void* kernel_alloc(std::size_t length);
void* kernel_calloc(std::size_t count, std::size_t size);
int kernel_free(void* p);
// Frees the current chain and raises the code at the current marker. Never
// returns; with the marker undefined it warns and raises all the same.
[[noreturn]] void kernel_memory_error(int code);

// Markers.
void define_marker(int id);
int undefine_marker(int id);
// Raises KernelError{status, id} when id is defined (status 0 counts as 1);
// otherwise warns and returns 1.
int jump_to_marker(int id, int status);
int new_marker_id();

// Defines a marker for the length of a scope.
class KernelMarker {
 public:
  explicit KernelMarker(int id) : id_(id) { define_marker(id); }
  KernelMarker(const KernelMarker&) = delete;
  KernelMarker& operator=(const KernelMarker&) = delete;
  ~KernelMarker() { undefine_marker(id_); }
  int id() const { return id_; }

 private:
  int id_;
};

// The frame of one kernel operation: a fresh current chain and marker 1
// (defined here unless an enclosing operation on this thread has it), both
// put back as they were when the scope ends. The chain is freed then, unless
// keep_results handed its blocks to the caller.
class KernelOperation {
 public:
  KernelOperation();
  KernelOperation(const KernelOperation&) = delete;
  KernelOperation& operator=(const KernelOperation&) = delete;
  ~KernelOperation();
  KernelChain* chain() { return &chain_; }
  void keep_results() { kernel_chain_drop(&chain_); }

 private:
  static bool enter(KernelChain* chain);

  KernelChain chain_;
  KernelChain* previous_chain_;
  int previous_marker_;
  bool own_marker_;
};

// Trace settings (all off unless a test sets them).
void kernel_set_trace(std::FILE* stream, bool dump, const KernelChain* filter);
