#include "render/ray_commands.h"

#include <charconv>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/scene.h"
#include "core/shell.h"
#include "model/entity_kinds.h"
#include "model/materials.h"
#include "model/model_list.h"
#include "model/selection.h"
#include "render/ray_trace_window.h"
#include "render/render_sheet.h"
#include "transform/primitive_params.h"
#include "transform/transform_values.h"
#include "view/redraw.h"
#include "view/scene.h"
#include "view/view_hooks.h"

namespace {

constexpr int kMoreLights = kRylLightItemsEnd - kRylLightItems + 1;        // 128
constexpr int kMoreMaterials = kRylMaterialItemsEnd - kRylMaterialItems;  // the 1000th is "More..."

RylMenuItem entry(int id, std::string text) {
  RylMenuItem e;
  e.id = id;
  e.text = std::move(text);
  return e;
}
RylMenuItem item(int id, int text_id, const char* text) { return entry(id, GetLangTextOr(text_id, text)); }
RylMenuItem item(int id, const char* text) { return item(id, id, text); }
RylMenuItem separator() {
  RylMenuItem s;
  s.separator = true;
  return s;
}
RylMenuItem check(int id, const char* text, bool on) {
  RylMenuItem c = item(id, text);
  c.checkable = true;
  c.checked = on;
  return c;
}
RylMenuItem disabled(const std::string& text) {
  RylMenuItem d;
  d.text = text;
  d.enabled = false;
  return d;
}

PaneCamera& active_camera() {
  ViewPanes& p = view_panes();
  return p.camera[static_cast<std::size_t>(p.active_pane)];
}

// The k-th entry (from 1) of the material list.
const MaterialEntry* material_at(int k) {
  int i = 1;
  for (const MaterialEntry* e = get_material_list(); e; e = e->next, ++i)
    if (i == k) return e;
  return nullptr;
}

}  // namespace

const char* ryl_save_extension(int filter) {
  static constexpr const char* kExtensions[] = {".tif", ".bmp", ".jpg", ".raw", ".rgb"};
  return filter >= 1 && filter <= 5 ? kExtensions[filter - 1] : kExtensions[0];
}

std::function<void()>& ryl_start_batch_hook() {
  static std::function<void()> hook;
  return hook;
}

bool stamp_of_object_file(const std::string& file, unsigned long* stamp) {
  std::string stem = file;
  const std::size_t dot = stem.find_last_of('.');
  const std::size_t cut = stem.find_last_of("_\\/");
  if (dot != std::string::npos && (cut == std::string::npos || dot > cut)) stem.resize(dot);
  if (cut != std::string::npos) stem = stem.substr(cut + 1);
  unsigned long v = 0;
  const auto r = std::from_chars(stem.data(), stem.data() + stem.size(), v);
  if (stem.empty() || r.ec != std::errc() || r.ptr != stem.data() + stem.size()) return false;
  if (stamp) *stamp = v;
  return true;
}

int CRylImageDialog::PickObject(const int* point, double hit[3], double uv[2]) {
  if (busy || !plugin_ || !plugin_->RylCmdPickObject) return -1;
  int object = -1;
  double p[3] = {0, 0, 0}, t[2] = {0, 0};
  if (!plugin_->RylCmdPickObject(&object, p, t, point) || object < 0) return -1;
  if (hit)
    for (int k = 0; k < 3; ++k) hit[k] = p[k];
  if (uv) uv[0] = t[0], uv[1] = t[1];
  return object;
}

int32_t* CRylImageDialog::ObjectOfPick(int object) {
  if (object < 0 || !model_buffer || !plugin_ || !plugin_->RylGetObject) return nullptr;
  RylObject o;
  if (!plugin_->RylGetObject(object, &o)) return nullptr;
  unsigned long stamp = 0;
  if (!stamp_of_object_file(o.file, &stamp) || stamp == 0 || stamp > 0xffffffffUL) return nullptr;
  return find_record_by_stamp(model_buffer, static_cast<uint32_t>(stamp));
}

