#include "formats/iges/iges_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "formats/iges/iges_stream.h"

namespace formats_iges_writer_test {

namespace {

// Everything written to a memory-backed FILE.
struct Output {
  std::FILE* file = std::tmpfile();
  ~Output() {
    if (file) std::fclose(file);
  }
  std::string text() const {
    std::fflush(file);
    std::string s;
    std::rewind(file);
    char b[4096];
    std::size_t n;
    while ((n = std::fread(b, 1, sizeof b, file)) > 0) s.append(b, n);
    return s;
  }
};

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      out.push_back(text.substr(at) + "<no CR-LF>");
      break;
    }
    out.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return out;
}

std::vector<std::string> section(const std::vector<std::string>& lines, char letter) {
  std::vector<std::string> out;
  for (const std::string& l : lines)
    if (l.size() == 80 && l[72] == letter) out.push_back(l);
  return out;
}

// A writer stream on a fresh file in the given section.
struct StreamFixture {
  Output out;
  IgesStream* s = iges_stream_create(2);
  explicit StreamFixture(char letter) {
    s->file = out.file;
    iges_stream_section(s, letter);
  }
  ~StreamFixture() { iges_stream_close(s); }
  std::vector<std::string> lines() {
    iges_stream_flush(s);
    return lines_of(out.text());
  }
};

std::string real(double v, bool single = false) {
  return iges_real_text(v, single, single ? "%.9G" : "%.15G", false);
}

TEST(IgesStream, RealsKeepTheirDigitsAndGetAPointAndTheExponentLetter) {
  struct Case {
    double v;
    bool single;
    const char* want;
  } cases[] = {
      {1.0, false, "1."},          {0.5, false, "0.5"},   {1e-7, false, "1.D-07"}, {-3.0, false, "-3."},
      {1e-7, true, "1.00000001E-07"}, {0.1, false, "0.1"}, {1e20, false, "1.D+20"},
      {0.123456789012345, false, "0.123456789012345"}, {2.5e-12, false, "2.5D-12"},
  };
  for (const Case& c : cases) EXPECT_EQ(real(c.v, c.single), c.want) << c.v;
  EXPECT_EQ(iges_real_text(1.5, false, "%E", true), "1.5");
  EXPECT_EQ(iges_real_text(2.0, false, "%.3E", true), "2.");
  EXPECT_EQ(iges_real_text(2.0, false, "%.3E", false), "2.000D+00");
  EXPECT_EQ(iges_real_text(1.0, false, "%s", false), "");  // not a real format
  EXPECT_EQ(real(1.0 / 0.0), "");
  EXPECT_EQ(real(1e39, true), "");  // past the range of a float
}

TEST(IgesStream, RealOutsideTheSinglePrecisionRangeIsRefused) {
  StreamFixture f('P');
  EXPECT_TRUE(iges_put_real(f.s, 3e38, true));
  EXPECT_FALSE(iges_put_real(f.s, 1e39, true));
  EXPECT_EQ(f.s->error, IGS_S_ILLOP);
}

TEST(IgesStream, RealsIgnoreTheProgramLocale) {
  const char* had = std::setlocale(LC_NUMERIC, nullptr);
  const std::string old = had ? had : "C";
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no German locale";
  const std::string t = real(0.5);
  std::setlocale(LC_NUMERIC, old.c_str());
  EXPECT_EQ(t, "0.5");
}

TEST(IgesStream, TokenEndingAtTheWidthStaysAndTheNextStartsANewLine) {
  for (char letter : {'G', 'P'}) {
    StreamFixture f(letter);
    const int width = letter == 'P' ? 64 : 72;
    // width - 2 digits and the delimiter end one column short; one more
    // two-character token ends exactly at the width.
    ASSERT_TRUE(iges_put_number_text(f.s, std::string(static_cast<std::size_t>(width - 4), '1') + "."));
    ASSERT_TRUE(iges_put_unsigned(f.s, 7));
    ASSERT_TRUE(iges_put_unsigned(f.s, 8));
    const auto lines = f.lines();
    ASSERT_EQ(lines.size(), 2u) << letter;
    EXPECT_EQ(lines[0].substr(static_cast<std::size_t>(width - 2), 2), "7,") << letter;
    EXPECT_EQ(lines[1].substr(0, 2), "8,") << letter;
  }
}

