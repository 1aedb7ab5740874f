#include "surfaces/blend_reshape.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/model_room.h"
#include "core/msgout.h"
#include "core/records.h"
#include "core/surface_dialogs.h"
#include "curves/surface_marks.h"
#include "surfaces/kernel/blend_surface.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/result_curves.h"
#include "surfaces/kernel_bridge.h"
#include "surfaces/model_tree.h"

namespace {

float at_least_min(float f) { return std::max(f, kMinBlendFactor); }

struct NetOwner {
  PatchNet net;
  ~NetOwner() { free_patch_net_points(&net); }
};

}  // namespace

int32_t* reshape_blend(int32_t* record) {
  if (!record || !model_buffer || rec_listtype(record) != NODE || rec_subtype(record) != BLEND) {
    show_message(kMsgNotABlend);
    return nullptr;
  }
  float f1 = 1, f2 = 1;
  get_record_floats16(record, &f1, &f2);
  f1 = at_least_min(f1);
  f2 = at_least_min(f2);
  float g1 = f1, g2 = f2;
  if (!run_blend_factors_dialog(&g1, &g2)) return nullptr;
  g1 = at_least_min(g1);
  g2 = at_least_min(g2);
  NetOwner owner;
  if (!model_surface_to_kernel(record, &owner.net)) return nullptr;
  weight_blend_rows(1.0 / f1, 1.0 / f2, &owner.net);
  weight_blend_rows(g1, g2, &owner.net);
  int32_t* made = nullptr;
  if (!fix_blend_gap(&owner.net, &made) || !made) return nullptr;
  // The new net under the old header: name, colour and material stay.
  const int32_t hl = rec_headlen(record);
  std::vector<int32_t> fresh(made, made + rec_totlen(made));
  free_words(made);
  if (rec_headlen(fresh.data()) == hl) {
    const int32_t len = fresh[W_DATALEN];
    std::copy(record, record + hl, fresh.begin());
    fresh[W_DATALEN] = len;
  }
  set_record_floats16(fresh.data(), g1, g2);
  const std::ptrdiff_t off = record - model_buffer;
  if (!replace_in_model(off, fresh)) return nullptr;
  int32_t* rec = model_buffer + off;
  stamp_record_modified(rec, 9999);
  mark_surfaces_changed(&rec);
  return rec;
}
