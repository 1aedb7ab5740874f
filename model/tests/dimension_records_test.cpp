#include "model/dimension_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/core_hooks.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/tree_edit.h"

namespace model_dimension_records_test {

namespace {

class DimensionRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    core_memory_reset();
    model_block_init();
  }
  void TearDown() override {
    core_memory_reset();
    core_hooks_reset();
  }

  static std::vector<int32_t*> children(int32_t* list) { return rec_children(list); }
  // A group named name at the end of the model ROOT.
  static int32_t* add_group(const char* name, int32_t subtype = GROUP) {
    std::vector<int32_t> h(static_cast<std::size_t>(get_header_length_for_subtype(subtype)));
    init_record(h.data(), NODE, subtype);
    set_record_name(h.data(), name);
    return lastinsert(nullptr, model_buffer, h.data());
  }
  // A block of the given type with every float field 1..n and a text.
  template <class T>
  static T filled_block(const char* text = "12.5 mm") {
    T b{};
    auto* f = reinterpret_cast<float*>(&b);
    const std::size_t floats = (sizeof(T) - kDimTextBytes) / sizeof(float);
    for (std::size_t i = 0; i < floats; ++i) f[i] = static_cast<float>(i + 1);
    set_dim_text(b.text, text);
    return b;
  }
  // The data words of the record that are not 0.
  static std::vector<int> set_words(int32_t* rec) {
    std::vector<int> out;
    for (int i = 0; i < rec_datalen(rec); ++i)
      if (rec_data(rec)[i] != 0) out.push_back(i);
    return out;
  }
  static std::vector<int> word_range(int first, int last) {
    std::vector<int> out;
    for (int i = first; i <= last; ++i) out.push_back(i);
    return out;
  }
  static std::string record_text(int32_t* rec, int text_word) {
    return reinterpret_cast<const char*>(rec_data(rec) + text_word);
  }
};

TEST_F(DimensionRecords, TheListIsMadeOnce) {
  add_group("part");
  const int32_t before = rec_datalen(model_buffer);
  EXPECT_EQ(get_dimensioning_list(0), nullptr);
  EXPECT_EQ(rec_datalen(model_buffer), before);

  int32_t* list = get_dimensioning_list(1);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(rec_listtype(list), NODE);
  EXPECT_EQ(rec_subtype(list), DIMENSIONING);
  EXPECT_EQ(rec_headlen(list), 99);
  EXPECT_EQ(rec_datalen(list), 0);
  EXPECT_STREQ(get_record_name(list), "DIMENS");
  EXPECT_EQ(children(model_buffer).back(), list);
  EXPECT_EQ(rec_datalen(model_buffer), before + 99);

  EXPECT_EQ(get_dimensioning_list(1), list);
  EXPECT_EQ(get_dimensioning_list(0), list);
  EXPECT_EQ(count_children_of_subtype(model_buffer, DIMENSIONING), 1);
  // A second such group behind it is never taken.
  add_group("other", DIMENSIONING);
  EXPECT_EQ(get_dimensioning_list(1), list);
}

TEST_F(DimensionRecords, RecordsAreImagesOfTheirBlocks) {
  const auto point = filled_block<DimPointData>();
  const auto distance = filled_block<DimDistanceData>();
  const auto radius = filled_block<DimRadiusData>();
  const auto info = filled_block<DimModelInfoData>();
  struct Case {
    int32_t* rec;
    int32_t kind;
    int datalen;
    const void* block;
  };
  const Case cases[] = {
      {add_dim_point(nullptr, point, 7), DIM_POINT, 70, &point},
      {add_dim_distance(nullptr, distance, 127), DIM_DISTANCE, 91, &distance},
      {add_dim_angle(nullptr, distance, 255), DIM_ANGLE, 91, &distance},
      {add_dim_radius(nullptr, radius, 127), DIM_RADIUS, 85, &radius},
      {add_dim_annotation(nullptr, point, 7), DIM_ANNOTATION, 70, &point},
      {add_dim_modelinfo(nullptr, info, 3), DIM_MODELINFO, 67, &info},
  };
  std::vector<int32_t> kinds;
  for (int32_t* c : children(get_dimensioning_list(0))) kinds.push_back(rec_listtype(c));
  EXPECT_EQ(kinds, (std::vector<int32_t>{DIM_POINT, DIM_DISTANCE, DIM_ANGLE, DIM_RADIUS,
                                         DIM_ANNOTATION, DIM_MODELINFO}));
  std::vector<int32_t*> recs = children(get_dimensioning_list(0));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.kind);
    int32_t* rec = recs[i];  // later inserts moved nothing before them
    EXPECT_EQ(rec, c.rec);
    EXPECT_EQ(rec_listtype(rec), c.kind);
    EXPECT_EQ(rec_subtype(rec), DIMENSION);
    EXPECT_EQ(rec_headlen(rec), 99);
    EXPECT_EQ(rec_datalen(rec), c.datalen);
    EXPECT_EQ(std::memcmp(rec_data(rec), c.block, static_cast<std::size_t>(c.datalen) * 4), 0);
    EXPECT_EQ(dimension_visible(rec), 1);
  }
}

