// Record tree navigation and in-place editing.
//
// Every editing operation takes the tree's top record (`root`) as its frame:
// length changes are carried to every enclosing record up to and including the
// root, and the words that move are those between the edit point and the end of
// that tree. Nothing here grows a buffer: callers make room first. For trees that
// lie in `model_buffer` or `work_buffer` the room is checked against the buffer's
// capacity and an insert that would not fit is refused; for other buffers the
// caller alone answers for the room.
//
// Walks over children never leave the parent's headlen + datalen words; a child
// whose lengths do not fit in its parent ends the walk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// While on (the start value), deleting, replacing or copying over a record of the
// main model calls the record-change hooks of the shell table.
extern int& record_undo_enabled;  // core_settings().record_undo_enabled
// Restores the start values of this module's program-wide state.
void tree_edit_reset();

// Children. A missing child is fatal internal error 1183; when the user chooses
// to continue, the answer is null.
int32_t* get_nth_child(int32_t* list, int n);
int32_t* get_last_child(int32_t* list);
// 0 for a record that is not a NODE list.
int count_child_records(const int32_t* list);
int count_children_of_subtype(const int32_t* list, int32_t subtype);
// Header words 18 and 19 (display-list handles) of every mesh, surface or
// empty object at or below the entity go to 0.
void entity_reset_list_ids(int32_t* entity);
// 1-based position among the parent's children counting only those that pass the
// filter: 0 every child, 9999 SURFACE-class and POLYHD children, any other value
// children whose maintype or subtype equals it. The children of a POLYHD all
// count. A record not among its parent's children is fatal internal error 1184;
// when the user chooses to continue, the answer is 0.
int get_child_ordinal(const int32_t* rec, const int32_t* root, int32_t filter);
// The record that directly encloses rec inside root, or null. Every record that
// lies inside an OBJECT answers that OBJECT, whatever depth it lies at.
int32_t* find_parent_record(int32_t* rec, int32_t* root);
// Writes one line "%d. type: %d\n" per child to the error stream.
void print_child_types(const int32_t* list);

// Inserting copies. Each answers the position of the new record, or null when the
// insert was refused (the target is not in the tree, or the tree's buffer has no
// room); a refused insert changes nothing. A source may lie anywhere, even inside
// the tree.
int32_t* firstinsert(int32_t* list, int32_t* root, const int32_t* src);
// A null list stands for the root. A null source inserts nothing and answers the
// list's end.
int32_t* lastinsert(int32_t* list, int32_t* root, const int32_t* src);
int32_t* nextinsert(int32_t* rec, int32_t* root, const int32_t* src);
// lastinsert into a list the caller knows to be one of root's own children,
// without searching the root's children for it.
int32_t* lastinsert_in_child(int32_t* child, int32_t* root, const int32_t* src);
// lastinsert into a list the caller knows to be one of child's own children,
// child one of root's own children.
int32_t* lastinsert_in_grandchild(int32_t* child, int32_t* list, int32_t* root, const int32_t* src);
// The n words of records at src appended to child, a list (NODE) the caller
// knows to be one of root's own children: insert_record_words at its end
// without searching the root's children.
int32_t* lastinsert_words_in_child(int32_t* child, int32_t* root, const int32_t* src, int32_t n);

// Removes the record (deleting the root empties it). 1 done, 0 refused.
int delete_record(int32_t* rec, int32_t* root);
// Removes each record as delete_record does, the last in the tree first (a
// record given twice once, null passed over). Answers how many were removed.
int delete_records(std::vector<int32_t*> recs, int32_t* root);
// Puts a copy of src in rec's place; later records move by the size difference.
// 1 done, 0 refused.
int replace_record(int32_t* rec, int32_t* root, const int32_t* src);
// Copies headlen + datalen words of src over dst; nothing else changes, but
// the copy keeps no mesh-context handle (word 26 of ICKTXT groups is 0).
void copy_record(int32_t* dst, const int32_t* src);
// Copies only src's header; the copy has datalen 0 and no mesh-context handle.
void copy_record_header(int32_t* dst, const int32_t* src);

// Word movers under the edits. The position is clamped into the list's data for
// an insert; a removal outside the list's data (or reaching past its end) is
// refused. 1 done, 0 refused (the tree unchanged).
int insert_record_words(int32_t* pos, int32_t* list, int32_t* root, const int32_t* src,
                        int32_t n);
int remove_record_words(int32_t* pos, int32_t* list, int32_t* root, int32_t n);
// Adds n to the datalen of rec and of every record enclosing it, up to and
// including the root. Refused (0) when rec is not a record of the tree or a
// length would go negative.
int add_to_datalen_upwards(int32_t* rec, int32_t* root, int32_t n);
// Move the words [pos, end) n words up (to pos + n) or down (to pos - n).
void shift_words_up(int32_t* pos, std::size_t n, int32_t* end);
void shift_words_down(int32_t* pos, std::size_t n, int32_t* end);
