#include "model/io/file_output.h"

#include <functional>
#include <system_error>

#include "core/alloc.h"
#include "core/core_defaults.h"
#include "core/file_io.h"
#include "core/header_fields.h"
#include "core/native_file.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/scene.h"
#include "core/shell.h"
#include "core/tree_edit.h"
#include "formats/dxf_export.h"
#include "formats/dxf_write.h"
#include "formats/export_options.h"
#include "model/io/clipboard.h"
#include "model/io/file_input.h"
#include "model/front_utils.h"
#include "model/io/mesh_model_file.h"
#include "model/model_list.h"
#include "model/op_history.h"
#include "model/selection.h"
#include "model/io/stl_records.h"

namespace fs = std::filesystem;

int stl_output_colour = 0;

namespace {

// Interface texts.
constexpr int kNotPolyhedron = 40533;     // IDS_NOT_PHD
constexpr int kInternalDataError = 40534; // IDS_INTERR_DSTRUCT
constexpr int kNothingVisibleDxf = 40536; // IDS_NOSAVE_VDXF
constexpr int kCannotWrite = 40537;       // IDS_CANNOT_WRITE
constexpr int kSuffixOverwrite = 40548;   // IDS_FFORMAT_ERR
constexpr int kOverwrite = 40549;         // IDS_FILE_OVERWRITE
constexpr int kSuffixSave = 40550;        // IDS_FFORMAT_ERR2
constexpr int kSplitShellSave = 41526;    // IDS_QNR_SPLIT_SAVE_SELECTION

FileOutputHooks g_hooks;
int g_dxf_target = 0;

// A writer's failure: its own text when it stored one, else the path,
// ": cannot write file" and the reason when there is one (err, else the
// error the writer met, caught by output_model_file).
int report_failure(const std::string& stored, const fs::path& path, int err = 0) {
  if (stored.empty())
    report_cannot_write(path, err != 0 ? err : caught_file_error());
  else
    MsgBoxOk(stored.c_str());
  return 0;
}

std::string with_name(std::string text, const std::string& name) {
  const std::size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, name);
  return text;
}

// The progress window around a native write.
class OutputProgress {
 public:
  OutputProgress() {
    file_progress_reset();
    file_progress_set_title("Tarvolund file output");
    file_progress_set_label("Output");
    file_progress_show();
  }
  ~OutputProgress() { file_progress_hide(); }
  OutputProgress(const OutputProgress&) = delete;
  OutputProgress& operator=(const OutputProgress&) = delete;
};

int level_of(const int32_t* rec) { return listdepth_of_subtype(rec_subtype(rec)); }

bool in_model(const int32_t* rec) {
  return rec && model_buffer && std::less_equal<const int32_t*>()(model_buffer, rec) &&
         std::less<const int32_t*>()(rec, rec_end(model_buffer));
}

// The entity of the node, else of the current node.
int32_t* node_or_current_entity(const ModelNode* node) {
  if (int32_t* e = model_node_entity(node)) return e;
  return model_node_entity(current_node);
}

// The end of the run of intersection and texture records that directly
// follow rec among its siblings in the model.
int32_t* companions_end(int32_t* rec) {
  int32_t* end = rec_end(rec);
  int32_t* parent = find_parent_record(rec, model_buffer);
  if (!parent) return end;
  int32_t* parent_end = rec_end(parent);
  while (end < parent_end && is_interset_or_texture_space(end) &&
         rec_totlen(end) > 0 && end + rec_totlen(end) <= parent_end)
    end += rec_totlen(end);
  return end;
}

// A surface-like entity of the model with its companions as a GROUP named
// name; empty when it has none.
std::vector<int32_t> group_with_companions(int32_t* entity, const char* name) {
  std::vector<int32_t> group;
  if (!in_model(entity) || !is_surface_like_record(entity)) return group;
  int32_t* end = companions_end(entity);
  if (end == rec_end(entity)) return group;
  const int32_t hl = get_header_length_for_subtype(GROUP);
  group.assign(static_cast<std::size_t>(hl + (end - entity)), 0);
  init_record(group.data(), NODE, GROUP);
  group[W_DATALEN] = 0;
  set_record_name(group.data(), name);
  for (int32_t* r = entity; r < end; r += rec_totlen(r)) lastinsert(nullptr, group.data(), r);
  return group;
}

// The model's MATERIALS group, or null.
int32_t* materials_group() {
  int32_t* found = nullptr;
  rec_for_each_child(model_buffer, [&](int32_t* c) {
    if (rec_subtype(c) == MATERIALS) found = c;
    return found == nullptr;
  });
  return found;
}