std::vector<RylMenuItem> CRylImageDialog::BuildContextMenu(int x, int y) {
  if (side_) side_->activate_main_frame();
  menu_open = 1;
  picked_object = nullptr;
  picked_number = 0;
  std::vector<RylMenuItem> menu;
  if (busy) {
    menu.push_back(item(ID_RAYLUNE_STOPRENDER, "S&top [ESC]"));
    menu.push_back(item(ID_RAYLUNE_SAVEIMAGE, "Save &image..."));
    menu.push_back(item(ID_RAYLUNE_COPYIMAGE, "Copy image to clipboar&d"));
    return menu;
  }
  const int at[2] = {x, y};
  const int object = plugin_ && plugin_->RylGetObject ? PickObject(at, nullptr, nullptr) : -1;
  if (int32_t* rec = ObjectOfPick(object)) {
    // The object as the model tree names it.
    ModelNode* node = model_node_find(rec);
    std::string name = node ? node_label_text(node) : std::string();
    if (name.empty()) name = get_record_name(rec) ? get_record_name(rec) : "";
    menu.push_back(disabled(name.empty() ? "Object " + std::to_string(get_record_modification_stamp(rec)) : name));
    menu.push_back(separator());
    picked_object = rec;
    picked_number = object + 1;
  }
  menu.push_back(item(ID_RAYLUNE_REDRAW, "&Redraw"));
  menu.push_back(item(ID_RAYLUNE_ZOOM, "&Zoom..."));
  menu.push_back(item(ID_RAYLUNE_PAN, "&Pan..."));
  menu.push_back(separator());
  menu.push_back(item(ID_RAYLUNE_ADDFLOOR, "Add &floor..."));
  menu.push_back(separator());
  menu.push_back(check(ID_RAYLUNE_CAMERAOREYE, "Camera &view", follow_view_camera == 0));
  menu.push_back(item(ID_RAYLUNE_MOVECAMERATOEYE, "Move &camera to eye"));
  menu.push_back(item(ID_RAYLUNE_MOVEEYETOCAMERA, "Move &eye to camera"));
  menu.push_back(check(ID_RAYLUNE_SHADOWS, "S&hadows", shadows != 0));
  menu.push_back(separator());
  menu.push_back(item(ID_RAYLUNE_SELECTOBJECT, "&Select object"));

  const int lights = model_buffer ? count_scene_lights(model_buffer) : 0;
  const std::string highlight = GetLangTextOr(20487, "Position &highlight");
  if (lights < 2) {
    menu.push_back(entry(kRylLightItems, highlight));
  } else {
    RylMenuItem sub = entry(0, highlight);
    const std::string light = GetLangTextOr(41180, "Light ");
    for (int i = 0; i < lights; ++i) {
      if (i == kMoreLights) {
        sub.submenu.push_back(disabled("More..."));
        break;
      }
      sub.submenu.push_back(entry(kRylLightItems + i, light + std::to_string(i + 1)));
    }
    menu.push_back(std::move(sub));
  }
  if (picked_object) {
    RylMenuItem sub = entry(0, "Material");
    const char* current = object_material_name(picked_object);
    int i = 0;
    for (const MaterialEntry* e = get_material_list(); e; e = e->next, ++i) {
      if (i == kMoreMaterials) {
        sub.submenu.push_back(disabled("More..."));
        break;
      }
      RylMenuItem m = entry(kRylMaterialItems + i, e->name);
      m.checkable = true;
      m.checked = current && std::string(e->name) == current;
      sub.submenu.push_back(std::move(m));
    }
    menu.push_back(std::move(sub));
  }
  menu.push_back(separator());
  menu.push_back(item(ID_RAYLUNE_SAVEIMAGE, "Save &image..."));
  RylMenuItem batch = item(ID_RAYLUNE_STARTBATCH, "&Batch process...");
  batch.enabled = static_cast<bool>(ryl_start_batch_hook());
  menu.push_back(batch);
  menu.push_back(separator());
  menu.push_back(item(ID_RAYLUNE_COPYIMAGE, "Copy image to clipboar&d"));
  menu.push_back(item(kRylCancelCommand, ID_RAYLUNE_CLOSE, "&Quit"));
  return menu;
}

