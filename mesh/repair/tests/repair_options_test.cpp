#include "mesh/repair/repair_options.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "core/shell.h"
#include "mesh/mesh_context.h"
#include "mesh/mesh_state.h"
#include "mesh/repair/repair_job.h"
#include "mesh/repair/repair_run.h"
#include "mesh/tolerance.h"
#include "mesh/tool_messages.h"
#include "util/getopt.h"

namespace mesh_repair_repair_options_test {

namespace {

// An argument vector as the drivers build it: "meshmend" first, a null last.
class Args {
 public:
  Args(const Args&) = delete;
  Args& operator=(const Args&) = delete;
  Args(std::initializer_list<const char*> args) : Args(std::vector<const char*>(args)) {}
  explicit Args(const std::vector<const char*>& args) {
    words_.emplace_back("meshmend");
    for (const char* a : args) words_.emplace_back(a);
    for (std::string& w : words_) ptrs_.push_back(w.data());
    ptrs_.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(words_.size()); }
  char** argv() { return ptrs_.data(); }

 private:
  std::vector<std::string> words_;
  std::vector<char*> ptrs_;
};

struct Outcome {
  int parsed = 0;
  int checked = 0;
  std::string err;
};

class RepairOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  void reset() {
    if (ctx_) meshmend_context_free(ctx_);
    ctx_ = nullptr;
    mesh_state_reset();
    mesh_kernel_state_reset();
    tool_message_state_reset();
    repair_options_state_reset();
    repair_job_state_reset();
    meshmend_run_reset();
    util_getopt_reset();
    shell_services_reset();
  }

  // Set-up of a run, the parse and (when it succeeds) the check, with the
  // error stream's text.
  Outcome run(Args&& args) {
    Outcome out;
    if (ctx_) meshmend_context_free(ctx_);
    ctx_ = nullptr;
    EXPECT_EQ(meshmend_setup(1, &ctx_), 1);
    testing::internal::CaptureStderr();
    out.parsed = meshmend_parse_options(args.argc(), args.argv(), &repair_options());
    if (out.parsed) out.checked = meshmend_check_options();
    out.err = testing::internal::GetCapturedStderr();
    return out;
  }
  static bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
  }

  MeshContext* ctx_ = nullptr;
};

}  // namespace

TEST_F(RepairOptionsTest, CasesOfTheOptionTable) {
  struct Case {
    std::vector<const char*> args;
    int parsed;
    std::vector<std::string> lines;  // each must appear on the error stream
  };
  const std::vector<Case> cases = {
      {{"-E", "0", "-g", "1"}, 1, {"meshmend(WARNING): gap filling turned off.\n",
                                   "meshmend(WARNING): error correction level set to 0,\n"}},
      {{"-C", "v"}, 0, {"meshmend: no error output file name (-h/-c) given.\n"}},
      {{"-W", "Cx"}, 0, {"meshmend: error in argument \"Cx\" in option -x.\n"}},
      {{"-E", "3"}, 0, {"meshmend: error correction value (-E) must be 0, 1 or 2.\n"}},
      {{"-b", "0.5"}, 1,
       {"meshmend(WARNING): option -q not given, using default value 0.010000 units\n"}},
      {{"-g", "0.0001"}, 1,
       {"meshmend(WARNING): tolerance 0.000100mm specified with -g is too low?\n"}},
      {{"-x", "0.005"}, 1,
       {"meshmend(WARNING): tolerance 0.005000mm specified with -x is too low?\n"}},
      {{"-m", "0.005"}, 1,
       {"meshmend(WARNING): value 0.0050 for point merge distance (-m) is large, may cause "
        "errors in the model\n"}},
      {{"-m", "-1"}, 0, {"meshmend: tolerance (-m) must be positive.\n"}},
      {{"-G", "181"}, 0, {"meshmend: illegal fill triangle angle (-G).\n"}},
      {{"-I", "-1.5"}, 0, {"meshmend: cosine value (-I) must be between -1.0 and 1.0.\n"}},
      {{"-U", "1"}, 0, {"meshmend: option -U not used anymore, use options -g and -b instead\n"}},
      {{"-g", "1", "-q", "0.1"}, 0,
       {"meshmend: option -q not used with option -g anymore, use with option -b\n"}},
      {{"-m", "0.01x"}, 0, {"meshmend: error in argument \"0.01x\" in option -m.\n"}},
      {{"-F", "q"}, 0, {"meshmend: error in argument \"q\" in option -F.\n"}},
      {{"-a", "1"}, 1, {"meshmend: option -g needed with option -a\n"}},
      {{"-R", "0.1"}, 1, {"meshmend(WARNING): option -R not used, requires -d option\n"}},
      {{"-k"}, 1, {"meshmend: illegal option -- k\n"}},
      {{"-m"}, 1, {"meshmend: option requires an argument -- m\n"}},
      {{}, 1,
       {"meshmend(info): id = MESHMEND version 5.3.\n",
        "meshmend(info): apparently running from meshmend.\n",
        "meshmend(WARNING): default 0.000001 point merge tolerance used.\n",
        "meshmend(WARNING): using default error correction level : 1.\n"}},
  };
  for (const Case& c : cases) {
    reset();
    Outcome out = run(Args(c.args));
    std::string label;
    for (const char* a : c.args) label += std::string(a) + " ";
    EXPECT_EQ(out.parsed, c.parsed) << label << "\n" << out.err;
    for (const std::string& line : c.lines) EXPECT_TRUE(has(out.err, line)) << label << "\n" << out.err;
  }
}

