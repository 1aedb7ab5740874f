#include "model/edge_line_bits.h"

#include <new>
#include <vector>

#include "mesh/triangles.h"

namespace {

constexpr int kLineBit[3] = {TRI_BIT_FACE_BORDER_0, TRI_BIT_FACE_BORDER_1, TRI_BIT_FACE_BORDER_2};
constexpr int kStartBit[3] = {TRI_BIT_CORNER_START_0, TRI_BIT_CORNER_START_1, TRI_BIT_CORNER_START_2};
constexpr int kEndBit[3] = {TRI_BIT_CORNER_END_0, TRI_BIT_CORNER_END_1, TRI_BIT_CORNER_END_2};

// Newest last.
std::vector<EdgeLineChange> g_changes;
uint64_t g_counter = 0;
uint64_t g_current = 0;

bool valid(const TopoTriangle* t, int edge) { return t && edge >= 0 && edge <= 2; }

int test(const TopoTriangle* t, int edge, const int* bits) {
  return valid(t, edge) && toptri_bit(t, bits[edge]) ? 1 : 0;
}

void change(TopoTriangle* t, int edge, const int* bits, bool on) {
  if (!valid(t, edge)) return;
  edgeline_record_change(t);
  if (on)
    toptri_set_bit(t, bits[edge]);
  else
    toptri_clear_bit(t, bits[edge]);
}

void put_bits(TopoTriangle* t, uint32_t mask) {
  for (int e = 0; e < 3; ++e) {
    const int* kinds[3] = {kLineBit, kStartBit, kEndBit};
    for (int k = 0; k < 3; ++k) {
      if (mask >> (3 * k + e) & 1u)
        toptri_set_bit(t, kinds[k][e]);
      else
        toptri_clear_bit(t, kinds[k][e]);
    }
  }
}

}  // namespace

int toptri_edge_is_line(const TopoTriangle* t, int edge) { return test(t, edge, kLineBit); }
int toptri_edge_is_start(const TopoTriangle* t, int edge) { return test(t, edge, kStartBit); }
int toptri_edge_is_end(const TopoTriangle* t, int edge) { return test(t, edge, kEndBit); }

void toptri_set_line_edge(TopoTriangle* t, int edge) { change(t, edge, kLineBit, true); }
void toptri_set_start_edge(TopoTriangle* t, int edge) { change(t, edge, kStartBit, true); }
void toptri_set_end_edge(TopoTriangle* t, int edge) { change(t, edge, kEndBit, true); }
void toptri_clear_line_edge(TopoTriangle* t, int edge) { change(t, edge, kLineBit, false); }
void toptri_clear_start_edge(TopoTriangle* t, int edge) { change(t, edge, kStartBit, false); }
void toptri_clear_end_edge(TopoTriangle* t, int edge) { change(t, edge, kEndBit, false); }

uint32_t toptri_edge_line_bits(const TopoTriangle* t) {
  uint32_t mask = 0;
  if (!t) return mask;
  for (int e = 0; e < 3; ++e) {
    mask |= static_cast<uint32_t>(toptri_bit(t, kLineBit[e])) << e;
    mask |= static_cast<uint32_t>(toptri_bit(t, kStartBit[e])) << (3 + e);
    mask |= static_cast<uint32_t>(toptri_bit(t, kEndBit[e])) << (6 + e);
  }
  return mask;
}

void edgeline_new_stamp() { g_current = ++g_counter; }

uint64_t edgeline_current_stamp() { return g_current; }

void edgeline_record_change(TopoTriangle* t) {
  if (!t) return;
  try {
    g_changes.push_back({g_current, t, toptri_edge_line_bits(t)});
  } catch (const std::bad_alloc&) {
    // The bit still changes; only its undo is lost.
  }
}

void edgeline_undo_last() {
  while (!g_changes.empty() && g_changes.back().stamp == g_current) {
    put_bits(g_changes.back().triangle, g_changes.back().bits);
    g_changes.pop_back();
  }
  g_current = g_changes.empty() ? 0 : g_changes.back().stamp;
}

int edgeline_changes_empty() { return g_changes.empty() ? 1 : 0; }

void edgeline_changes_free() {
  g_changes.clear();
  g_changes.shrink_to_fit();
}
