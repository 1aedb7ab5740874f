// Services of libraries beside or above the view that the view window calls;
// each library installs its entries at start-up. Defaults do nothing.
#pragma once

#include <cstdint>
#include <string>

class wxBitmap;
struct ModelNode;

struct ViewHooks {
  // Marks the cached point-pick buffers stale.
  void (*set_pick_buffer_dirty)(int on);
  // Frees the cached point-pick buffers and marks them stale.
  void (*free_pick_buffers)();
  // Releases environment maps, texture objects and the like before the last
  // GL context goes.
  void (*release_gl_resources)();
  // Tells the transform tools the current standard view kind.
  void (*record_view_state)(int kind);

  // Whether a macro is being recorded (null: not).
  int (*macro_recording)() = nullptr;

  // Moving the view (null entries do nothing or answer 0):
  // a command without parameters taking part in macros (reset, replay of the
  // current line, the line recorded under the id);
  void (*macro_command)(int id) = nullptr;
  // every model tree item selected (before a fit of all objects);
  void (*select_whole_tree)() = nullptr;
  // the model shading flags set, applied to the tree items and stored;
  void (*set_model_shading)(int shaded, int wireframe) = nullptr;
  // objects whose window box lies inside the window polygon (flags 0x302)
  // selected and shown in the tree; non-zero when something was selected.
  int (*select_inside_polygon)(const int* xy, int points, int flags) = nullptr;

  // The model tree and the program, for picking, the view's context menu and
  // its display commands; null until the program installs them (a command
  // whose entry is missing stays disabled).
  // The labels of the key's tree item (how 0 a node, 1 a record), its parent's
  // and its grandparent's (empty when missing); false without an item.
  bool (*tree_item_labels)(const void* key, int how, std::string labels[3]) = nullptr;
  // Whether the record's tree item exists, and whether it is selected.
  int (*tree_item_state)(const int32_t* rec, int* selected) = nullptr;
  // The record's item selected (toggle 0: as the only one; 1: added or
  // removed), its node shown, the tree's select cause forced. 1 when found.
  int (*tree_select_record)(int32_t* rec, int toggle) = nullptr;
  // The record's item leaves the selection. 1 when found.
  int (*tree_unselect_record)(int32_t* rec) = nullptr;
  // A display change of the record's item (null: the root) and, with
  // recurse, its subtree: flags as the tree's, value -1 none. -1 without an
  // item, else 1 when anything changed.
  int (*tree_update_states)(int32_t* rec, int flags, int value, int recurse, int force) = nullptr;
  // Shows the drawable objects the tree's auto-selection shows, over the tree.
  void (*tree_autoselect_all)() = nullptr;
  // The tree's properties of the node.
  void (*tree_properties)(ModelNode* node) = nullptr;
  // The node's tree picture.
  wxBitmap (*node_bitmap)(const ModelNode* node) = nullptr;
  // The selection mode (1-4).
  int (*selection_mode)() = nullptr;
  // Whether the edition is the full product, the program is busy.
  int (*full_product_edition)() = nullptr;
  int (*program_busy)() = nullptr;

  // Hands a point pick at client pixels to the waiting point-pick loop
  // (before the view pops the Locpoint state); null: the state just pops.
  void (*locpoint_take_point)(int x, int y) = nullptr;

  // Edge-line editing while its state is current: a left press (client
  // pixels), a right release, a key press (answers the key when not taken).
  void (*edgeline_left_down)(int x, int y) = nullptr;
  void (*edgeline_right_up)() = nullptr;
  int (*edgeline_key_down)(int key) = nullptr;

  // A mouse message (MSG_*) at client pixels while the Annotate state is
  // current; null: the state ignores the mouse.
  void (*annotate_mouse)(int message, int x, int y) = nullptr;
  // A key press (Backspace, Space) at the pointer's client pixels while the
  // Annotate state is current; answers 1 when it took the key.
  int (*annotate_key)(int key, int x, int y) = nullptr;
  // The mark-up commands of the context menu on a mark-up (Edit, Move,
  // Delete) on the picked record: run 0 answers whether the command is
  // enabled, run 1 runs it. Null: the items are greyed.
  int (*markup_popup_command)(int id, int run) = nullptr;

  // Triangle editing while its state is current: a button release (1 left,
  // 3 right) at client pixels, a character or Backspace (answers 1 when
  // taken), the pick step of the bar's mode at the pointer (Space), the
  // cursor index (0, or 15-18 by the pending corners).
  void (*triedit_button_up)(int button, int x, int y) = nullptr;
  int (*triedit_key)(int ch) = nullptr;
  void (*triedit_pick_step)(int x, int y) = nullptr;
  int (*triedit_cursor)() = nullptr;

  // While the mesh texture mapping window is open: a key press (Space, the
  // arrows) at the pointer's client pixels, Shift (1) and Ctrl (2) in flags;
  // 1 when the window took the key, and the view does nothing more with it.
  int (*texture_dialog_key)(int key, int flags, int x, int y) = nullptr;

  // While a digitizer arm input runs: a key press (Space, Esc, Backspace
  // codes 32, 27, 8); 1 when the input took it.
  int (*arm_key)(int key) = nullptr;

  // After the view's window was resized: windows kept at its corner follow.
  void (*view_resized)() = nullptr;

  // A new object of the model (already inserted) into the model tree, the
  // view fitted and redrawn (the document's AddPrimitiveToModel); and the
  // document marked modified.
  void (*add_primitive_to_model)(int32_t* rec) = nullptr;
  void (*set_document_modified)() = nullptr;

  // The grid settings dialog over the grid module's values: 1 after OK,
  // when the values were stored. Null: the command stays disabled.
  int (*grid_settings_dialog)() = nullptr;
  // The status bar's info pane.
  void (*status_info_text)(const char* text) = nullptr;
  // The open Viewing page of the display options shows the program-wide
  // values again (nothing when no page is open).
  void (*show_display_page_values)() = nullptr;
};

ViewHooks& view_hooks();
void view_hooks_reset();