TEST_F(RepairOptionsTest, GapFillingTurnedOffAtLevelZero) {
  Outcome out = run(Args{"-E", "0", "-g", "1"});
  EXPECT_EQ(out.checked, 1);
  EXPECT_FALSE(repair_options().has('g'));
  EXPECT_EQ(repair_fill_params(ctx_)->fill_tolerance, 0.0);
}

TEST_F(RepairOptionsTest, RefineModeIsTruncated) {
  Outcome out = run(Args{"-d", "2.9"});
  EXPECT_EQ(out.parsed, 1);
  EXPECT_EQ(repair_options().refine_mode, 2);
  EXPECT_TRUE(has(out.err, "gap triangles refined with option -d 2"));
  EXPECT_TRUE(has(out.err, "Minimum scope of reported error set to 0.0 with option -d"));
  // An integer value out of range does not parse (no undefined conversion).
  out = run(Args{"-d", "1e300"});
  EXPECT_EQ(out.parsed, 0);
  EXPECT_TRUE(has(out.err, "error in argument \"1e300\" in option -d."));
  out = run(Args{"-d", "5"});
  EXPECT_EQ(out.checked, 0);
  EXPECT_TRUE(has(out.err, "meshmend: valid values for option -d are [0,1,2,3]\n"));
}

TEST_F(RepairOptionsTest, VerbosityZeroPrintsTheUsageOnly) {
  Outcome out = run(Args{"-V", "0"});
  EXPECT_EQ(out.parsed, 1);
  EXPECT_EQ(out.err, meshmend_usage_text());
  EXPECT_EQ(out.err.rfind("  " + std::string(70, '-') + "\n", 0), 0u);
  EXPECT_TRUE(has(out.err, "Lenght of the object list in one CELL node."));
  EXPECT_TRUE(has(out.err, "Points merge tolerance (default 0.001)."));
  EXPECT_TRUE(has(out.err, "Separate output file for erraneous trs."));
  // Defaults are not applied.
  EXPECT_EQ(repair_options().inverted_height, 0.0);
  EXPECT_EQ(repair_options().merge_tolerance, 0.0);
}

