// The one document of the document template. It does not own the geometry
// (the model buffer, the model list and the current node are program-wide);
// it owns the file side of the open model: the model name and its folder,
// the folder of the file dialogs, opening, inserting and saving, the
// modified flag and the save question.
#pragma once

#include <wx/docview.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/doc_files.h"
#include "model/io/clipboard.h"

struct ModelNode;

// What the open dialog asks and answers.
struct OpenDialogRequest {
  bool open = true;                 // Open, else Insert
  std::vector<OpenFilterRow> rows;  // the filter rows
  int filter_index = 1;             // 1-based; in: start row, out: chosen row
  std::string folder;               // start folder
  std::vector<std::string> paths;   // out: chosen files, absolute, in dialog order
};

// What the Save As dialog asks and answers.
struct SaveDialogRequest {
  std::vector<SaveTypeRow> rows;
  int filter_index = 1;     // 1-based, in and out
  std::string folder;       // start folder
  std::string file_name;    // proposed name
  std::string path;         // out: the chosen path, absolute
  int scope = 2;            // out: 0 selection, 1 visible, 2 all
  bool stl_text = false;    // out: "ASCII"
  bool one_per_object = false;  // out: "Separate files"
  bool numbered = false;    // out: the numbering answer
  bool encrypt = false;     // out: "Encrypt" on a native row
  int object_count = 0;     // the files a one-file-per-object save writes
};

// The document's dialogs: the real ones, or a test's script.
class DocDialogs {
 public:
  virtual ~DocDialogs() = default;
  // true for OK.
  virtual bool RunOpen(OpenDialogRequest& request) = 0;
  virtual bool RunSave(SaveDialogRequest& request) = 0;
  // The password of an enciphered native file; save mode asks it twice.
  // true for OK with the text in *password.
  virtual bool AskPassword(bool save, std::string* password) = 0;
  // The units of a part: preset and answer 0 Inches, 1 Millimeters,
  // 2 Centimeters, 3 Meters, -1 none. true for OK.
  virtual bool AskUnits(int* choice, const float extents[3]) = 0;
  // The scene and material conflict ("Note"): *scene and *materials come
  // preset and take the answer. Without a dialog the presets stand.
  virtual void AskSchemes(int* /*scene*/, int* /*materials*/) {}
  // The operation-mode chooser: 1 to 4 as chosen (1 after its close box);
  // 0 when no chooser is shown, which switches nothing.
  virtual int ChooseOperationMode() { return 0; }
};
DocDialogs& doc_dialogs();
// Replaces the real dialogs; null puts them back.
void set_doc_dialogs(DocDialogs* dialogs);

// What the document asks of the view, installed by it; null entries are
// skipped.
struct DocViewHooks {
  void (*redraw_all_views)(const char* reason) = nullptr;
  // Fits the active pane to a node (null: the whole scene): after a native
  // file's load and a paste's or a delete's result.
  void (*fit_node_after_load)(ModelNode* node) = nullptr;
  // The pane cameras and pick state back to their start.
  void (*reset_view)() = nullptr;
};
DocViewHooks& doc_view_hooks();

// Seconds of the stages of the last LoadMyDocument: the file read, the
// merge into the model, the tree rebuild, the view's fit and the redraw.
struct OpenStageTimes {
  double read = 0, merge = 0, tree = 0, fit = 0, redraw = 0;
};
const OpenStageTimes& last_open_stage_times();

// The printer platforms are kept by the preferences, above the document:
// they install the list's access here. Box values: min x, y, z, max x, y;
// cylinder: origin x, y, z, height, radius.
struct CPlatform;
struct PlatformAccess {
  // The element at an index of the list; null past its end.
  CPlatform* (*at)(int index) = nullptr;
  // The shape (0 box, 1 cylinder) and the first five values.
  int (*shape)(const CPlatform* platform, float values[5]) = nullptr;
};
PlatformAccess& platform_access();

// The curve editor sits above the document: it installs here the start of
// an edit that offsets a curve (see CShellDoc::OffsetEditCurve).
using OffsetEditStart = int (*)(int32_t* curve, int support);
OffsetEditStart& offset_edit_start();
// The curve support's end callback of that edit (support 1), installed by
// the command.
using OffsetEditDone = int (*)(int apply);
OffsetEditDone& support_offset_done();

// New Shell is a command above the document: it installs here its step
// (see CShellDoc::AddNewShell).
using AddNewShellStep = int (*)(int macro);
AddNewShellStep& add_new_shell_step();

class CShellDoc : public wxDocument {
 public:
  CShellDoc();
  ~CShellDoc() override;

  // ---- framework entries ----
  bool IsModified() const override;
  void Modify(bool modified) override;
  bool OnNewDocument() override;
  bool OnOpenDocument(const wxString& path) override;
  bool OnSaveDocument(const wxString& path) override;
  bool OnCloseDocument() override;
  bool OnSaveModified() override;

