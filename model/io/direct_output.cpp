#include "model/io/direct_output.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

#include "core/alloc.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "model/io/clipboard.h"
#include "model/io/file_output.h"
#include "model/front_utils.h"
#include "model/model_list.h"
#include "model/selection.h"
#include "model/stl_surfaces.h"
#include "formats/exchange_writers.h"
#include "formats/iges_export.h"
#include "formats/obj_write.h"
#include "formats/qnr_writer.h"

namespace fs = std::filesystem;

namespace {

constexpr int kNoVisibleObjects = 40552;  // IDS_NOSAVE_VISIBLE
constexpr int kStlAsSurfaces = 40554;     // IDS_STL_IGES_WRITE
constexpr int kNoStlToConvert = 40555;    // IDS_STL_IGES_ERR

enum class Format { kVda, kIges, kQnr, kObj };  // kQnr: its writer is output_qnr_file's

const char* format_name(Format f) {
  switch (f) {
    case Format::kVda: return "VDA-FS";
    case Format::kIges: return "IGES";
    case Format::kQnr: return "QNR";
    default: return "OBJ";
  }
}

// A mesh of the format's surface question: a POLYHD, for IGES also an ICSURF.
bool is_mesh(const int32_t* rec, Format f) {
  const int32_t s = rec_subtype(rec);
  return s == POLYHD || (f == Format::kIges && s == ICSURF);
}

// A GROUP of meshes (and MISCDATA records), or a mesh OBJECT.
bool holds_only_meshes(const int32_t* entity, Format f) {
  const int level = listdepth_of_subtype(rec_subtype(entity));
  if (level == LEVEL_OBJECT) return is_mesh(entity, f);
  if (level != LEVEL_GROUP) return false;
  int meshes = 0;
  bool others = false;
  rec_for_each_child(entity, [&](const int32_t* c) {
    if (is_mesh(c, f))
      ++meshes;
    else if (get_maintype_of(rec_subtype(c)) != MISCDATA)
      others = true;
    return !others;
  });
  return meshes > 0 && !others;
}

// What a scope chooses to write.
enum class Choice { kWrite, kFailed, kCancelled };

Choice choose_records(int32_t* entity, int scope, Format f, CollectedCopy* copy,
                      const int32_t** records) {
  if (scope == OUT_DXF) {
    if (!model_buffer) return Choice::kFailed;
    *records = model_buffer;
    return Choice::kWrite;
  }
  if (scope == OUT_DXF_VISIBLE) {
    copy_visible_objects(nullptr, copy);
    if (copy->buffer.empty() || rec_datalen(copy->buffer.data()) == 0) {
      MsgBoxWarn(interface_text(kNoVisibleObjects, "No visible objects to output.").c_str());
      return Choice::kFailed;
    }
    *records = copy->buffer.data();
    return Choice::kWrite;
  }
  if (!entity) return Choice::kFailed;
  *records = entity;
  if ((f == Format::kVda || f == Format::kIges) && holds_only_meshes(entity, f)) {
    const std::string q = interface_text(
        kStlAsSurfaces,
        "By default STL data is ouputted as 3D curves in the IGES or VDA file.\n"
        "You can also output the STL triangles as IGES or VDA surfaces.\n"
        "However, this will generate very large files.\n\nOutput STL as surfaces?");
    switch (MsgBoxYesNoCancel(q.c_str())) {
      case 1:
        // The triangles as flat patches in the copy; the model stays as it is.
        if (!mesh_to_stl_surfaces(entity, &copy->buffer) || rec_datalen(copy->buffer.data()) == 0) {
          MsgBoxWarn(interface_text(kNoStlToConvert, "No STL data to convert to Iges.").c_str());
          return Choice::kFailed;
        }
        *records = copy->buffer.data();
        return Choice::kWrite;
      case 0:
        break;  // the meshes go as 3D curves
      default:
        return Choice::kCancelled;
    }
  }
  return Choice::kWrite;
}

// IGES: line sets and meshes directly; other records go through a VDA-FS
// file and the outside converter.
int write_records(Format f, const int32_t* records, const fs::path& path, const char* creator) {
  if (f == Format::kIges) {
    if (iges_writes_directly(records)) return write_iges_vda_file(records, creator, path, 1);
    MsgBoxWarn("The converter vdatoiges is not available.");
    return 0;
  }
  const std::string text = std::string("Writing ") + format_name(f) + " files is not available.";
  MsgBoxWarn(text.c_str());
  return 0;
}

int output(Format f, int32_t* entity, int scope, const fs::path& path = {}, const char* creator = "") {
  CollectedCopy copy;
  const int32_t* records = nullptr;
  switch (choose_records(entity, scope, f, &copy, &records)) {
    case Choice::kFailed: return 0;
    case Choice::kCancelled: return 2;
    case Choice::kWrite: break;
  }
  return write_records(f, records, path, creator);
}

}  // namespace

int output_vda_file(int32_t* entity, const fs::path&, const char*, int, int, int scope) {
  return output(Format::kVda, entity, scope);
}

int output_iges_file(int32_t* entity, const fs::path& path, const fs::path& temp_vda, const char* creator,
                     int, int, int, float, int scope) {
  // Nothing is converted unless the VDA-FS file was written; the temporary
  // file goes on every path.
  const int result = output(Format::kIges, entity, scope, path, creator);
  std::error_code ec;
  if (!temp_vda.empty()) fs::remove(temp_vda, ec);
  return result;
}

int output_qnr_file(int32_t* entity, const fs::path& path, const char*, int scope) {
  // Several selected nodes and no entity: the selected records together.
  std::vector<int32_t*> selected;
  if (scope == OUT_DXF_CURRENT && !entity && selection_is_multiple() && model_buffer) {
    std::vector<const ModelNode*> nodes;
    for (ModelNode* n = selection_first_node(); n; n = selection_next_node(n))
      if (n->entity != kNoEntity) nodes.push_back(n);
    std::stable_sort(nodes.begin(), nodes.end(),
                     [](const ModelNode* a, const ModelNode* b) { return a->selected < b->selected; });
    for (const ModelNode* n : nodes) selected.push_back(model_buffer + n->entity);
    return write_qnr_file(nullptr, path, &selected);
  }
  CollectedCopy copy;
  const int32_t* records = nullptr;
  switch (choose_records(entity, scope, Format::kQnr, &copy, &records)) {
    case Choice::kFailed: return 0;
    case Choice::kCancelled: return 2;
    case Choice::kWrite: break;
  }
  return write_qnr_file(const_cast<int32_t*>(records), path);
}

int output_obj_file(int32_t* entity, const fs::path& path, const char*, int scope) {
  CollectedCopy copy;
  const int32_t* records = nullptr;
  switch (choose_records(entity, scope, Format::kObj, &copy, &records)) {
    case Choice::kFailed: return 0;
    case Choice::kCancelled: return 2;
    case Choice::kWrite: break;
  }
  return write_obj_file(records, path.stem().string(), path);
}
