#include "util/breakpoints.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "util/utilmem.h"

namespace util_breakpoints_test {

namespace {

struct FreeVector {
  void operator()(BreakpointVector* bv) const { free_breakpoint_vector(bv); }
};
using Vector = std::unique_ptr<BreakpointVector, FreeVector>;

Vector make(std::vector<double> values, int kind = BREAKPOINTS_UNKNOWN, int degree = 0) {
  Vector bv(new_breakpoint_vector(static_cast<int>(values.size()), 0));
  for (std::size_t i = 0; i < values.size(); ++i) bv->values[i + 1] = values[i];
  bv->kind = kind;
  bv->degree = degree;
  return bv;
}

std::vector<double> values_of(const BreakpointVector* bv) {
  return std::vector<double>(bv->values + 1, bv->values + 1 + bv->count);
}

std::vector<uint32_t> multiplicities_of(const BreakpointVector* bv) {
  return std::vector<uint32_t>(bv->multiplicities + 1, bv->multiplicities + 1 + bv->count);
}

TEST(Breakpoints, NewVectorHasSentinels) {
  Vector bv(new_breakpoint_vector(3, 3));
  ASSERT_TRUE(bv);
  EXPECT_EQ(bv->count, 3);
  EXPECT_EQ(bv->allocated, 5);
  EXPECT_EQ(bv->values[0], kBreakpointLowSentinel);
  EXPECT_EQ(bv->values[4], kBreakpointHighSentinel);
  EXPECT_EQ(bv->multiplicities[0], 1u);
  EXPECT_EQ(bv->multiplicities[4], 1u);
  EXPECT_EQ(new_breakpoint_vector(3, 2), nullptr);  // conflicting counts
}

TEST(Breakpoints, NormalizeDecidesTheKind) {
  struct Case {
    std::vector<double> values;
    int kind;
  };
  for (const Case& c : {Case{{0, 1, 2, 3}, BREAKPOINTS_UNIFORM}, Case{{0, 1}, BREAKPOINTS_INTERVAL},
                        Case{{0, 0.5, 1}, BREAKPOINTS_EXPLICIT}, Case{{1, 2, 3}, BREAKPOINTS_EXPLICIT}}) {
    Vector bv = make(c.values);
    ASSERT_EQ(normalize_breakpoint_vector(bv.get()), UTIL_OK);
    EXPECT_EQ(bv->kind, c.kind);
    EXPECT_EQ(bv->state, BREAKPOINTS_NORMALIZED);
  }
  Vector bv = make({0, 0.5, 1});
  normalize_breakpoint_vector(bv.get());
  EXPECT_EQ(multiplicities_of(bv.get()), (std::vector<uint32_t>{1, 1, 1}));
  BreakpointVector empty{};
  EXPECT_EQ(normalize_breakpoint_vector(&empty), UTIL_ERR_NO_BREAKPOINTS);
  EXPECT_EQ(normalize_breakpoint_vector(nullptr), UTIL_ERR_NO_BREAKPOINTS);
}

TEST(Breakpoints, RunsAreLimitedByTheDegree) {
  Vector cubic = make({0, 0, 0, 0, 1, 1, 1, 1}, BREAKPOINTS_EXPLICIT, 3);
  ASSERT_EQ(normalize_breakpoint_vector(cubic.get()), UTIL_OK);
  EXPECT_EQ(multiplicities_of(cubic.get()), (std::vector<uint32_t>(8, 4)));
  Vector quadratic = make({0, 0, 0, 0, 1, 1, 1, 1}, BREAKPOINTS_EXPLICIT, 2);
  ASSERT_EQ(normalize_breakpoint_vector(quadratic.get()), UTIL_OK);
  EXPECT_EQ(multiplicities_of(quadratic.get()), (std::vector<uint32_t>{3, 3, 3, 1, 3, 3, 3, 1}));
}

TEST(Breakpoints, UniformWithoutValuesGetsThem) {
  BreakpointVector bv{};
  bv.kind = BREAKPOINTS_UNIFORM;
  bv.count = 3;
  ASSERT_EQ(normalize_breakpoint_vector(&bv), UTIL_OK);
  EXPECT_EQ(values_of(&bv), (std::vector<double>{0, 1, 2, 3}));
  EXPECT_EQ(bv.values[5], kBreakpointHighSentinel);
  clear_breakpoint_vector(&bv);
}

TEST(Breakpoints, SpanSearch) {
  struct Case {
    double value;
    int knot, segment;
  };
  for (bool with_multiplicities : {false, true}) {
    Vector bv = make({0, 1, 2}, with_multiplicities ? BREAKPOINTS_EXPLICIT : BREAKPOINTS_UNKNOWN);
    if (with_multiplicities) normalize_breakpoint_vector(bv.get());
    for (const Case& c : {Case{0.5, 1, 0}, Case{2, 2, 1}, Case{5, 2, 1}, Case{-3, 1, 0}, Case{1, 2, 1}}) {
      ParameterValue p{PARAMETER_GLOBAL, -1, -1, c.value};
      find_breakpoint_span(bv.get(), &p);
      EXPECT_EQ(p.knot, c.knot) << c.value << " multiplicities " << with_multiplicities;
      EXPECT_EQ(p.segment, c.segment) << c.value << " multiplicities " << with_multiplicities;
    }
  }
  // A clamped knot vector: the knot is the last copy of the run.
  Vector knots = make({0, 0, 0, 0, 0.5, 1, 1, 1, 1}, BREAKPOINTS_EXPLICIT, 3);
  normalize_breakpoint_vector(knots.get());
  for (const Case& c : {Case{0, 4, 0}, Case{0.25, 4, 0}, Case{0.5, 5, 1}, Case{0.75, 5, 1}, Case{1, 5, 1}}) {
    ParameterValue p{PARAMETER_GLOBAL, -1, -1, c.value};
    find_breakpoint_span(knots.get(), &p);
    EXPECT_EQ(p.knot, c.knot) << c.value;
    EXPECT_EQ(p.segment, c.segment) << c.value;
  }
  EXPECT_EQ(first_span_knot(knots.get()), 4);
  EXPECT_EQ(span_knot_index(knots.get(), 0), 4);
  EXPECT_EQ(span_knot_index(knots.get(), 1), 5);
  EXPECT_EQ(breakpoint_span_count(knots.get()), 2);
}

TEST(Breakpoints, Insertion) {
  Vector bv = make({0, 1});
  ParameterValue p{PARAMETER_GLOBAL, 0, 0, 0.5};
  ASSERT_EQ(insert_breakpoint(bv.get(), &p), UTIL_OK);
  EXPECT_EQ(values_of(bv.get()), (std::vector<double>{0, 0.5, 1}));
  EXPECT_EQ(p.knot, 1);
  EXPECT_EQ(bv->values[4], kBreakpointHighSentinel);

  Vector with_m = make({0, 1}, BREAKPOINTS_EXPLICIT);
  normalize_breakpoint_vector(with_m.get());
  ParameterValue again{PARAMETER_GLOBAL, 0, 0, 1};
  ASSERT_EQ(insert_breakpoint(with_m.get(), &again), UTIL_OK);
  EXPECT_EQ(again.knot, 1);
  EXPECT_EQ(with_m->count, 2);
  EXPECT_EQ(with_m->multiplicities[2], 2u);
  // A new value between carries the multiplicities along.
  ParameterValue mid{PARAMETER_GLOBAL, 0, 0, 0.25};
  ASSERT_EQ(insert_breakpoint(with_m.get(), &mid), UTIL_OK);
  EXPECT_EQ(multiplicities_of(with_m.get()), (std::vector<uint32_t>{1, 1, 2}));
  EXPECT_EQ(with_m->multiplicities[4], 1u);

  BreakpointVector empty{};
  ParameterValue first{PARAMETER_GLOBAL, 0, 7, 3};
  ASSERT_EQ(insert_breakpoint(&empty, &first), UTIL_OK);
  EXPECT_EQ(first.knot, 0);
  EXPECT_EQ(values_of(&empty), (std::vector<double>{3}));
  clear_breakpoint_vector(&empty);
}

TEST(Breakpoints, CopyKeepsTheRangeInsideTheCopy) {
  Vector bv = make({0, 0.5, 1}, BREAKPOINTS_EXPLICIT);
  bv->range_start = 0.5;
  bv->range_end = 1;
  bv->range = &bv->range_start;
  Vector c(copy_breakpoint_vector(bv.get()));
  ASSERT_TRUE(c);
  EXPECT_EQ(c->range, &c->range_start);
  EXPECT_EQ(values_of(c.get()), values_of(bv.get()));
  Vector t(trim_breakpoint_copy(bv.get()));
  EXPECT_EQ(t->state, BREAKPOINTS_TRIMMED);
  EXPECT_EQ(values_of(t.get()), (std::vector<double>{0.5, 1}));
}

TEST(Breakpoints, ExpandToKnots) {
  Vector bv(new_breakpoint_vector(2, 2));
  bv->kind = BREAKPOINTS_EXPLICIT;
  bv->values[1] = 0;
  bv->values[2] = 1;
  bv->multiplicities[1] = 3;
  bv->multiplicities[2] = 2;
  ASSERT_EQ(expand_breakpoints_to_knots(bv.get()), UTIL_OK);
  EXPECT_EQ(values_of(bv.get()), (std::vector<double>{0, 0, 0, 1, 1}));
  EXPECT_EQ(multiplicities_of(bv.get()), (std::vector<uint32_t>{3, 3, 3, 2, 2}));
}

}  // namespace

}  // namespace util_breakpoints_test
