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

// Appends one entity with the headers of its group and object to the copy
// buffer *buffer (grown as needed; size hint in words for a first buffer).
// *last is the word offset in the buffer of the record inserted last (-1
// before the first); it is updated. 1, or 0 when memory is short or the
// entity lies outside the model.
int clipboard_add_entity(int32_t* entity, std::vector<int32_t>* buffer, std::ptrdiff_t* last,
                         std::size_t size_hint);

// The visible objects of the model (or of entity's tree: the ROOT for null)
// into copy, named as copies; no file is written. 1, or 0 when nothing is
// visible or memory is short.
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
// first pasted record of the model buffer's tree (as the design names it:
// the last inserted record that is not an intersection or texture record),
// or null with *error set (kPaste... codes; left 0 when the file could not be
// read). *grown is set when the model buffer had to grow. Model list nodes
// are not updated: the document rebuilds them.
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
  // Merges the mesh group src into the mesh group target (both ICKTXT) and
  // answers the merged group that replaces target in the model; default null
  // (the children are inserted instead).
  int32_t* (*merge_mesh_groups)(int32_t* target, const int32_t* src);
  // The mesh data of the ICSURF objects just inserted after `object` is
  // moved to object's group's mesh; default 1.
  int (*relink_mesh_objects)(int32_t* group);
};
ClipboardMeshOps& clipboard_mesh_ops();
void clipboard_mesh_ops_reset();
