// Scene and material records of a model inserted into the open one.
//
// The incoming model (a file's records) may bring SCENE records (camera and
// lights), MATERIALS groups and Project groups of its own. The incoming model
// is first brought into shape (one SCENE, one MATERIALS group, at most one
// Project group at the front); then, where both models have a scene or both
// have materials, the user's choice is applied. The insert merges the
// remaining records afterwards.
//
// Both models are ROOT-topped trees. A merge writes into the current model:
// when that is the model buffer (pass &model_buffer and
// &model_buffer_capacity) it grows as needed and may move; any other block is
// never moved, and a merge that does not fit it is refused.
#pragma once

#include <cstddef>
#include <cstdint>

// The choices of the conflict question. Scene: the incoming definitions, the
// current ones, or merge (preset). Materials: the same, or keep all, giving
// the incoming ones new names where they meet current ones (preset).
constexpr int kSchemeIncoming = 0, kSchemeCurrent = 1, kSchemeMerge = 2, kSchemeKeepAll = 3;

// The model's SCENE record (its first child of subtype SCENE) or its
// MATERIALS group (its first child of subtype MATERIALS); null for a model
// that is not a ROOT or has none.
int32_t* scene_of(int32_t* model);
int32_t* materials_of(int32_t* model);

// Whether both are ROOTs with a SCENE, with a MATERIALS group.
bool both_have_scene(int32_t* current, int32_t* incoming);
bool both_have_materials(int32_t* current, int32_t* incoming);

// Several SCENE or MATERIALS children of the incoming ROOT become one of
// each, in buffer order with later definitions winning (merged as
// scene_merge and materials_merge_replace merge), placed after the other
// children. With at most one of each nothing changes. The result is never
// larger than before. 1, or 0 when refused (the model unchanged).
int scene_merge_normalize(int32_t* incoming);

// The incoming Project groups: all go when the current model holds
// anything; otherwise the first stays, as the incoming ROOT's first child.
// 1, or 0 when refused.
int project_group_normalize(const int32_t* current, int32_t* incoming);

// The current model's scene becomes a copy of the incoming scene followed by
// the current scene's lights numbered past the incoming scene's light count;
// without a current scene, a copy of the incoming one. The scene goes to the
// end of the current ROOT. 1 done; 0 when the incoming model has no scene or
// room is refused (the current model unchanged); minus the level of the
// record when either tree is not a ROOT.
int scene_merge(int32_t** current, std::size_t* capacity, int32_t* incoming);

// The current MATERIALS group becomes one with the incoming group's header
// holding, in the current order, each current material or the incoming one of
// the same name where there is one, then the incoming materials of names the
// current group lacks; without current materials, a copy of the incoming
// group. The group goes to the end of the current ROOT. Results as
// scene_merge.
int materials_merge_replace(int32_t** current, std::size_t* capacity, int32_t* incoming);

// Keeps all materials: an incoming material (not "default") named as a
// current one (not "default") is renamed name + the first number from 2 that
// neither model uses as a material name (the name cut so the number fits),
// and the incoming objects that used it follow; then the current group,
// followed by every incoming material other than "default", goes to the end
// of the current ROOT. Without current materials, a copy of the incoming
// group. Results as scene_merge.
int materials_merge_rename(int32_t** current, std::size_t* capacity, int32_t* incoming);

// Renames the material of every surface-like object (POLYHD included) below
// the tree from old_name to new_name; answers how many.
int material_rename_references(int32_t* tree, const char* old_name, const char* new_name);

// Remove the model's SCENE record or MATERIALS group and clear the words
// just behind the shortened tree. 1, or 0 when there was none.
int scene_delete(int32_t* model);
int materials_delete(int32_t* model);
