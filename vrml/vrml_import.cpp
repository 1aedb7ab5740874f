#include "vrml/vrml_import.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tree_edit.h"
#include "mesh/mesh_context.h"
#include "mesh/triangles.h"
#include "mesh/vecbox.h"
#include "vrml/vrml_expansion.h"
#include "vrml/vrml_lights.h"
#include "vrml/vrml_new_object.h"
#include "vrml/vrml_parse.h"
#include "vrml/vrml_pixtex.h"
#include "vrml/vrml_reader.h"

namespace fs = std::filesystem;

int32_t vrml_shape_number = 0;
int vrml_ask_missing_images = 1;
int vrml_nonconvex_option = 0;

VrmlImportHooks& vrml_import_hooks() {
  static VrmlImportHooks hooks;
  return hooks;
}

VrmlContext& vrml_context() {
  static VrmlContext context;
  return context;
}

namespace {

constexpr std::size_t kListStartWords = 100000;
constexpr std::size_t kListLeastGrowth = 400000;

}  // namespace

void VrmlContext::reset(std::size_t capacity) {
  clear();
  try {
    list.assign(capacity, 0);
  } catch (const std::bad_alloc&) {
    throw VrmlMemoryEnd();
  }
  init_record(list.data(), NODE, ROOT);
  list[W_DATALEN] = 0;
  current_object = -1;
  box_init_empty(object_box);
  missing_textures.clear();
  skipped_faces = 0;
  skipped_face_sets = 0;
  contexts.clear();
  active = true;
}

void VrmlContext::clear() {
  if (triangles) {
    // The cells go; their triangles stay with the context that made them.
    MeshContext* ctx = nullptr;
    if (int32_t* object = current()) ctx = mesh_context_from_handle(get_record_word26_ptr(object));
    if (ctx) trilist_free(&triangles, ctx);
  }
  triangles = nullptr;
  triangle_count = 0;
  std::vector<int32_t>().swap(list);
  current_object = -1;
  active = false;
}

std::size_t VrmlContext::used() const {
  return list.empty() ? 0 : static_cast<std::size_t>(rec_totlen(list.data()));
}

void VrmlContext::make_room(std::size_t n, bool exclusive) {
  const std::size_t need = used() + n;
  if (exclusive ? need < list.size() : need <= list.size()) return;
  const std::size_t grown = std::max(static_cast<std::size_t>(static_cast<double>(need) * 1.25),
                                     kListLeastGrowth);
  // A record length is an int32.
  if (grown > static_cast<std::size_t>(INT32_MAX)) throw VrmlMemoryEnd();
  try {
    list.resize(grown, 0);
  } catch (const std::bad_alloc&) {
    throw VrmlMemoryEnd();
  }
}

int32_t* VrmlContext::append_object(const int32_t* rec) {
  int32_t* copy = lastinsert(nullptr, list.data(), rec);
  current_object = copy - list.data();
  return copy;
}

int32_t* VrmlContext::append_to_current(const int32_t* rec) {
  return lastinsert(current(), list.data(), rec);
}

void vrml_triangle_list_box(TriCell* list, float box[6]) {
  box_init_empty(box);
  if (list) trilist_box(list, box);
}

void vrml_finish_mesh_object() {
  VrmlContext& c = vrml_context();
  if (c.list.empty() || !c.triangles) return;
  int32_t* object = c.current();
  MeshContext* ctx = object ? mesh_context_from_handle(get_record_word26_ptr(object)) : nullptr;
  if (!ctx) return;
  float box[6];
  vrml_triangle_list_box(c.triangles, box);
  int err = 0;
  if (!mesh_tree_build(c.triangles, static_cast<uint32_t>(c.triangle_count), box, &err, ctx))
    throw VrmlMemoryEnd();
  trilist_free(&c.triangles, ctx);
  c.triangle_count = 0;
  c.current_object = -1;
}

void vrml_material_colour(const int32_t* material, float* r, float* g, float* b) {
  const int32_t* list = nullptr;
  rec_for_each_child(material, [&](const int32_t* child) {
    list = child;
    return false;
  });
  if (!list || rec_datalen(list) < 6) return;
  const int32_t* d = list + rec_headlen(list);
  *r = word_float(d[1]);
  *g = word_float(d[3]);
  *b = word_float(d[5]);
}

