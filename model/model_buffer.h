// Growth of the model and work buffers, and the tag list.
//
// The buffers grow by the program's rules; since model list nodes and tags
// hold word offsets from the buffer start, a move needs no rebasing of them.
// The tag list keeps records that a command works on across record
// deletions: a tag is a small handle to a word offset in model_buffer that
// model_list_delete moves back when records before it go away.
#pragma once

#include <cstddef>
#include <cstdint>

// Grows the model buffer to 1.5 x (model tree + work tree) words when the
// two together reach two thirds of its capacity; then, when the work tree is
// smaller than half the new capacity, grows the work buffer to that half.
// *model_pos (into model_buffer) and *work_pos (into work_buffer) follow
// moves; either may be null. Ends the process when memory runs out. 1.
int model_buffer_reserve(int32_t** model_pos, int32_t** work_pos);
// Reallocates the model buffer to `words` (never below the store's minimum,
// never cutting the tree); *model_pos follows. 1.
int model_buffer_resize(int32_t** model_pos, std::size_t words);
// Grows the work buffer to words x 3 / 2. 1.
int work_buffer_reserve(std::size_t words);
// Adds words to the record offset of every model list node that has one.
void model_nodes_shift_all(std::ptrdiff_t words);

// Registers the record (a record of model_buffer other than the ROOT);
// answers its tag (>= 1), or 0 for the ROOT, a record outside the buffer, or
// when the table cannot grow ("Cannot realloc taglist" is shown).
int taglist_add(const int32_t* record);
// Unregisters a tag; 1 when it was registered.
int taglist_remove(int tag);
// The record of a tag; null for an unknown tag or one whose record was
// deleted.
int32_t* taglist_get(int tag);
// Adds words to every registered offset.
void taglist_shift(std::ptrdiff_t words);
// Records behind the deleted span [record, record + words) move back by its
// length; tags inside it lose their record. Call before the words go.
void taglist_span_deleted(const int32_t* record, std::ptrdiff_t words);
// taglist_span_deleted for the record's own length.
void taglist_record_deleted(const int32_t* record);
// Tags behind offset `at` (inclusive) move by words (record inserted there).
void taglist_shift_from(std::ptrdiff_t at, std::ptrdiff_t words);
std::size_t taglist_count();
// Test support and model close: forgets every tag.
void taglist_clear();
