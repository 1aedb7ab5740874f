#include "transform/view_link.h"

namespace {

TransformViewServices g_services;
TransformPanes g_panes;

}  // namespace

TransformViewServices& transform_view_services() { return g_services; }

void transform_view_services_reset() { g_services = TransformViewServices{}; }

const TransformPanes& transform_panes() {
  if (g_services.read_panes) g_services.read_panes(g_panes);
  return g_panes;
}

void set_transform_panes(const TransformPanes& panes) { g_panes = panes; }

int first_visible_pane(const TransformPanes& p) { return p.four_view ? 1 : 0; }

int last_visible_pane(const TransformPanes& p) { return p.four_view ? 4 : 0; }

void world_to_pane(const TransformPane& pane, const double p[3], double out[3]) {
  const auto& m = pane.world_to_pixel;
  double r[3];
  for (int i = 0; i < 3; ++i) r[i] = m[4 * i] * p[0] + m[4 * i + 1] * p[1] + m[4 * i + 2] * p[2] + m[4 * i + 3];
  for (int i = 0; i < 3; ++i) out[i] = r[i];
}
