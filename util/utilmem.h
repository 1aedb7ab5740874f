// Allocator of the numeric library, memory-release callbacks, typed handles
// and the library's status codes.
//
// Every block of the library (and the core's record buffers, the mesh
// kernel's arrays, the STL stream) goes through mm_malloc/mm_realloc, which
// hand out zero-filled memory. Blocks come from the C run time's malloc, so
// mm_free and free are interchangeable.
#pragma once

#include <cstddef>

// Status codes answered by the library's functions (0 for success).
enum UtilStatus : int {
  UTIL_OK = 0,
  UTIL_ERR_PROPERTY = 1,         // unknown property, or current direction not 0/1
  UTIL_ERR_VALUE = 2,            // bad property value
  UTIL_ERR_NO_CONSTRUCTOR = 3,   // basis type has no registered constructor
  UTIL_ERR_REFUSED = 5,          // basis constructor refused the object
  UTIL_ERR_ARGUMENT = 6,         // bad handle or argument
  UTIL_ERR_NO_MEMORY = 7,        // mm_malloc or mm_realloc answered null
  UTIL_ERR_LOCAL_PARAMETER = 8,  // local parameter where a global one was expected
  UTIL_ERR_NO_BREAKPOINTS = 9,   // breakpoint vector missing or empty
  UTIL_ERR_NOT_CONVERTIBLE = 11, // basis type cannot be converted by this method
  UTIL_ERR_NOT_EVALUATED = 12,   // no basis object could evaluate the point
  UTIL_ERR_SINGULAR = 13,        // a span matrix could not be inverted
};

// ---- allocator -------------------------------------------------------------

// A zero-filled block of size bytes, or null (size 0 gives null silently).
// When malloc fails the release callbacks run and the allocation is retried
// while they report that they freed something.
void* mm_malloc(std::size_t size);

// Resizes block (null: allocates) from old_size to new_size bytes; the bytes
// from old_size on are zero. Null on failure, the old block then stays valid
// and unchanged. A new_size of 0 leaves an existing block as it is and
// returns it (null for a null block).
void* mm_realloc(void* block, std::size_t old_size, std::size_t new_size);

// Frees a block of mm_malloc/mm_realloc/util_strdup; null is ignored.
void mm_free(void* block, std::size_t size = 0);

// Copy of text (free with mm_free), or null for a null text or no memory.
char* util_strdup(const char* text);

// ---- memory-release callbacks ----------------------------------------------

// Answers nonzero when it freed memory.
using MemoryReleaseCallback = int (*)(void* arg);

// Registers callback with arg in the first empty slot or a new one; answers
// the slot number, or -1 while the table is busy or when it cannot grow.
int register_memory_release_callback(MemoryReleaseCallback callback, void* arg);

// Runs every registered callback in slot order; answers the OR of their
// results. Answers 0 without calling anything while the table is busy (so a
// callback that allocates does not recurse).
int release_memory_callbacks();

// Tests only: drops every registration and frees the table.
void reset_memory_release_callbacks();

// ---- texts -----------------------------------------------------------------

// Text of a run-time error number; "unknown error code d=%d, x=%x" for a
// number the system has no message for. Valid until the next call.
const char* util_error_text(int errnum);

// Text of a library status code.
const char* util_status_text(int status);

// ---- handles ---------------------------------------------------------------

struct SplineContext;
struct BasisObject;

enum UtilHandleKind : int {
  UTIL_HANDLE_CONTEXT = 1,  // data: a spline definition context
  UTIL_HANDLE_BASIS = 2,    // data: a basis object owned by a context
  UTIL_HANDLE_PATCH = 3,    // data: an extracted patch
};

// The library's typed handle; it owns what data points to.
struct UtilHandle {
  int kind;
  void* data;
};

// How handles of one kind release their data and lead to a context or basis
// object. The module that creates handles of a kind installs its entry before
// handing out the first one; a kind without an entry is an opaque block.
struct UtilHandleKindOps {
  void (*release)(UtilHandle* handle);  // frees handle->data; not the handle
  SplineContext* (*context)(const UtilHandle* handle);
  BasisObject* (*basis_object)(const UtilHandle* handle);
};

// Installs (or with null removes) the entry of kind 1, 2 or 3.
void util_handle_set_kind_ops(int kind, const UtilHandleKindOps* ops);

// A new handle, or null when memory runs out.
UtilHandle* new_util_handle(int kind, void* data);

// Releases the handle's data by kind (opaque kinds with mm_free), then the
// handle. Null is ignored.
void free_util_handle(UtilHandle* handle);

// The context / basis object a handle leads to, or null.
SplineContext* util_handle_context(const UtilHandle* handle);
BasisObject* util_handle_basis_object(const UtilHandle* handle);
