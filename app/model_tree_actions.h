// What the user does with the model tree, apart from the control: clicks and
// arrow keys that select items (Ctrl adds or removes one, Shift a range of
// siblings), the pop-up menu built for the clicked item, the visibility of
// the selected and unselected items, and a texture's new name. The selection
// of the model list stays the truth; the sink shows its look.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/model_tree_build.h"

struct ModelNode;

// ---- Selection by mouse and keys -------------------------------------------

// A click on an item: alone it becomes the only selected item; Ctrl adds it
// or takes it out; Shift selects the siblings from the last selected item up
// to it (without Ctrl the old selection goes first), and leaves the
// selection as it is when the item is no sibling of that item or is that
// item. 1 when the selection changed.
int tree_click_select(ModelTreeSink& tree, void* item, bool ctrl, bool shift);

// An arrow key (direction -1 up, +1 down) from the context item: the sibling
// there becomes the only selected item, or with Ctrl is added or taken out
// (the only selected item stays), or with Shift is added. Without a sibling
// there the context item is selected alone. The sibling becomes the context
// item. 1 when the selection changed.
int tree_key_select(ModelTreeSink& tree, int direction, bool ctrl, bool shift);

// ---- Selection level and inversion -----------------------------------------

// The list depth all selected items share (their records' level); 0 when
// they differ, an item has no record or nothing is selected.
int tree_selection_common_level();
// Inverts the selection among the children of the selected items' parents
// (each parent once): selected items become unselected, the others
// selected. Only when the items share a level other than the ROOT's. When
// the current node is left unselected the first selected node becomes
// current. 1 when the selection changed.
int tree_invert_selection(ModelTreeSink& tree);

// ---- Visibility of the selection -------------------------------------------

// Shows (1) or hides (0) every selected item. 1 when anything changed.
int tree_change_selection_visibility(ModelTreeSink& tree, int show);
// Acts on the items of the selection's level (that of its first node):
// mode 0 hides, 1 shows the unselected ones, 2 inverts every one. Nothing
// for an empty selection or the ROOT alone. 1 when anything changed.
int tree_change_unselection_visibility(ModelTreeSink& tree, int mode);
// The value Show Object gives: 1 for the ROOT, a group or no node, else the
// opposite of the record's visible state.
int tree_show_object_value(const ModelNode* node);

// ---- The pop-up menu ---------------------------------------------------------

// Command ids of the menu.
namespace tree_menu {
constexpr int kHeader = 20012, kShaded = 20025, kWireframe = 20023, kShadedAndWf = 20037,
              kHide = 20125, kVisible = 20022, kBlink = 20118, kFit = 20116, kActivate = 20448,
              kHideAll = 20127, kAutoDraw = 20129, kDelete = 20628, kRename = 20120,
              kProperties = 20021, kCollapse = 20878;
constexpr int kShowSelected = 20872, kHideSelected = 20873, kShowUnselected = 20874,
              kHideUnselected = 20875, kInvertVisibility = 20876;
constexpr int kSelectGroup = 20851, kCreateGroup = 20852, kAddToGroup = 20853,
              kDeleteFromGroup = 20854;
constexpr int kCopy = 57634, kCut = 57635, kPaste = 57637, kUndo = 57643;
}  // namespace tree_menu

// One entry: a command, a separator (id 0, no items) or a sub-menu (id 0,
// its items).
struct TreeMenuEntry {
  int id = 0;
  std::string text;
  bool enabled = true;
  bool checked = false;
  std::vector<TreeMenuEntry> items;
};

// What the menu is built from.
struct TreeMenuInput {
  ModelNode* node = nullptr;  // the hit item's node; null for empty space
  std::string item_text;      // the hit item's text
  bool busy = false;          // an operation runs
  bool full_edition = false;
  bool can_rename = false;
  bool groups_ready = false;  // the group commands are there
};

struct TreeMenu {
  std::vector<TreeMenuEntry> entries;
  // Copy, Cut, Paste and Undo of the tree: off when no item was hit.
  bool clipboard_enabled = true;
};

// The menu for the hit item (or empty space), in order.
TreeMenu tree_popup_menu(const TreeMenuInput& in);
// The entry of a command id anywhere in the menu, or null.
const TreeMenuEntry* tree_menu_find(const std::vector<TreeMenuEntry>& entries, int id);

// ---- A texture's new name ----------------------------------------------------

// The name typed over a texture's name: a differing extension (case counts)
// is cut and the old one appended ("oak.jpg" over "wood.bmp" gives
// "oak.bmp"); without an old extension the typed one stays.
std::string texture_rename_text(const std::string& old_name, const std::string& typed);
// The typed name reduced to a bare file name (the part after the last '/' or
// '\'); empty when that is empty, "." or "..", or holds a control character.
std::string texture_bare_name(const std::string& text);
// Renames the texture file old_name to the typed name: where the old file's
// folder is found (document_dir, the cache, the textures folder), the file is
// copied into the cache under the new bare name and that name is answered;
// otherwise, or when the copy fails, old_name.
std::string texture_rename_file(const std::string& old_name, const std::string& typed,
                                const std::filesystem::path& document_dir);