TEST_F(DimensionRecords, MasksNameTheirFields) {
  const auto point = filled_block<DimPointData>();
  const auto distance = filled_block<DimDistanceData>();
  const auto radius = filled_block<DimRadiusData>();
  const auto info = filled_block<DimModelInfoData>();
  struct Case {
    int32_t kind;
    int mask;
    std::vector<int> words;
  };
  const std::vector<int> p_text = word_range(6, 7), d_text = word_range(27, 28),
                         r_text = word_range(21, 22), i_text = word_range(3, 4);
  const Case cases[] = {
      {DIM_POINT, 1, word_range(3, 5)},       {DIM_POINT, 2, p_text},
      {DIM_POINT, 4, word_range(0, 2)},       {DIM_POINT, 8, {}},
      {DIM_DISTANCE, 1, word_range(24, 26)},  {DIM_DISTANCE, 2, d_text},
      {DIM_DISTANCE, 4, word_range(0, 2)},    {DIM_DISTANCE, 8, word_range(3, 5)},
      {DIM_DISTANCE, 0x10, word_range(6, 11)}, {DIM_DISTANCE, 0x20, word_range(12, 17)},
      {DIM_DISTANCE, 0x40, word_range(18, 23)}, {DIM_DISTANCE, 0x80, {}},
      {DIM_ANGLE, 0x10, word_range(6, 8)},    {DIM_ANGLE, 0x20, word_range(9, 14)},
      {DIM_ANGLE, 0x40, word_range(15, 20)},  {DIM_ANGLE, 0x80, word_range(21, 23)},
      {DIM_RADIUS, 1, word_range(18, 20)},    {DIM_RADIUS, 2, r_text},
      {DIM_RADIUS, 0x10, word_range(6, 8)},   {DIM_RADIUS, 0x20, word_range(9, 11)},
      {DIM_RADIUS, 0x40, word_range(12, 17)}, {DIM_RADIUS, 0x80, {}},
      {DIM_ANNOTATION, 1, word_range(3, 5)},  {DIM_ANNOTATION, 4, word_range(0, 2)},
      {DIM_MODELINFO, 1, word_range(0, 2)},   {DIM_MODELINFO, 2, i_text},
      {DIM_MODELINFO, 4, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " mask " << c.mask);
    int32_t* rec = nullptr;
    switch (c.kind) {
      case DIM_POINT: rec = add_dim_point(nullptr, point, c.mask); break;
      case DIM_DISTANCE: rec = add_dim_distance(nullptr, distance, c.mask); break;
      case DIM_ANGLE: rec = add_dim_angle(nullptr, distance, c.mask); break;
      case DIM_RADIUS: rec = add_dim_radius(nullptr, radius, c.mask); break;
      case DIM_ANNOTATION: rec = add_dim_annotation(nullptr, point, c.mask); break;
      default: rec = add_dim_modelinfo(nullptr, info, c.mask); break;
    }
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(set_words(rec), c.words);
  }
}

