// The material page's rules without its window: the names of copies and the
// ranges typed factors are held to.
#include "render/material_page.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/materials.h"
#include "render/material_library.h"

namespace render_material_page_test {

TEST(MaterialPageRules, CopiesAreNumberedPastListedNamesIgnoringCase) {
  std::vector<std::string> listed = {"default", "steel"};
  const std::string first = copy_material_name(listed, "steel");
  EXPECT_EQ(first, "Copy1of_steel");
  listed.push_back(first);
  EXPECT_EQ(copy_material_name(listed, "steel"), "Copy2of_steel");
  EXPECT_EQ(copy_material_name({"COPY1OF_STEEL"}, "steel"), "Copy2of_steel");
  // A name near the limit stays within it.
  EXPECT_EQ(copy_material_name({}, std::string(120, 'n')).size(), kMaterialNameMax);
}

TEST(MaterialPageRules, ARenameToAListedNameIsRefused) {
  EXPECT_TRUE(material_name_listed({"default", "steel"}, "STEEL"));
  EXPECT_FALSE(material_name_listed({"red", "redwood"}, "redw"));
  // Loading red.mat beside red and redwood gives red2.
  EXPECT_EQ(free_material_name({"red", "redwood"}, "red"), "red2");
}

TEST(MaterialPageRules, TypedFactorsAreHeldToTheirRanges) {
  struct Case {
    int factor;
    double typed, held;
    bool inside;
  };
  const Case cases[] = {
      {kMatAmbient, 1.5, 1.0, false},      {kMatAmbient, -0.5, 0.0, false},
      {kMatAmbient, 0.25, 0.25, true},     {kMatRefraction, 0.001, 0.01, false},
      {kMatRefraction, 2.4, 2.4, true},    {kMatBump, 1.0, 1.0, true},
      {kMatTransparency, NAN, 0.0, false},
  };
  for (const Case& c : cases) {
    double v = c.typed;
    EXPECT_EQ(hold_material_factor(c.factor, v), c.inside) << c.factor << " " << c.typed;
    EXPECT_EQ(v, c.held) << c.factor << " " << c.typed;
  }
}

}  // namespace render_material_page_test
