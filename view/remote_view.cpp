#include "view/remote_view.h"

#include <wx/event.h>

#include <algorithm>
#include <cmath>

#include "core/drawing_services.h"
#include "view/animate.h"
#include "view/redraw.h"
#include "view/shell_view.h"
#include "view/view_commands.h"
#include "view/view_services.h"

RemoteScreenSize remote_screen_size;
int first_spin = 1;
int raytracer_running = 0;

namespace {

double dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void sub(const double a[3], const double b[3], double out[3]) {
  for (int k = 0; k < 3; ++k) out[k] = a[k] - b[k];
}

void cross(const double a[3], const double b[3], double out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

void show_markers(const double (*points)[3], int count, const char* reason) {
  view_marker_points_clear();
  for (int i = 0; i < count; ++i) {
    const float p[3] = {static_cast<float>(points[i][0]), static_cast<float>(points[i][1]),
                        static_cast<float>(points[i][2])};
    view_marker_point_add(p);
  }
  redraw_all_views(reason);
}

}  // namespace

ViewPoint remote_to_view_point(int x, int y, bool flip, int ww, int wh) {
  const double rw = remote_screen_size.width > 0 ? remote_screen_size.width : 224;
  const double rh = remote_screen_size.height > 0 ? remote_screen_size.height : 168;
  const double fx = x / rw;
  const double fy = flip ? (rh - y) / rh : y / rh;
  return ViewPoint{static_cast<int>(ww * fx), static_cast<int>(wh * fy)};
}

double remote_spin_step(int n) {
  static constexpr double kSteps[10] = {0.05, 0.1, 0.25, 0.5, 0.75, 1.0, 2.0, 4.0, 8.0, 16.0};
  return kSteps[std::clamp(n, 1, 10) - 1];
}

int circle_through_points(const double a[3], const double b[3], const double c[3], double& radius,
                          double centre[3]) {
  double ab[3], ac[3], n[3];
  sub(b, a, ab);
  sub(c, a, ac);
  cross(ab, ac, n);
  const double nn = dot(n, n);
  if (nn <= 1e-24 * dot(ab, ab) * dot(ac, ac) || nn == 0) return 0;
  // centre = a + ((|ac|^2 (n x ab)) + (|ab|^2 (ac x n))) / (2 |n|^2)
  double t1[3], t2[3];
  cross(n, ab, t1);
  cross(ac, n, t2);
  const double s1 = dot(ac, ac), s2 = dot(ab, ab);
  double off[3];
  for (int k = 0; k < 3; ++k) {
    off[k] = (s1 * t1[k] + s2 * t2[k]) / (2 * nn);
    centre[k] = a[k] + off[k];
  }
  radius = std::sqrt(dot(off, off));
  return 1;
}

int angle_at_point(const double a[3], const double b[3], const double c[3], double& degrees) {
  double u[3], v[3];
  sub(a, b, u);
  sub(c, b, v);
  const double lu = std::sqrt(dot(u, u)), lv = std::sqrt(dot(v, v));
  if (lu == 0 || lv == 0) return 0;
  const double cosine = std::clamp(dot(u, v) / (lu * lv), -1.0, 1.0);
  degrees = std::acos(cosine) * 180.0 / 3.14159265358979323846;
  return 1;
}

void CShellView::RmtSpinStart() {
  if (first_spin) {
    animate().SetStep(0.25);
    first_spin = 0;
  }
  // The auto-rotation's command, marked as the remote program's.
  auto* e = new wxCommandEvent(wxEVT_MENU, view_cmd::ID_VIEW_AUTOROT_Z);
  e->SetExtraLong(1L << 16);
  QueueEvent(e);
}

void CShellView::RmtSpinStop() { animate().Stop(); }

bool CShellView::RmtIsSpinning() const { return animate().IsRunning() != 0; }

void CShellView::RmtSpinSpeed(int n) { animate().SetStep(remote_spin_step(n)); }

void CShellView::RmtRotate(int x0, int y0, int x1, int y1) {
  ApplyXform(1, remote_to_view_point(x0, y0, true, m_width, m_height),
             remote_to_view_point(x1, y1, true, m_width, m_height));
}

void CShellView::RmtZoom(int x0, int y0, int x1, int y1) {
  ApplyXform(2, remote_to_view_point(x0, y0, true, m_width, m_height),
             remote_to_view_point(x1, y1, true, m_width, m_height));
}

void CShellView::RmtPan(int x0, int y0, int x1, int y1) {
  ApplyXform(4, remote_to_view_point(x0, y0, true, m_width, m_height),
             remote_to_view_point(x1, y1, true, m_width, m_height));
}

void CShellView::RmtZoomIn() { OnZoomHalf(); }

void CShellView::RmtZoomOut() { OnZoomDouble(); }

int CShellView::RemoteSurfacePoint(int x, int y, double p[3]) {
  p[0] = p[1] = p[2] = 0;
  const ViewPoint w = remote_to_view_point(x, y, false, m_width, m_height);
  // The located point is taken from the window point (rows from the top).
  SurfaceLocation loc;
  int r = vs_point_locate(w.x, w.y, 0, &loc);
  if (r == 1) r = vs_point_locate(loc.window[0], loc.window[1], 1, &loc);
  if (r == 0 || !loc.record) return 0;
  for (int k = 0; k < 3; ++k) p[k] = loc.point[k];
  return 1;
}

int CShellView::RmtDistance(int x0, int y0, int x1, int y1, double& distance) {
  distance = 0;
  double p[2][3];
  if (!RemoteSurfacePoint(x0, y0, p[0]) || !RemoteSurfacePoint(x1, y1, p[1])) return 0;
  double d[3];
  sub(p[1], p[0], d);
  distance = std::sqrt(dot(d, d));
  show_markers(p, 2, "CShellView::RmtDistance");
  return 1;
}

int CShellView::RmtPoint(int x, int y, double& px, double& py, double& pz) {
  double p[1][3];
  if (!RemoteSurfacePoint(x, y, p[0])) return 0;
  px = p[0][0];
  py = p[0][1];
  pz = p[0][2];
  show_markers(p, 1, "CShellView::RmtPoint");
  return 1;
}

int CShellView::RmtRadius(const int pts[6], double& radius, double& cx, double& cy, double& cz) {
  double p[3][3], c[3];
  for (int i = 0; i < 3; ++i)
    if (!RemoteSurfacePoint(pts[2 * i], pts[2 * i + 1], p[i])) return 0;
  if (!circle_through_points(p[0], p[1], p[2], radius, c)) return 0;
  cx = c[0];
  cy = c[1];
  cz = c[2];
  show_markers(p, 3, "CShellView::RmtRadius");
  return 1;
}

int CShellView::RmtAngle(const int pts[6], double& degrees) {
  double p[3][3];
  for (int i = 0; i < 3; ++i)
    if (!RemoteSurfacePoint(pts[2 * i], pts[2 * i + 1], p[i])) return 0;
  if (!angle_at_point(p[0], p[1], p[2], degrees)) return 0;
  show_markers(p, 3, "CShellView::RmtAngle");
  return 1;
}

// Without a ray-tracer host start and stop do nothing; finish still clears
// the flag and redraws.
int CShellView::RmtRayluneStart() {
  raytracer_running = 0;
  return 1;
}

int CShellView::RmtRayluneStop() { return 1; }

int CShellView::RmtRayluneFinish() {
  raytracer_running = 0;
  redraw_all_views("CShellView::RmtRayluneFinish");
  return 1;
}