bool CRylImageDialog::OnMenuCommand(int id) {
  if (id >= kRylLightItems && id <= kRylLightItemsEnd) {
    OnHighlight(id);
    return true;
  }
  if (id >= kRylMaterialItems && id <= kRylMaterialItemsEnd) {
    OnMaterial(id);
    return true;
  }
  switch (id) {
    case ID_RAYLUNE_SHADOWS: OnShadows(); break;
    case ID_RAYLUNE_REDRAW: StartRender(); break;
    case ID_RAYLUNE_OPTIONS: OnOptions(); break;
    case ID_RAYLUNE_ZOOM: OnZoom(); break;
    case ID_RAYLUNE_PAN: OnPan(); break;
    case ID_RAYLUNE_CAMERAOREYE: OnCameraView(); break;
    case ID_RAYLUNE_ADDFLOOR: OnAddfloor(); break;
    case ID_RAYLUNE_LIGHTPROPERTIES: OnLightproperties(); break;
    case ID_RAYLUNE_SAVEIMAGE: OnSaveImage(); break;
    case ID_RAYLUNE_MOVECAMERATOEYE: OnRylCameratoeye(); break;
    case ID_RAYLUNE_MOVEEYETOCAMERA: OnRylEyetocamera(); break;
    case ID_RAYLUNE_STARTBATCH:
      if (ryl_start_batch_hook()) ryl_start_batch_hook()();
      break;
    case ID_RAYLUNE_SELECTOBJECT: OnSelectObject(); break;
    case ID_RAYLUNE_AUTOUPDATE: OnAutoUpdate(); break;
    case ID_RAYLUNE_OBJECTINFO: OnObjectInfo(); break;
    case ID_RAYLUNE_STOPRENDER: OnStopRender(); break;
    case kRylCancelCommand: RequestClose(); break;
    case ID_RAYLUNE_COPYIMAGE: OnCopyImage(); break;
    case ID_RAYLUNE_SUBWINDOW:
    case ID_RAYLUNE_SAVESCENE:
    case ID_RAYLUNE_SHOWTEXTURES:
    case ID_RAYLUNE_APPLYCLIPPING: break;
    default: return false;
  }
  return true;
}

void CRylImageDialog::SetShadows(int value) {
  shadows = value;
  if (model_buffer) set_scene_shadows(model_buffer, value);
  SendCommand(command_line("csh %s", value ? "y" : "n"));
}

void CRylImageDialog::OnShadows() {
  SetShadows(shadows ? 0 : 1);
  RenderAgain();
}

void CRylImageDialog::OnZoom() {
  if (side_ && side_->begin_mouse_pick(kRylPickZoom, 0)) return;
  // Without a mouse state: twice as close about the picture's centre.
  const double centre[2] = {client_width / 2.0, client_height / 2.0};
  FinishZoom(centre, client_width / 2.0);
}

void CRylImageDialog::OnPan() {
  if (side_ && side_->begin_mouse_pick(kRylPickPan, 0)) return;
  FinishPan(nullptr);
}

void CRylImageDialog::MoveViewCentre(const double centre[3], const double* width) {
  if (follow_view_camera) {
    if (width) view_width = static_cast<float>(*width);
    for (int k = 0; k < 3; ++k) view_centre[k] = static_cast<float>(centre[k]);
  } else if (model_buffer) {
    set_scene_target(model_buffer, static_cast<float>(centre[0]), static_cast<float>(centre[1]),
                     static_cast<float>(centre[2]));
    if (width) set_scene_view_size(model_buffer, static_cast<float>(*width));
  }
  SendCommand(command_line("cnt %.3f %.3f %.3f", centre[0], centre[1], centre[2]));
  if (width) SendCommand(command_line("wid %.3f", *width));
}

void CRylImageDialog::FinishZoom(const double* centre, double width) {
  if (busy || !plugin_ || !plugin_->RylCmdWidth || !centre) return;
  double c[3] = {centre[0], centre[1], 0}, w = width;
  if (!plugin_->RylCmdWidth(c, &w)) return;
  MoveViewCentre(c, &w);
  RenderAgain();
}

void CRylImageDialog::FinishPan(const double* point) {
  if (busy || !plugin_ || !plugin_->RylCmdCenter) return;
  double c[3] = {point ? point[0] : client_width / 2.0, point ? point[1] : client_height / 2.0, 0};
  if (!plugin_->RylCmdCenter(c)) return;
  MoveViewCentre(c, nullptr);
  RenderAgain();
}

void CRylImageDialog::OnCameraView() {
  follow_view_camera = 1 - follow_view_camera;
  WriteCameraAndLights();
  RenderAgain();
}