namespace {

bool regular_file(const fs::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool usable_image(const fs::path& p) {
  if (!regular_file(p)) return false;
  const auto readable = vrml_import_hooks().image_file_readable;
  return readable ? readable(p) : true;
}

// A name that stays inside the folder it is looked up in.
bool plain_relative_name(const std::string& name) {
  if (name.empty() || name.find('\0') != std::string::npos) return false;
  if (name.find("://") != std::string::npos || name.find(':') != std::string::npos) return false;
  const fs::path p(name);
  if (p.is_absolute() || name[0] == '/' || name[0] == '\\') return false;
  for (const fs::path& part : p)
    if (part == "..") return false;
  return name.find("\\..") == std::string::npos && name.find("..\\") == std::string::npos;
}

}  // namespace

fs::path vrml_find_texture_file(const std::string& name) {
  if (!plain_relative_name(name)) return {};
  const VrmlContext& c = vrml_context();
  fs::path candidate = c.folder.empty() ? fs::path(name) : c.folder / name;
  if (usable_image(candidate)) return candidate;
  if (vrml_texture_cache_dir) {
    const fs::path cache = vrml_texture_cache_dir();
    if (!cache.empty()) {
      candidate = cache / name;
      if (usable_image(candidate)) return candidate;
    }
  }
  return {};
}

namespace {

// The context handles the import made, freed when it fails.
void free_import_contexts(VrmlContext& c) {
  for (int32_t h : c.contexts)
    if (MeshContext* ctx = mesh_context_from_handle(h)) mesh_context_free(ctx);
  c.contexts.clear();
}

// The model buffer's used words, to put back when the import fails.
std::vector<int32_t> model_snapshot() {
  if (!model_buffer) return {};
  return std::vector<int32_t>(model_buffer, model_buffer + rec_totlen(model_buffer));
}

void restore_model(const std::vector<int32_t>& snapshot) {
  if (!model_buffer || snapshot.empty()) return;
  std::copy(snapshot.begin(), snapshot.end(), model_buffer);
}

void end_report(const VrmlContext& c, const VrmlScene* scene) {
  std::string text;
  if (!c.missing_textures.empty()) {
    text = "The following textures were not found:";
    for (const std::string& name : c.missing_textures) text += "\r\n" + name;
  }
  if (c.skipped_faces > 0) {
    if (!text.empty()) text += "\r\n\r\n";
    text += std::to_string(c.skipped_faces) + " faces in " + std::to_string(c.skipped_face_sets) +
            " face sets were skipped: their indices lie outside the lists they index.";
  }
  // Nodes of types the reader does not know (Viewpoint, Background and the
  // like) hold nothing the import converts: only the other read errors count.
  const int errors = scene ? scene->read_errors - scene->unknown_classes : 0;
  if (errors > 0) {
    if (!text.empty()) text += "\r\n\r\n";
    text += std::to_string(errors) +
            " read errors: the parts of the file that could not be read were left out.";
  }
  if (!text.empty()) MsgBoxOk(text.c_str());
}

}  // namespace

int read_vrml_file(const fs::path& path) {
  VrmlContext& c = vrml_context();
  // Lights of an import that was never applied do not join this one's.
  vrml_clear_lights();
  const std::vector<int32_t> snapshot = model_snapshot();
  // A failed import leaves the model (its materials) and the lights as they were.
  const auto fail = [&](const std::string& text) {
    vrml_ask_missing_images = 1;
    c.clear();  // the open triangle list first, then the contexts
    free_import_contexts(c);
    restore_model(snapshot);
    vrml_clear_lights();
    MsgBoxWarn(text.c_str());
    return 0;
  };
  std::unique_ptr<VrmlScene> scene;
  try {
    c.reset(kListStartWords);
    std::error_code ec;
    c.folder = fs::absolute(path, ec).parent_path();
    set_vrml_new_object(1);
    scene = parse_vrml_file(path, {}, 0, false, 1);
    vrml_ask_missing_images = 1;
    if (scene->result == 0)
      return fail(path.string() + ": no VRML node could be read from the file.");
    vrml_finish_mesh_object();
    const std::size_t used = c.used();
    if (used > work_buffer_capacity)
      grow_work_buffer_or_exit(&work_buffer, &work_buffer_capacity,
                               std::max(static_cast<std::size_t>(static_cast<double>(used) * 1.25),
                                        kWorkBufferMinWords));
  } catch (const VrmlBudgetExceeded& e) {
    return fail(e.what());
  } catch (const VrmlMemoryEnd&) {
    return fail(GetLangTextOr(41600, kVrmlMemoryEnd));
  } catch (const std::bad_alloc&) {
    return fail(GetLangTextOr(41600, kVrmlMemoryEnd));
  }
  end_report(c, scene.get());
  // The tree moves (with its context handles) into the work buffer; the list goes.
  std::copy(c.list.begin(), c.list.begin() + static_cast<std::ptrdiff_t>(c.used()), work_buffer);
  c.contexts.clear();
  c.clear();
  return 1;
}
