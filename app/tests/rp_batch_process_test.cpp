#include "app/rp_batch_process.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "model/batch_control.h"
#include "model/io/tool_runner.h"
#include "model/temp_files.h"

namespace app_rp_batch_process_test {

namespace fs = std::filesystem;

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The temporary-folder variables as they were: temp_dir_init exports its own.
struct SavedEnvironment {
  std::vector<std::pair<std::string, std::optional<std::string>>> values;
  SavedEnvironment() {
    for (const char* v : {"TMP", "TEMP", "TEMPDIR", "TMPDIR", "RV_HOMEDIR", "RYLBATCHDIR"}) {
      const char* now = std::getenv(v);
      values.emplace_back(v, now ? std::optional<std::string>(now) : std::nullopt);
    }
  }
  ~SavedEnvironment() {
    for (const auto& [name, value] : values) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
  }
};

class RpBatchQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_.emplace();
    home_ = fs::temp_directory_path() / ("rp_batch_test_" + std::to_string(::getpid()));
    fs::remove_all(home_);
    fs::create_directories(home_ / "tmp");
    ::setenv("RV_HOMEDIR", home_.c_str(), 1);
    ::unsetenv("RYLBATCHDIR");
    for (const char* v : {"TMP", "TEMP", "TEMPDIR"}) ::unsetenv(v);
    ::setenv("TMPDIR", (home_ / "tmp").c_str(), 1);
    temp_files_reset();
    ASSERT_EQ(temp_dir_init(), 1);
    rylbatch_reset();
    // 2 January 2000 at 00:00:10 local time.
    std::tm t{};
    t.tm_year = 100, t.tm_mon = 0, t.tm_mday = 2, t.tm_sec = 10, t.tm_isdst = -1;
    const std::time_t at = std::mktime(&t);
    rylbatch_set_clock([at] { return at; });
    values_.operation = 0;
    values_.input = (home_ / "part one.igs").string();
    values_.output = (home_ / "part.stl").string();
    values_.start_time = "0001020100";
  }
  void TearDown() override {
    rylbatch_set_clock(nullptr);
    rylbatch_reset();
    temp_files_reset();
    fs::remove_all(home_);
    saved_.reset();
  }
  RylBatchValues fields_of(int id) {
    RylBatchValues f;
    rylbatch_parse_text(read_all(home_ / "rylbatch.dir" / (std::to_string(id) + ".ctl")), f);
    return f;
  }
  std::optional<SavedEnvironment> saved_;
  fs::path home_;
  RpBatchValues values_;
};

TEST_F(RpBatchQueue, ATriangulationJobNamesIgesmeshBesideTheProgram) {
  ASSERT_EQ(rp_batch_queue_job(values_), 86410);
  ASSERT_TRUE(fs::exists(home_ / "rylbatch.dir" / "86410.ctl"));
  const RylBatchValues f = fields_of(86410);
  EXPECT_EQ(f[kRylId - 1], "86410");
  EXPECT_EQ(f[kRylStatus - 1], "Queue");
  EXPECT_EQ(f[kRylTrig - 1], "0001020100");
  EXPECT_EQ(f[kRylProg - 1], (tool_program_folder() / "igesmesh").string());
  EXPECT_EQ(f[kRylCre - 1].size(), 10u);
  // The project: igesmesh's options naming the files, the blank escaped.
  const fs::path project = f[kRylJob - 1];
  EXPECT_EQ(project.parent_path(), get_temp_dir());
  EXPECT_EQ(project.filename().string().substr(0, 8), "RVtriang");
  EXPECT_EQ(project.extension(), ".rpj");
  const std::string text = read_all(project);
  EXPECT_EQ(text.substr(0, 9), "igesmesh\n");
  EXPECT_NE(text.find("part%20one.igs\n"), std::string::npos);
  EXPECT_NE(text.find("-o\n" + values_.output + "\n"), std::string::npos);
}

TEST_F(RpBatchQueue, TwoJobsInOneSecondGetTwoNumbers) {
  EXPECT_EQ(rp_batch_queue_job(values_), 86410);
  values_.operation = 1;
  values_.input = (home_ / "part.stl").string();
  values_.output = (home_ / "fixed.stl").string();
  EXPECT_EQ(rp_batch_queue_job(values_), 86411);
  const RylBatchValues f = fields_of(86411);
  EXPECT_EQ(f[kRylProg - 1], (tool_program_folder() / "meshmend").string());
  EXPECT_EQ(fs::path(f[kRylJob - 1]).filename().string().substr(0, 8), "RVrepair");
  EXPECT_EQ(read_all(f[kRylJob - 1]).substr(0, 9), "meshmend\n");
  EXPECT_NE(fields_of(86410)[kRylJob - 1], f[kRylJob - 1]);
}

TEST_F(RpBatchQueue, AProgramThatIsNotOneOfOurToolsIsRefused) {
  const fs::path folder = tool_program_folder();
  for (const fs::path& prog : {fs::path("/bin/sh"), folder / "raylune", folder / "igesmesh.sh",
                               folder / "sub" / "meshmend", fs::path("igesmesh"), fs::path()}) {
    EXPECT_FALSE(rp_batch_program_allowed(prog)) << prog;
    if (!prog.empty()) {
      EXPECT_EQ(rp_batch_queue_job(values_, prog), 0) << prog;
    }
  }
  EXPECT_FALSE(fs::exists(home_ / "rylbatch.dir" / "86410.ctl"));
  EXPECT_TRUE(rp_batch_program_allowed(folder / "meshmend"));
  EXPECT_EQ(rp_batch_queue_job(values_, folder / "meshmend"), 86410);
}

TEST_F(RpBatchQueue, AFileNameWithALineBreakQueuesNothing) {
  values_.output = (home_ / "a\nb.stl").string();
  EXPECT_EQ(rp_batch_queue_job(values_), 0);
  EXPECT_FALSE(fs::exists(home_ / "rylbatch.dir" / "86410.ctl"));
  EXPECT_TRUE(fs::is_empty(get_temp_dir()));  // the reserved project went too
}

}  // namespace app_rp_batch_process_test
