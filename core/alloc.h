// Word allocator and the model buffers.
//
// All record storage of the core comes in zero-filled 32-bit words. The first
// 1000 blocks of a run are recorded in a table that only free_tracked_blocks
// reads. The model lives in model_buffer (its first record is the ROOT); file
// readers and operations build records in work_buffer first.
//
// Callers decide when to grow: they compare the words they need with the
// capacity variable and ask a grower for the new total capacity. After
// grow_model_buffer the buffer may have moved: the pointer passed in is
// rebased, and the caller tells the model list through the core hooks
// (model_buffer_relocated).
#pragma once

#include <cstddef>
#include <cstdint>

// The two model buffers; capacities in words.
extern int32_t* model_buffer;
extern std::size_t model_buffer_capacity;  // 800,000 when nothing else was set
extern int32_t* work_buffer;
extern std::size_t work_buffer_capacity;   // 400,000 when nothing else was set

// Scratch buffers reserved at start-up (core_defaults_init).
extern int32_t* evaluation_buffer;         // evaluation_buffer_size + 100 words
extern std::size_t evaluation_buffer_size;
extern int32_t* drawing_list_buffer;       // a NODE list of subtype DRAWING
extern std::size_t drawing_list_capacity;
extern std::size_t drawing_list_fill;
extern int32_t* surface_buffer_a;
extern std::size_t surface_buffer_a_size;
extern int32_t* surface_buffer_b;
extern std::size_t surface_buffer_b_size;

// Fixed arena size in megabytes; 0 = off. When set, the model and work
// buffers are allocated once at that size and never grow.
extern int fixed_arena_megabytes;

constexpr std::size_t kModelBufferMinWords = 800000;
constexpr std::size_t kWorkBufferMinWords = 400000;
constexpr std::size_t kEvaluationBufferWords = 30000;
constexpr std::size_t kDrawingListWords = 100000;
constexpr std::size_t kSurfaceBufferWords = 200000;
constexpr int kMemoryReadyMarker = 999;
constexpr std::size_t kBlockTableSize = 1000;

// A new block of n zero words. Before the first model arena this raises fatal
// internal error 1186 (allocation goes on when the user continues); when the
// system has no memory the process ends through out_of_memory_exit.
int32_t* alloc_words(std::size_t n);
// Releases a block from alloc_words (null is ignored).
void free_words(int32_t* block);

// The first model arena: n zero words; sets the memory-ready marker. Fatal
// internal error 1185 when the system refuses (null when the user continues).
int32_t* init_model_arena(std::size_t n);
bool memory_is_ready();
void reset_block_table();
void free_tracked_blocks();
void preallocate_fixed_arenas();

// Grows the model buffer held in *buffer to at least n words (never below
// 800,000); *p, a pointer into that buffer (may be null), follows a move.
// Never shrinks. 0 when refused (fixed arenas) or failed; nothing changed then.
int grow_model_buffer(int32_t** p, int32_t** buffer, std::size_t n);
int grow_model_buffer_or_exit(int32_t** p, int32_t** buffer, std::size_t n);
// Grows the buffer *buffer of *capacity words to at least n words (never
// below 400,000); added words are zero. Never shrinks. With fixed arenas the
// work buffer itself is answered as done without growing.
int grow_work_buffer(int32_t** buffer, std::size_t* capacity, std::size_t n);
int grow_work_buffer_or_exit(int32_t** buffer, std::size_t* capacity, std::size_t n);
// Gives the room of the buffer *buffer of *capacity words back down to the
// least size (400,000 words), all of them zero afterwards: for a work buffer
// whose content went elsewhere. Nothing with fixed arenas, for a buffer no
// larger, or when the system refuses.
void release_work_buffer_room(int32_t** buffer, std::size_t* capacity);

// Bytes of n words, saturated at the largest size.
std::size_t words_to_bytes(std::size_t n);
// Shows the out-of-memory message and ends the process (non-zero exit code).
[[noreturn]] void out_of_memory_exit(std::size_t bytes);
// Releases the model buffer, the work buffer and the evaluation and surface
// scratch buffers.
void free_model_arenas();
// Makes sure the core and both model buffers exist and puts a fresh empty
// ROOT at the start of model_buffer.
void model_block_init();

// Inspection and test support.
std::size_t block_table_count();
bool block_table_holds(const int32_t* block);
long live_block_count();
// Frees every buffer and tracked block and puts all allocator state back to
// its start values (the memory-ready marker cleared).
void core_memory_reset();
// Every request of this module to the system allocator for at least `words`
// words fails from now on; 0 turns the simulation off.
void alloc_simulate_failure_from(std::size_t words);
