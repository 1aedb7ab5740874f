#include "triangulate/trimkernel/trim_context.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "triangulate/trimkernel/tests/trim_test_surfaces.h"
#include "triangulate/trimkernel/trim_storage.h"

namespace triangulate_trimkernel_trim_context_test {

using namespace trimk;
using namespace trimk_test;

TEST(TrimStore, FreedIdIsReusedThenTheNextNewOne) {
  TrimContext* c = context_with(plane_eval);
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(add_square(c, 1, i * 2.0), i);
  EXPECT_EQ(trim_delete_loop(c, 3), 1);
  EXPECT_EQ(trim_count_loops(c), 4);
  EXPECT_EQ(trim_delete_loop(c, 3), 0) << "a dead loop cannot be deleted again";
  EXPECT_EQ(add_square(c, 1), 3);
  EXPECT_EQ(add_square(c, 1), 6);
  EXPECT_EQ(trim_count_loops(c), 6);
  trim_context_free(c);
}

TEST(TrimStore, IdsStayValidWhenTheTableGrows) {
  TrimContext* c = context_with(plane_eval);
  std::vector<int32_t> ids;
  for (int i = 0; i < 60; ++i) ids.push_back(add_square(c, i + 1, i, 0));
  EXPECT_GE(c->slots.capacity, 60);
  for (int i = 0; i < 60; ++i) {
    ASSERT_EQ(ids[i], i + 1);
    EXPECT_EQ(trim_loop_surface_id(c, ids[i]), i + 1);
    EXPECT_EQ(trim_loop(c, ids[i])->list.entries[0].point->uv.u, i);
    EXPECT_EQ(trim_loop(c, ids[i])->list.entries[0].point->loop, ids[i]);
  }
  trim_context_free(c);
}

TEST(TrimStore, BoxOnlyWithLoopsAndTheirUnion) {
  TrimContext* c = context_with(plane_eval);
  EXPECT_EQ(trim_context_box(c), nullptr);
  add_square(c, 1, 0, 0);
  const TrimBox* b = trim_context_box(c);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->xmax, 1);
  add_square(c, 1, 3, 4);
  b = trim_context_box(c);
  EXPECT_EQ(b->xmin, 0);
  EXPECT_EQ(b->xmax, 4);
  EXPECT_EQ(b->ymax, 5);
  EXPECT_EQ(b->zmin, 0);
  EXPECT_EQ(b->zmax, 0);
  trim_delete_loop(c, 2);
  EXPECT_EQ(trim_context_box(c)->xmax, 1);
  trim_clear_loops(c);
  EXPECT_EQ(trim_context_box(c), nullptr);
  trim_context_free(c);
}

TEST(TrimOptions, TolerancesAreStoredAsFloatsAndSquares) {
  TrimContext* c = trim_context_new();
  ASSERT_EQ(trim_set_option(c, 7, 0.1), 1);
  EXPECT_EQ(c->options.point_tol, 0.1f);
  EXPECT_EQ(c->options.point_tol2, 0.1f * 0.1f);
  EXPECT_NEAR(c->options.point_tol2, 0.01, 1e-8);
  ASSERT_EQ(trim_set_option(c, 10, 0.1), 1);
  EXPECT_EQ(c->options.short_tol2, 0.1f * 0.1f);
  EXPECT_EQ(c->options.point_tol, 0.1f) << "code 10 writes only the short-segment square";
  ASSERT_EQ(trim_set_option(c, 8, 0.5), 1);
  EXPECT_EQ(c->options.second_tol, 0.5f);
  EXPECT_EQ(c->options.second_tol2, 0.25f);
  ASSERT_EQ(trim_set_option(c, 9, 1e-6), 1);
  EXPECT_EQ(c->options.projection_tol, 1e-6);
  ASSERT_EQ(trim_set_option(c, 16, 0.25), 1);
  EXPECT_EQ(c->options.simplify_tol, 0.25);
  trim_context_free(c);
}

TEST(TrimOptions, UnknownCodesAndWrongKindsAreRefused) {
  TrimContext* c = trim_context_new();
  const TrimOptions before = c->options;
  for (int code : {0, 17, -1, 99}) EXPECT_EQ(trim_set_option(c, code, 1.0), 0) << code;
  EXPECT_EQ(trim_set_option(c, 1, 0.5), 0);
  EXPECT_EQ(trim_set_option(c, 11, 0.5), 0);
  EXPECT_EQ(trim_set_option(c, 7, static_cast<void*>(c)), 0);
  EXPECT_EQ(c->options.point_tol, before.point_tol);
  EXPECT_EQ(c->options.flags, before.flags);
  trim_context_free(c);
}