TEST_F(DimensionRecords, PartialReadsAndWrites) {
  const auto full = filled_block<DimAngleData>("45 deg");
  int32_t* rec = add_dim_angle(nullptr, full, 255);
  DimAngleData got{};
  EXPECT_EQ(get_dim_angle_data(rec, got, 0x40), 1);
  EXPECT_EQ(got.points[5][0], full.points[5][0]);
  EXPECT_EQ(got.points[6][2], full.points[6][2]);
  EXPECT_EQ(got.points[4][2], 0.0f);
  EXPECT_EQ(got.points[7][0], 0.0f);
  EXPECT_EQ(get_dim_angle_data(rec, got, 0x80), 1);
  EXPECT_EQ(got.points[7][1], full.points[7][1]);
  EXPECT_STREQ(got.text, "");

  // A text update alone.
  DimAngleData text{};
  set_dim_text(text.text, "90 deg");
  EXPECT_EQ(set_dim_angle_data(rec, text, 2), 1);
  EXPECT_EQ(get_dim_angle_data(rec, got, 0xff), 1);
  EXPECT_STREQ(got.text, "90 deg");
  EXPECT_EQ(got.vector[1], full.vector[1]);
  EXPECT_EQ(got.points[0][0], full.points[0][0]);

  // A distance move: vector and points 2 to 7.
  DimDistanceData moved{};
  int32_t* dist = add_dim_distance(nullptr, filled_block<DimDistanceData>(), 127);
  EXPECT_EQ(set_dim_distance_data(dist, moved, 113), 1);
  DimDistanceData after{};
  EXPECT_EQ(get_dim_distance_data(dist, after, 127), 1);
  EXPECT_EQ(after.points[0][0], 1.0f);
  EXPECT_EQ(after.points[1][0], 4.0f);
  EXPECT_EQ(after.points[2][0], 0.0f);
  EXPECT_EQ(after.points[7][2], 0.0f);
  EXPECT_EQ(after.vector[0], 0.0f);
  EXPECT_STREQ(after.text, "12.5 mm");
}

TEST_F(DimensionRecords, OnlyRecordsOfTheKindAreReadOrWritten) {
  DimPointData p = filled_block<DimPointData>();
  int32_t* point = add_dim_point(nullptr, p, 7);
  DimRadiusData r{};
  EXPECT_EQ(get_dim_radius_data(point, r, 0xff), 0);
  EXPECT_EQ(set_dim_annotation_data(point, p, 7), 0);
  EXPECT_EQ(get_dim_point_data(nullptr, p, 7), 0);
  EXPECT_EQ(get_dim_point_data(get_dimensioning_list(0), p, 7), 0);
  // A record shorter than its kind's data (as from a damaged file).
  std::vector<int32_t> shortrec(99 + 10, 0);
  init_record(shortrec.data(), DIM_POINT, DIMENSION);
  set_record_datalen(shortrec.data(), 10);
  EXPECT_EQ(set_dim_point_data(shortrec.data(), p, 7), 0);
  EXPECT_EQ(get_dim_point_data(shortrec.data(), p, 7), 0);
}

TEST_F(DimensionRecords, TextsAreCutAt255) {
  const std::string long_text(300, 'x');
  DimAnnotationData a{};
  set_dim_text(a.text, long_text);
  EXPECT_EQ(std::strlen(a.text), 255u);
  int32_t* rec = add_dim_annotation(nullptr, a, 7);
  EXPECT_EQ(record_text(rec, 6), std::string(255, 'x'));
  EXPECT_EQ(reinterpret_cast<const char*>(rec_data(rec) + 6)[255], '\0');

  // A block whose text fills all 256 bytes, and a record without its NUL.
  std::memset(a.text, 'y', sizeof a.text);
  EXPECT_EQ(set_dim_annotation_data(rec, a, 2), 1);
  EXPECT_EQ(record_text(rec, 6), std::string(255, 'y'));
  std::memset(rec_data(rec) + 6, 'z', kDimTextBytes);
  DimAnnotationData got{};
  std::memset(got.text, 'q', sizeof got.text);
  EXPECT_EQ(get_dim_annotation_data(rec, got, 2), 1);
  EXPECT_EQ(std::string(got.text), std::string(255, 'z'));
}