TEST(IgesStream, HollerithContinuesAtColumnOneAndItsPrefixIsNeverSplit) {
  StreamFixture f('G');
  ASSERT_TRUE(iges_put_number_text(f.s, std::string(68, '2') + "."));  // 70 columns used
  const std::string text(100, 'x');
  ASSERT_TRUE(iges_put_string(f.s, text));
  const auto lines = f.lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].substr(70, 2), "  ");          // "4H" did not fit after column 70
  EXPECT_EQ(lines[1].substr(0, 4), "100H");
  EXPECT_EQ(lines[1].substr(4, 68), std::string(68, 'x'));
  EXPECT_EQ(lines[2].substr(0, 33), std::string(32, 'x') + ",");
}

TEST(IgesStream, DelimiterAfterAStringEndingAtTheWidthGoesOnTheNextLine) {
  StreamFixture f('P');
  f.s->dir_pointer = 5;
  ASSERT_TRUE(iges_put_string(f.s, std::string(61, 'a')));  // "61H" + 61 = 64
  const auto lines = f.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].substr(0, 64), "61H" + std::string(61, 'a'));
  EXPECT_EQ(lines[0].substr(64, 16), "       5P      1");
  EXPECT_EQ(lines[1].substr(0, 1), ",");
}

TEST(IgesStream, EmptyLinesAreWrittenOnlyInS) {
  StreamFixture f('S');
  ASSERT_TRUE(iges_stream_finish_line(f.s));
  ASSERT_TRUE(iges_stream_section(f.s, 'G'));
  ASSERT_TRUE(iges_stream_finish_line(f.s));
  const auto lines = f.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], std::string(72, ' ') + "S      1");
}

TEST(IgesStream, SectionLettersAndErrors) {
  StreamFixture f('S');
  EXPECT_FALSE(iges_stream_section(f.s, 'X'));
  int sev = 0;
  EXPECT_STREQ(iges_stream_error_text(f.s, &sev), "could not recognize the Section Id");
  EXPECT_EQ(sev, 2);
  EXPECT_TRUE(iges_stream_clear_error(f.s));
  EXPECT_STREQ(iges_stream_error_text(f.s, &sev), "success");
  EXPECT_EQ(sev, -1);
  f.s->error = IGS_S_WRITE;
  EXPECT_STREQ(iges_stream_error_text(f.s, &sev), "write error");
  EXPECT_EQ(sev, 1);
  EXPECT_FALSE(iges_stream_clear_error(f.s));
  f.s->error = 0;
  IgesTagged v;
  v.tag = IgesTag::kText;
  EXPECT_FALSE(iges_stream_get(f.s, 5, &v));  // wrong tag
  v.tag = IgesTag::kInteger;
  ASSERT_TRUE(iges_stream_get(f.s, 4, &v));
  EXPECT_EQ(v.integer, 72);
  EXPECT_FALSE(iges_stream_set(f.s, 2, v));
}

TEST(IgesStream, WriteFailureIsRecorded) {
  std::FILE* full = std::fopen("/dev/full", "w");
  if (!full) GTEST_SKIP() << "no /dev/full";
  IgesStream* s = iges_stream_create(2);
  s->file = full;
  iges_stream_section(s, 'G');
  iges_put_string(s, "abc");
  EXPECT_FALSE(iges_stream_flush(s));
  EXPECT_EQ(s->error, IGS_S_WRITE);
  EXPECT_FALSE(iges_put_unsigned(s, 1));
  iges_stream_close(s);
  std::fclose(full);
}

// ---- The file writer ----------------------------------------------------------------

int line_entity(IgesFile* f, const std::vector<double>& six) {
  if (!iges_begin_entity(f, 110)) return 0;
  f->attributes.label = "LINE";
  f->entity.subordinate = 1;
  return iges_add_param(f, IgesParam::of_reals(six)) && iges_end_entity(f);
}