void CRylImageDialog::OnRylCameratoeye() {
  int32_t* model = model_buffer;
  if (!model) return;
  const PaneCamera& cam = active_camera();
  const ViewPanes& panes = view_panes();
  const double width = 2.0 * panes.half_extent[static_cast<std::size_t>(panes.active_pane)][0];
  if (!find_scene_record(model)) {
    const float d[3] = {static_cast<float>(cam.eye[0] - cam.target[0]), static_cast<float>(cam.eye[1] - cam.target[1]),
                        static_cast<float>(cam.eye[2] - cam.target[2])};
    create_scene_record(model, d);
  }
  set_scene_eye(model, static_cast<float>(cam.eye[0]), static_cast<float>(cam.eye[1]), static_cast<float>(cam.eye[2]));
  set_scene_target(model, static_cast<float>(cam.target[0]), static_cast<float>(cam.target[1]),
                   static_cast<float>(cam.target[2]));
  set_scene_view_size(model, static_cast<float>(width));
  view_width = static_cast<float>(width);
  for (int k = 0; k < 3; ++k) view_centre[k] = static_cast<float>(cam.target[static_cast<std::size_t>(k)]);
  redraw_all_views("CRaylunePage::OnRylCameratoeye");
  WriteCameraAndLights();
  RenderAgain();
}

void CRylImageDialog::OnRylEyetocamera() {
  int32_t* model = model_buffer;
  if (!model || !find_scene_record(model)) return;
  float e[3] = {0, 0, 0}, t[3] = {0, 0, 0}, s = 0;
  get_scene_eye(model, e);
  get_scene_target(model, t);
  get_scene_view_size(model, &s);
  view_width = s;
  for (int k = 0; k < 3; ++k) view_centre[k] = t[k];
  ViewPanes& panes = view_panes();
  const std::size_t pane = static_cast<std::size_t>(panes.active_pane);
  PaneCamera& cam = panes.camera[pane];
  for (std::size_t k = 0; k < 3; ++k) {
    cam.eye[k] = e[k];
    cam.target[k] = t[k];
  }
  // The visible area about the target: s wide, as high as the pane's
  // proportions make it.
  const double w = panes.half_extent[pane][0], h = panes.half_extent[pane][1];
  if (s > 0 && w > 0) {
    panes.half_extent[pane][0] = s / 2.0;
    panes.half_extent[pane][1] = h / w * s / 2.0;
  }
  pane_camera_changed(static_cast<int>(pane));
  redraw_all_views("CRaylunePage::OnRylEyetocamera");
}

void CRylImageDialog::OnAddfloor() {
  double lo[3], hi[3];
  if (!scene_model_box(lo, hi)) return;
  PlaneParams p;
  get_plane_params(&p);
  const double size = 8.0 * std::max(hi[0] - lo[0], hi[1] - lo[1]);
  p.x_length = p.y_length = size;
  p.x = (lo[0] + hi[0]) / 2.0;
  p.y = (lo[1] + hi[1]) / 2.0;
  p.z = lo[2] - 0.01 * (hi[2] - lo[2]);
  p.placement = 1;  // the values are the floor's centre
  set_plane_params(p);
  create_primitive(kPrimitivePlane, get_primitive_faceted(), 0);
  redraw_all_views("OnAddfloor");
}

void CRylImageDialog::OnLightproperties() {
  if (side_ && side_->open_render_sheet(kRenderPageLights)) redraw_all_views("CRylImageDialog::OnLightproperties");
}

void CRylImageDialog::OnOptions() {
  if (side_) side_->open_render_sheet(kRenderPageRaylune);
}

void CRylImageDialog::OnSaveImage() {
  std::string base;
  if (!ImageBaseName(base)) return;
  std::size_t cut = base.find_last_of('\\');
  if (cut == std::string::npos || cut < 1) cut = base.find_last_of('/');
  RylSaveChoice c;
  c.folder = cut == std::string::npos ? std::string() : base.substr(0, cut);
  c.file_name = (cut == std::string::npos ? base : base.substr(cut + 1)) +
                (save_extension.empty() ? ryl_save_extension(save_filter) : save_extension);
  c.filter = save_filter;
  c.jpeg_quality = jpeg_quality;
  if (!side_ || !side_->choose_image_file(c) || c.path.empty()) return;
  save_filter = c.filter >= 1 && c.filter <= 5 ? c.filter : 1;
  save_extension = ryl_save_extension(save_filter);
  image_path = c.path;
  jpeg_chosen = c.jpeg_chosen;
  if (jpeg_chosen) {
    jpeg_quality = c.jpeg_quality;
    SendCommand(command_line("jpg %d", jpeg_quality));
  }
  SendCommand("sav " + c.path);
}

