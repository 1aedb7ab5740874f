// Lists made for records without one, projection and image areas found in
// lists, areas over a frame and the walk over a node's triangle surfaces.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "texture/projection_areas.h"
#include "texture/tests/texture_fixtures.h"

namespace texture_projection_areas_test {

using namespace texture_fixtures;

class ProjectionAreas : public TextureModelTest {};

Words icsurf() {
  Words s(static_cast<std::size_t>(get_header_length_for_subtype(ICSURF)), 0);
  init_record(s.data(), NODE, ICSURF);
  return s;
}

TEST_F(ProjectionAreas, AListRightAfterIsFoundAndTrimRecordsAreNotSkipped) {
  Words trim = point_list(POLYG2, INTERSET2, 8, {0, 0, 1, 0, 1, 1});
  const auto r = model_with({icsurf(), texture_space({area(0, 0, 1, 1)}), icsurf(), trim,
                             texture_space({area(0, 0, 1, 1)})});
  EXPECT_EQ(texture_list_after(r[0], model_buffer, nullptr), r[1]);
  EXPECT_EQ(texture_list_after(r[2], model_buffer, nullptr), nullptr);
  std::vector<int32_t> made;
  int32_t* list = texture_list_after(r[2], model_buffer, &made);
  ASSERT_EQ(list, made.data());
  EXPECT_EQ(rec_subtype(list), TEXTURE_SPACE);
  // The FRAME spans the ICSURF's unit domain with margin 0.1.
  float box[4];
  ASSERT_TRUE(get_record_bbox2d(rec_data(list), box));
  EXPECT_FLOAT_EQ(box[0], -0.1f);
  EXPECT_FLOAT_EQ(box[2], 1.1f);
  EXPECT_FLOAT_EQ(box[3], 1.1f);
}

TEST_F(ProjectionAreas, AListOutsideTheRootIsNotFound) {
  const auto r = model_with({icsurf(), texture_space({area(0, 0, 1, 1)})});
  // The group ends at the list's end: bounded by the surface alone, nothing.
  EXPECT_EQ(texture_list_after(r[0], r[0], nullptr), nullptr);
}

TEST_F(ProjectionAreas, BoundingAndImageAreasAreTellApartByCodeAndLength) {
  PlanarBlock b;
  const auto r = model_with({icsurf(), texture_space({area(0, 0, 1, 1, -1), projection_area(b.words()),
                                                      area(0, 0, 1, 1, 0), projection_area(b.words())})});
  const auto kids = child_records(r[1]);  // frame, short -1, projection, image, projection
  ASSERT_EQ(kids.size(), 5u);
  EXPECT_EQ(next_bounding_area(r[0], model_buffer, nullptr), kids[2]);
  EXPECT_EQ(next_bounding_area(r[0], model_buffer, kids[2]), kids[4]);
  EXPECT_EQ(next_bounding_area(r[0], model_buffer, kids[4]), nullptr);
  EXPECT_EQ(bounding_image_area(r[0], model_buffer), kids[3]);
  EXPECT_EQ(next_bounding_area(r[1], model_buffer, nullptr), nullptr);
}

TEST_F(ProjectionAreas, AnAreaOverTheFrameSpansItsMaxima) {
  Words list = texture_space({});
  const std::vector<int32_t> a = new_area_over_frame(list.data());
  ASSERT_EQ(rec_subtype(a.data()), TEXTURE_BOX);
  EXPECT_EQ(rec_datalen(a.data()), 18);
  const int32_t* p = a.data() + rec_headlen(a.data());
  EXPECT_FLOAT_EQ(word_float(p[0]), 0.0f);
  EXPECT_FLOAT_EQ(word_float(p[1]), 0.0f);
  EXPECT_FLOAT_EQ(word_float(p[4]), 1.1f);
  EXPECT_FLOAT_EQ(word_float(p[5]), 1.1f);
}

TEST_F(ProjectionAreas, TheWalkYieldsObjectLevelTriangleSurfacesInOrder) {
  Words poly(static_cast<std::size_t>(get_header_length_for_subtype(POLYHD)), 0);
  init_record(poly.data(), NODE, POLYHD);
  const auto r = model_with({icsurf(), surface(2, 2), poly, texture_space({}), icsurf()});
  TexturableSurfaceWalk w;
  std::vector<int32_t*> seen;
  for (int32_t* s = first_texturable_surface(model_buffer, &w); s; s = next_texturable_surface(&w))
    seen.push_back(s);
  EXPECT_EQ(seen, (std::vector<int32_t*>{r[0], r[2], r[4]}));
  EXPECT_EQ(first_texturable_surface(r[1], &w), nullptr);
}

}  // namespace texture_projection_areas_test
