#include "transform/transform_values.h"

#include <gtest/gtest.h>

#include "core/edition.h"

namespace transform_transform_values_test {

namespace {

TEST(TransformValues, FacetedPrimitivesByEdition) {
  for (const auto& [edition, faceted] :
       {std::pair{1, 0}, std::pair{2, 1}, std::pair{3, 0}, std::pair{4, 0}, std::pair{5, 0}}) {
    transform_values_reset();
    set_primitive_faceted(7);
    g_edition.edition = edition;
    set_primitive_faceted_by_edition();
    EXPECT_EQ(get_primitive_faceted(), faceted) << edition;
  }
  edition_reset();
}

}  // namespace

}  // namespace transform_transform_values_test
