#include "curves/section_sets.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "core/alloc.h"
#include "core/core_hooks.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tests/file_test_util.h"
#include "core/tests/record_fixture.h"
#include "curves/sweep_context.h"
#include "curves/tests/section_set_fixture.h"

namespace curves_section_sets_test {

namespace {

// Number and first x of each section; an empty section shows as x = -1.
std::vector<std::pair<int32_t, float>> layout(Words& set) {
  std::vector<std::pair<int32_t, float>> out;
  for (int32_t* k : child_records(set.data()))
    out.emplace_back(get_subrecord_word7(k), rec_datalen(k) ? word_float(rec_data(k)[0]) : -1.0f);
  return out;
}

using Layout = std::vector<std::pair<int32_t, float>>;

using Script = section_fixture::QueryScript;
using section_fixture::section;
using section_fixture::section_set;

// A Bezier section of one segment whose points all carry the tag.
Words tagged(int32_t number, float tag) { return section(number, std::vector<float>(8, tag)); }

class SectionSets : public FileTest {
 protected:
  SectionSets()
      : FileTest("section_sets",
                 {83, 101, 102, 103, 104, 105, 106, 107, 108, 651, 842, 1314, 1315, 1708, 1709, 2367}) {}
  void services(ShellServices& s) override {
    Script::reset();
    s.run_query = Script::run;
    s.set_status_text = Script::show_status;
  }
  void TearDown() override {
    sweep_context_reset();
    FileTest::TearDown();
  }
  std::vector<std::string> boxes() {
    std::vector<std::string> b = g_boxes;
    g_boxes.clear();
    return b;
  }
};

TEST_F(SectionSets, CheckWantsOneCurveFormAndOneSize) {
  const Words good = section_set({tagged(1, 0), tagged(2, 1)});
  struct Case {
    const char* what;
    Words set;
    int result;
    std::vector<std::string> shown;
  } cases[] = {
      {"Bezier sections", good, 1, {}},
      {"B-spline sections",
       section_set({section(1, {0, 0, 1, 1}, BSP_CURV2), section(2, {0, 0, 2, 2}, BSP_CURV2)}),
       1,
       {}},
      {"no section set", section_set({tagged(1, 0)}, TMPSET), 0, {"M83"}},
      {"no sections", section_set({}), 0, {"M103"}},
      {"linear sections",
       section_set({section(1, {0, 0, 1, 1}, POLYL2), section(2, {0, 0, 1, 1}, POLYL2)}),
       0,
       {"M103"}},
      {"mixed forms",
       section_set({tagged(1, 0), section(2, {0, 0, 1, 1, 2, 2, 3, 3}, BSP_CURV2)}),
       0,
       {"M103"}},
      {"sizes differ", section_set({tagged(1, 0), section(2, std::vector<float>(16, 0))}), 0, {"M104"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(check_section_set(c.set.data()), c.result) << c.what;
    EXPECT_EQ(boxes(), c.shown) << c.what;
  }
}

TEST_F(SectionSets, OrderByNumber) {
  struct Case {
    const char* what;
    std::vector<int32_t> numbers;
    int expected, result;
    Layout after;
    std::vector<std::string> shown;
  } cases[] = {
      {"3, 1, 2", {3, 1, 2}, 3, 1, {{1, 1}, {2, 2}, {3, 0}}, {}},
      {"already in order", {1, 4, 9}, 9, 1, {{1, 0}, {4, 1}, {9, 2}}, {}},
      {"1, 2, 2", {1, 2, 2}, 3, 0, {{1, 0}, {2, 1}, {2, 2}}, {"M108"}},
      {"2, 1, 2", {2, 1, 2}, 3, 0, {{2, 0}, {1, 1}, {2, 2}}, {"M108"}},
      {"three 0s, three expected", {0, 0, 0}, 3, 1, {{1, 0}, {2, 1}, {3, 2}}, {}},
      {"three 0s, four expected", {0, 0, 0}, 4, 0, {{0, 0}, {0, 1}, {0, 2}}, {"M107"}},
      {"above expected", {1, 5}, 4, 0, {{1, 0}, {5, 1}}, {"M105"}},
      {"one section", {0}, 7, 1, {{0, 0}}, {}},
  };
  for (const Case& c : cases) {
    std::vector<Words> kids;
    for (std::size_t i = 0; i < c.numbers.size(); ++i)
      kids.push_back(tagged(c.numbers[i], static_cast<float>(i)));
    Words set = section_set(kids);
    EXPECT_EQ(order_sections_by_number(set.data(), set.data(), c.expected), c.result) << c.what;
    EXPECT_EQ(layout(set), c.after) << c.what;
    EXPECT_EQ(boxes(), c.shown) << c.what;
  }
}

TEST_F(SectionSets, OrderInsideATree) {
  // The set inside a group: the sorted sections stay in the set, the
  // sibling after it untouched.
  Words group = node_list(GROUP, get_header_length_for_subtype(GROUP),
                          {section_set({tagged(2, 20), tagged(1, 10)}), section_set({tagged(5, 50)})});
  int32_t* set = child_records(group.data())[0];
  ASSERT_EQ(order_sections_by_number(set, group.data(), 2), 1);
  std::vector<float> firsts;
  for (int32_t* s : child_records(group.data()))
    for (int32_t* k : child_records(s)) firsts.push_back(word_float(rec_data(k)[0]));
  EXPECT_EQ(firsts, (std::vector<float>{10, 20, 50}));
}

TEST_F(SectionSets, ExpandToSlots) {
  const Words two = section_set({tagged(2, 2), tagged(5, 5)});
  struct Case {
    const char* what;
    Words set;
    int count, mode, result;
    Layout slots;
    std::vector<std::string> shown;
  } cases[] = {
      {"2 and 5 in 6, mode 1", two, 6, 1, 1, {{1, 2}, {2, 2}, {3, -1}, {4, -1}, {5, 5}, {6, 5}}, {}},
      {"2 and 5 in 6, mode 2", two, 6, 2, 1, {{1, -1}, {2, 2}, {3, -1}, {4, -1}, {5, 5}, {6, -1}}, {}},
      {"1 and 2 in 2", section_set({tagged(1, 1), tagged(2, 2)}), 2, 2, 1, {{1, 1}, {2, 2}}, {}},
      {"one section", section_set({tagged(4, 4)}), 3, 2, 1, {{1, 4}, {2, 4}, {3, 4}}, {}},
      {"four in three",
       section_set({tagged(1, 1), tagged(2, 2), tagged(3, 3), tagged(4, 4)}),
       3,
       1,
       0,
       {},
       {"M102"}},
      {"no sections", section_set({}), 3, 1, 0, {}, {"M102"}},
      {"no section set", section_set({tagged(1, 1)}, TMPSET), 3, 1, 0, {}, {"M101"}},
  };
  for (const Case& c : cases) {
    Words out = {7};
    EXPECT_EQ(expand_section_set(c.set.data(), c.count, c.mode, &out), c.result) << c.what;
    EXPECT_EQ(boxes(), c.shown) << c.what;
    if (!c.result) {
      EXPECT_EQ(out, Words{7}) << c.what;
      continue;
    }
    EXPECT_EQ(layout(out), c.slots) << c.what;
    // The set's header, and empty slots of the sections' kinds.
    const std::size_t head = static_cast<std::size_t>(rec_headlen(c.set.data()));
    ASSERT_GE(out.size(), head);
    EXPECT_EQ(Words(out.begin() + W_LISTTYPE, out.begin() + static_cast<std::ptrdiff_t>(head)),
              Words(c.set.begin() + W_LISTTYPE, c.set.begin() + static_cast<std::ptrdiff_t>(head)))
        << c.what;
    EXPECT_EQ(static_cast<std::size_t>(rec_totlen(out.data())), out.size()) << c.what;
    for (int32_t* k : child_records(out.data())) {
      EXPECT_EQ(rec_listtype(k), BEZ_CURV2) << c.what;
      EXPECT_EQ(rec_subtype(k), SECTION) << c.what;
    }
  }
}

TEST_F(SectionSets, SectionScaleBelowTheLimitCountsAsOne) {
  for (const auto& [stored, used] :
       std::vector<std::pair<float, float>>{{2.5f, 2.5f}, {0, 1}, {1e-7f, 1}, {-3, 1}}) {
    Words s = tagged(1, 0);
    set_subrecord_float6(s.data(), stored);
    EXPECT_EQ(section_scale(s.data()), used) << stored;
  }
}

TEST_F(SectionSets, PickTheWholeNewSet) {
  Words tree = node_list(GROUP, get_header_length_for_subtype(GROUP), {section_set({tagged(1, 1)})});
  tree.resize(tree.size() + 200, 0);
  const Words fresh = section_set({tagged(7, 70), tagged(7, 80)});
  Words fresh_copy = fresh;
  // Quiet mode takes the whole set.
  int32_t* set = pick_sections_interactive(child_records(tree.data())[0], tree.data(), fresh_copy.data());
  ASSERT_NE(set, nullptr);
  Words got(set, rec_end(set));
  EXPECT_EQ(layout(got), (Layout{{1, 70}, {2, 80}}));
  ASSERT_EQ(Script::asked.size(), 1u);
  EXPECT_EQ(Script::asked[0], (std::vector<std::pair<int, int>>{{1314, 1}}));
}

TEST_F(SectionSets, PickSectionsOneByOne) {
  // The set has sections 1 and 3; the new set three sections (numbered
  // 1..3 first). No to the whole set, then 2 (taken), 3 (held: 106), 9
  // (beyond: 105, asked again), 0 (the end).
  Words tree =
      node_list(GROUP, get_header_length_for_subtype(GROUP), {section_set({tagged(3, 30), tagged(1, 10)})});
  tree.resize(tree.size() + 200, 0);
  Words fresh = section_set({tagged(0, 100), tagged(0, 200), tagged(0, 300)});
  Script::runs = {{{0}}, {{2, 0}}, {{3, 0}}, {{9, 0}}, {{0, 0}}};
  int32_t* set = pick_sections_interactive(child_records(tree.data())[0], tree.data(), fresh.data());
  ASSERT_NE(set, nullptr);
  Words got(set, rec_end(set));
  EXPECT_EQ(layout(got), (Layout{{1, 10}, {2, 200}, {3, 30}}));
  EXPECT_EQ(layout(fresh), (Layout{{1, 100}, {2, 200}, {3, 300}}));
  EXPECT_EQ(boxes(), (std::vector<std::string>{"M106", "M105"}));
  EXPECT_EQ(Script::status, std::vector<std::string>{"M842"});
  // Number then "last"; the suggestion follows the last number taken.
  using Asked = std::vector<std::pair<int, int>>;
  EXPECT_EQ(Script::asked, (std::vector<Asked>{{{1314, 1}},
                                               {{1315, 1}, {651, 0}},
                                               {{1315, 3}, {651, 0}},
                                               {{1315, 4}, {651, 1}},
                                               {{1315, 4}, {651, 1}}}));
}

TEST_F(SectionSets, PickWithPresetsTakesWhatTheSetLacks) {
  // After No to the whole set, OK with every preset takes the new set's
  // sections the set lacks and stops past its last one.
  Words tree = node_list(GROUP, get_header_length_for_subtype(GROUP), {section_set({tagged(2, 20)})});
  tree.resize(tree.size() + 200, 0);
  Words fresh = section_set({tagged(0, 100), tagged(0, 200), tagged(0, 300)});
  Script::runs = {{{0}}};
  int32_t* set = pick_sections_interactive(child_records(tree.data())[0], tree.data(), fresh.data());
  ASSERT_NE(set, nullptr);
  Words got(set, rec_end(set));
  EXPECT_EQ(layout(got), (Layout{{1, 100}, {2, 20}, {3, 300}}));
  EXPECT_EQ(boxes(), std::vector<std::string>{"M106"});
  EXPECT_EQ(Script::asked.size(), 5u);
}

TEST_F(SectionSets, PickCancelledChangesNothing) {
  for (std::size_t at : {0u, 2u}) {
    Words tree = node_list(GROUP, get_header_length_for_subtype(GROUP), {section_set({tagged(2, 20)})});
    tree.resize(tree.size() + 200, 0);
    const Words before = tree;
    Words fresh = section_set({tagged(1, 100), tagged(2, 200)});
    Script::runs = {{{0}}, {{1, 0}}, {{3, 0}}};
    Script::runs[at].cancel = true;
    int32_t* set = child_records(tree.data())[0];
    EXPECT_EQ(pick_sections_interactive(set, tree.data(), fresh.data()), set);
    EXPECT_EQ(tree, before) << at;
  }
}

TEST_F(SectionSets, PickInTheModelBufferMovesTheModelList) {
  Words model = node_list(ROOT, get_header_length_for_subtype(ROOT),
                          {node_list(GROUP, get_header_length_for_subtype(GROUP),
                                     {section_set({tagged(1, 10)}), tagged(0, 99)})});
  model.resize(model.size() + 400, 0);
  // The vector stands in for the model buffer while the test runs.
  struct ModelInVector {
    int32_t* saved = model_buffer;
    std::size_t saved_capacity = model_buffer_capacity;
    explicit ModelInVector(Words& m) {
      model_buffer = m.data();
      model_buffer_capacity = m.size();
    }
    ~ModelInVector() {
      model_buffer = saved;
      model_buffer_capacity = saved_capacity;
    }
  } in_vector(model);
  static std::vector<std::pair<std::ptrdiff_t, std::ptrdiff_t>> shifts;
  shifts.clear();
  const auto saved_hook = core_hooks().model_list_shift_from;
  core_hooks().model_list_shift_from = [](const int32_t* from, std::ptrdiff_t words) {
    shifts.emplace_back(from - model_buffer, words);
  };
  int32_t* group = child_records(model_buffer)[0];
  int32_t* set = child_records(group)[0];
  const std::ptrdiff_t set_end = rec_end(set) - model_buffer;
  Words fresh = section_set({tagged(0, 100), tagged(0, 200)});
  Script::runs = {{{0}}, {{2, 1}}};
  int32_t* got = pick_sections_interactive(set, model_buffer, fresh.data());
  core_hooks().model_list_shift_from = saved_hook;
  ASSERT_EQ(got, set);
  Words merged(got, rec_end(got));
  EXPECT_EQ(layout(merged), (Layout{{1, 10}, {2, 200}}));
  EXPECT_EQ(
      shifts,
      (std::vector<std::pair<std::ptrdiff_t, std::ptrdiff_t>>{{set_end, rec_totlen(tagged(0, 0).data())}}));
  EXPECT_EQ(word_float(rec_data(child_records(group)[1])[0]), 99) << "the sibling moved along";
}

// A square of side 2 about (cx, cy) as a linear section with a stored
// reference point.
Words square(int32_t number, float cx, float cy, float rx, float ry) {
  Words s = section(number, {cx - 1, cy - 1, cx + 1, cy - 1, cx + 1, cy + 1, cx - 1, cy + 1}, POLYL2);
  set_record_vector23(s.data(), rx, ry, 0);
  return s;
}

std::vector<float> coords(Words& set) {
  std::vector<float> out;
  for (int32_t* k : child_records(set.data()))
    for (int i = 0; i < rec_datalen(k); ++i) out.push_back(word_float(rec_data(k)[i]));
  return out;
}

TEST_F(SectionSets, CentreAndRestore) {
  for (const int by_box : {1, 0}) {
    Words set = section_set({square(1, 5, 6, 4, 4), square(7, -3, 2, 0, 1)});
    set_section_word10(set.data(), by_box);
    const std::vector<float> before = coords(set);
    centre_sections_for_sweep(set.data(), nullptr, set.data(), nullptr);
    const auto& ctx = sweep_context();
    const std::vector<float> want_centres =
        by_box ? std::vector<float>{5, 6, -3, 2} : std::vector<float>{4, 4, 0, 1};
    EXPECT_EQ((std::vector<float>{ctx.section_centre_x[1], ctx.section_centre_y[1], ctx.section_centre_x[7],
                                  ctx.section_centre_y[7]}),
              want_centres);
    if (by_box) {
      EXPECT_EQ(coords(set), (std::vector<float>{-1, -1, 1, -1, 1, 1, -1, 1, -1, -1, 1, -1, 1, 1, -1, 1}));
    }
    restore_sections_after_sweep(set.data(), SECTIONSET, nullptr, 0, nullptr, set.data());
    EXPECT_EQ(coords(set), before);
  }
  // One section numbered 0 becomes section 1.
  Words one = section_set({square(0, 2, 2, 0, 0)});
  centre_sections_for_sweep(one.data(), nullptr, one.data(), nullptr);
  EXPECT_EQ(get_subrecord_word7(child_records(one.data())[0]), 1);
  EXPECT_EQ(sweep_context().section_centre_x[1], 2);
  EXPECT_TRUE(boxes().empty());
}

TEST_F(SectionSets, CentringRefusesNumbersFrom1000) {
  Words set = section_set({square(1, 5, 6, 0, 0), square(1000, 1, 1, 0, 0)});
  ASSERT_EQ(get_section_word10(set.data()), 1);
  const std::vector<float> before = coords(set);
  centre_sections_for_sweep(set.data(), nullptr, set.data(), nullptr);
  EXPECT_EQ(boxes(), std::vector<std::string>{"M2367"});
  EXPECT_EQ(get_section_word10(set.data()), 0);
  EXPECT_EQ(coords(set), before) << "nothing moved";
}

TEST_F(SectionSets, ProjectionSetsTurnToTheXViewAndBack) {
  // Partner point (1, 2); result point (1, 0, 0).
  struct Case {
    int32_t kind, partner_kind;
    int code, code_after;
    std::vector<float> partner_during;
    std::vector<float> result_after;
  } cases[] = {
      {YPROJSET, XPROJSET, 1001, 4, {-1, 2}, {0, -1, 0}}, {YPROJSET, ZPROJSET, 1002, 2, {-2, 1}, {0, -1, 0}},
      {YPROJSET, LPROJSET, 2, 2, {1, 2}, {0, -1, 0}},     {ZPROJSET, XPROJSET, 2, 3, {2, 1}, {0, 0, 1}},
      {ZPROJSET, LPROJSET, 4, 5, {1, 2}, {0, 0, 1}},      {XPROJSET, ZPROJSET, 1001, 1001, {1, 2}, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    Words set = section_set({}, c.kind);
    Words partner = section_set({section(0, {1, 2}, POLYL2)}, c.partner_kind);
    int code = c.code;
    centre_sections_for_sweep(set.data(), partner.data(), nullptr, &code);
    const bool turned = c.kind != XPROJSET;
    EXPECT_EQ(rec_subtype(set.data()), turned ? XPROJSET : c.kind) << c.kind;
    EXPECT_EQ(rec_subtype(partner.data()), turned ? YPROJSET : c.partner_kind) << c.kind;
    EXPECT_EQ(code, c.code_after) << c.kind << " " << c.code;
    const std::vector<float> during = coords(partner);
    ASSERT_EQ(during.size(), 2u);
    EXPECT_NEAR(during[0], c.partner_during[0], 1e-6) << c.kind << " " << c.partner_kind;
    EXPECT_NEAR(during[1], c.partner_during[1], 1e-6) << c.kind << " " << c.partner_kind;
    Words result = point_list(POLYL3, PDATA, 12, {1, 0, 0});
    restore_sections_after_sweep(set.data(), c.kind, partner.data(), c.partner_kind, result.data(), nullptr);
    EXPECT_EQ(rec_subtype(set.data()), c.kind);
    EXPECT_EQ(rec_subtype(partner.data()), c.partner_kind);
    const std::vector<float> back = coords(partner);
    EXPECT_NEAR(back[0], 1, 1e-6) << c.kind << " " << c.partner_kind;
    EXPECT_NEAR(back[1], 2, 1e-6) << c.kind << " " << c.partner_kind;
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(word_float(rec_data(result.data())[i]), c.result_after[static_cast<std::size_t>(i)], 1e-6);
  }
}

}  // namespace

}  // namespace curves_section_sets_test
