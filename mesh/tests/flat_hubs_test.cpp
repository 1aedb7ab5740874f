// Search of the leaf index's entries for triangles at flat hubs: the same
// partners, in the same order, as the walks over the index's runs; the same
// check results both ways. Walks by record: the scan's first sightings.
#include <gtest/gtest.h>
#include <oneapi/tbb/global_control.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "mesh/errors.h"
#include "mesh/flat_hubs.h"
#include "mesh/leaf_index.h"
#include "mesh/mesh_state.h"
#include "mesh/shells.h"
#include "mesh/tests/hub_shapes.h"
#include "mesh/tests/mesh_test_util.h"
#include "mesh/topology.h"

namespace mesh_flat_hubs_test {

namespace {

using Facet = std::array<float, 9>;
constexpr double kPi = 3.14159265358979323846;

struct Shape {
  std::string name;
  std::vector<Facet> facets;
};

// Fan cylinders, spikes jittered, doubled, turned over and crossed, hubs
// side by side in one plane, and the shared models.
std::vector<Shape> shapes() {
  std::vector<Shape> out;
  out.push_back({"fan cylinder", fan_cylinder(300)});
  {
    std::vector<Facet> f = fan_cylinder(200);
    for (const Facet& x : fan_cylinder(150, 0.5f))
      f.push_back({x[0] + 0.3f, x[2], x[1], x[3] + 0.3f, x[5], x[4], x[6] + 0.3f, x[8], x[7]});
    out.push_back({"crossing cylinders", f});
  }
  std::mt19937 rnd(5);
  for (int round = 0; round < 3; ++round) {
    std::uniform_real_distribution<double> jitter(-0.4, 0.4);
    std::vector<double> at = even_angles(100 + 60 * round);
    for (double& a : at) a += jitter(rnd) * 2 * kPi / double(at.size());
    std::vector<Facet> f = spike(at, true);
    // A second hub beside it in the plane, its wedges' boxes over the first's.
    for (const Facet& x : spike(even_angles(90), true, 0, 1.2f, 0.3f)) f.push_back(x);
    std::uniform_int_distribution<std::size_t> pick(0, f.size() - 1);
    for (int k = 0; k < 5; ++k) {
      Facet& x = f[pick(rnd)];
      x = {x[0], x[1], x[2], x[6], x[7], x[8], x[3], x[4], x[5]};
    }
    for (int k = 0; k < 4; ++k) f.push_back(f[pick(rnd)]);
    f.push_back({0.3f, 0.05f, -0.5f, 0.5f, 0.3f, 0.5f, 0.2f, 0.4f, 0.5f});
    f.push_back({0.2f, -0.3f, 0, 0.6f, 0.1f, 0, 0.1f, 0.5f, 0});
    f.push_back({0, 0, 0, 0.7f, -0.2f, 1e-7f, 0.71f, -0.19f, 0});
    std::uniform_real_distribution<float> place(-1.5f, 2.5f), size(-0.3f, 0.3f);
    for (int k = 0; k < 60; ++k) {
      const float x = place(rnd), y = place(rnd), z = size(rnd);
      f.push_back({x, y, z, x + size(rnd), y + size(rnd), z + size(rnd), x + size(rnd),
                   y + size(rnd), z + size(rnd)});
    }
    std::shuffle(f.begin(), f.end(), rnd);
    out.push_back({"jittered spikes " + std::to_string(round), f});
  }
  if (const char* data = std::getenv("RV_TEST_DATA"))
    for (const char* m : {"openscad/example010.stl", "openscad/logo.stl", "defects/logo-dups.stl",
                          "defects/example010-overlap.stl"}) {
      std::vector<Facet> f;
      stl_read_facets(std::filesystem::path(data) / m, [&f](const float* v) {
        Facet x;
        std::copy(v, v + 9, x.begin());
        f.push_back(x);
      });
      EXPECT_GT(f.size(), 100u) << m;
      out.push_back({m, f});
    }
  return out;
}

MeshContext* built(const std::vector<Facet>& facets) { return linked_facets_context(facets, true); }

using Sightings = std::vector<std::pair<const TriRecord*, int32_t>>;  // record, leaf

// Records in the order of their first sighting.
struct Sighter {
  Sightings out;
  SeenSet seen;
  void operator()(int32_t leaf, const LeafEntry& e) {
    if (seen.insert(e.rec)) out.emplace_back(e.rec, leaf);
  }
};

// Each leaf's slots are its listed triangles (place in the list, record and
// box), each record stored once with its triangle and no tag.
TEST(LeafIndexSlots, NameEachListedRecordOnce) {
  for (const Shape& s : shapes()) {
    SCOPED_TRACE(s.name);
    mesh_state_reset();
    MeshContext* ctx = built(s.facets);
    LeafIndex index;
    leaf_index_build(ctx->tree, index);
    std::vector<char> used(index.records.size(), 0);
    std::vector<const TriRecord*> seen;
    for (std::size_t l = 0; l < index.leaves.size(); ++l) {
      std::vector<std::pair<uint32_t, const TriRecord*>> listed, slotted;
      uint32_t ordinal = 0;
      for (TriCell* c = index.leaves[l]->tris; c; c = c->next, ++ordinal)
        if (c->tri && c->tri->topo) listed.emplace_back(ordinal, c->tri);
      const LeafSpan& span = index.spans[l];
      for (std::size_t k = span.first_entry; k < span.first_entry + span.entry_count; ++k) {
        const LeafEntry e = leaf_entry(index, k);
        ASSERT_LT(index.entries[k].record, index.records.size());
        used[index.entries[k].record] = 1;
        EXPECT_TRUE(std::equal(e.box, e.box + 6, e.rec->box));
        slotted.emplace_back(e.ordinal, e.rec);
      }
      std::sort(slotted.begin(), slotted.end());
      EXPECT_EQ(slotted, listed) << "leaf " << l;
    }
    for (const LeafRecord& r : index.records) {
      EXPECT_EQ(r.topo, r.rec->topo);
      EXPECT_EQ(r.tag, 0u);
      seen.push_back(r.rec);
    }
    EXPECT_EQ(std::count(used.begin(), used.end(), 0), 0);
    std::sort(seen.begin(), seen.end(), std::less<const TriRecord*>());
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
    mesh_context_free(ctx);
  }
  mesh_state_reset();
}

// Records numbered through their pool slots on all cores or one by one
// through their addresses, leaves and strips sorted in place or by stable
// sorts: the same index. Leaves of 64 entries or more sort on all cores here
// (the large fan cylinder's in many pieces).
TEST(LeafIndexSlots, NumberedAndSortedEitherWayAlike) {
  std::vector<Shape> cases = shapes();
  cases.push_back({"large fan cylinder", fan_cylinder(15000)});
  {
    // More entries than one part of the numbering's compaction holds.
    std::vector<Facet> grid;
    constexpr int kSide = 200;
    for (int i = 0; i < kSide; ++i)
      for (int j = 0; j < kSide; ++j) {
        const float x = float(i), y = float(j), z = 0.01f * float((i * 7 + j * 3) % 5);
        grid.push_back({x, y, z, x + 1, y, z, x + 1, y + 1, z});
        grid.push_back({x, y, z, x + 1, y + 1, z, x, y + 1, z});
      }
    cases.push_back({"grid", grid});
  }
  leaf_index_parallel_sort_from(64);
  for (const Shape& s : cases) {
    SCOPED_TRACE(s.name);
    mesh_state_reset();
    MeshContext* ctx = built(s.facets);
    // By slot in place, one by one in place, by slot with stable sorts.
    LeafIndex ways[3];
    for (int way = 0; way < 3; ++way) {
      leaf_index_number_by_slot(way != 1);
      leaf_index_stable_sorts(way == 2);
      leaf_index_build(ctx->tree, ways[way]);
    }
    leaf_index_number_by_slot(true);
    leaf_index_stable_sorts(false);
    for (int way = 1; way < 3; ++way) {
      SCOPED_TRACE(way);
      const LeafIndex& a = ways[0];
      const LeafIndex& b = ways[way];
      ASSERT_EQ(a.records.size(), b.records.size());
      for (std::size_t k = 0; k < a.records.size(); ++k) {
        EXPECT_EQ(a.records[k].rec, b.records[k].rec) << k;
        EXPECT_EQ(a.records[k].topo, b.records[k].topo) << k;
      }
      ASSERT_EQ(a.entries.size(), b.entries.size());
      for (std::size_t k = 0; k < a.entries.size(); ++k) {
        EXPECT_EQ(a.entries[k].record, b.entries[k].record) << k;
        EXPECT_EQ(a.entries[k].ordinal, b.entries[k].ordinal) << k;
      }
      ASSERT_EQ(a.spans.size(), b.spans.size());
      for (std::size_t l = 0; l < a.spans.size(); ++l)
        EXPECT_TRUE(a.spans[l].axis1 == b.spans[l].axis1 && a.spans[l].axis2 == b.spans[l].axis2 &&
                    a.spans[l].reach1 == b.spans[l].reach1)
            << l;
      ASSERT_EQ(a.strips.size(), b.strips.size());
      for (std::size_t k = 0; k < a.strips.size(); ++k)
        EXPECT_TRUE(a.strips[k].first == b.strips[k].first && a.strips[k].count == b.strips[k].count &&
                    a.strips[k].lo1_min == b.strips[k].lo1_min &&
                    a.strips[k].lo1_max == b.strips[k].lo1_max && a.strips[k].reach2 == b.strips[k].reach2)
            << k;
    }
    mesh_context_free(ctx);
  }
  leaf_index_parallel_sort_from(0);
  mesh_state_reset();
}

// The searches find each triangle's partners as the walks over the index's
// runs do (all partners for triangles of no hub), first sightings in the
// same order at the same leaves: with near partners and without, in regions
// and without, for hubs from 3 and from 16 members.
TEST(FlatHubSearch, FindsThePartnersOfTheRunsWalkInItsOrder) {
  std::mt19937 rnd(3);
  for (const Shape& s : shapes()) {
    SCOPED_TRACE(s.name);
    int hubbed = 0;
    for (int hub_min : {3, 16}) {
      mesh_state_reset();
      flat_hub_min = hub_min;
      MeshContext* ctx = built(s.facets);
      LeafIndex index;
      leaf_index_build(ctx->tree, index);
      std::vector<TriRecord*> recs;
      for (const LeafRecord& r : index.records) recs.push_back(r.rec);
      std::sort(recs.begin(), recs.end(), std::less<TriRecord*>());
      recs.erase(std::unique(recs.begin(), recs.end()), recs.end());
      const FlatNode& root = index.nodes.at(0);
      for (bool near : {true, false}) {
        FlatHubs runs, search;
        flat_hub_search = 0;
        flat_hubs_build(index, near, runs);
        flat_hub_search = 1;
        flat_hubs_build(index, near, search);
        EXPECT_EQ(runs.vertex, search.vertex);
        EXPECT_EQ(runs.near, search.near);
        if (runs.empty()) continue;
        ++hubbed;
        EXPECT_TRUE(search.search.ready);
        std::vector<int32_t> stack;
        std::vector<uint32_t> keep;
        HubScratch scratch;
        std::size_t members = 0, partners = 0;
        for (const TriRecord* r : recs) {
          // No region, or one around a part of the model.
          float region[6];
          for (int k = 0; k < 3; ++k) {
            std::uniform_real_distribution<float> at(root.box[k], root.box[k + 3]);
            const float a = at(rnd), b = at(rnd);
            region[k] = std::min(a, b);
            region[k + 3] = std::max(a, b);
          }
          const float* in = near ? nullptr : region;
          Sighter walked, searched;
          const FlatHubMember* hm = runs.find(r->topo);
          if (hm) {
            ++members;
            flat_hub_keep(runs, *hm, keep);
            leaf_index_query_runs(
                index, runs.runs, r->box, in, stack,
                [hm](uint32_t key) { return flat_hub_passes(*hm, key); }, keep, walked);
          } else {
            leaf_index_query(index, r->box, in, stack, walked);
          }
          flat_hubs_query(index, search, search.find(r->topo), r->box, in, scratch, searched);
          EXPECT_TRUE(walked.out == searched.out) << "near " << near << " from " << hub_min;
          if (walked.out != searched.out) break;
          partners += walked.out.size();
        }
        EXPECT_GT(members, 0u);
        EXPECT_GT(partners, recs.size());
      }
      mesh_context_free(ctx);
    }
    // The shapes made here have hubs at both sizes, with near partners and without.
    if (s.name.find(".stl") == std::string::npos) {
      EXPECT_EQ(hubbed, 4);
    }
  }
  mesh_state_reset();
}

// Member lookups through the records and tables sized once build the hubs,
// their near partners, entry places, search items, tree and runs of the
// table by entry grown on the way, field for field.
TEST(FlatHubSearch, LeanBuildGivesTheSameHubs) {
  auto same_nodes = [](const std::vector<HubTreeNode>& x, const std::vector<HubTreeNode>& y) {
    if (x.size() != y.size()) return false;
    for (std::size_t k = 0; k < x.size(); ++k)
      if (!std::equal(x[k].box, x[k].box + 6, y[k].box) || x[k].key != y[k].key ||
          x[k].right != y[k].right || x[k].first != y[k].first || x[k].count != y[k].count)
        return false;
    return true;
  };
  int hubbed = 0;
  // Members of a dropped hub only (no primary), and plain records in more
  // than one leaf: both take the plain items' paths.
  int unprimed = 0, spread = 0;
  std::vector<Shape> all = shapes();
  {
    // Each wedge 40 times: too many near pairs, that hub goes; a plain
    // spike beside it stays.
    std::vector<Facet> f = spike(even_angles(40), true, 0, 5.0f, 0);
    for (const Facet& x : spike(even_angles(8), true))
      for (int c = 0; c < 40; ++c) f.push_back(x);
    all.push_back({"spike of copies", f});
  }
  for (const Shape& s : all) {
    SCOPED_TRACE(s.name);
    for (int hub_min : {3, 16}) {
      mesh_state_reset();
      flat_hub_min = hub_min;
      MeshContext* ctx = built(s.facets);
      LeafIndex index;
      leaf_index_build(ctx->tree, index);
      for (int search : {0, 1})
        for (bool near : {true, false}) {
          flat_hub_search = search;
          FlatHubs ways[2];
          for (int lean : {0, 1}) {
            flat_hub_lean = lean;
            flat_hubs_build(index, near, ways[lean]);
          }
          flat_hub_lean = 1;
          const FlatHubs& a = ways[0];
          const FlatHubs& b = ways[1];
          hubbed += !a.empty();
          for (const FlatHubMember& m : b.member) unprimed += near && m.primary == 0 && m.entry_count > 0;
          for (std::size_t i = 0; i < b.search.item_key.size(); ++i)
            spread += b.search.item_key[i] == 0 && b.search.item_count[i] > 1;
          EXPECT_EQ(a.vertex, b.vertex);
          EXPECT_EQ(a.size, b.size);
          EXPECT_TRUE(a.index_of == b.index_of);
          ASSERT_EQ(a.member.size(), b.member.size());
          for (std::size_t k = 0; k < a.member.size(); ++k) {
            const FlatHubMember& x = a.member[k];
            const FlatHubMember& y = b.member[k];
            EXPECT_TRUE(std::equal(x.hub, x.hub + 3, y.hub) && x.primary == y.primary &&
                        x.first_near == y.first_near && x.near_count == y.near_count &&
                        x.first_entry == y.first_entry && x.entry_count == y.entry_count)
                << k;
          }
          EXPECT_EQ(a.near, b.near);
          EXPECT_EQ(a.entry_places, b.entry_places);
          EXPECT_EQ(a.runs.key, b.runs.key);
          EXPECT_EQ(a.runs.end, b.runs.end);
          EXPECT_EQ(a.runs.node_key, b.runs.node_key);
          const HubSearch& x = a.search;
          const HubSearch& y = b.search;
          EXPECT_EQ(x.ready, y.ready);
          EXPECT_TRUE(same_nodes(x.nodes, y.nodes));
          EXPECT_EQ(x.item_first, y.item_first);
          EXPECT_EQ(x.item_count, y.item_count);
          EXPECT_EQ(x.item_key, y.item_key);
          EXPECT_EQ(x.item_box, y.item_box);
          EXPECT_EQ(x.leaf_first, y.leaf_first);
          EXPECT_EQ(x.leaf_node, y.leaf_node);
        }
      mesh_context_free(ctx);
    }
  }
  EXPECT_GT(hubbed, 0);
  EXPECT_GT(unprimed, 0);
  EXPECT_GT(spread, 0);
  mesh_state_reset();
}

// The check's outcome with flat hubs from 3 members and the hook at value.
PairCheckOutcome checked(const std::vector<Facet>& facets, int& hook, int value) {
  mesh_state_reset();
  flat_hub_min = 3;
  hook = value;
  MeshContext* ctx = built(facets);
  const PairCheckOutcome out = pair_check_outcome(ctx);
  mesh_context_free(ctx);
  mesh_state_reset();
  return out;
}

// The check's bits and counts with the lean build, on all cores and on one.
TEST(FlatHubSearch, CheckGivesTheSameResultsWithTheLeanBuild) {
  for (const Shape& s : shapes()) {
    const PairCheckOutcome old_way = checked(s.facets, flat_hub_lean, 0);
    EXPECT_TRUE(checked(s.facets, flat_hub_lean, 1) == old_way) << s.name;
    tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
    EXPECT_TRUE(checked(s.facets, flat_hub_lean, 1) == old_way) << s.name << " on one thread";
  }
}

// The check sets the bits and counts of the runs walk with the search, on
// all cores and on one.
TEST(FlatHubSearch, CheckGivesTheRunsWalkResults) {
  for (const Shape& s : shapes()) {
    const PairCheckOutcome walked = checked(s.facets, flat_hub_search, 0);
    EXPECT_TRUE(checked(s.facets, flat_hub_search, 1) == walked) << s.name;
    tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
    EXPECT_TRUE(checked(s.facets, flat_hub_search, 1) == walked) << s.name << " on one thread";
  }
}

// ---- Walks by record --------------------------------------------------------------------

// A fan of count facets on the edge (0,0,0) (1,0,0) and chords between its
// tips through the edge's first corner (as fills of the fan make them),
// with a few triangles across.
std::vector<Facet> fan_with_chords(int count, std::mt19937& rnd) {
  std::vector<Facet> f;
  auto tip = [count](int i) {
    const double a = 2 * kPi * i / count;
    return std::array<float, 3>{0.5f, float(std::cos(a)), float(std::sin(a))};
  };
  for (int i = 0; i < count; ++i) {
    const auto t = tip(i);
    f.push_back({0, 0, 0, 1, 0, 0, t[0], t[1], t[2]});
  }
  std::uniform_int_distribution<int> pick(0, count - 1);
  for (int k = 0; k < count / 2; ++k) {
    const auto a = tip(pick(rnd)), b = tip(pick(rnd));
    f.push_back({0, 0, 0, a[0], a[1], a[2], b[0], b[1], b[2]});
  }
  f.push_back({-0.5f, 0.1f, 0.2f, 1.5f, -0.1f, -0.2f, 0.3f, 0.9f, 0.1f});
  f.push_back({0.2f, -1, -1, 0.4f, 1, 1, 0.3f, 1, -1});
  std::shuffle(f.begin(), f.end(), rnd);
  return f;
}

// A random soup of count triangles of sizes up to size in the unit cube.
std::vector<Facet> soup(int count, float size, std::mt19937& rnd) {
  std::vector<Facet> f;
  std::uniform_real_distribution<float> at(0, 1), d(-size, size);
  for (int k = 0; k < count; ++k) {
    const float x = at(rnd), y = at(rnd), z = at(rnd);
    f.push_back({x, y, z, x + d(rnd), y + d(rnd), z + d(rnd), x + d(rnd), y + d(rnd), z + d(rnd)});
  }
  return f;
}

std::vector<Shape> record_walk_shapes() {
  std::mt19937 rnd(11);
  std::vector<Shape> out = shapes();
  for (int n : {40, 300, 900})
    out.push_back({"fan with chords " + std::to_string(n), fan_with_chords(n, rnd)});
  out.push_back({"small soup", soup(400, 0.05f, rnd)});
  out.push_back({"large soup", soup(300, 0.6f, rnd)});
  return out;
}

// First sightings by record give the scan's records at the same leaves and
// entries in the same order, and leave the same records seen: for each
// triangle's box (up to 300) and for random boxes up to the whole model,
// with and without a region.
TEST(LeafIndexRecordWalks, SightRecordsAsTheScanDoes) {
  std::mt19937 rnd(7);
  std::size_t by_record_indices = 0;
  for (const Shape& s : record_walk_shapes()) {
    SCOPED_TRACE(s.name);
    mesh_state_reset();
    MeshContext* ctx = built(s.facets);
    LeafIndex scanned;
    leaf_index_build(ctx->tree, scanned);
    leaf_index_record_walks(1);
    leaf_index_build_record_places(scanned);
    EXPECT_FALSE(scanned.by_record.ready());
    LeafIndex walked;
    leaf_index_build(ctx->tree, walked);
    leaf_index_record_walks(2);
    leaf_index_build_record_places(walked);
    ASSERT_TRUE(walked.by_record.ready());
    // The index's own choice, when it walks by record, at the same places.
    LeafIndex chosen;
    leaf_index_build(ctx->tree, chosen);
    leaf_index_record_walks(0);
    leaf_index_build_record_places(chosen);
    if (chosen.by_record.ready()) ++by_record_indices;
    const FlatNode& root = scanned.nodes.at(0);
    std::vector<std::array<float, 6>> boxes;
    // Up to 300 triangles' boxes, spread over the records.
    const std::size_t step = scanned.records.size() / 300 + 1;
    for (std::size_t r = 0; r < scanned.records.size(); r += step) {
      std::array<float, 6> b;
      const float* rb = scanned.records[r].rec->box;
      std::copy(rb, rb + 6, b.begin());
      boxes.push_back(b);
    }
    for (int k = 0; k < 100; ++k) {
      std::array<float, 6> b;
      for (int a = 0; a < 3; ++a) {
        const float w = root.box[a + 3] - root.box[a];
        std::uniform_real_distribution<float> at(root.box[a] - 0.1f * w, root.box[a + 3] + 0.1f * w);
        const float x = at(rnd), y = at(rnd);
        b[a] = std::min(x, y);
        b[a + 3] = std::max(x, y);
      }
      boxes.push_back(b);
    }
    std::vector<int32_t> stack;
    SeenRecords seen;
    std::size_t walks = 0;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      float region[6];
      for (int a = 0; a < 3; ++a) {
        std::uniform_real_distribution<float> at(root.box[a], root.box[a + 3]);
        const float x = at(rnd), y = at(rnd);
        region[a] = std::min(x, y);
        region[a + 3] = std::max(x, y);
      }
      const float* in = i % 3 == 2 ? region : nullptr;
      using Seq = std::vector<std::array<uint64_t, 3>>;  // record, leaf, entry
      auto walk = [&](const LeafIndex& index, Seq& seq, std::vector<uint32_t>& held) {
        leaf_index_query_first(index, boxes[i].data(), in, stack, seen,
                               [&seq](int32_t leaf, const LeafEntry& e) {
                                 seq.push_back({reinterpret_cast<uint64_t>(e.rec), uint64_t(leaf),
                                                uint64_t(e.ordinal)});
                               });
        for (uint32_t r = 0; r < index.records.size(); ++r)
          if (seen.has(r)) held.push_back(r);
      };
      Seq a, b, c, plain;
      std::vector<uint32_t> ha, hb, hc;
      walk(scanned, a, ha);
      walk(walked, b, hb);
      walk(chosen, c, hc);
      // The walk of leaf_index_query, each record at its first sighting.
      SeenSet met;
      leaf_index_query(scanned, boxes[i].data(), in, stack,
                       [&plain, &met](int32_t leaf, const LeafEntry& e) {
                         if (met.insert(e.rec))
                           plain.push_back({reinterpret_cast<uint64_t>(e.rec), uint64_t(leaf),
                                            uint64_t(e.ordinal)});
                       });
      ASSERT_EQ(a, b) << "box " << i;
      ASSERT_EQ(a, c) << "box " << i;
      ASSERT_EQ(a, plain) << "box " << i;
      EXPECT_EQ(ha, hb);
      EXPECT_EQ(ha, hc);
      EXPECT_EQ(ha.size(), a.size());
      walks += a.size();
    }
    EXPECT_GT(walks, boxes.size());
    mesh_context_free(ctx);
  }
  leaf_index_record_walks(0);
  // The fans with chords repeat their records enough to walk by record.
  EXPECT_GE(by_record_indices, 1u);
  mesh_state_reset();
}

// The check's bits and counts with walks by record never, where they pay
// and always, on all cores and on one.
TEST(LeafIndexRecordWalks, CheckGivesTheScanResults) {
  std::vector<Shape> cases = record_walk_shapes();
  auto check = [](const std::vector<Facet>& facets, int mode) {
    leaf_index_record_walks(mode);
    mesh_state_reset();
    MeshContext* ctx = built(facets);
    const PairCheckOutcome out = pair_check_outcome(ctx);
    mesh_context_free(ctx);
    mesh_state_reset();
    leaf_index_record_walks(0);
    return out;
  };
  for (const Shape& s : cases) {
    const PairCheckOutcome scanned = check(s.facets, 1);
    EXPECT_TRUE(check(s.facets, 0) == scanned) << s.name;
    EXPECT_TRUE(check(s.facets, 2) == scanned) << s.name;
    tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
    EXPECT_TRUE(check(s.facets, 2) == scanned) << s.name << " on one thread";
  }
}

}  // namespace

}  // namespace mesh_flat_hubs_test