TEST_F(RepairOptionsTest, VerifyOnlyDropsOptionsSilently) {
  Outcome out = run(Args{"-2", "-g", "1", "-b", "0.1"});
  EXPECT_EQ(out.parsed, 1);
  EXPECT_EQ(out.checked, 1);
  EXPECT_EQ(out.err, "");
  const RepairOptions& o = repair_options();
  EXPECT_FALSE(o.has('g'));
  EXPECT_FALSE(o.has('b'));
  EXPECT_TRUE(o.verify_only);
  EXPECT_TRUE(o.has('E'));
  EXPECT_EQ(o.correction_level, 0);
}

TEST_F(RepairOptionsTest, LaterOfErrorAndGapFileWins) {
  Outcome out = run(Args{"-c", "a.vda", "-h", "b.vda"});
  EXPECT_EQ(out.parsed, 1);
  EXPECT_TRUE(repair_options().has('h'));
  EXPECT_FALSE(repair_options().has('c'));
  out = run(Args{"-h", "b.vda", "-c", "a.vda"});
  EXPECT_EQ(out.parsed, 1);
  EXPECT_TRUE(repair_options().has('c'));
  EXPECT_FALSE(repair_options().has('h'));
  EXPECT_FALSE(has(out.err, "no error output file name"));
}

TEST_F(RepairOptionsTest, GapZeroStaysOffWithoutWarning) {
  Outcome out = run(Args{"-g", "0"});
  EXPECT_EQ(out.checked, 1);
  EXPECT_FALSE(has(out.err, "too low"));
  EXPECT_FALSE(repair_options().has('g'));
}

TEST_F(RepairOptionsTest, ValuesReachTheRunRecords) {
  Outcome out = run(Args{"-g1e9", "-G", "0.0", "-b", "0.01", "-a", "2", "-A1", "-Q", "-s", "2",
                         "-m", "0.001", "-3", "-J", "-E", "2"});
  ASSERT_EQ(out.checked, 1) << out.err;
  const GapFillParams* fill = repair_fill_params(ctx_);
  const RepairTopologyState* topo = repair_topology(ctx_);
  EXPECT_EQ(fill->fill_tolerance, 1e9);
  EXPECT_EQ(fill->fill_angle_limit, -1.0);  // -G 0 lifts the angle limit
  EXPECT_EQ(fill->stitch_step, 0.01);
  EXPECT_EQ(fill->flat_gap_tolerance, 2.0);
  EXPECT_EQ(fill->flat_gap_type, 1);
  EXPECT_EQ(fill->open_model, 1);
  EXPECT_EQ(topo->transform->scale_flag, 1);
  EXPECT_EQ(topo->transform->scale[2], 2.0);
  EXPECT_EQ(topo->regenerate, 1);
  EXPECT_EQ(topo->no_orient, 1);
  EXPECT_EQ(topo->correction_level, 2);
  EXPECT_FLOAT_EQ(point_tolerance, 0.001f);
  // -G 90 is the plain 90-degree limit.
  out = run(Args{"-g", "1", "-G", "90"});
  EXPECT_NEAR(repair_fill_params(ctx_)->fill_angle_limit, 0.0, 1e-7);
  out = run(Args{"-g", "1"});
  EXPECT_EQ(repair_fill_params(ctx_)->fill_angle_limit, 0.0);
}

TEST_F(RepairOptionsTest, StitchLowToleranceIsProgramWide) {
  Outcome out = run(Args{"-b", "0.5", "-q", "0.2"});
  EXPECT_EQ(out.checked, 1);
  EXPECT_EQ(repair_low_stitch_tolerance(), 0.2);
  // It stays for the next run (the option record does not).
  out = run(Args{"-b", "0.5"});
  EXPECT_TRUE(has(out.err, "using default value 0.200000 units"));
}

TEST_F(RepairOptionsTest, ProgressWindowAndStarterLetters) {
  Outcome out = run(Args{"-W", "C n", "-6", "v"});
  EXPECT_EQ(out.parsed, 1);
  EXPECT_TRUE(repair_options().no_progress_window);
  EXPECT_EQ(repair_options().starter, 2);
  out = run(Args{"-6", "?"});
  EXPECT_EQ(repair_options().starter, 0);
}