TEST(TrimOptions, FlagsAndPointers) {
  TrimContext* c = trim_context_new();
  int a = 0, b = 0;
  EXPECT_EQ(trim_set_option(c, 11, 1), 1);
  EXPECT_EQ(trim_set_option(c, 12, 1), 1);
  EXPECT_EQ(trim_set_option(c, 15, 1), 1);
  EXPECT_EQ(c->options.flags, kTrimSimplify | kTrimNoXYZ | kTrimSkipCleanup);
  EXPECT_EQ(trim_set_option(c, 12, 0), 1);
  EXPECT_EQ(c->options.flags, kTrimSimplify | kTrimSkipCleanup);
  EXPECT_EQ(trim_set_option(c, 6, static_cast<void*>(&a)), 1);
  EXPECT_EQ(c->options.release_data, &a);
  EXPECT_EQ(c->options.domain_data, &a);
  EXPECT_EQ(trim_set_option(c, 14, static_cast<void*>(&b)), 1);
  EXPECT_EQ(c->options.release_data, &a);
  EXPECT_EQ(c->options.domain_data, &b);
  EXPECT_EQ(trim_set_option(c, 1, TrimEvaluateFn{plane_eval}), 1);
  EXPECT_EQ(c->options.evaluate, &plane_eval);
  trim_context_free(c);
}

TEST(TrimOptions, DefaultsAndTheirCopies) {
  trim_defaults_init();
  const TrimOptions saved = *trim_get_default_options();
  TrimContext* c = trim_context_new();
  EXPECT_EQ(c->options.point_tol, 0.0f);
  EXPECT_EQ(c->options.second_tol, 0.01f);
  EXPECT_EQ(c->options.second_tol2, 1e-4f);
  EXPECT_EQ(c->options.projection_tol, 1e-4);
  EXPECT_EQ(c->options.short_tol2, 2.5e-5f);
  EXPECT_EQ(trim_set_default_option(7, 0.5), 1);
  TrimContext* d = trim_context_new();
  EXPECT_EQ(d->options.point_tol, 0.5f);
  EXPECT_EQ(c->options.point_tol, 0.0f) << "a context keeps its own copy";
  trim_set_default_options(&saved);
  TrimOptions whole = c->options;
  whole.flags = kTrimStopOnCrossing | kTrimStopOnOverlap;
  trim_set_options(c, &whole);
  EXPECT_EQ(trim_get_options(c)->flags, kTrimStopOnCrossing | kTrimStopOnOverlap);
  trim_context_free(d);
  trim_context_free(c);
}

TEST(TrimStore, SurfaceIdsRatioAndGroups) {
  TrimContext* c = context_with(plane_eval);
  EXPECT_EQ(trim_new_surface_id(c), 1);
  EXPECT_EQ(trim_new_surface_id(c), 2);
  EXPECT_EQ(trim_projection_success_ratio(c), 1.0);
  c->projections = 4;
  c->projections_at_limit = 1;
  EXPECT_EQ(trim_projection_success_ratio(c), 0.75);
  const int32_t a = add_square(c, 1), b = add_square(c, 2), d = add_square(c, 1);
  EXPECT_EQ(trim_count_surface_loops(c, 1), 2);
  EXPECT_EQ(trim_count_surface_loops(c, 3), 0);
  trim_set_loop_group(c, b, 7);
  EXPECT_EQ(trim_get_loop_group(c, b), 7);
  EXPECT_EQ(trim_get_loop_group(c, a), 0);
  TrimVertex* entries = nullptr;
  int32_t count = 0;
  trim_loop_vertices(c, d, &entries, &count);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(trim_loop_vertex_count(c, d), 5);
  EXPECT_EQ(entries, trim_loop(c, d)->list.entries);
  // Ids no slot was handed out for (a failed add gives 0) touch nothing.
  for (const int32_t bad : {0, -1, 4, 1000}) {
    trim_set_loop_group(c, bad, 9);
    EXPECT_EQ(trim_get_loop_group(c, bad), 0);
    EXPECT_EQ(trim_loop_vertex_count(c, bad), 0);
    trim_loop_vertices(c, bad, &entries, &count);
    EXPECT_EQ(entries, nullptr);
    EXPECT_EQ(count, 0);
  }
  trim_context_free(c);
}

