#include "prefs/support_pages.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/number_fields.h"
#include "model/operation_values.h"
#include "prefs/platforms.h"

namespace prefs_support_pages_test {

namespace fs = std::filesystem;

namespace {

class SupportPages : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override {
    reset();
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  static void reset() {
    supp_params_clear(&support_params);
    operation_values_reset();
    number_fields_reset();
    platform_list().clear();
  }
  fs::path folder() {
    dir_ = fs::temp_directory_path() / ("rv-supp-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    return dir_;
  }
  fs::path dir_;
};

TEST_F(SupportPages, WebTeethDistanceSetsUpAndDown) {
  const SupportPageSpec& web = *support_page_spec(PrefPage::kSuppWeb);
  SupportPageData d = support_page_load(web, support_params);
  d.generate = 1;
  d.checks[30970] = 1;
  d.checks[30969] = 0;
  d.texts[30956] = "2";
  support_page_store(web, d, support_params);
  EXPECT_DOUBLE_EQ(support_params.real[23], 2.0);
  EXPECT_DOUBLE_EQ(support_params.real[27], 2.0);
  EXPECT_EQ(support_params.integer[1], 1);
  // Reopened: Up checked, Down not.
  const SupportPageData again = support_page_load(web, support_params);
  EXPECT_EQ(again.checks.at(30970), 1);
  EXPECT_EQ(again.checks.at(30969), 0);
  EXPECT_EQ(again.texts.at(30956), "2.");
}

TEST_F(SupportPages, NumbersShowAsTheirType) {
  support_params.integer[124] = 3;
  support_params.real[125] = 1.5;
  const SupportPageSpec& adv = *support_page_spec(PrefPage::kSupAdvanced);
  const SupportPageData d = support_page_load(adv, support_params);
  EXPECT_EQ(d.texts.at(30998), "3");
  EXPECT_EQ(d.texts.at(30999), "1.5");
  EXPECT_EQ(d.texts.at(31000), "0.");
}

TEST_F(SupportPages, TextThatIsNoNumber) {
  support_params.real[7] = 45.0;
  support_params.integer[124] = 9;
  const SupportPageSpec& gen = *support_page_spec(PrefPage::kSuppGen);
  SupportPageData d = support_page_load(gen, support_params);
  d.texts[30945] = "steep";
  support_page_store(gen, d, support_params);
  EXPECT_DOUBLE_EQ(support_params.real[7], 45.0);  // a real keeps its value
  const SupportPageSpec& adv = *support_page_spec(PrefPage::kSupAdvanced);
  SupportPageData a = support_page_load(adv, support_params);
  a.texts[30998] = "many";
  support_page_store(adv, a, support_params);
  EXPECT_EQ(support_params.integer[124], 0);  // an integer without digits is 0
}

TEST_F(SupportPages, EnablingRules) {
  const SupportPageSpec& chain = *support_page_spec(PrefPage::kSuppEdge);
  SupportPageData d = support_page_load(chain, support_params);
  d.generate = 0;
  EXPECT_FALSE(support_control_enabled(chain, d, 30974));
  EXPECT_FALSE(support_control_enabled(chain, d, 30983));
  d.generate = 1;
  EXPECT_TRUE(support_control_enabled(chain, d, 30974));
  EXPECT_FALSE(support_control_enabled(chain, d, 30985));
  d.checks[30981] = 1;
  EXPECT_TRUE(support_control_enabled(chain, d, 30985));
  const SupportPageSpec& adv = *support_page_spec(PrefPage::kSupAdvanced);
  SupportPageData a = support_page_load(adv, support_params);
  EXPECT_FALSE(support_control_enabled(adv, a, 31015));
  EXPECT_TRUE(support_control_enabled(adv, a, 30999));
  a.checks[31013] = 1;
  EXPECT_TRUE(support_control_enabled(adv, a, 31015));
}

TEST_F(SupportPages, FileWithOnlyMinangleLeavesTheRestZero) {
  support_params.real[18] = 4.0;
  support_params.integer[1] = 1;
  const fs::path par = folder() / "only.par";
  std::ofstream(par) << "minangle 30.5\n";
  ASSERT_TRUE(support_open_file(par));
  EXPECT_DOUBLE_EQ(support_params.real[7], 30.5);
  SupportParams expected;
  expected.real[7] = 30.5;
  EXPECT_TRUE(support_params == expected);
}

TEST_F(SupportPages, SaveWritesTheEditsOnScreenButStoresNothing) {
  const SupportPageSpec& gen = *support_page_spec(PrefPage::kSuppGen);
  SupportPageData d = support_page_load(gen, support_params);
  d.texts[30945] = "33";
  const fs::path par = folder() / "RVsupport.par";
  ASSERT_TRUE(support_save_file(par, {{&gen, d}}));
  EXPECT_DOUBLE_EQ(support_params.real[7], 0.0);
  SupportParams read;
  ASSERT_EQ(supp_params_load(&read, par), 1);
  EXPECT_DOUBLE_EQ(read.real[7], 33.0);
}

TEST_F(SupportPages, VolumeBottomFromThePlatformIsStoredOnOkOnly) {
  CPlatform p = new_platform();
  p.values[2] = -5.0f;
  platform_list().push_back(p);
  operation_values().print.platform_index = 0;
  VolumePageData d = volume_page_load();
  EXPECT_EQ(d.texts.at(31036), "-5.");
  EXPECT_FLOAT_EQ(operation_values().print.support_base_bottom, 0.0f);
  EXPECT_EQ(d.lists.at(30988), (std::vector<std::string>{"10."}));
  d.scale = 1;
  d.texts[30988] = "12";
  d.texts[30984] = "none";
  volume_page_store(d);
  const PrintPrepValues& pp = operation_values().print;
  EXPECT_FLOAT_EQ(pp.support_base_bottom, -5.0f);
  EXPECT_FLOAT_EQ(pp.support_size, 12.0f);
  EXPECT_FLOAT_EQ(pp.support_base_top, 10.0f);
  EXPECT_EQ(pp.support_scale, 1);
  EXPECT_EQ(pp.support_type, 1);
  EXPECT_EQ(volume_page_load().lists.at(30988), (std::vector<std::string>{"12.", "10."}));
}

}  // namespace

}  // namespace prefs_support_pages_test