TEST_F(RepairOptionsTest, ASecondRunParsesFromTheStart) {
  Outcome out = run(Args{"-m", "0.01", "-d", "1"});
  EXPECT_EQ(repair_options().refine_mode, 1);
  meshmend_context_free(ctx_);  // resets the scanner
  ctx_ = nullptr;
  out = run(Args{"-d", "3"});
  EXPECT_EQ(out.parsed, 1);
  EXPECT_EQ(repair_options().refine_mode, 3);
  EXPECT_FALSE(repair_options().has('m'));
}

// ---- Batch job names ------------------------------------------------------------------------

TEST_F(RepairOptionsTest, JobNamesAreDecodedAndMovedAside) {
  struct Case {
    const char* letter;
    const char* name;
    std::string working;
    std::string final_name;
  };
  const Case cases[] = {
      {"-o", "my%20part.stl", "my part-rpjob.stl", "my part.stl"},
      {"-o", "out", "out-rpjob.stl", "out"},
      {"-o", "/tmp/run.v2/out", "/tmp/run.v2/out-rpjob.stl", "/tmp/run.v2/out"},
      {"-o", "/tmp/run.v2/out.stl", "/tmp/run.v2/out-rpjob.stl", "/tmp/run.v2/out.stl"},
      {"-h", "dir.x/gaps%20one.vda", "dir.x/gaps one-rpjob.vda", "dir.x/gaps one.vda"},
      {"-c", "errors", "errors-rpjob.vda", "errors"},
      {"-f", "my%20in.stl", "my in.stl", "my in.stl"},
      {"-p", "bad%20tris.stl", "bad tris.stl", "bad tris.stl"},
  };
  for (const Case& c : cases) {
    reset();
    Outcome out = run(Args{"-j", "7", c.letter, c.name});
    ASSERT_EQ(out.parsed, 1) << out.err;
    const RepairOptions& o = repair_options();
    const RepairJobState& job = repair_job_state();
    const std::string letter = c.letter;
    const std::string& working = letter == "-o"   ? o.output_name
                                 : letter == "-h" ? o.gap_file
                                 : letter == "-c" ? o.error_file
                                 : letter == "-f" ? o.input_name
                                                  : o.error_tri_name;
    const std::string& final_name = letter == "-o"   ? job.final_output
                                    : letter == "-h" ? job.final_gap_file
                                    : letter == "-c" ? job.final_error_file
                                    : letter == "-f" ? job.final_input
                                                     : job.final_error_tris;
    EXPECT_EQ(working, c.working) << c.name;
    EXPECT_EQ(final_name, c.final_name) << c.name;
    EXPECT_EQ(o.job_id, 7);
  }
}

TEST_F(RepairOptionsTest, WithoutJobNoNameIsTouched) {
  Outcome out = run(Args{"-o", "my%20part.stl"});
  EXPECT_EQ(out.parsed, 1);
  EXPECT_EQ(repair_options().output_name, "my%20part.stl");
  EXPECT_EQ(repair_job_state().final_output, "");
}

TEST(RepairJob, NoJobStartsWithoutTheControlFile) {
  repair_job_state_reset();
  EXPECT_EQ(job_start(3), 0);
  EXPECT_FALSE(repair_job_state().active);
  EXPECT_EQ(job_progress(50), 0);
  EXPECT_EQ(job_set_count(2), 0);
  EXPECT_EQ(job_end(1, 0.0, 1, 2), 0);
  EXPECT_EQ(meshmend_job_finish(), 0);
  EXPECT_EQ(report_begin(), 0);
  repair_job_state_reset();
}

TEST(RepairJob, ReportNameIsCutInTheLastComponent) {
  EXPECT_EQ(report_file_name("a.b/part.stl"), "a.b/part-report.rv");
  EXPECT_EQ(report_file_name("a.b/part"), "a.b/part-report.rv");
  EXPECT_EQ(decode_space_escapes("a%20b%2"), "a b%2");
}

}  // namespace mesh_repair_repair_options_test
