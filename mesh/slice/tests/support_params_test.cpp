// The support parameter file: 127 lines that load back, the same bytes in a
// comma-decimal locale, unknown and long tokens reported, values that are no
// numbers, comments, and files that cannot be read or written.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <locale>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "mesh/slice/support_params.h"
#include "core/tests/locale_fixture.h"
#include "core/tests/text_file_util.h"
#include "mesh/tests/mesh_test_util.h"

namespace mesh_slice_support_params_test {

namespace fs = std::filesystem;

namespace {

// Every parameter set: integers of either sign and up to seven digits, reals
// with more digits than the file keeps.
SupportParams every_value_set() {
  SupportParams p;
  for (int i = 0; i < SUPP_PARAM_COUNT; ++i) {
    if (supp_param_type(i) == SUPP_PARAM_INTEGER) {
      int32_t v = (i % 3 == 0 ? -1 : 1) * (i * 7919 % 1000003);
      EXPECT_EQ(supp_param_access(0, i, nullptr, &v, nullptr, &p), 1);
    } else {
      float v = (i % 2 ? -1.0f : 1.0f) * (static_cast<float>(i) * 1.2345678f + 0.0000004f * i);
      EXPECT_EQ(supp_param_access(0, i, &v, nullptr, nullptr, &p), 1);
    }
  }
  return p;
}

class SupportParamFile : public ::testing::Test {
 protected:
  ScratchDir dir{"supp_params"};
  fs::path file() const { return dir / "support.par"; }

  // Loads text; the record and what went to the error stream.
  std::string load_text(const std::string& text, SupportParams* rec) {
    put_text(file(), text);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(supp_params_load(rec, file()), 1);
    return ::testing::internal::GetCapturedStderr();
  }
};

TEST_F(SupportParamFile, HundredTwentySevenLinesLoadBackEqual) {
  const SupportParams p = every_value_set();
  ASSERT_EQ(supp_params_save(&p, file()), 1);
  const std::string text = file_text(file());
  const std::vector<std::string> lines = lines_of(text);
  ASSERT_EQ(lines.size(), 127u);
  ASSERT_EQ(text.back(), '\n');
  // Each line as "%s %6d" or "%s %6.6f" of the single-precision value writes it.
  SupportParams expected;
  for (int i = 0; i < SUPP_PARAM_COUNT; ++i) {
    char want[128];
    if (supp_param_type(i) == SUPP_PARAM_INTEGER) {
      std::snprintf(want, sizeof want, "%s %6d", supp_param_keyword(i), p.integer[i]);
      expected.integer[i] = p.integer[i];
    } else {
      std::snprintf(want, sizeof want, "%s %6.6f", supp_param_keyword(i), static_cast<float>(p.real[i]));
      const char* number = want + std::string(supp_param_keyword(i)).size() + 1;
      expected.real[i] = static_cast<double>(std::strtof(number, nullptr));
    }
    EXPECT_EQ(lines[static_cast<std::size_t>(i)], want);
  }
  SupportParams back = every_value_set();
  back.integer[0] = 99;  // the load replaces everything
  ASSERT_EQ(supp_params_load(&back, file()), 1);
  EXPECT_TRUE(back == expected);
  for (int i = 0; i < SUPP_PARAM_COUNT; ++i) {
    EXPECT_EQ(back.integer[i], expected.integer[i]) << i;
    EXPECT_EQ(back.real[i], expected.real[i]) << i;
  }
  // Saved again, the same bytes; no other file is left in the folder.
  ASSERT_EQ(supp_params_save(&back, file()), 1);
  EXPECT_EQ(file_text(file()), text);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"support.par"});
}

TEST_F(SupportParamFile, SameBytesInACommaDecimalLocale) {
  const SupportParams p = every_value_set();
  ASSERT_EQ(supp_params_save(&p, file()), 1);
  const std::string in_c = file_text(file());
  SupportParams back_in_c;
  ASSERT_EQ(supp_params_load(&back_in_c, file()), 1);
  {
    CommaLocale locale;
    ASSERT_TRUE(locale.active()) << "no comma-decimal locale could be had";
    ASSERT_EQ(supp_params_save(&p, file()), 1);
    EXPECT_EQ(file_text(file()), in_c);
    SupportParams back;
    ASSERT_EQ(supp_params_load(&back, file()), 1);
    EXPECT_TRUE(back == back_in_c);
  }
}

TEST_F(SupportParamFile, OneKeywordSetsOneParameter) {
  SupportParams rec;
  EXPECT_EQ(load_text("web_thickness 0.8\n", &rec), "");
  SupportParams want;
  want.real[17] = static_cast<double>(0.8f);
  EXPECT_TRUE(rec == want);
}