// STL output of one entity as types 32 and 35 take it; *stored gets the text
// of a refusal.
int write_stl_by_level(int type, int32_t* entity, const fs::path& path, int format,
                       std::string* stored) {
  switch (level_of(entity)) {
    case LEVEL_ROOT:
      return write_stl_meshes(type, path, 0, format, stl_output_colour);
    case LEVEL_GROUP:
      return write_stl_entity(type, entity, path, 0, format, stl_output_colour, 0);
    case LEVEL_OBJECT:
      return write_stl_entity(type, find_parent_record(entity, model_buffer), path, 0, format,
                              stl_output_colour, 0);
    default:
      if (type == OUT_STL_TEXT)
        return write_stl_entity(type, entity, path, 0, format, stl_output_colour, 0);
      *stored = interface_text(kInternalDataError, "Internal error, data structures. ");
      return 0;
  }
}

// Types 33 and 36 with several groups selected: all of them into one file.
int write_selected_groups(int type, const fs::path& path, int format) {
  ModelNode* first = selection_first_node();
  if (!write_stl_entity(type, model_node_entity(first), path, 0, format, stl_output_colour, 1))
    return 0;
  int32_t* last = nullptr;
  for (ModelNode* n = first; n; n = selection_next_node(n)) {
    int32_t* e = model_node_entity(n);
    if (!e) continue;
    last = e;
    if (level_of(e) == LEVEL_OBJECT) continue;
    if (!write_stl_entity(type, e, path, 0, format, stl_output_colour, 2)) return 0;
  }
  return write_stl_entity(type, last, path, 0, format, stl_output_colour, 3);
}

}  // namespace

FileOutputHooks& file_output_hooks() { return g_hooks; }

void store_view_in_model() {
  if (!model_buffer) return;
  float eye[3];
  if (g_hooks.camera_eye && g_hooks.camera_eye(eye)) set_root_vector15(model_buffer, eye);
  set_root_float_pairs18(model_buffer, core_world_window);
}

namespace {
int output_by_type(ModelNode* node, const fs::path& path, int type);
}  // namespace

int output_model_file(ModelNode* node, const fs::path& path, int type) {
  // A failed save gives one box naming the file and the reason; an error of
  // a save that still succeeded gets its own box.
  int err = 0;
  int ok = 0;
  {
    FileErrorCatch caught;
    ok = output_by_type(node, path, type);
    err = caught.error();
  }
  if (ok && err != 0) report_write_error(err);
  return ok;
}

namespace {

int output_by_type(ModelNode* node, const fs::path& path, int type) {
  store_view_in_model();
  if (model_buffer) set_root_file_version(model_buffer, 800);
  switch (type) {
    case OUT_NATIVE:
    case OUT_NATIVE_ENTITY:
      return output_native_file(node, path, type);
    case OUT_STL_BINARY:
    case OUT_STL_BINARY_CURRENT:
    case OUT_STL_BINARY_VISIBLE:
    case OUT_STL_TEXT:
    case OUT_STL_TEXT_CURRENT:
    case OUT_STL_TEXT_VISIBLE:
      return output_stl_file(node, path, type);
    case OUT_DXF:
    case OUT_DXF_CURRENT:
    case OUT_DXF_VISIBLE:
      return output_dxf_file(node, path, type);
    case OUT_NATIVE_OBJECT:
      return output_standalone_object(node, path, type);
    default:
      MsgBoxOk("Internal error: Output file type error.");
      return 0;
  }
}

}  // namespace

int output_native_file(ModelNode* node, const fs::path& path, int type) {
  if (!model_buffer) model_block_init();
  int32_t* entity = node ? model_node_entity(node) : model_buffer;
  if (!entity) return report_failure({}, path);
  if (type == OUT_NATIVE) {
    // The current node's entity as a word offset from the ROOT; 0 is the ROOT.
    const int32_t* current = model_node_entity(current_node);
    if (in_model(current))
      set_record_offset_word14(current, model_buffer);
    else
      set_current_record_offset(model_buffer, 0);
  }
  std::vector<int32_t> group;
  if (type == OUT_NATIVE_ENTITY) group = group_with_companions(entity, node ? node->label : "");
  int32_t* rec = group.empty() ? entity : group.data();
  // Nodes keep word offsets into the model buffer, so a move of the buffer
  // during the write leaves them valid.
  int ok = 0;
  {
    OutputProgress progress;
    ok = save_model_with_meshes(rec, path);
  }
  if (!ok) return report_failure({}, path);
  if (g_hooks.copy_textures_to_folder) g_hooks.copy_textures_to_folder(path.parent_path());
  return ok;
}

