// Patch stores of basis objects: control values per patch and component,
// the shared control net of basis type 2, putting and getting control points,
// evaluation, extraction of single patches and their comparison. Also the
// power basis module (type 4).
#pragma once

#include <cstddef>
#include <cstdint>

#include "util/bspl.h"

enum PatchComponent : int { PATCH_X = 0, PATCH_Y = 1, PATCH_Z = 2, PATCH_W = 3 };
enum PatchComponentMask : int32_t { MASK_X = 1, MASK_Y = 2, MASK_Z = 4, MASK_W = 8, MASK_XYZW = 15 };
enum ValueFormat : int32_t { VALUES_FLOAT = 1, VALUES_DOUBLE = 2 };

// Control values per patch. Patch (pu, pv) starts at pu · column_stride +
// pv · patch_size of each component array; control point (i, j) is at
// i · row_stride + j from there.
struct PatchStore {
  BasisObject* object;
  std::size_t column_stride;  // (du + 1)(dv + 1) · sv
  std::size_t row_stride;     // dv + 1
  std::size_t patch_size;     // (du + 1)(dv + 1)
  std::size_t total;          // patch_size · su · sv (an extracted patch: patch_size)
  std::ptrdiff_t current[4];  // offset of the current patch per component, -1 when none
  double* values[4];          // x, y, z, w; allocated on first use
};

// One B-spline control net for the whole surface (basis type 2).
struct NetStore {
  BasisObject* object;
  int32_t* segment_start[2];  // net index of each segment's first control point
  int32_t segments[2];
  int32_t net_size[2];        // nu, nv
  double* values[4];          // nu · nv each; point (a, b) at a · nv + b
  std::size_t patch_size;
  int32_t gathered[2];        // patch held in gathered_values; 2147483647 when none
  double* gathered_values[4];
};

// Argument of methods 5 to 7.
struct ControlPointRecord {
  int32_t mask;          // bit 0 x, 1 y, 2 z, 3 w
  int32_t format;        // 1 float, 2 double; other values move nothing
  void* values;          // one entry per component in x, y, z, w order
  int32_t addressing;    // type 2: 0 patch and local indices, 1 net indices
  int32_t pu, pv;        // patch (type 2, addressing 1: net indices a, b)
  int32_t i, j;          // point within the patch
  int32_t patch_order;   // 0 none, 1 pu fastest, 2 pv fastest
  int32_t local_order;   // 0 none, 1 i fastest, 2 j fastest
};

// Output of method 4.
struct EvaluationRecord {
  int32_t mask;    // bit 3: rational (x, y, z divided by w)
  int32_t format;  // 1 float, 2 double
  void* values;    // x, y, z, w
};

int begin_patch(UtilHandle* handle, ControlPointRecord* rec);
int put_control_point(UtilHandle* handle, ControlPointRecord* rec);
int get_control_point(UtilHandle* handle, ControlPointRecord* rec);
int put_net_control_point(UtilHandle* handle, ControlPointRecord* rec);
int get_net_control_point(UtilHandle* handle, ControlPointRecord* rec);
// Method 4.
int evaluate_surface_point(UtilHandle* handle, const ParameterValue* point, EvaluationRecord* out);
// Method 8.
int extract_patch(UtilHandle* handle, int mask, int pu, int pv, UtilHandle** out);
// Method 9 of the power basis.
int copy_patch_values(UtilHandle* handle, int mask, int pu, int pv, int format, UtilHandle* target);

// The basis object, context and store of a handle (6 for other kinds).
int patch_store_of(const UtilHandle* handle, BasisObject** object, SplineContext** context, PatchStore** store);
int same_patch_values(const UtilHandle* a, const UtilHandle* b, int* result);
int similar_patch_values(const UtilHandle* a, const UtilHandle* b, double tolerance, int* result);
int scale_patch_values(const UtilHandle* handle, double factor);
// First value of patch (pu, pv) of one component: store kind 1 a PatchStore,
// 2 a NetStore (gathered first). Null when there is none.
double* patch_values_of(int store_kind, int pu, int pv, int component, void* store);
// Coefficients of an extracted power patch over the rectangle start..end,
// per masked component, into results[0..3].
int sub_patch_over_range(UtilHandle* handle, int mask, const ParameterValue* start, const ParameterValue* end,
                         RealArray* results[4], int* result_count);

// Store plumbing shared by the basis modules.
PatchStore* new_patch_store(BasisObject* object, bool single_patch);
void free_patch_store(PatchStore* store);
void free_net_store(NetStore* store);
// The (du + 1) x (dv + 1) values of patch (pu, pv), component c of an
// object's store (gathered for a net); null when missing.
const double* basis_object_patch(BasisObject* object, int pu, int pv, int component);
// Patch (pu, pv) of src, each component of mask as mu^T * patch * mv (of
// size (du + 1) x (dv + 1) = out->patch_size), into out's values; with
// weighted, components other than PATCH_W are first multiplied by the weights.
int transform_patch_into(PatchStore* out, BasisObject* src, int mask, int pu, int pv, const RealArray* mu,
                         const RealArray* mv, int du, int dv, bool weighted);
// Extracted patches (kind-3 handles).
UtilHandle* new_patch_handle(PatchStore* store);

// Program-wide evaluation scratch buffers; released by the reset.
void reset_patch_scratch();

// ---- power basis module (type 4) -------------------------------------------

int power_basis_init();
void reset_power_basis_init();
int power_basis_values(BasisObject* object, const ParameterValue* p, double* result);
