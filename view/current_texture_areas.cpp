#include "view/current_texture_areas.h"

#include <wx/docview.h>

#include "core/records.h"
#include "model/model_list.h"
#include "texture/texture_placement.h"
#include "texture/texture_record_ops.h"
#include "texture/texture_records.h"
#include "view/display_values.h"
#include "view/shell_view.h"

int& texture_markers_shown = display_values().show_texture_arrows;

int32_t* current_texture_surface() {
  int32_t* e = model_node_entity(current_node);
  if (e && rec_subtype(e) == TEXTURE_BOX) e = texture_area_surface(e);
  return e && is_surface_like_record(e) ? e : nullptr;
}

int count_current_texture_areas() {
  int32_t* s = current_texture_surface();
  return s ? entity_texture_box(s) : -1;
}

int32_t* get_current_texture_area(int n) { return get_texture_record(n, current_texture_surface()); }

int add_current_texture_area() {
  int32_t* s = current_texture_surface();
  return s ? add_texture_area(s) : 0;
}

int delete_current_texture_area(int n) {
  int32_t* s = current_texture_surface();
  return s ? delete_texture_area(n, s) : 0;
}

std::string get_view_document_path() {
  wxDocument* doc = get_active_document();
  return doc ? doc->GetFilename().utf8_string() : std::string();
}