  // ---- lifecycle ----
  void SetModifiedFlag(int modified) { Modify(modified != 0); }
  // The save question: 1 to go on, 0 to stop. Asks whenever the model is
  // modified and not empty.
  int SaveModified();
  // The reset of New: undo history, model, list and tree emptied. 1.
  int ResetDocument();
  // Texture images and cache files of the document left behind.
  void FreeDocumentTextures();
  // The model name and window title from a file path ("Untitled" for an
  // empty path; a model with a name keeps it).
  void SetTitleFromPath(const std::string& path);
  static std::string FolderOfPath(const std::string& path);
  static std::string FileNameOfPath(const std::string& path);
  // Close: m_nOpenMode 0, then New.
  void OnDocumentClose();
  // A recent file by its 0-based place in the list: a failed open drops it.
  void OnFileMruFile(int index);
  // A recovered snapshot was opened: the document takes the name of the
  // file it had (empty: untitled) and its open folder back, and stays
  // modified, its work unsaved.
  void TakeRecoveredName(const std::string& name, const std::string& open_dir);
  // The title the next open shows from its load on in place of its file's
  // path (a recovered snapshot's own name); nullopt: the path.
  void SetOpenTitle(std::optional<std::string> title) { open_title_ = std::move(title); }

  // ---- opening ----
  // The open of one file: 1 loaded, 0 not, 2 refused while busy. In place:
  // the file replaces the model, which stays with its title when the file
  // does not load.
  int OpenDocumentFile(const std::string& path, bool in_place = false);
  // File > Open (open 1) and File > Insert (open 0) through the dialog.
  void OpenOrInsertFiles(int open);
  // The operation-mode chooser: the bar hidden, the chooser run, then View
  // Model shows the bar and the other modes are switched to; a redraw
  // with the reason text ends it.
  void OnChooseOperationMode();
  void ChooseOperationMode(const char* reason);
  // The dispatcher's type of a path, or 0 after saying why it cannot open.
  int CheckInputFileType(const std::string& path);
  // Reads the file and merges it into the model under parent (null: the
  // model root). 1 when records were merged.
  int LoadMyDocument(const std::string& path, int merge, int32_t* parent, int32_t* records,
                     int select);
  int RebuildModelTree(int clear, int fit, int32_t* root, int how, int select);
  // The file's scene and material groups against the model's: asks which to
  // keep (not in quiet mode) and applies the answer to both.
  void ResolveSchemeConflicts(int32_t* file_records);
  // The start file and the object library: opens the file by its absolute
  // path (the working folder stays).
  int OpenInFolder(const std::string& path);
  // Batch import of start-up; files are deleted only after they loaded.
  int LoadAndDeleteMatchingFiles(const std::string& folder, const std::string& pattern);
  // The start file of the command line; true when it opened.
  bool OpenStartFile(const wxString& path);
  // Read from Library: the object library dialog in read mode with the flag
  // and text, then each chosen item's model opened (the error locator reset
  // before the first). 1 for OK, 0 for Cancel.
  int ReadFromLibrary(int flag, const std::string& text);

  // ---- saving ----
  // Writes the model to a path (native or QNR by its extension), or with
  // m_nSaveTarget 1 to the model name in its folder. 1 written, 0 not.
  int SaveDocumentFile(const std::string& path);
  void OnFileSave();
  void OnFileSaveAs();

  // ---- Edit commands ----
  // Copy, Cut, Paste and Delete of the tree's context item (the current
  // node; the selection when several items are selected). Flag 0 may move
  // the current node to the context item, 1 keeps it.
  void OnEditCopy();
  void OnEditCut();
  void OnEditPaste();
  void OnEditDelete();
  // 1 when the clipboard took the records.
  int DoCopyClipboard(int flag, ClipboardRecord* clipboard);
  // 1 when the records went into the clipboard and out of the model.
  int DoCutClipboard(int flag, ClipboardRecord* clipboard);
  // Removes the selection from the model without copying it or recording a
  // step. 1 when something was removed.
  int DoDeleteClipboard(int flag, ClipboardRecord* clipboard);
  // 1 when the clipboard's records were merged into the model.
  int DoPasteClipboard(int flag, ClipboardRecord* clipboard);
  int PasteSecondClipboard(int flag) { return DoPasteClipboard(flag, &m_clipboard2); }
  // The confirmed delete: 1 when something was deleted or the model was
  // closed.
  int DoDeleteObject(int flag, ClipboardRecord* clipboard);
  // Edit > Undo and Edit > Redo: one step of the history, then the tree, the
  // selection and the view brought in line with the restored model.
  void OnEditUndo();
  void OnEditRedo();

