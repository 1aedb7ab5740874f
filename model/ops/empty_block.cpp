#include "model/ops/empty_block.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include "core/alloc.h"
#include "core/finders.h"
#include "core/folder_registry.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/model_room.h"
#include "core/msgout.h"
#include "core/records.h"
#include "core/surface_dialogs.h"
#include "core/transform.h"
#include "core/tree_edit.h"
#include "model/io/input_merge.h"
#include "model/io/mesh_model_file.h"

namespace {

using Words = std::vector<int32_t>;

int32_t* resolve_target(int32_t* record) {
  if (!record || !model_buffer || record == model_buffer) return nullptr;
  if (get_record_listdepth(record) == LEVEL_SUBOBJECT) return find_parent_record(record, model_buffer);
  return record;
}

// 2 for a tree whose first point list has two coordinates, 3 for three, 0
// when it holds none.
int first_point_dim(const int32_t* tree) {
  const int32_t lt = rec_listtype(tree);
  if (lt != NODE) return lt / 10 == 2 ? 2 : lt / 10 == 3 ? 3 : 0;
  int dim = 0;
  rec_for_each_child(tree, [&](const int32_t* c) {
    dim = first_point_dim(c);
    return dim == 0;
  });
  return dim;
}

std::string group_name_of(int32_t* target) {
  if (!target) return "ALL";
  const int depth = get_record_listdepth(target);
  const int32_t* group = depth == LEVEL_GROUP ? target
                         : depth == LEVEL_OBJECT ? find_parent_record(target, model_buffer)
                                                 : nullptr;
  const char* n = group ? get_record_name(group) : nullptr;
  return n && *n ? n : "ALL";
}

}  // namespace

EmptyBlockPlan plan_empty_block(int32_t* record) {
  EmptyBlockPlan p;
  int32_t* target = resolve_target(record);
  std::string name = group_name_of(target);
  if (const std::size_t dot = name.rfind('.'); dot != std::string::npos) name.resize(dot);
  p.name = name + ".block";
  int32_t* tree = target ? target : model_buffer;
  float box[6];
  if (tree && first_point_dim(tree) != 2 && get_record_bbox3d(tree, box, 0)) {
    for (int a = 0; a < 3; ++a) {
      p.centre[static_cast<std::size_t>(a)] = (box[a] + box[a + 3]) / 2;
      p.size[static_cast<std::size_t>(a)] = std::trunc(2 * (box[a + 3] - box[a]) + 1.001f);
    }
  }
  int32_t* found = target;
  if (target && get_record_listdepth(target) <= LEVEL_OBJECT &&
      find_first_in_group(&found, model_buffer, POLYHD))
    p.representation = 1;
  return p;
}

int32_t* create_empty_block(int32_t* record) {
  if (!model_buffer) return nullptr;
  int32_t* target = resolve_target(record);
  EmptyBlockPlan p = plan_empty_block(record);
  if (!run_empty_block_dialog(&p.size[0], &p.size[1], &p.size[2], &p.representation)) return nullptr;
  const std::ptrdiff_t target_at = target ? target - model_buffer : -1;
  const int depth = target ? get_record_listdepth(target) : LEVEL_ROOT;
  const int32_t* root = read_model_file_aux(get_primitives_dir() /
                                            (p.representation == 1 ? "cobj_moldf1" : "cobj_molds1"));
  const int32_t* group = nullptr;
  if (root && rec_listtype(root) == NODE)
    rec_for_each_child(root, [&](const int32_t* c) {
      if (get_record_listdepth(c) == LEVEL_GROUP) group = c;
      return group == nullptr;
    });
  if (!group) {
    show_message(kMsgNoBlockPrimitive);
    return nullptr;
  }
  Words block(group, group + rec_totlen(group));
  float m[12];
  set_identity_3x4(m);
  scale_matrix_3x4(m, p.size[0] / 2, p.size[1] / 2, p.size[2] / 2);
  translate_matrix_3x4(m, p.centre[0], p.centre[1], p.centre[2]);
  transform_record_3d(block.data(), m);
  set_record_name(block.data(), p.name.c_str());
  set_record_word20(block.data(), kEmptyBlockKind);
  set_record_colour_code(block.data(), kEmptyBlockKind);
  if (!model_buffer_room(std::size_t(rec_totlen(model_buffer)) + block.size() + 1000)) return nullptr;
  int32_t* at_target = target_at >= 0 ? model_buffer + target_at : nullptr;
  int32_t* placed = nullptr;
  if (depth == LEVEL_GROUP) {
    placed = nextinsert(at_target, model_buffer, block.data());
  } else if (depth == LEVEL_OBJECT) {
    placed = nextinsert(find_parent_record(at_target, model_buffer), model_buffer, block.data());
  } else {
    placed = lastinsert(model_buffer, model_buffer, block.data());
  }
  return placed ? keep_special_groups_last(placed) : nullptr;
}