int record_until_two(void* data, int32_t loop) {
  auto* seen = static_cast<std::vector<int32_t>*>(data);
  seen->push_back(loop);
  return seen->size() < 2 ? 1 : 0;
}

int record_all(void* data, int32_t loop) {
  static_cast<std::vector<int32_t>*>(data)->push_back(loop);
  return 1;
}

TEST(TrimStore, WalksSkipDeadSlots) {
  TrimContext* c = context_with(plane_eval);
  for (int i = 0; i < 4; ++i) add_square(c, 1);
  trim_delete_loop(c, 1);
  trim_delete_loop(c, 3);
  EXPECT_EQ(trim_first_loop_id(c), 2);
  EXPECT_EQ(trim_next_loop_id(c, 2), 4);
  EXPECT_EQ(trim_next_loop_id(c, 4), 0);
  EXPECT_EQ(trim_first_loop(c)->id, 2);
  EXPECT_EQ(trim_next_loop(c, trim_first_loop(c))->id, 4);
  EXPECT_EQ(trim_last_loop(c)->id, 4);
  std::vector<int32_t> seen;
  EXPECT_EQ(trim_for_each_loop(c, record_all, &seen), 1);
  EXPECT_EQ(seen, (std::vector<int32_t>{2, 4}));
  add_square(c, 1);
  seen.clear();
  EXPECT_EQ(trim_for_each_loop(c, record_until_two, &seen), 0);
  EXPECT_EQ(seen, (std::vector<int32_t>{2, 3}));
  trim_clear_loops(c);
  EXPECT_EQ(trim_first_loop(c), nullptr);
  EXPECT_EQ(trim_last_loop(c), nullptr);
  EXPECT_EQ(trim_count_loops(c), 0);
  EXPECT_EQ(c->points.uv_points, 0);
  EXPECT_EQ(c->points.xyz_points, 0);
  EXPECT_EQ(add_square(c, 1), 1);
  trim_context_free(c);
}

TEST(TrimPrint, ListsEntriesToTheLogInTheCLocale) {
  TrimContext* c = context_with(plane_eval);
  std::string log;
  trim_set_log(c, collect_log, &log);
  const TrimUV p[3] = {{0.5, 0.25}, {1.125, 2}, {3, 4}};
  const int32_t id = trim_add_loop(c, nullptr, 1, 3, p, nullptr);
  TrimLoop* l = trim_loop(c, id);
  l->list.entries[1].flags |= kVertexMatched | kVertexInserted;
  // A locale with a decimal comma, where the system has one.
  const char* de = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  EXPECT_EQ(trim_print_loop(c, l, 1), 3);
  if (de) std::setlocale(LC_NUMERIC, "C");
  EXPECT_EQ(log,
            "0  : (u,v)=(0.5000000,0.2500000),(x,y,z)=(0.50,0.25,0.00),c=1\n"
            "[m][i]1  : (u,v)=(1.1250000,2.0000000),(x,y,z)=(1.12,2.00,0.00),c=1\n"
            "2  : (u,v)=(3.0000000,4.0000000),(x,y,z)=(3.00,4.00,0.00),c=1\n");
  log.clear();
  EXPECT_EQ(trim_print_loop(c, l, 0), 0);
  EXPECT_TRUE(log.empty());
  l->magic = 0;
  EXPECT_EQ(trim_print_loop(c, l, 1), 0);
  l->magic = kTrimMagic;
  trim_context_free(c);
}

TEST(TrimPrint, ManyEntriesNeverWaitForInput) {
  TrimContext* c = context_with(plane_eval);
  std::string log;
  trim_set_log(c, collect_log, &log);
  std::vector<TrimUV> p;
  for (int i = 0; i < 100; ++i) p.push_back({static_cast<double>(i), 0});
  const int32_t id = trim_add_loop(c, nullptr, 1, 100, p.data(), nullptr);
  EXPECT_EQ(trim_print_loop(c, trim_loop(c, id), 1), 100);
  int lines = 0;
  for (char ch : log) lines += ch == '\n';
  EXPECT_EQ(lines, 100);
  EXPECT_EQ(log.find("strike"), std::string::npos);
  trim_context_free(c);
}

}  // namespace triangulate_trimkernel_trim_context_test