std::vector<int32_t> build_standalone_model(int32_t* entity) {
  std::vector<int32_t> out;
  if (!in_model(entity)) return out;
  const int level = level_of(entity);
  if (level < LEVEL_GROUP || level > LEVEL_SUBOBJECT) return out;
  // The headers above the entity: its object (SUBOBJECT) and group.
  int32_t* object = level == LEVEL_SUBOBJECT ? find_parent_record(entity, model_buffer) : nullptr;
  int32_t* group = level == LEVEL_OBJECT ? find_parent_record(entity, model_buffer)
                   : object              ? find_parent_record(object, model_buffer)
                                         : nullptr;
  if ((level == LEVEL_SUBOBJECT && (!object || !group)) || (level == LEVEL_OBJECT && !group))
    return out;
  int32_t* end = level == LEVEL_OBJECT && is_surface_like_record(entity) ? companions_end(entity)
                                                                           : rec_end(entity);
  int32_t* scene = find_scene_record(model_buffer);
  int32_t* materials = materials_group();
  if (scene == entity) scene = nullptr;
  if (materials == entity) materials = nullptr;

  std::size_t words = static_cast<std::size_t>(rec_headlen(model_buffer) + (end - entity));
  if (group) words += static_cast<std::size_t>(rec_headlen(group));
  if (object) words += static_cast<std::size_t>(rec_headlen(object));
  if (scene) words += static_cast<std::size_t>(rec_totlen(scene));
  if (materials) words += static_cast<std::size_t>(rec_totlen(materials));
  out.assign(words, 0);
  int32_t* root = out.data();
  copy_record_header(root, model_buffer);
  int32_t* list = nullptr;  // the ROOT
  std::vector<int32_t> header;
  for (int32_t* h : {group, object}) {
    if (!h) continue;
    header.assign(h, h + rec_headlen(h));
    copy_record_header(header.data(), h);
    list = lastinsert(list, root, header.data());
  }
  for (int32_t* r = entity; r < end; r += rec_totlen(r)) lastinsert(list, root, r);
  if (scene) lastinsert(nullptr, root, scene);
  if (materials) lastinsert(nullptr, root, materials);
  return out;
}

int output_standalone_object(ModelNode* node, const fs::path& path, int) {
  if (!model_buffer) model_block_init();
  int32_t* entity = node ? model_node_entity(node) : model_buffer;
  if (!entity) return report_failure({}, path);
  std::vector<int32_t> copy;
  if (entity != model_buffer) copy = build_standalone_model(entity);
  const int ok = write_native_model_file(copy.empty() ? entity : copy.data(), path, 0) != 0;
  return ok ? 1 : report_failure({}, path);
}

int output_stl_file(ModelNode* node, const fs::path& path, int type) {
  const int format = type >= OUT_STL_TEXT ? 1 : 2;
  if (model_has_flagged_icktxt()) {
    const std::string text = interface_text(
        kSplitShellSave,
        "The model contains split shells (in a/b groups) and non split shells. \n\r"
        "Please verify visually that all split and non split parts beloning\r\n"
        " to this output file are multiselected for the save.\r\n\r\nContinue save?");
    const int yes = MsgBoxYesNo(text.c_str());
    if (g_hooks.redraw_all_views) g_hooks.redraw_all_views("file save as");
    if (yes != 1) return 0;
  }
  std::string stored;
  int ok = 0;
  switch (type) {
    case OUT_STL_BINARY:
    case OUT_STL_TEXT: {
      int32_t* entity = node_or_current_entity(node);
      ok = entity ? write_stl_by_level(type, entity, path, format, &stored) : 0;
      break;
    }
    case OUT_STL_BINARY_CURRENT:
    case OUT_STL_TEXT_CURRENT: {
      const int32_t* first = model_node_entity(selection_first_node());
      if (selection_count() > 1 && first && level_of(first) == LEVEL_GROUP) {
        ok = write_selected_groups(type, path, format);
        break;
      }
      int32_t* entity = node_or_current_entity(node);
      if (!entity) break;
      const int level = level_of(entity);
      if (level == LEVEL_OBJECT) {
        if (rec_subtype(entity) == POLYHD)
          ok = write_stl_polyhd(entity, path, 0, format, stl_output_colour);
        else
          stored = interface_text(kNotPolyhedron, "Object is not a polyhedron");
      } else if (level == LEVEL_SUBOBJECT) {
        stored = interface_text(kInternalDataError, "Internal error, data structures. ");
      } else {
        ok = write_stl_by_level(type, entity, path, format, &stored);
      }
      break;
    }
    default:
      ok = write_stl_meshes(type, path, 0, format, stl_output_colour);
      break;
  }
  return ok ? ok : report_failure(stored, path);
}

namespace {
// The model buffer replaced by another tree for the duration of a write.
class ModelBufferSwap {
 public:
  explicit ModelBufferSwap(int32_t* tree) : saved_(model_buffer), active_(tree != nullptr) {
    if (active_) model_buffer = tree;
  }
  ~ModelBufferSwap() {
    if (active_) model_buffer = saved_;
  }
  ModelBufferSwap(const ModelBufferSwap&) = delete;
  ModelBufferSwap& operator=(const ModelBufferSwap&) = delete;

