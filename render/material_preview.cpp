#include "render/material_preview.h"

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcclient.h>
#include <wx/image.h>
#include <wx/statbmp.h>
#include <wx/window.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "app/command_line.h"
#include "core/shell.h"
#include "model/materials.h"
#include "view/scene_settings.h"

namespace {

// One preview at a time answers the plug-in's callbacks.
MaterialPreview* g_preview = nullptr;
std::mutex g_pixels_mutex;

std::string line(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string line(const char* format, ...) {
  char buf[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  return buf;
}

// The seven commands of material n.
void material_lines(std::vector<std::string>& out, int n, const double rgb[3], double ambient, double diffuse,
                    double specular, double highlight, double refraction, double transparency,
                    const std::string& name, double bump, double mirroring) {
  out.push_back(line("rgb %d %f %f %f", n, rgb[0], rgb[1], rgb[2]));
  out.push_back(line("col %d %d", n, n));
  out.push_back(line("sop %d %f %f %f %f %f %f %s", n, ambient, diffuse, specular, highlight, refraction,
                     transparency, name.c_str()));
  out.push_back(line("bmp %d %f", n, bump));
  out.push_back(line("ref %d %c", n, transparency > 0.01 ? 'y' : 'n'));
  out.push_back(line("miw %d %f", n, mirroring));
  out.push_back(line("mir %d %c", n, mirroring > 0.01 ? 'y' : 'n'));
}

void send_all(MaterialPreview& p, const std::vector<std::string>& lines) {
  for (const std::string& l : lines) p.Send(l);
}

}  // namespace

std::size_t preview_row_bytes(int width) {
  return (3 * static_cast<std::size_t>(std::max(width, 0)) + 3) & ~static_cast<std::size_t>(3);
}

void preview_size_for_control(int control_w, int control_h, int& w, int& h) {
  w = std::max(control_w - 2, 1);
  h = std::max(control_h - 2, 1);
}

std::vector<std::string> preview_startup_commands(int w, int h, bool classic) {
  std::vector<std::string> out = {line("set size %d %d", w, h), "eye 100.0 100.0 100.0", "cnt 0.0 0.0 0.0",
                                  "wid 2.5", "win 0", "pix 8 1", "set shadeps 0.01", "imc n", "shc 1",
                                  "csh n", "act sph y", "act spl n", "act phd n"};
  out.push_back(line("set classic %s", classic ? "true" : "false"));
  return out;
}

std::vector<std::string> preview_material_commands(const MaterialEntry& m, bool classic) {
  std::vector<std::string> out;
  const double rgb[3] = {m.r, m.g, m.b};
  const double shininess = m.factor[kMatShininess];
  const double highlight = classic ? std::pow(10.0, 4.0 * shininess) : shininess * 128.0;
  material_lines(out, 1, rgb, m.factor[kMatAmbient], m.factor[kMatDiffuse], m.factor[kMatSpecular], highlight,
                 m.factor[kMatRefraction], m.factor[kMatTransparency], m.name, m.factor[kMatBump],
                 m.factor[kMatMirroring]);
  return out;
}

std::vector<std::string> preview_light_commands() {
  return {line("spo %d %.3f %.3f %.3f", 1, 100.0, 200.0, 200.0),
          line("lum %d %.3f %.3f %.3f %.3f", 1, 1.0, 1.0, 1.0, 1.0), line("lga %d %f", 1, -1.0), "lsh 1 y",
          "lig 1 y"};
}

std::vector<std::string> preview_background_commands() {
  double c[3] = {0.6, 0.6, 0.6};
  get_background_color(&c[0], &c[1], &c[2]);
  // Sliding and image backgrounds show as their base colour here.
  return {line("amb %f", get_ambient_light()), line("bac rgb %f %f %f", c[0], c[1], c[2]), "etx 0"};
}

std::vector<std::string> preview_object_commands() {
  std::vector<std::string> out = {"mem blk 500", "sph 0 0 0 1", "sph 0 0 0 0.9", "cma 1 1", "cma 2 1"};
  const double black[3] = {0, 0, 0}, white[3] = {1, 1, 1};
  material_lines(out, 2, black, 0.3, 0.5, 0.3, 0.5, 1.2, 0.8, "floor1", 0.15, 0.2);
  material_lines(out, 3, white, 0.3, 0.5, 0.3, 0.5, 1.2, 0.8, "floor2", 0.15, 0.2);
  // The floor neither refracts nor mirrors.
  for (std::string& l : out)
    if (l == "ref 2 y" || l == "ref 3 y") l.back() = 'n';
    else if (l == "mir 2 y" || l == "mir 3 y") l.back() = 'n';
  out.insert(out.end(), {"blk 0 0 -2 3 3 2", "che 2 3 8", "otx 3 1"});
  return out;
}

MaterialPreview::MaterialPreview(wxWindow* control) : control_(control) {
  // The control's laid-out size (its client size may not be known yet).
  wxSize s = control ? control->GetMinSize() : wxSize(3, 3);
  if (control && (s.x <= 0 || s.y <= 0)) s = control->GetClientSize();
  preview_size_for_control(s.x, s.y, w_, h_);
  pixels_.assign(preview_row_bytes(w_) * static_cast<std::size_t>(h_), 0);
  if (g_preview || !load_raylune(plugin_)) return;
  g_preview = this;
  plugin_.raylune_cb_errout(ErrOut);
  // The preview takes its rows through the sync callback.
  plugin_.raylune_cb_sync(Sync);
  plugin_.raylune_main(0, 0);
  const bool classic = g_switches.classic_lighting_flag != 0;
  send_all(*this, preview_startup_commands(w_, h_, classic));
  if (const MaterialEntry* m = get_current_material()) send_all(*this, preview_material_commands(*m, classic));
  send_all(*this, preview_light_commands());
  send_all(*this, preview_background_commands());
  send_all(*this, preview_object_commands());
}

MaterialPreview::~MaterialPreview() {
  stop_ = 1;
  Join();
  if (loaded() && plugin_.EndProcs) plugin_.EndProcs();
  free_raylune(plugin_);
  if (g_preview == this) g_preview = nullptr;
}

void MaterialPreview::Join() {
  if (worker_.joinable()) worker_.join();
}

int MaterialPreview::Send(const std::string& text) {
  if (!plugin_.RyParseCommandLine) return 0;
  plugin_.RyParseCommandLine(text.c_str(), 0);
  return 1;
}

bool MaterialPreview::Show(const MaterialEntry* m, std::function<void()> done) {
  if (!loaded() || !m || busy_) return false;
  Join();
  send_all(*this, preview_material_commands(*m, g_switches.classic_lighting_flag != 0));
  send_all(*this, preview_background_commands());
  busy_ = 1;
  stop_ = 0;
  worker_ = std::thread([this, done = std::move(done)] {
    Send("dra");
    busy_ = 0;
    if (done) done();
  });
  return true;
}

int MaterialPreview::Sync(int row, int rows, const unsigned char* pixels) {
  MaterialPreview* p = g_preview;
  if (!p || p->stop_) return 1;
  if (rows <= 0 || !pixels || row < 0 || row >= p->h_) return 0;
  {
    std::lock_guard<std::mutex> lock(g_pixels_mutex);
    const std::size_t stride = preview_row_bytes(p->w_);
    for (int r = row; r < std::min(row + rows, p->h_); ++r) {
      unsigned char* out = p->pixels_.data() + stride * static_cast<std::size_t>(r);
      for (int x = 0; x < p->w_; ++x)
        for (int k = 0; k < 3; ++k) out[3 * x + k] = pixels[4 * x + 1 + k];
    }
  }
  if (wxTheApp && p->control_) {
    wxWindow* control = p->control_;
    wxTheApp->CallAfter([control] {
      if (g_preview && g_preview->control_ == control) g_preview->Paint();
    });
  }
  return 0;
}

int MaterialPreview::ErrOut(const char* text) {
  const std::string t = text ? text : "";
  if (wxTheApp) wxTheApp->CallAfter([t] { MsgBoxOk(t.c_str()); });
  return 1;
}

void MaterialPreview::Paint() {
  if (!control_) return;
  wxImage image(w_, h_);
  {
    std::lock_guard<std::mutex> lock(g_pixels_mutex);
    const std::size_t stride = preview_row_bytes(w_);
    unsigned char* out = image.GetData();
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) {
        // Rows hold blue, green, red.
        const unsigned char* px = pixels_.data() + stride * static_cast<std::size_t>(y) + 3 * x;
        unsigned char* o = out + 3 * (static_cast<std::size_t>(y) * w_ + x);
        o[0] = px[2];
        o[1] = px[1];
        o[2] = px[0];
      }
  }
  // The control shows the picture inside its 1-pixel frame.
  if (auto* bitmap = dynamic_cast<wxStaticBitmap*>(control_)) {
    wxImage framed(w_ + 2, h_ + 2);
    framed.Paste(image, 1, 1);
    bitmap->SetBitmap(wxBitmap(framed));
  }
}