TEST_F(DimensionRecords, DeleteOnlyFromTheList) {
  const DimPointData p = filled_block<DimPointData>();
  add_dim_point(nullptr, p, 7);
  int32_t* list = get_dimensioning_list(0);
  int32_t* behind = add_group("behind");
  add_dim_annotation(nullptr, p, 7);
  list = get_dimensioning_list(0);
  int32_t* first = children(list).front();
  ASSERT_EQ(children(list).size(), 2u);
  behind = children(model_buffer).back();
  ASSERT_STREQ(get_record_name(behind), "behind");

  // Another list's record (in the work buffer, as merging has it), a record
  // that is not a dimension, the list itself.
  init_record(work_buffer, NODE, ROOT);
  std::vector<int32_t> other_list(99, 0);
  init_record(other_list.data(), NODE, DIMENSIONING);
  ASSERT_NE(lastinsert(nullptr, work_buffer, other_list.data()), nullptr);
  int32_t* foreign = add_dim_point(work_buffer, p, 7);
  ASSERT_NE(foreign, nullptr);
  EXPECT_EQ(rec_datalen(work_buffer), 99 + 169);
  int32_t* bare = add_group("not a dimension");
  const std::vector<int32_t> image(model_buffer, rec_end(model_buffer));
  EXPECT_EQ(delete_dimension(nullptr, foreign), 0);
  EXPECT_EQ(delete_dimension(list, foreign), 0);
  EXPECT_EQ(delete_dimension(nullptr, bare), 0);
  EXPECT_EQ(delete_dimension(model_buffer, list), 0);
  EXPECT_EQ(delete_dimension(nullptr, list), 0);
  EXPECT_EQ(delete_dimension(nullptr, nullptr), 0);
  EXPECT_EQ(std::vector<int32_t>(model_buffer, rec_end(model_buffer)), image);

  const int32_t root_len = rec_datalen(model_buffer);
  EXPECT_EQ(delete_dimension(list, first), 169);  // 99 + 70
  EXPECT_EQ(rec_datalen(model_buffer), root_len - 169);
  ASSERT_EQ(children(list).size(), 1u);
  EXPECT_EQ(rec_listtype(children(list).front()), DIM_ANNOTATION);
  EXPECT_STREQ(get_record_name(children(model_buffer)[1]), "behind");
  // The work buffer's list takes its own deletes, its ROOT shrinking too.
  EXPECT_EQ(delete_dimension(get_nth_child(work_buffer, 1), foreign), 169);
  EXPECT_EQ(rec_datalen(get_nth_child(work_buffer, 1)), 0);
  EXPECT_EQ(rec_datalen(work_buffer), 99);
}

TEST_F(DimensionRecords, DeleteTheWholeList) {
  int32_t size = -1;
  EXPECT_EQ(delete_dimensioning_list(nullptr, &size), nullptr);
  EXPECT_EQ(size, 0);
  add_group("part");
  add_dim_point(nullptr, filled_block<DimPointData>(), 7);
  add_dim_modelinfo(nullptr, filled_block<DimModelInfoData>(), 3);
  add_group("after");
  int32_t* list = get_dimensioning_list(0);
  const int32_t root_len = rec_datalen(model_buffer);
  std::vector<int32_t> not_in_model(99, 0);
  init_record(not_in_model.data(), NODE, DIMENSIONING);
  EXPECT_EQ(delete_dimensioning_list(not_in_model.data(), &size), nullptr);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(delete_dimensioning_list(nullptr, &size), list);
  EXPECT_EQ(size, 99 + 169 + 166);
  EXPECT_EQ(rec_datalen(model_buffer), root_len - size);
  EXPECT_EQ(get_dimensioning_list(0), nullptr);
  EXPECT_STREQ(get_record_name(children(model_buffer).back()), "after");
}

TEST_F(DimensionRecords, TheModelBufferGrowsForThem) {
  get_dimensioning_list(1);
  // A group filling the model buffer up to 50 words.
  const std::size_t fill =
      model_buffer_capacity - static_cast<std::size_t>(rec_totlen(model_buffer)) - 50;
  std::vector<int32_t> big(fill, 0);
  init_record(big.data(), NODE, GROUP);
  set_record_datalen(big.data(), static_cast<int32_t>(fill) - 99);
  ASSERT_NE(lastinsert(nullptr, model_buffer, big.data()), nullptr);
  const std::size_t capacity = model_buffer_capacity;
  int32_t* rec = add_dim_distance(nullptr, filled_block<DimDistanceData>(), 127);
  ASSERT_NE(rec, nullptr);
  EXPECT_GT(model_buffer_capacity, capacity);
  int32_t* list = get_dimensioning_list(0);
  EXPECT_EQ(children(list), std::vector<int32_t*>{rec});
  EXPECT_EQ(rec_datalen(list), 190);
}

TEST_F(DimensionRecords, Hiding) {
  int32_t* rec = add_dim_annotation(nullptr, filled_block<DimAnnotationData>(), 7);
  set_record_flag_byte(rec, 0x41);
  EXPECT_EQ(set_dimension_visible(rec, 0), 1);
  EXPECT_EQ(set_dimension_visible(rec, 0), 1);
  EXPECT_EQ(get_record_flag_byte(rec), 0x43);
  EXPECT_EQ(dimension_visible(rec), 0);
  EXPECT_EQ(set_dimension_visible(rec, 5), 1);
  EXPECT_EQ(get_record_flag_byte(rec), 0x41);
  EXPECT_EQ(dimension_visible(rec), 1);
  EXPECT_EQ(set_dimension_visible(nullptr, 0), 0);
  EXPECT_EQ(dimension_visible(nullptr), 0);
}

}  // namespace

}  // namespace model_dimension_records_test
