#include "model/selection.h"

#include <charconv>

#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "mesh/mesh_context.h"
#include "model/model_list.h"

ModelNode* selection_first_node() {
  for (ModelNode* n = model_list_head; n; n = n->next)
    if (n->selected) return n;
  return nullptr;
}

ModelNode* selection_next_node(const ModelNode* node) {
  for (ModelNode* n = node ? node->next : nullptr; n; n = n->next)
    if (n->selected) return n;
  return nullptr;
}

int selection_count() {
  int count = 0;
  for (const ModelNode* n = model_list_head; n; n = n->next) count += n->selected ? 1 : 0;
  return count;
}

bool selection_is_multiple() { return selection_count() > 1; }

void selection_clear() {
  for (ModelNode* n = model_list_head; n; n = n->next) n->selected = 0;
}

void selection_add(ModelNode* node) {
  if (node) node->selected = 1;
}

int selection_contains(const ModelNode* node) {
  if (!node) return 0;
  if (node->selected) return 1;
  for (const ModelNode* n = model_list_head; n; n = n->next)
    if (n != node && n->selected && model_node_within(node, n) == 1) return 2;
  return 0;
}

int float_text_decimals = 3;
int operation_status_code = 0;

std::string format_int_text(long long value) { return std::to_string(value); }

std::string format_float_text(double value) {
  char buf[400];
  const int decimals = float_text_decimals < 0 ? 0 : float_text_decimals > 12 ? 12 : float_text_decimals;
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  return ec == std::errc() ? std::string(buf, end) : std::string();
}

bool interactive_op_active() { return operation_status_code != 0; }

int icktxt_triangle_count(const int32_t* group) {
  if (!group || rec_subtype(group) != ICKTXT) return 0;
  const MeshContext* ctx = mesh_context_from_handle(get_record_word26_ptr(group));
  return ctx ? static_cast<int>(ctx->tri_count) : 0;
}