 private:
  int32_t* saved_;
  bool active_;
};

// Tells what a DXF export left out: triangle models, B-spline surfaces, or
// everything.
void report_dxf_summary(const DxfWriteSummary& summary, const fs::path& path) {
  std::string text;
  if (!summary.skipped_meshes.empty()) {
    text = "Triangle models are not written to DXF files; left out of " + path.string() + ":";
    for (const std::string& name : summary.skipped_meshes) text += "\n  " + name;
  }
  if (!summary.skipped_surfaces.empty()) {
    if (!text.empty()) text += "\n\n";
    const std::size_t n = summary.skipped_surfaces.size();
    text += "B-spline surfaces are not written to DXF files; " + std::to_string(n) +
            (n == 1 ? " surface" : " surfaces") + " left out of " + path.string() + ":";
    for (const std::string& name : summary.skipped_surfaces) text += "\n  " + name;
  }
  if (summary.entities == 0) {
    if (!text.empty()) text += "\n\n";
    text += "Nothing was written to " + path.string();
    text += summary.skipped_surfaces.empty()
                ? ": the exported models hold no lines, curves, faces or surfaces."
                : ".";
  }
  if (!text.empty()) MsgBoxWarn(text.c_str());
}
}  // namespace

int report_cannot_write(const fs::path& path, int err) {
  std::string text = path.string() + interface_text(kCannotWrite, ": cannot write file");
  if (err != 0) text += ": " + file_write_reason(err);
  MsgBoxOk(text.c_str());
  return 0;
}

int output_dxf_file(ModelNode* node, const fs::path& path, int type) {
  int header = 1, material_layer = 0, all_to_entities = 0, polyface = 0, tables = 1, arcs = 1;
  dxf_out_options_get(&header, &material_layer, &all_to_entities, &polyface, &tables, &arcs);
  dxf_export_state().separate_arcs = arcs;
  CollectedCopy copy;
  int32_t* record = nullptr;
  if (type == OUT_DXF_VISIBLE) {
    copy_visible_objects(nullptr, &copy);
    if (copy.buffer.empty() || rec_datalen(copy.buffer.data()) == 0) {
      MsgBoxOk(interface_text(kNothingVisibleDxf, "Nothing visible to save as DXF").c_str());
      return 0;
    }
    record = copy.buffer.data();
  } else {
    record = node_or_current_entity(node);
    if (!record) return report_failure({}, path);
  }
  DxfWriteSummary summary;
  int ok = 0;
  {
    ModelBufferSwap swap(type == OUT_DXF_VISIBLE ? record : nullptr);
    ok = write_dxf_file(record, path, header, material_layer, all_to_entities, polyface, tables,
                        &summary);
  }
  // A failed write told its reason already; a file that did not open did not.
  if (!ok) return report_failure({}, path, summary.write_failed ? 0 : summary.error);
  report_dxf_summary(summary, path);
  return 1;
}

int output_name_check_suffix(int ask, const fs::path& folder, std::string* name, int type) {
  if (!name) return 0;
  const fs::path typed(*name);
  const std::string extension = typed.extension().string();
  const int chosen = chosen_file_type;
  chosen_file_type = 0;  // the name alone tells
  const int implied = file_type_from_name(typed.stem().string(), extension);
  chosen_file_type = chosen;
  if (implied == type) return 1;
  const std::string dot_extension = type_extension_with_dot(type);
  if (!ask) {
    *name += dot_extension;
    return 1;
  }
  fs::path full = typed.is_absolute() ? typed : folder / typed;
  full += dot_extension;
  const bool had_extension = !extension.empty();
  std::error_code ec;
  std::string question;
  if (fs::exists(full, ec)) {
    question = had_extension
                   ? interface_text(kSuffixOverwrite,
                                    "File suffix and file format are different!\n"
                                    "Do you want to overwrite file '%s'?")
                   : interface_text(kOverwrite, "Do you want to overwrite file '%s'?");
  } else if (had_extension) {
    question = interface_text(kSuffixSave,
                              "File suffix and file format are different!\n"
                              "Do you really want to save file '%s'?");
  }
  if (!question.empty() && MsgBoxOkCancel(with_name(question, full.string()).c_str()) != 1)
    return 0;
  *name += dot_extension;
  return 1;
}

std::string type_extension_with_dot(int type) {
  const char* ext = file_extension_for_type(type);
  return ext ? std::string(".") + ext : std::string();
}

void dxf_out_target_set(int target) { g_dxf_target = target; }
int dxf_out_target_get() { return g_dxf_target; }

void file_output_reset() {
  g_hooks = FileOutputHooks{};
  stl_output_colour = 0;
  g_dxf_target = 0;
}