  // ---- jewelry (the catalogue is app/jewelry_db.h) ----
  // The parts of a ring, each a catalogue item opened by its code and
  // placed by the stored placements (transform/model_utils.h): settings sit
  // on the shank at the shank placement, stones in the setting at the
  // setting placement; parts are found by their top-level names "shank",
  // "setting" and "stone". menu is 1 from the menus, 0 from the remote
  // control (no difference). A code without a catalogue row changes
  // nothing, not even a redraw; a part whose model does not open leaves the
  // old part and every placement as they were.
  void DoJewelryShank(int menu, const std::string& code);
  void DoJewelrySetting(int menu, const std::string& code);
  void DoJewelryStone(int menu, const std::string& code);
  // Opens the part; nothing is removed or moved.
  void DoJewelryOther(int menu, const std::string& code);
  // The texture of a texture code as the render background or environment
  // image.
  void DoJewelryBackground(int menu, const std::string& code);
  void DoJewelryEnvironment(int menu, const std::string& code);
  // A new document and both placements back to identity.
  void StartJewelry();
  void FinishJewelry() {}
  // Removes the first top-level object of that name and rebuilds the tree;
  // the document is modified. 1 also when there is none; 0 when the delete
  // failed.
  int ReplaceJewelryPart(const std::string& name);
  // The guided Build, Save, Delete and Order commands.
  void OnJewelryBuild();
  void OnJewelrySave();
  void OnJewelryDelete();
  void OnJewelryOrder();
  // A library item picked for a ring: its catalogue rows become the chosen
  // item text, the last row's offset the pending translation.
  void TakeJewelryItem(const std::string& item_file);

  // The item texts collected by Build (shank, setting, stone, other) and the
  // chosen item's "code;price;" rows of the last library pick.
  enum JewelryKind { kJewelryShank, kJewelrySetting, kJewelryStone, kJewelryOther };
  std::string m_strJewelryItems[4];
  std::string m_strChosenItem;

  // ---- members ----
  int m_bAutoSave = 0;
  int m_nOpenMode = 0;
  std::string m_strOpenDir;
  int m_nLastOpenFilter = -1;
  std::vector<SaveTypeRow> m_saveTypes;
  int m_bLibraryLoad = 0;
  std::string m_szTitle;
  std::string m_szTitleDir;
  int m_bVerifyInteractive = 1;
  int m_nSaveTarget = 2;
  ClipboardRecord m_clipboard;
  ClipboardRecord m_clipboard2;

  // The error locator's document side: the lists brought up to date with
  // the current node (while locating is on), emptied before an operation,
  // the status text shown, the located error selected in the tree.
  static void UpdateErrorLocator();
  static void ResetErrorLocator();
  static void ShowErrorLocatorStatus();
  static void SelectLocatedErrorInTree();

  // The numeric transform workers (also entered from the view's keys).
  static void TransMoveEditpt();
  static void TransScaleNumeric();
  static void TransRotateNumeric();
  static void TransMirrorNumeric();
  static void TransFixpNumeric();

  // The platform at an index (from 0) of the platform list, and the list's
  // element to edit; null when the list is empty or the index past its end.
  static const CPlatform* GetPlatform(int index);
  static CPlatform* GetPlatformNode(int index);

  // The primitive sheet over the active view (after the large-model
  // question); it makes the primitives of the stored type. The model tree
  // bar and, but in edition 4, the tools window are shown with 0 after.
  static void CreatePrimitive();

  // Opens the curve editor with an offset of the curve (a curve set or one
  // of its curves) drawn in the set's projection direction; its result comes
  // back as new curves. support 1: for the curve-support generation. 1 when
  // the editor started; 0 without an editor or after its message.
  static int OffsetEditCurve(int32_t* curve, int support);

  // A new empty part "Part" added and made current, its name edited in the
  // tree; macro 1 records the step. 0 when it could not be added.
  static int AddNewShell(int macro);

  // An operation's result on show: with drawing held, the other models
  // hidden when asked, the node and its subtree made visible, the active
  // pane's camera fitted to the node; then every view redrawn. Nothing
  // without a node.
  static void RefreshNodeAndFit(ModelNode* node, int hide_others);
  // A loaded node on show (the list head when null): with drawing held, the
  // other models hidden, the node and its subtree made visible, every pane's
  // camera fitted to the node; then every view redrawn.
  static void FitNodeAfterLoad(ModelNode* node);
  // The one camera fit of the document's commands: every pane's camera
  // (all_panes) or the active pane's fitted to the node (the whole scene
  // when null), the view told; no redraw.
  static void FitPanesToNode(ModelNode* node, int all_panes);

 private:
  std::optional<std::string> open_title_;
  int SaveOneFilePerObject(const SaveDialogRequest& request, int text);
  void BindCommands();
  void BindEditCommands();
  void BindDisplayCommands();
  void BindTransformCommands();
  void UndoOrRedo(bool redo);

  bool modified_ = false;

  wxDECLARE_DYNAMIC_CLASS(CShellDoc);
};

// The current document (the last constructed that still exists), or null.
CShellDoc* current_document();

// The path of every file a document opened, oldest first (the start file
// among them); tests and the start-up read it.
const std::vector<wxString>& opened_document_paths();

// The update rules of Copy and Cut, Paste (over the clipboard) and Delete.
bool edit_command_enabled(int command, const ClipboardRecord* clipboard);
// The update rules of Show Object, the selection's shading and Rename.
bool display_command_enabled(int command);
// Both clipboards emptied, their files deleted.
void free_document_clipboards(CShellDoc& doc);

// Jewelry Delete's work on the picked library items: each item's catalogue
// rows, thumbnail and item file, and its model after Yes to 40630. The
// count of items.
int remove_jewelry_library_items(const std::vector<std::string>& items);

// Installs the document's opener of recovered undo snapshots.
void install_document_recovery_opener();
