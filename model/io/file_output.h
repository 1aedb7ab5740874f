// The file output dispatcher: the one entry through which the document
// writes the model, a part of it or the visible objects to a file, and the
// check that reconciles a typed file suffix with the chosen format.
//
// Every write replaces the target whole or not at all (a new file in the
// target's folder renamed over it); a failure leaves an old file as it was
// and is shown to the user before the writer answers 0.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct ModelNode;

// Output type codes: the format and what is written.
enum OutputType : int {
  OUT_NATIVE = 30,            // the node's entity, or the whole model for null; marks the current node
  OUT_NATIVE_ENTITY = 31,     // the node's entity with its intersection and texture companions
  OUT_STL_BINARY = 32,        // the node's entity (normally the list head: every mesh model)
  OUT_STL_BINARY_CURRENT = 33,  // the selected groups, or the current node's entity
  OUT_STL_BINARY_VISIBLE = 34,  // the visible mesh models
  OUT_STL_TEXT = 35,          // as 32
  OUT_STL_TEXT_CURRENT = 36,  // as 33
  OUT_STL_TEXT_VISIBLE = 37,  // as 34
  OUT_DXF = 38,               // the node's entity (normally the list head: the whole model)
  OUT_DXF_CURRENT = 39,       // the current node's entity (or the given node's)
  OUT_DXF_VISIBLE = 40,       // a copy of the visible objects
  OUT_NATIVE_OBJECT = 41,     // one object as a stand-alone model
};

// What the dispatcher asks of the view and the texture library, installed by
// them; null entries are skipped.
struct FileOutputHooks {
  // The active pane camera's eye point; false when there is none.
  bool (*camera_eye)(float eye[3]) = nullptr;
  // Copies the model's texture image files into the folder.
  void (*copy_textures_to_folder)(const std::filesystem::path& folder) = nullptr;
  // Redraws every view, with the reason.
  void (*redraw_all_views)(const char* reason) = nullptr;
};
FileOutputHooks& file_output_hooks();

// STL colour flag of the Save As command: the facets' colours go into the
// binary attribute words.
extern int stl_output_colour;

// Writes the file of an output type. Records the view in the model first
// (store_view_in_model) and sets the ROOT's file version to 800. Nonzero on
// success; 0 after the user was told (an unknown type: "Internal error:
// Output file type error.").
int output_model_file(ModelNode* node, const std::filesystem::path& path, int type);

// The camera eye (from the hook) into ROOT header words 15-17 and the 2D view
// window into words 18-21; nothing without a model buffer.
void store_view_in_model();

// The writers behind the dispatcher, each for its own types.
int output_native_file(ModelNode* node, const std::filesystem::path& path, int type);
int output_standalone_object(ModelNode* node, const std::filesystem::path& path, int type);
int output_stl_file(ModelNode* node, const std::filesystem::path& path, int type);
int output_dxf_file(ModelNode* node, const std::filesystem::path& path, int type);

// A box: the path, ": cannot write file" and, when err is set, ": " and the
// system's text for it. Answers 0.
int report_cannot_write(const std::filesystem::path& path, int err);

// A stand-alone model holding a copy of entity: under a copy of the model
// ROOT's header, inside empty copies of the headers of its group and object,
// a surface-like object with the intersection and texture records that
// follow it, then the model's SCENE record and MATERIALS group. Empty for a
// ROOT (written as it is), another level or nothing to copy.
std::vector<int32_t> build_standalone_model(int32_t* entity);

// Reconciles the typed name with the chosen file type (a FileType code of
// model/io/file_input.h). A name whose suffix gives that type stays. Without
// ask the type's extension is appended. With ask: when the completed name
// (folder / name unless the name is absolute) exists the user is asked to
// overwrite it (40548 when the typed name had another suffix, else 40549);
// when it does not exist but the name had another suffix, 40550 asks whether
// to save it so; an OK appends the extension. 1 to go on with *name
// completed; 0 when the user cancelled (*name unchanged).
int output_name_check_suffix(int ask, const std::filesystem::path& folder, std::string* name,
                             int type);

// "." and the first extension of a file type code (empty for none).
std::string type_extension_with_dot(int type);

// The last chosen DXF target (STG_DXF_STORETGT), which presets the dialog.
void dxf_out_target_set(int target);
int dxf_out_target_get();

// Test support: hooks, colour flag and DXF target back to their start values.
void file_output_reset();
