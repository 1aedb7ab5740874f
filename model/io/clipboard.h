// Copy, cut, paste, delete and Copy All on the model buffer.
//
// Copy puts a ROOT-topped copy of the selected entities, with the headers of
// their enclosing groups and objects, into the clipboard buffer and writes it
// as a model file "RVcopypaste" + three digits + ".cvl" in the private
// temporary folder; paste always reads that file back, so what was copied
// survives later edits of the model. Mesh-context handles (header word 26)
// never travel: every copy and every pasted record has 0 there, and the file
// carries the triangles of mesh groups as mesh sections.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

// The document's clipboard.
struct ClipboardRecord {
  int32_t document_words[5] = {};  // the document's own
  // The clipboard tree (one ROOT at its start); its size is the capacity in
  // words, empty when nothing is held in memory.
  std::vector<int32_t> buffer;
  int32_t level = 4;               // lowest listdepth copied (0-3); 4 before any copy
  std::filesystem::path file;      // the clipboard file; empty when none
  int32_t document_word9 = 0;      // the document's own
};

// The copy of the visible objects that the file output writes.
struct CollectedCopy {
  int32_t first = -1;
  int32_t words1_4[4] = {};
  // A ROOT-topped record tree; its size is the capacity in words, empty when
  // nothing was copied.
  std::vector<int32_t> buffer;
  int32_t level = 0;               // lowest listdepth among the copied entities
};

// Paste error codes (the document words them with strings 40421-40425).
constexpr int kPasteRootToLeaf = 2;    // 40421 "Can not copy root to leaf level."
constexpr int kPasteEmpty = 4;         // 40422 "Clipboard has no data."
constexpr int kPasteLevel = 5;         // 40423 "The Cut/Copy object level does not match paste level"
constexpr int kPasteKind = 6;          // 40424 "Can not Cut/Copy/Paste curves and surfaces."
// The interface text of a paste error code (40425 "Can not paste." for any
// other code).
int paste_error_string_id(int code);

// Copies the selection, or entity when at most one tree item is selected,
// into the clipboard and its file. 1 on success.
int clipboard_copy(int32_t* entity, ClipboardRecord* clip);

// Copies entity alone (not the selection; names kept) into the clipboard
// and its file, as clipboard_copy does. 1 on success.
int clipboard_copy_entity(int32_t* entity, ClipboardRecord* clip);

// Where clipboard_add_entity goes on: the record inserted last (word offset
// in the copy buffer, -1 before the first) and the source group and object
// whose header copies the last entity went into, so that entities of one
// group (one object) share one copy of its header.
struct ClipboardInsertState {
  std::ptrdiff_t last = -1;
  const int32_t* source_group = nullptr;
  std::ptrdiff_t group_copy = -1;
  const int32_t* source_object = nullptr;
  std::ptrdiff_t object_copy = -1;
};

// Appends one entity of the model with the headers of its group and object,
// and the INTERSET2, INTERTMP and TEXTURE_SPACE records right behind it, to
// the copy buffer *buffer (grown as needed; size_hint in words sizes a first
// buffer). A ROOT replaces the buffer with a copy of itself. Mesh groups in
// the copy borrow the model's mesh-context handles (for the write that
// follows; never freed through the copy). 1, or 0 for an entity outside the
// model.
int clipboard_add_entity(int32_t* entity, std::vector<int32_t>* buffer,
                         ClipboardInsertState* state, std::size_t size_hint);

// The visible objects of the model's groups into copy, named as copies; no
// file is written. entity (the model's ROOT when null) gives the level when
// one item or none is selected. Mesh groups of the copy borrow the model's
// handles, as with clipboard_add_entity. 1, or 0 when nothing is visible.
int copy_visible_objects(int32_t* entity, CollectedCopy* copy);

// Where and how paste places the pasted objects (only for callers that pass
// a point or a transform).
struct PastePlacement {
  const float* point = nullptr;  // 3 floats, or null
  float direction[3] = {0, 0, 1};
  int mode = 0;                  // 1: the objects' stored points are the reference
  float offset = 0;
  const float* transform = nullptr;  // 3 x 4 matrix, or null
};

// Pastes the clipboard file at the level of target (the ROOT for null). The
// pasted mesh groups take the meshes the file brings (handed over, never
// shared). Answers the last inserted record that is not an intersection or
// texture record (else the last inserted), or null with *error set (kPaste...
// codes; left as it was when the file could not be read or a mesh could not
// be moved). *grown is set when the model buffer had to grow. Model list
// nodes are not updated: the document rebuilds them.
int32_t* clipboard_paste(int32_t* target, ClipboardRecord* clip, int* error, int* grown,
                         const PastePlacement* placement = nullptr, int no_topology = 0);

// The placement step of paste on the clipboard buffer.
void paste_place_objects(ClipboardRecord* clip, const float point[3], const float direction[3],
                         int mode, float offset);

// Every displayed POLYHD and SURFACE-class object of the model (only the
// visible ones with visible_only) gathered into a new COLLECTION group "ALL"
// or "VISIBLE": into the clipboard when one is given, else appended to the
// model hidden. The new group (the clipboard's or the model's), or null with
// *error = kPasteKind when nothing was collected.
int32_t* copy_all(int32_t* entity, ClipboardRecord* clip, int visible_only, int* error);

// Deletes the selected entities from the model buffer (highest address
// first) and releases the model list; the document rebuilds it. 1, or 0 when
// a mesh update failed.
int selection_delete();
// selection_delete with several tree items selected, else model_list_delete
// of the node.
struct ModelNode;
int delete_selected_or_current(ModelNode* node);

// A copy of the record whose buffer holds the tree with twice its size as
// capacity; clipboard_record_free_clone releases it.
void clipboard_record_clone(std::unique_ptr<ClipboardRecord>* out, const ClipboardRecord& rec);
void clipboard_record_free_clone(std::unique_ptr<ClipboardRecord>* slot);

// Mesh operations of paste and delete that the mesh operations library
// installs; the defaults answer as noted.
struct ClipboardMeshOps {
  // Merges the clipboard's mesh group src into the model's mesh group
  // target (both ICKTXT): afterwards target holds src's objects after its
  // own, with their triangles in target's mesh. 1 done, 0 failed (nothing
  // changed). Default null: not available.
  int (*merge_mesh_groups)(int32_t* target, int32_t* src);
  // Moves the triangles of src's ICSURF objects into target's mesh, where
  // copies of those objects were inserted (the objects listed in `objects`,
  // records of target). 1 done, 0 failed. Default null: not available.
  int (*relink_mesh_objects)(int32_t* target, int32_t* src, const std::vector<int32_t*>& objects);
};
ClipboardMeshOps& clipboard_mesh_ops();
void clipboard_mesh_ops_reset();