TEST_F(SupportParamFile, UnknownTokensAreReportedAndSkipped) {
  struct Case {
    const char* text;
    const char* messages;  // the tokens reported, one a line
  };
  const Case cases[] = {
      {"Web_thickness 0.8", "Web_thickness\n0.8\n"},
      {"web_thickness abc web_spacing 2", "abc\nweb_spacing\n2\n"},
      {"supp_type 12abc", "abc\n"},
      {"supp_type 0.5", ".5\n"},
      {"# a comment\nsupp_type 3", "a\ncomment\n"},
      {"supp_type +-4", "+-4\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SupportParams rec;
    const std::string err = load_text(c.text, &rec);
    std::string want;
    for (const std::string& token : lines_of(c.messages))
      want += "propgen(0): unknown support parameter: " + token + "\n";
    EXPECT_EQ(err, want);
  }
  SupportParams rec;
  load_text("supp_type 12abc", &rec);
  EXPECT_EQ(rec.integer[0], 12);
  load_text("supp_type 0.5", &rec);
  EXPECT_EQ(rec.integer[0], 0);
  load_text("# a comment\r\nsupp_type +3\r\nweb_thickness -1.5e1\r\n", &rec);
  EXPECT_EQ(rec.integer[0], 3);
  EXPECT_EQ(rec.real[17], -15.0);
}

TEST_F(SupportParamFile, LongTokenIsReportedWhole) {
  const std::string long_token(300, 'w');
  const std::string long_number = "1" + std::string(299, '0');  // too big for a real
  SupportParams rec;
  const std::string err =
      load_text(long_token + " supp_type 7 web_thickness " + long_number + " edge_supp 2\n", &rec);
  EXPECT_EQ(err, "propgen(0): unknown support parameter: " + long_token + "\n" +
                     "propgen(0): unknown support parameter: " + long_number + "\n");
  EXPECT_EQ(rec.integer[0], 7);
  EXPECT_EQ(rec.integer[2], 2);
  EXPECT_EQ(rec.real[17], 0.0);
}

TEST_F(SupportParamFile, EmptyFileAndLoneKeywordGiveZeros) {
  SupportParams rec = every_value_set();
  EXPECT_EQ(load_text("", &rec), "");
  EXPECT_TRUE(rec == SupportParams{});
  rec = every_value_set();
  EXPECT_EQ(load_text("supp_type 4 web_thickness", &rec), "");
  SupportParams want;
  want.integer[0] = 4;
  EXPECT_TRUE(rec == want);
  rec = every_value_set();
  EXPECT_EQ(load_text("web_thickness 1 web_thickness 2.25", &rec), "");
  EXPECT_EQ(rec.real[17], 2.25);
}

TEST_F(SupportParamFile, UnreadableOrUnwritablePathFails) {
  SupportParams rec = every_value_set();
  const SupportParams before = rec;
  EXPECT_EQ(supp_params_load(&rec, dir / "missing.par"), 0);
  EXPECT_EQ(supp_params_load(&rec, dir.path()), 0);  // a folder
  EXPECT_TRUE(rec == before);
  EXPECT_EQ(supp_params_save(&rec, dir / "no" / "such.par"), 0);
  // A failed save leaves the old file as it was.
  put_text(file(), "supp_type 1\n");
  fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
  const bool can_write_anyway = ::access(dir.path().c_str(), W_OK) == 0;  // root
  const int saved = supp_params_save(&rec, file());
  fs::permissions(dir.path(), fs::perms::owner_all);
  if (!can_write_anyway) {
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(file_text(file()), "supp_type 1\n");
  }
}

TEST(SupportParams, AccessByIndex) {
  SupportParams rec;
  int type = -1;
  float r = 0.8f;
  int32_t n = -42;
  EXPECT_EQ(supp_param_access(0, 17, &r, nullptr, &type, &rec), 1);
  EXPECT_EQ(type, SUPP_PARAM_REAL);
  EXPECT_EQ(rec.real[17], static_cast<double>(0.8f));
  EXPECT_EQ(supp_param_access(0, 74, nullptr, &n, &type, &rec), 1);  // point_plates
  EXPECT_EQ(type, SUPP_PARAM_INTEGER);
  rec.real[7] = 0.1;  // minangle, a double closer to 0.1 than any float
  EXPECT_EQ(supp_param_access(1, 7, &r, nullptr, &type, &rec), 1);
  EXPECT_EQ(r, 0.1f);
  n = 0;
  EXPECT_EQ(supp_param_access(1, 74, nullptr, &n, nullptr, &rec), 1);
  EXPECT_EQ(n, -42);
  for (int bad : {-1, 127, 1000}) EXPECT_EQ(supp_param_access(1, bad, &r, &n, &type, &rec), 0);
  EXPECT_EQ(supp_param_access(1, 17, nullptr, &n, &type, &rec), 0);  // a real needs its slot
  int index = 5;
  EXPECT_EQ(supp_param_lookup(&index, "#anything"), 1);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(supp_param_lookup(&index, "point_enforcement_dist"), 1);
  EXPECT_EQ(index, 126);
  EXPECT_EQ(supp_param_lookup(&index, "Supp_type"), 0);
  EXPECT_EQ(supp_param_lookup(&index, ""), 0);
  // The table: 127 distinct keywords.
  std::vector<std::string> names;
  for (int i = 0; i < SUPP_PARAM_COUNT; ++i) names.emplace_back(supp_param_keyword(i));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
  EXPECT_EQ(supp_param_keyword(127), nullptr);
}

TEST(SupportParams, WritesToAnOpenStream) {
  SupportParams rec;
  rec.integer[0] = 3;
  rec.real[10] = -0.25;
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  int err = 0;
  ASSERT_EQ(supp_params_write(f, &rec, &err), 1);
  std::rewind(f);
  SupportParams back;
  std::string last;
  ASSERT_EQ(supp_params_read(f, &back, &err, &last), 1);
  EXPECT_TRUE(back == rec);
  EXPECT_EQ(last, "point_enforcement_dist");
  std::fclose(f);
  EXPECT_EQ(supp_param_line(0, &rec), "supp_type      3\n");
  EXPECT_EQ(supp_param_line(10, &rec), "bottom -0.250000\n");
  EXPECT_EQ(supp_param_line(12, &rec), "noise 0.000000\n");
  // A stream that takes nothing fails the write.
  std::FILE* ro = std::fopen("/dev/null", "r");
  ASSERT_NE(ro, nullptr);
  err = 0;
  EXPECT_EQ(supp_params_write(ro, &rec, &err), 0);
  EXPECT_EQ(err, SUPP_ERR_WRITE);
  std::fclose(ro);
}

}  // namespace

}  // namespace mesh_slice_support_params_test
