// Record buffers: a growable block of words holding one record tree, with
// registered pointers that follow the block when it moves or opens a gap.
//
// The block comes from mm_realloc (zero-filled growth) and is released with
// mm_free. The tree grows only at its end: the used part of the block is the
// root's headlen + datalen words. Growth is geometric (at least doubling), so
// building a tree record by record costs amortised linear time.
//
// A registered pointer is the address of a caller's pointer variable (or of a
// field such as `current`); it stays registered until it is unregistered or
// the buffer is freed, and the variable must outlive its registration. On a
// move, registered variables that point into the old block are rebased; a null
// one stays null. `current`, when it is not registered itself, is rebased too.
//
// Building root -> list -> records: append the root, append the list with
// &buffer.current as the variable, append records and grow them with
// grow_last_record, then release_buffer_pointer(&buffer, &buffer.current).
#pragma once

#include <cstddef>
#include <cstdint>

struct RecordBuffer {
  int32_t* root = nullptr;      // start of the block; its first record is the tree's root
  int32_t* current = nullptr;   // list that new records are counted into besides the root
  std::size_t capacity = 0;     // words in the block
  std::size_t slot_count = 0;   // slots in the pointer table
  int32_t*** slots = nullptr;   // registered variables; an empty slot holds null
  std::uintptr_t attached_from = 0;  // model buffer start when attached, else 0
};

// Words the root's tree uses (0 for an empty buffer).
std::size_t buffer_used_words(const RecordBuffer* b);

// Makes room for n more words behind the tree. 1 when the block did not move,
// 2 when it moved (registered pointers rebased), 0 on failure (nothing
// changed; also when the tree would outgrow what a record length can hold).
int ensure_buffer_capacity(RecordBuffer* b, std::size_t n);

// Opens n words at p (a position in the tree, up to its end) after growing;
// answers where they are in the block, or null on failure or for a p outside
// the tree. A null p answers the block start. The words from p to the tree's
// end move n words up and registered pointers at or behind p follow; the
// opened words are zero. No datalen changes: the caller fills and counts.
int32_t* make_room_in_buffer(RecordBuffer* b, int32_t* p, std::size_t n);

// 1, or 0 when the pointer table cannot grow. A variable already registered
// keeps its one slot.
int register_buffer_pointer(RecordBuffer* b, int32_t** v);
// Empties v's slot and sets *v to null; an unregistered v changes nothing.
void unregister_buffer_pointer(RecordBuffer* b, int32_t** v);
// unregister_buffer_pointer for a non-null v.
void release_buffer_pointer(RecordBuffer* b, int32_t** v);

// Appends a record made by init_record at the end of the tree (the first one
// becomes the root) and counts its header into the root and `current`. When v
// is given it is registered and set to the new record. Null on failure.
int32_t* buffer_append_new_record(RecordBuffer* b, int32_t listtype, int32_t subtype,
                                  int32_t** v);

// Appends a copy of the record *v at the end of b's tree and counts it into
// b's root; answers the copy, or null when v or *v is null, the record is
// malformed, or on failure. *v may lie in b: it is kept pointing at the same
// record if the block moves. `source` names the buffer the record comes from
// and is not changed.
int32_t* buffer_append_record_copy(RecordBuffer* b, const RecordBuffer* source, int32_t** v);

// Appends the data words of the record *v at the end of the list *list (a
// record of b's tree) and counts them into the list and the root. Answers
// where the data went; null when the source is null or empty, the list is
// not in the tree, or on failure. *list and *v are kept pointing at the same
// records through moves.
int32_t* append_record_data(RecordBuffer* b, int32_t** list, int32_t** v);

// Adds n to the datalen of the root, of rec and of `current` (each once).
// 1, or 0 (nothing changed) when the tree would outgrow the block or a length.
int grow_record_and_lists(RecordBuffer* b, int32_t* rec, std::size_t n);

// Grows the last record rec of the tree (its end is the tree's end) by n data
// words, making room first; the caller then writes the n words behind rec's
// old data. rec's own variable follows a move only when registered. 1, or 0
// (nothing changed).
int grow_last_record(RecordBuffer* b, int32_t* rec, std::size_t n);

// Releases the block and the pointer table and zeroes the buffer. An attached
// model buffer is handed back to the model instead of being freed.
void free_record_buffer(RecordBuffer* b);

// Answers the block (the caller owns it; free with mm_free) and releases
// everything else; the buffer is zeroed.
int32_t* take_buffer_data(RecordBuffer* b);

// The buffer takes over the main model buffer until detach_model_buffer;
// model_buffer itself is registered and follows moves. Answers the block, or
// null when there is no model buffer or on failure.
int32_t* attach_model_buffer(RecordBuffer* b);
// Hands the (possibly moved and grown) block back as model_buffer with the
// buffer's capacity; the model list's records follow a move. Nothing happens
// for a buffer that is not attached.
void detach_model_buffer(RecordBuffer* b);

// Appends a copy of the record *v to the main model's root through a
// temporary attached buffer; answers the copy, or null.
int32_t* append_copy_to_model_buffer(int32_t** v);