TEST(IgesFile, SectionCountsOnTheTerminateLine) {
  Output out;
  IgesFile* f = iges_open(out.file, nullptr, "w");
  ASSERT_NE(f, nullptr);
  const double r = 0.123456789012345;  // 17 characters: the LINE takes two P lines
  ASSERT_TRUE(line_entity(f, {r, r, r, 1, 1, 1}));
  ASSERT_TRUE(iges_begin_entity(f, 102));
  ASSERT_TRUE(iges_add_param(f, IgesParam::of_integer(1)));
  ASSERT_TRUE(iges_add_param(f, IgesParam::of_integers({1})));
  ASSERT_TRUE(iges_end_entity(f));
  ASSERT_TRUE(iges_close(f));
  const std::string text = out.text();
  const auto lines = lines_of(text);
  EXPECT_EQ(text.size(), lines.size() * 82);  // every line 80 columns and CR-LF
  for (const std::string& l : lines) EXPECT_EQ(l.size(), 80u) << l;
  ASSERT_EQ(section(lines, 'S').size(), 1u);
  ASSERT_EQ(section(lines, 'G').size(), 2u);
  ASSERT_EQ(section(lines, 'D').size(), 4u);
  ASSERT_EQ(section(lines, 'P').size(), 3u);
  const auto t = section(lines, 'T');
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0], "S      1G      2D      4P      3" + std::string(40, ' ') + "T      1");
  // Order of the sections.
  std::string order;
  for (const std::string& l : lines)
    if (order.empty() || order.back() != l[72]) order += l[72];
  EXPECT_EQ(order, "SGDPT");
  EXPECT_EQ(section(lines, 'S')[0], std::string(72, ' ') + "S      1");
  // The LINE: type, six reals, the record delimiter; its directory pointer on each line.
  const auto p = section(lines, 'P');
  EXPECT_EQ(p[0].substr(0, 58), "110,0.123456789012345,0.123456789012345,0.123456789012345,");
  EXPECT_EQ(p[0].substr(58, 6), "1.,1.,");  // ends at column 64 and stays
  EXPECT_EQ(p[1].substr(0, 4), "1.; ");
  EXPECT_EQ(p[0].substr(64, 16), "       1P      1");
  EXPECT_EQ(p[1].substr(64, 16), "       1P      2");
  EXPECT_EQ(p[2].substr(0, 9), "102,1,1; ");
  EXPECT_EQ(p[2].substr(64, 16), "       3P      3");
  // The directory entries.
  const auto d = section(lines, 'D');
  EXPECT_EQ(d[0], "     110       1               1       0       0       0       0000100  D      1");
  EXPECT_EQ(d[1], "     110       0       0       2       0                LINE           0D      2");
  EXPECT_EQ(d[2].substr(0, 16), "     102       3");
  EXPECT_EQ(d[2].substr(64, 8), "00000000");
}

TEST(IgesFile, GlobalSectionDefaults) {
  Output out;
  IgesFile* f = iges_open(out.file, nullptr, "w");
  ASSERT_NE(f, nullptr);
  f->global->organisation.reset();
  f->global->native_system = std::string("Sys");
  f->global->date = "260101.120000";
  ASSERT_TRUE(iges_begin_entity(f, 116));
  ASSERT_TRUE(iges_end_entity(f));
  ASSERT_TRUE(iges_close(f));
  std::string g;
  for (const std::string& l : section(lines_of(out.text()), 'G')) g += l.substr(0, 72);
  while (!g.empty() && g.back() == ' ') g.pop_back();
  EXPECT_EQ(g, "1H,,1H;,,,3HSys,21HIGES Lib. v3.7 Jan/97,32,38,6,308,15,,1.,2,2HMM,0,0.,"
               "13H260101.120000,0.,,13HNot available,,6,;");
}

