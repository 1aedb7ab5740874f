// The cores of the mesh modification commands: reduction, refinement,
// offset and the draft-angle check of triangle models.
//
// Each entry runs the core installed in mesh_modify_cores(); without one it
// says "<operation> is not available.", changes nothing and answers null.
// A core shows its own progress and failure messages and answers the record
// to select, or null.
#pragma once

#include <cstdint>

struct MeshModifyCores {
  // The record's triangles reduced (Reduce settings) or refined (Refine
  // settings) in place of the record; the new record.
  int32_t* (*reduce_model)(int32_t* rec, int flag, const char* result_name) = nullptr;
  int32_t* (*refine_model)(int32_t* rec, int flag, const char* result_name) = nullptr;
  // Each record offset (Offset settings) in its place; the last result.
  int32_t* (*offset_models)(int flag, const char* result_name, int32_t* const* records,
                            int count) = nullptr;
  // Marks the triangles of the selected shells (or of rec when one item is
  // selected) whose draft angle is below angle, adding their number to
  // *bad_count; the record (the last shell).
  int32_t* (*check_draft_angles)(int32_t* rec, float angle, int* bad_count,
                                 const char* result_name) = nullptr;
  // Marks the triangles at walls thinner than thickness in the selected
  // shells (or rec), *thin_count getting their number; the last group
  // checked, or null.
  int32_t* (*check_thin_walls)(int32_t* rec, double thickness, int* thin_count) = nullptr;
  // Wireframe baskets of the records (bars of the thickness, inside % of
  // them within the surfaces), each after its record; the last, or null.
  int32_t* (*create_basket)(int flag, const char* result_name, int32_t* const* records, int count,
                            float thickness, float inside) = nullptr;
};
MeshModifyCores& mesh_modify_cores();
// Back to the cores built so far (reduction, the draft-angle check, refinement,
// offset, the thin-wall check and the basket).
void mesh_modify_cores_reset();

int32_t* reduce_model(int32_t* rec, int flag, const char* result_name);
int32_t* refine_model(int32_t* rec, int flag, const char* result_name);
int32_t* offset_models(int flag, const char* result_name, int32_t* const* records, int count);
int32_t* check_draft_angles(int32_t* rec, float angle, int* bad_count, const char* result_name);
