#include "core/visible_surfaces.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/header_fields.h"
#include "core/records.h"

namespace core_visible_surfaces_test {

namespace {

using Words = std::vector<int32_t>;

// A record of the kind with its own header, marked by word 6 for lookup, and
// the children (or point words) after it.
Words rec(int32_t lt, int32_t st, int32_t tag, const std::vector<Words>& kids = {}, int shown = 1) {
  Words w(static_cast<std::size_t>(get_header_length_for_subtype(st)), 0);
  init_record(w.data(), lt, st);
  set_record_display_state(w.data(), shown);
  w[6] = tag;
  for (const Words& k : kids) w.insert(w.end(), k.begin(), k.end());
  if (lt != NODE) w.insert(w.end(), {float_word(1.0f), float_word(2.0f), float_word(3.0f)});
  w[W_DATALEN] = static_cast<int32_t>(w.size()) - rec_headlen(w.data());
  return w;
}

Words surface(int32_t tag, int shown = 1) { return rec(NODE, SURFACE, tag, {rec(POLYL3, PDATA, tag + 1000)}, shown); }

int32_t* find_tag(int32_t* list, int32_t tag) {
  int32_t* found = nullptr;
  rec_for_each_child(list, [&](int32_t* c) {
    if (c[6] == tag) found = c;
    else if (rec_listtype(c) == NODE) found = find_tag(c, tag);
    return found == nullptr;
  });
  return found;
}

std::vector<int32_t> tags_of(const int32_t* list) {
  std::vector<int32_t> out;
  rec_for_each_child(list, [&](const int32_t* c) {
    out.push_back(c[6]);
    return true;
  });
  return out;
}

// Group 1: surface 1, its trims 2, a hidden surface 3, a curve 4; group 5: a
// shown surface 6 inside a nested list 7, a hidden curve 8.
Words model() {
  return rec(NODE, ROOT, 0,
             {rec(NODE, GROUP, 1000 + 1,
                  {surface(1), rec(NODE, INTERSET2, 2, {rec(POLYG2, PDATA, 20)}), surface(3, 0),
                   rec(POLYL3, PDATA, 4)}),
              rec(NODE, GROUP, 1000 + 5,
                  {rec(NODE, LINESET, 7, {surface(6)}), rec(POLYL3, PDATA, 8, {}, 0)})});
}

}  // namespace

TEST(NextVisibleSurface, WalksShownSurfacesInTreeOrderIntoNestedLists) {
  Words m = model();
  int32_t* b = m.data();
  int32_t* s1 = find_tag(b, 1);
  int32_t* s6 = find_tag(b, 6);
  EXPECT_EQ(next_visible_surface(b, nullptr, b), s1);
  EXPECT_EQ(next_visible_surface(nullptr, nullptr, b), s1);
  // The hidden surface 3 is skipped, and so is the excluded one.
  EXPECT_EQ(next_visible_surface(s1, nullptr, b), s6);
  EXPECT_EQ(next_visible_surface(b, s1, b), s6);
  EXPECT_EQ(next_visible_surface(s6, nullptr, b), nullptr);
  EXPECT_EQ(next_visible_surface(b, nullptr, nullptr), nullptr);
}

TEST(CollectVisibleSurfaces, CopiesShownSurfacesWithTheirTrimsAndOtherRecordsIntoTheDrawing) {
  const Words m = model();
  Words out;
  collect_visible_surfaces(m.data(), &out, 1);
  ASSERT_GE(out.size(), 4u);
  EXPECT_EQ(rec_subtype(out.data()), GROUP);
  EXPECT_EQ(rec_totlen(out.data()), static_cast<int32_t>(out.size()));
  // DRAWING first, then surface 1 with its trims, then surface 6.
  const std::vector<int32_t> kids = tags_of(out.data());
  ASSERT_EQ(kids.size(), 4u);
  EXPECT_EQ(kids[1], 1);
  EXPECT_EQ(kids[2], 2);
  EXPECT_EQ(kids[3], 6);
  const int32_t* drawing = rec_child_at(out.data(), 0);
  EXPECT_EQ(rec_subtype(drawing), DRAWING);
  EXPECT_EQ(tags_of(drawing), std::vector<int32_t>{4});

  // Without start the copies are added to the same group.
  collect_visible_surfaces(m.data(), &out, 0);
  EXPECT_EQ(rec_totlen(out.data()), static_cast<int32_t>(out.size()));
  EXPECT_EQ(tags_of(out.data()).size(), 7u);
  EXPECT_EQ(tags_of(rec_child_at(out.data(), 0)), (std::vector<int32_t>{4, 4}));
}

TEST(CollectVisibleSurfaces, AnEmptySourceGivesTheEmptyGroup) {
  const Words empty = rec(NODE, ROOT, 0);
  Words out{1, 2, 3};
  collect_visible_surfaces(empty.data(), &out, 1);
  EXPECT_EQ(tags_of(out.data()).size(), 1u);
  EXPECT_EQ(rec_totlen(out.data()), static_cast<int32_t>(out.size()));
}

}  // namespace core_visible_surfaces_test