TEST(IgesFile, EntityWithoutParametersWritesItsTypeAndTheRecordDelimiter) {
  Output out;
  IgesFile* f = iges_open(out.file, nullptr, "w");
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(iges_begin_entity(f, 116));
  ASSERT_TRUE(iges_add_param(f, IgesParam::of_reals({})));
  ASSERT_TRUE(iges_end_entity(f));
  ASSERT_TRUE(iges_begin_entity(f, 116));
  ASSERT_TRUE(iges_end_entity(f));
  // An empty array last: the parameter before it still ends the record.
  ASSERT_TRUE(iges_begin_entity(f, 116));
  ASSERT_TRUE(iges_add_param(f, IgesParam::of_integer(5)));
  ASSERT_TRUE(iges_add_param(f, IgesParam::of_integers({})));
  ASSERT_TRUE(iges_end_entity(f));
  ASSERT_TRUE(iges_close(f));
  const auto p = section(lines_of(out.text()), 'P');
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0].substr(0, 5), "116; ");  // an empty array writes nothing
  EXPECT_EQ(p[1].substr(0, 5), "116; ");
  EXPECT_EQ(p[2].substr(0, 7), "116,5; ");
}

TEST(IgesFile, NoEntityLeavesTheOutputEmpty) {
  Output out;
  IgesFile* f = iges_open(out.file, nullptr, "w");
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(iges_close(f));
  EXPECT_EQ(out.text(), "");
}

TEST(IgesFile, BeginningWithAHeldParameterFails) {
  Output out;
  IgesFile* f = iges_open(out.file, nullptr, "w");
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(iges_begin_entity(f, 110));
  ASSERT_TRUE(iges_add_param(f, IgesParam::of_reals({0, 0, 0, 1, 1, 1})));
  EXPECT_FALSE(iges_begin_entity(f, 110));
  EXPECT_NE(f->error, 0);
  iges_close(f);
}

TEST(IgesFile, OneWriterAtATime) {
  Output a, b;
  IgesFile* f = iges_open(a.file, nullptr, "w");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(iges_open(b.file, nullptr, "w"), nullptr);
  iges_close(f);
  IgesFile* g = iges_open(b.file, nullptr, "w");
  EXPECT_NE(g, nullptr);
  iges_close(g);
}

TEST(IgesFile, AutomaticSubscriptsCountOn) {
  Output out;
  IgesFile* f = iges_open(out.file, nullptr, "w");
  ASSERT_NE(f, nullptr);
  f->options |= IGS_O_AUTO_SUBSCRIPT;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(line_entity(f, {0, 0, 0, 1, 0, 0}));
  ASSERT_TRUE(iges_close(f));
  const auto d = section(lines_of(out.text()), 'D');
  ASSERT_EQ(d.size(), 6u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(d[static_cast<std::size_t>(2 * i + 1)].substr(64, 8), "       " + std::to_string(i + 1));
}

TEST(IgesFile, RefusedDirectoryFieldIsNamed) {
  Output out;
  IgesFile* f = iges_open(out.file, nullptr, "w");
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(iges_begin_entity(f, 110));
  f->entity.use_flag = 3;  // not allowed for a LINE
  EXPECT_FALSE(iges_end_entity(f));
  EXPECT_EQ(f->error, IGS_E_ILLDSEC);
  EXPECT_EQ(f->entity.failed_field, 9);
  int sev = 0;
  EXPECT_STREQ(iges_error_text(f, &sev), "illegal data in Directory Section (IGS_E_ILLDSEC)");
  EXPECT_EQ(sev, 2);
  EXPECT_FALSE(iges_close(f));  // the error is not reported as success
}

TEST(IgesFile, StartLinesFlowAndSinglePrecisionUsesE) {
  Output out;
  IgesFile* f = iges_open(out.file, nullptr, "w");
  ASSERT_NE(f, nullptr);
  f->start->lines = {std::string(50, 's'), std::string(50, 't')};
  f->options |= IGS_O_SINGLE;
  ASSERT_TRUE(iges_begin_entity(f, 116));
  ASSERT_TRUE(iges_add_param(f, IgesParam::of_real(1e-7)));
  ASSERT_TRUE(iges_end_entity(f));
  ASSERT_TRUE(iges_close(f));
  const auto lines = lines_of(out.text());
  const auto s = section(lines, 'S');
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].substr(0, 72), std::string(50, 's') + std::string(22, 't'));
  EXPECT_EQ(s[1].substr(0, 28), std::string(28, 't') + "");
  EXPECT_EQ(section(lines, 'T')[0].substr(0, 8), "S      2");
  EXPECT_EQ(section(lines, 'P')[0].substr(0, 20), "116,1.00000001E-07; ");
}

}  // namespace

}  // namespace formats_iges_writer_test
