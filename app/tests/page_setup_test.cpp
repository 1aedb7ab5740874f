#include "app/page_setup.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/cmndata.h>
#include <wx/init.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/profile.h"
#include "app/settings_store.h"

namespace app_page_setup_test {

namespace fs = std::filesystem;

namespace {

class PageSetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("page_setup_test" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const char* old = std::getenv("XDG_CONFIG_HOME");
    old_xdg_ = old ? old : "";
    had_xdg_ = old != nullptr;
    setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    settings_make_path("PageTest.ini");
    ASSERT_EQ(profile_open("Page Test"), 1);
  }
  void TearDown() override {
    profile_close();
    if (had_xdg_)
      setenv("XDG_CONFIG_HOME", old_xdg_.c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(dir_);
  }
  fs::path dir_;
  std::string old_xdg_;
  bool had_xdg_ = false;
};

TEST_F(PageSetupTest, NothingStoredGivesTheWholePage) {
  const PageSetupValues v = page_setup_load();
  EXPECT_EQ(v.paper, 0);
  EXPECT_EQ(v.width_mm, 0);
  EXPECT_EQ(v.margins_mm, (std::array<int, 4>{0, 0, 0, 0}));
}

TEST_F(PageSetupTest, ValuesOutliveTheRun) {
  PageSetupValues v;
  v.paper = static_cast<int>(wxPAPER_A4);
  v.width_mm = 210;
  v.height_mm = 297;
  v.landscape = 1;
  v.margins_mm = {10, 15, 20, 25};
  page_setup_store(v);
  profile_close();
  ASSERT_EQ(profile_open("Page Test"), 1);
  const PageSetupValues back = page_setup_load();
  EXPECT_EQ(back.paper, v.paper);
  EXPECT_EQ(back.width_mm, 210);
  EXPECT_EQ(back.height_mm, 297);
  EXPECT_EQ(back.landscape, 1);
  EXPECT_EQ(back.margins_mm, v.margins_mm);
}

TEST_F(PageSetupTest, DamagedEntriesReadAsNone) {
  struct Case {
    const char* key;
    const char* value;
  } cases[] = {{"MarginLeft", "-5"}, {"MarginLeft", "abc"}, {"MarginLeft", "300"}};
  for (const Case& c : cases) {
    PageSetupValues v;
    v.width_mm = 210;
    v.height_mm = 297;
    page_setup_store(v);
    profile_set_string("Page Setup", c.key, c.value);
    EXPECT_EQ(page_setup_load().margins_mm, (std::array<int, 4>{0, 0, 0, 0})) << c.value;
  }
}

TEST(PageSetupData, DialogDataCarriesTheValues) {
  wxInitializer init;
  ASSERT_TRUE(init.IsOk());
  PageSetupValues v;
  v.paper = static_cast<int>(wxPAPER_LETTER);
  v.width_mm = 216;
  v.height_mm = 279;
  v.margins_mm = {5, 6, 7, 8};
  wxPageSetupDialogData data;
  page_setup_to_data(v, &data);
  EXPECT_TRUE(data.GetEnableMargins());
  const PageSetupValues back = page_setup_from_data(data);
  EXPECT_EQ(back.paper, v.paper);
  EXPECT_EQ(back.margins_mm, v.margins_mm);
  EXPECT_EQ(back.landscape, 0);
}

}  // namespace

}  // namespace app_page_setup_test
