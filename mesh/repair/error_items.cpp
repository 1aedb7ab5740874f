#include "mesh/repair/error_items.h"

namespace {
ErrorItemList g_items{};
}  // namespace

ErrorItemList& error_items() { return g_items; }

int error_items_build(int mode, ErrorItemList* items, int* err, MeshContext* ctx) {
  if (!items || !ctx) return 0;
  shells_free(items, ctx);
  if (!shells_build(mode, items, err, ctx)) return 0;
  shells_number_by_low_id(items, ctx);
  return 1;
}

int error_items_build_counting(ErrorItemList* items, int32_t* linked, bool* reset_normals,
                               int* err, MeshContext* ctx, WalkedTriangles* walked) {
  if (linked) *linked = -1;
  if (!items || !ctx) {
    if (reset_normals) *reset_normals = false;
    return 0;
  }
  shells_free(items, ctx);
  if (!shells_build_counting(items, linked, reset_normals, err, ctx, walked)) return 0;
  shells_number_by_low_id(items, ctx);
  return 1;
}

int error_items_sort(ErrorItemList* items) { return items ? shells_sort_by_area(items) : 0; }

int error_items_prepare(ErrorItemList* items, MeshContext* ctx) {
  if (!items || !ctx) return 0;
  return shells_merge_inner(items, ctx);
}

void error_items_free(ErrorItemList* items, MeshContext* ctx) {
  if (items) shells_free(items, ctx);
}

bool item_is_minor(const ErrorItem* item, double total_area) {
  return shell_is_negligible(item, total_area) != 0;
}

double error_items_total_area(const ErrorItemList* items) {
  double total = 0.0;
  if (!items) return total;
  for (int32_t i = 0; i < items->count; ++i) total += items->records[i].area;
  return total;
}

int32_t* result_build_group(ErrorItemList* items, const ShellOutputParams& p, int* err,
                            MeshContext* ctx, std::size_t* index) {
  return items ? shells_output_objects(items, p, err, ctx, index) : nullptr;
}

int32_t* result_build_group_alt(ErrorItemList* items, const ShellOutputParams& p, int* err,
                                MeshContext* ctx, std::size_t* index) {
  return items ? shells_output_single(items, p, err, ctx, index) : nullptr;
}