void CRylImageDialog::OnCopyImage() {
  if (!side_) return;
  std::vector<unsigned char> rgb;
  int w = 0, h = 0;
  {
    std::lock_guard<std::mutex> lock(image_mutex_);
    w = client_width;
    h = client_height;
    if (w < 1 || h < 1 || image_.size() < static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3) return;
    rgb.assign(image_.begin(), image_.begin() + static_cast<std::ptrdiff_t>(w) * h * 3);
  }
  side_->copy_to_clipboard(rgb.data(), w, h);
}

void CRylImageDialog::OnSelectObject() {
  if (!plugin_ || !plugin_->RylGetObject) return;
  int32_t* rec = ObjectOfPick(PickObject(nullptr, nullptr, nullptr));
  if (!rec) return;
  ModelNode* node = model_node_find(rec);
  if (!node) return;
  selection_clear();
  // The tree shows the item selected; without a tree the node is.
  if (!view_hooks().tree_select_record || !view_hooks().tree_select_record(rec, 0)) selection_set(node);
  redraw_all_views("CRylImageDialog::OnSelectObject");
}

void CRylImageDialog::OnObjectInfo() {
  if (!plugin_ || !plugin_->RylGetObject) return;
  double hit[3] = {0, 0, 0}, uv[2] = {0, 0};
  const int object = PickObject(nullptr, hit, uv);
  RylObject o;
  if (object < 0 || !plugin_->RylGetObject(object, &o)) return;
  std::string text = command_line("Surface %d:\r\n\tId=", object) + std::to_string(o.id) + "\r\n\tName=" + o.file +
                     "\r\n\tMaterial=" + o.material + "\r\n\tType=" + std::to_string(o.type) + "\r\n\tPoint coord:" +
                     command_line("%.3f %.3f %.3f", hit[0], hit[1], hit[2]) + "\r\n\tUV coord:" +
                     command_line("%.3f %.3f", uv[0], uv[1]);
  if (side_) side_->message(text);
}

void CRylImageDialog::OnHighlight(int id) {
  int32_t* model = model_buffer;
  if (!model) return;
  const int lights = count_scene_lights(model);
  const int light = lights < 2 ? 1 : id - (kRylLightItems - 1);
  if (light < 1 || light > lights) return;
  if (side_ && side_->begin_mouse_pick(kRylPickHighlight, light)) return;
  FinishHighlight(light, nullptr);
}

void CRylImageDialog::FinishHighlight(int light, const double* point) {
  int32_t* model = model_buffer;
  if (busy || !model || !plugin_ || !plugin_->RylCmdHighlight) return;
  float pos[3] = {0, 0, 0}, target[3] = {0, 0, 0};
  if (light < 1 || light > count_scene_lights(model) || !get_light_position(model, light, pos)) return;
  int32_t type = kLightPositional;
  get_light_word24(model, light, &type);
  if (type == kLightSpot) get_light_target(model, light, target);
  else get_scene_target(model, target);
  const double d = std::hypot(pos[0] - target[0], pos[1] - target[1], pos[2] - target[2]);
  double p[3] = {point ? point[0] : client_width / 2.0, point ? point[1] : client_height / 2.0, 0};
  if (!plugin_->RylCmdHighlight(light, p, d)) return;
  set_light_position(model, light, static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]));
  SendCommand(command_line("spo %d %.3f %.3f %.3f", light, p[0], p[1], p[2]));
  redraw_all_views("OnHighlight");
  RenderAgain();
}

void CRylImageDialog::OnMaterial(int id) {
  if (!picked_object) return;
  const MaterialEntry* m = material_at(id - (kRylMaterialItems - 1));
  if (!m) return;
  const std::string name = m->name;
  set_record_material_name(picked_object, name.c_str());
  int number = 0;
  if (!plugin_ || !plugin_->RylFindMaterial || !plugin_->RylFindMaterial(0, name.c_str(), &number) || number == 0)
    return;
  SendCommand(command_line("cma %d %d", picked_number, number));
  redraw_all_views("OnMaterial");
  RenderAgain();
}
