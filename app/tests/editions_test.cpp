#include "app/editions.h"

#include <gtest/gtest.h>

namespace app_editions_test {

namespace {

TEST(Editions, Table) {
  struct Row {
    EditionValues edition;
    int code;
    const char* settings;
    const char* product;
    const char* toolbars;
    const char* help;
  };
  const Row rows[] = {
      {{1, 0, 0, 0}, 1, "settingsOV80.rvp", "Tarvolund Ostrel Veltra", "OstrelVeltraTBars8.0",
       "ostrelv.chm"},
      {{2, 0, 0, 0}, 2, "settingsCVL80.rvp", "Tarvolund Caldra Veltra", "CaldraVeltraTBars8.0",
       "caldrav.chm"},
      {{3, 0, 0, 0}, 3, "settingsGV80.rvp", "Tarvolund Glimra Veltra", "GlimraVeltraTBars8.0",
       "glimrav.chm"},
      {{4, 1, 1, 1}, 4, "settingsMV80.rvp", "Tarvolund Marrant Veltra", "MarrantVeltraTBars8.0",
       "marrantv.chm"},
      {{2, 1, 1, 0}, 5, "settingsSZVT80.rvp", "Sizvet Veltra", "SizvetVeltraTBars8.0",
       "3sizvet.chm"},
      {{2, 1, 0, 1}, 6, "settingsPRNZO80.rvp", "Prinzo Veltra", "PrinzoVeltraTBars8.0",
       "prinzo.chm"},
      {{5, 0, 0, 0}, 7, "settingsTRMND80.rvp", "Tormund Cast Geometry Design",
       "TormundVeltraTBars8.0", "marrantv.chm"},
      {{2, 1, 0, 0}, 8, "settingsMVP80.rvp", "Morvel Pro", "MorvelProTBars8.0", "mvp.chm"},
      // Edition 1 keeps code 1 with any flag; only the product name follows Sizvet Veltra.
      {{1, 1, 1, 1}, 1, "settingsOV80.rvp", "Sizvet Veltra", "OstrelVeltraTBars8.0",
       "ostrelv.chm"},
      // Before start-up fixed the edition.
      {{0, 0, 0, 0}, 1, "settingsOV80.rvp", "Tarvolund Ostrel Veltra", "OstrelVeltraTBars8.0",
       "ostrelv.chm"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.code);
    const EditionRow& row = edition_row(r.edition);
    EXPECT_EQ(edition_code(r.edition), r.code);
    EXPECT_EQ(row.code, r.code);
    EXPECT_EQ(settings_file_name(r.edition), r.settings);
    EXPECT_EQ(GetEditionProductName(r.edition), r.product);
    EXPECT_STREQ(row.toolbar_section, r.toolbars);
    EXPECT_STREQ(row.help_file, r.help);
  }
}

TEST(Editions, ProgramWideValues) {
  g_edition = {2, 1, 0, 0};
  EXPECT_EQ(edition_code(), 8);
  EXPECT_EQ(settings_file_name(), "settingsMVP80.rvp");
  EXPECT_EQ(IsMvpEdition(), 1);
  EXPECT_EQ(IsSizvetEdition(), 0);
  edition_reset();
  EXPECT_EQ(g_edition.edition, 0);
}

TEST(Editions, ProductTitleNormalise) {
  struct Row {
    EditionValues edition;
    const char* name;
    std::string text;
    std::string want;
    int result;
  };
  const Row rows[] = {
      // The edition's short name; its own spellings stay.
      {{2, 1, 0, 0}, nullptr, "Caldra Veltra and OstrelVeltra", "MorvelPro and MorvelPro", 1},
      {{2, 1, 0, 0}, nullptr, "Morvel Pro, MorvelPro", "Morvel Pro, MorvelPro", 1},
      {{1, 0, 0, 0}, nullptr, "MorvelPro|Morvel Pro|OstrelVeltra", "Ostrel Veltra|Ostrel Veltra|OstrelVeltra", 1},
      {{1, 0, 1, 0}, nullptr, "Glimra Veltra", "Ostrel Veltra", 1},
      {{2, 0, 0, 0}, nullptr, "Tormund Cast CaldraVeltra", "Caldra Veltra CaldraVeltra", 1},
      {{2, 0, 0, 1}, nullptr, "MarrantVeltra", "Caldra Veltra", 1},
      {{2, 1, 1, 0}, nullptr, "GlimraVeltra SizvetVeltra", "Sizvet Veltra SizvetVeltra", 1},
      {{3, 0, 0, 0}, nullptr, "MarrantVeltra, Marrant Veltra", "Glimra Veltra, Glimra Veltra", 1},
      {{4, 0, 0, 0}, nullptr, "Sizvet Veltra", "Marrant Veltra", 1},
      {{5, 0, 0, 0}, nullptr, "Help for Ostrel Veltra.", "Help for Tormund Cast.", 1},
      // No edition and no name: nothing changes.
      {{0, 0, 0, 0}, nullptr, "Morvel Pro", "Morvel Pro", 0},
      // A given name replaces every product name but those spelt as itself.
      {{0, 0, 0, 0}, "Acme", "Morvel Pro/MorvelPro/Tormund Cast", "Acme/Acme/Acme", 1},
      {{1, 0, 0, 0}, "Caldra Veltra", "Ostrel Veltra CaldraVeltra", "Caldra Veltra CaldraVeltra", 1},
      // A name that holds a searched name is put in once per occurrence.
      {{1, 0, 0, 0}, "Sizvet Veltra 2", "Sizvet Veltra, Sizvet Veltra",
       "Sizvet Veltra 2, Sizvet Veltra 2", 1},
      {{1, 0, 0, 0}, "", "Glimra VeltraGlimra Veltra!", "!", 1},
      {{1, 0, 0, 0}, nullptr, "no product here", "no product here", 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    std::string text = r.text;
    EXPECT_EQ(product_title_normalise(text, r.name, r.edition), r.result);
    EXPECT_EQ(text, r.want);
    EXPECT_EQ(NormaliseProductNames(r.text, r.name, r.edition), r.want);
  }
}

TEST(Editions, NormaliseKeepsLongTexts) {
  std::string text(1500, '.');
  text += "Caldra Veltra";
  const std::string out = NormaliseProductNames(text, nullptr, {2, 1, 0, 0});
  EXPECT_EQ(out, std::string(1500, '.') + "MorvelPro");
}

}  // namespace

}  // namespace app_editions_test
