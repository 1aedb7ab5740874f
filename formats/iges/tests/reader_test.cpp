#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "formats/iges/iges_file.h"
#include "formats/iges/iges_stream.h"

namespace formats_iges_reader_test {

namespace {

// One record: content in columns 1-72 (P: 1-64 and the pointer in 65-72),
// the letter and the sequence number.
std::string record(char letter, int sequence, const std::string& content, int pointer = 0) {
  char tail[32];
  std::string r = content;
  if (letter == 'P') {
    r.resize(64, ' ');
    std::snprintf(tail, sizeof tail, "%8d", pointer);
    r += tail;
  }
  r.resize(72, ' ');
  std::snprintf(tail, sizeof tail, "%c%7d", letter, sequence);
  return r + tail;
}

// A memory file holding the text.
struct Input {
  std::FILE* file = std::tmpfile();
  explicit Input(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), file);
    std::rewind(file);
  }
  ~Input() {
    if (file) std::fclose(file);
  }
};

struct Reader {
  Input in;
  IgesFile* f;
  IgesStream* s;
  explicit Reader(const std::string& text) : in(text), f(iges_open(in.file, nullptr, "r")), s(f->main) {}
  ~Reader() { iges_close(f); }
  // The next free-format parameter; "<error N>" on failure.
  std::string param() {
    std::string t;
    if (iges_read_param(s, &t) < 0) return "<error " + std::to_string(s->error) + ">";
    return t;
  }
  // Passes over the blanks left in the current section.
  void skip_blanks() {
    const char section = s->section;
    int c;
    while ((c = iges_stream_getc(s)) == ' ' && s->section == section) {
    }
    iges_stream_ungetc(s, c);
  }
  // True when the record delimiter comes next (consumed).
  bool record_end() {
    const int c = iges_stream_getc(s);
    if (c == s->record_delimiter) return true;
    iges_stream_ungetc(s, c);
    return false;
  }
};

const std::string kStart = record('S', 1, "a start line");

// A file of the writer's kind: S, G, D, P, T with the given line end.
std::string small_file(const std::string& end) {
  return record('S', 1, "made by hand") + end + record('G', 1, "1H,,1H;,4HTEST,8Htest.igs;") + end +
         record('D', 1, "     110       1       0       1       0       0       0       000000000") + end +
         record('D', 2, "     110       0       0       1       0") + end +
         record('P', 1, "110,0.,0.,0.,1.,2.D0,3.;", 1) + end +
         record('T', 1, "S      1G      1D      2P      1") + end;
}

TEST(IgesReader, RecordsEndingCrLfAfter80ColumnsReadOneByOne) {
  for (const std::string end : {"\r\n", "\n", "\r", ""}) {
    SCOPED_TRACE(testing::PrintToString(end));
    Reader r(small_file(end));
    std::vector<std::string> seen;
    while (iges_stream_refill(r.s)) seen.push_back(std::string(1, r.s->section) + std::to_string(r.s->sequence));
    EXPECT_EQ(seen, (std::vector<std::string>{"S1", "G1", "D1", "D2", "P1", "T1"}));
    EXPECT_EQ(r.s->error, IGS_S_EOF);
  }
}

TEST(IgesReader, AShortRecordBeforeALineBreakIsLost) {
  // "lost" and its break vanish; the next 80 columns make the G record.
  Reader r(kStart + "\r\nlost\r\n" + record('G', 1, "1H,,1H;;") + "\r\n");
  ASSERT_TRUE(iges_stream_refill(r.s));
  ASSERT_TRUE(iges_stream_refill(r.s));
  EXPECT_EQ(r.s->section, 'G');
  EXPECT_EQ(r.s->record.substr(0, 8), "1H,,1H;;");
  EXPECT_FALSE(iges_stream_refill(r.s));
  EXPECT_EQ(r.s->error, IGS_S_PREMEOF);
}

TEST(IgesReader, RecordsOfNoSectionAreSkipped) {
  Reader r(kStart + "\n" + record('X', 1, "noise") + "\n" + record('G', 1, ",,;") + "\n");
  ASSERT_TRUE(iges_stream_refill(r.s));
  ASSERT_TRUE(iges_stream_refill(r.s));
  EXPECT_EQ(r.s->section, 'G');
  EXPECT_EQ(r.s->previous, 1u);
  EXPECT_TRUE(r.s->flags & IGS_F_SECTION_CHANGED);
}

TEST(IgesReader, GlobalDelimiters) {
  struct Case {
    const char* global;
    char pd, rd;
    int error;
    const char* third;  // the next parameter
  } cases[] = {
      {",,4HTEST;", ',', ';', 0, "4HTEST"},
      {"  ,,4HTEST;", ',', ';', 0, "4HTEST"},
      {"1H;;1H:;4HTEST:", ';', ':', 0, "4HTEST"},
      {"1H//1H#/2HAB#", '/', '#', 0, "2HAB"},
      {"1H,,1H;,4HTEST;", ',', ';', 0, "4HTEST"},
      {",1H;,2HAB;", ',', ';', 0, "2HAB"},
      {"1H;,", 0, 0, IGS_S_SYNTAX, nullptr},  // the terminator is not the delimiter
      {"2H,,", 0, 0, IGS_S_SYNTAX, nullptr},
      {";,", 0, 0, IGS_S_SYNTAX, nullptr},
      {"1HDDD", 0, 0, IGS_S_DELIM, nullptr},
      {"1H111", 0, 0, IGS_S_DELIM, nullptr},
      {",1H.,", 0, 0, IGS_S_DELIM, nullptr},
      {"1H\t\t\t", 0, 0, IGS_S_DELIM, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.global);
    Reader r(kStart + "\r\n" + record('G', 1, c.global) + "\r\n");
    ASSERT_EQ(iges_stream_refill(r.s), 1);
    ASSERT_EQ(iges_stream_refill(r.s), 1);
    EXPECT_EQ(iges_read_delimiters(r.s), c.error ? 0 : 1);
    EXPECT_EQ(r.s->error, c.error);
    if (c.error) continue;
    EXPECT_EQ(r.s->parameter_delimiter, c.pd);
    EXPECT_EQ(r.s->record_delimiter, c.rd);
    EXPECT_EQ(r.param(), c.third);
  }
}

TEST(IgesReader, GlobalDelimitersAtTheEndOfInput) {
  IgesStream* s = iges_stream_open_text("1H,", 0, "G");
  EXPECT_EQ(iges_read_delimiters(s), 0);
  EXPECT_EQ(s->error, IGS_S_PREMEOF);
  iges_stream_close(s);
}

TEST(IgesReader, AHollerithStringHoldingBothDelimitersIsReturnedWhole) {
  // It runs over into the next record.
  const std::string text = "a,b;c 1H,2H;; and more, to wrap the line past its sixty-four columns";
  const std::string p = "116,3.5," + std::to_string(text.size()) + "H" + text + ",7;";
  Reader r(kStart + "\n" + record('G', 1, ",,;") + "\n" +
           record('P', 1, p.substr(0, 64), 1) + "\n" + record('P', 2, p.substr(64), 1) + "\n");
  ASSERT_EQ(iges_stream_refill(r.s), 1);
  ASSERT_EQ(iges_stream_refill(r.s), 1);
  ASSERT_EQ(iges_read_delimiters(r.s), 1);
  EXPECT_TRUE(r.record_end());
  r.skip_blanks();
  EXPECT_EQ(r.param(), "116");
  EXPECT_EQ(r.param(), "3.5");
  EXPECT_EQ(r.param(), std::to_string(text.size()) + "H" + text);
  EXPECT_EQ(r.param(), "7");
  EXPECT_TRUE(r.record_end());
  EXPECT_EQ(r.s->error, 0);
}

TEST(IgesReader, HollerithFaults) {
  struct Case {
    const char* text;
    int error;
  } cases[] = {
      {"1.5HAB,", IGS_S_SYNTAX},  // no count
      {"5HAB", IGS_S_SYNTAX},     // short
      {"2HAB", IGS_S_PREMEOF},    // nothing after it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    IgesStream* s = iges_stream_open_text(c.text, 0, "P");
    s->parameter_delimiter = ',';
    s->record_delimiter = ';';
    std::string t;
    EXPECT_EQ(iges_read_param(s, &t), -1);
    EXPECT_EQ(s->error, c.error);
    iges_stream_close(s);
  }
}

TEST(IgesReader, ParametersOfATextReaderAndItsRewind) {
  IgesStream* s = iges_stream_open_text("110,,-2,1.5D3;junk", 14, "P");
  ASSERT_NE(s, nullptr);
  s->parameter_delimiter = ',';
  s->record_delimiter = ';';
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<std::string> got;
    std::string t;
    while (iges_read_param(s, &t) >= 0) {
      got.push_back(t);
      const int c = iges_stream_getc(s);
      if (c == ';') break;
      iges_stream_ungetc(s, c);
    }
    EXPECT_EQ(got, (std::vector<std::string>{"110", "", "-2", "1.5D3"}));
    std::string rest;
    EXPECT_EQ(iges_read_param(s, &rest), -1);
    EXPECT_EQ(s->error, IGS_S_EOF);
    s->error = 0;
    ASSERT_EQ(iges_stream_rewind(s), 1);
  }
  iges_stream_close(s);
  EXPECT_EQ(iges_stream_open_text("x", 0, "Q"), nullptr);
}

TEST(IgesReader, FieldsOfTheDirectorySection) {
  Reader r(kStart + "\n" + record('G', 1, ",,;") + "\n" +
           record('D', 1, "     126       1       0       1       0       0       0       000000000") + "\n" +
           record('D', 2, "     126       0       0       3       0                        ") + "\n" +
           record('P', 1, "126,1;", 1) + "\n" + record('T', 1, "S      1G      1D      2P      1") + "\n");
  ASSERT_EQ(iges_stream_refill(r.s), 1);
  ASSERT_EQ(iges_stream_refill(r.s), 1);
  ASSERT_EQ(iges_read_delimiters(r.s), 1);
  EXPECT_TRUE(r.record_end());
  r.skip_blanks();
  std::vector<std::string> fields;
  std::string t;
  for (int i = 0; i < 18; ++i) {
    ASSERT_EQ(iges_read_field(r.s, &t), 8) << i;
    fields.push_back(t);
  }
  EXPECT_EQ(r.s->section, 'D');
  int32_t v = 0;
  ASSERT_TRUE(iges_field_integer(fields[0], &v));
  EXPECT_EQ(v, 126);
  ASSERT_TRUE(iges_field_integer(fields[12], &v));
  EXPECT_EQ(v, 3);
  EXPECT_EQ(fields[8], "00000000");
  EXPECT_FALSE(iges_field_integer(fields[16], &v));  // a blank field is no integer
  // The next field leaves the fixed fields: a free-format parameter of P.
  ASSERT_EQ(iges_read_field(r.s, &t), 3);
  EXPECT_EQ(t, "126");
  EXPECT_EQ(r.s->section, 'P');
}

TEST(IgesReader, NumberConversion) {
  struct Case {
    const char* text;
    int ok;
    double v;
  } reals[] = {{"", 1, 0}, {"  ", 1, 0}, {"5", 1, 5}, {"1.5D3", 1, 1500}, {" -2.5E-1", 1, -0.25},
               {"1.", 1, 1}, {"x", 0, 0}};
  for (const Case& c : reals) {
    double v = -1;
    EXPECT_EQ(iges_field_real(c.text, &v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.v) << c.text;
    }
  }
  int32_t i = 0;
  EXPECT_TRUE(iges_field_integer("  42 ", &i));
  EXPECT_EQ(i, 42);
  EXPECT_FALSE(iges_field_integer("4x", &i));
  EXPECT_FALSE(iges_field_integer("99999999999", &i));
}

TEST(IgesReader, PRecordsTrackTheDirectoryPointer) {
  const std::string g = record('G', 1, ",,;");
  Reader r(kStart + "\n" + g + "\n" + record('P', 1, "110,1,", 1) + "\n" + record('P', 2, "2;", 1) + "\n" +
           record('P', 3, "116,3;", 3) + "\n");
  std::vector<int> changed;
  while (iges_stream_refill(r.s))
    if (r.s->section == 'P') changed.push_back((r.s->flags & IGS_F_POINTER_CHANGED) ? 1 : 0);
  EXPECT_EQ(changed, (std::vector<int>{1, 0, 1}));
  EXPECT_EQ(r.s->pointer_text, "      3");
}

long pointer_seven(IgesStream*) { return 7; }

TEST(IgesReader, TheLineHookReplacesThePointer) {
  Reader r(kStart + "\n" + record('P', 1, "110,1;", 1) + "\n");
  IgesTagged hook;
  hook.tag = IgesTag::kFunction;
  hook.line_hook = pointer_seven;
  ASSERT_EQ(iges_stream_set(r.s, 15, hook), 1);
  ASSERT_EQ(iges_stream_refill(r.s), 1);
  ASSERT_EQ(iges_stream_refill(r.s), 1);
  EXPECT_EQ(r.s->pointer_text, "      7");
  hook.tag = IgesTag::kInteger;
  EXPECT_EQ(iges_stream_set(r.s, 15, hook), 0);
}

TEST(IgesReader, TheModuleSwitchMakesReadersOfTextOnly) {
  IgesStream* any = iges_stream_create(1);
  IgesTagged on;
  on.integer = 1;
  ASSERT_EQ(iges_stream_set(any, 17, on), 1);
  IgesStream* s = iges_stream_create(1);
  on.integer = 0;
  ASSERT_EQ(iges_stream_set(any, 17, on), 1);
  IgesStream* plain = iges_stream_create(1);
  EXPECT_TRUE(s->flags & IGS_F_TEXT);
  EXPECT_FALSE(plain->flags & IGS_F_TEXT);
  EXPECT_EQ(iges_stream_refill(s), 0);
  EXPECT_EQ(iges_stream_rewind(plain), 0);
  for (IgesStream* x : {any, s, plain}) iges_stream_close(x);
}

TEST(IgesReader, EndOfInputAtTheStartOfAParameter) {
  Reader r(kStart + "\n" + record('T', 1, "S      1") + "\n");
  std::string t;
  ASSERT_EQ(iges_stream_refill(r.s), 1);
  ASSERT_EQ(iges_stream_refill(r.s), 1);
  r.s->position = r.s->record.size();
  EXPECT_EQ(iges_read_param(r.s, &t), -1);
  EXPECT_EQ(r.s->error, IGS_S_EOF);
  EXPECT_EQ(iges_stream_clear_error(r.s), 0);
}

TEST(IgesReader, SectionLinesReadWhole) {
  Reader r(record('S', 1, "first start line") + "\n" + record('S', 2, "second") + "\n" + record('G', 1, ",,;") +
           "\n");
  std::string t;
  ASSERT_EQ(iges_read_param(r.s, &t), 72);
  EXPECT_EQ(t.substr(0, 16), "first start line");
  ASSERT_EQ(iges_read_param(r.s, &t), 72);
  EXPECT_EQ(t.substr(0, 6), "second");
}

TEST(IgesReader, ReadsBackWhatTheWriterWrote) {
  std::FILE* out = std::tmpfile();
  IgesFile* w = iges_open(out, nullptr, "w");
  ASSERT_NE(w, nullptr);
  w->global->parameter_delimiter = '/';
  w->global->record_delimiter = '#';
  const std::string label = "with / and # inside, long enough to wrap the parameter lines past 64";
  ASSERT_TRUE(iges_begin_entity(w, 110));
  ASSERT_TRUE(iges_add_param(w, IgesParam::of_reals({0, 0, 0, 1, 2, 3})));
  ASSERT_TRUE(iges_end_entity(w));
  ASSERT_TRUE(iges_begin_entity(w, 406));
  w->entity.form = 15;
  ASSERT_TRUE(iges_add_param(w, IgesParam::of_integer(1)));
  ASSERT_TRUE(iges_add_param(w, IgesParam::of_text(label)));
  ASSERT_TRUE(iges_end_entity(w));
  ASSERT_EQ(iges_close(w), 1);
  std::rewind(out);

  IgesFile* f = iges_open(out, nullptr, "r");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->kind, 1);
  EXPECT_TRUE(f->options & IGS_O_READER);
  IgesStream* s = f->main;
  std::string t;
  ASSERT_EQ(iges_read_param(s, &t), 72);  // the one S line
  ASSERT_EQ(iges_stream_getc(s), '1');   // into G
  iges_stream_ungetc(s, '1');
  EXPECT_EQ(s->previous, 1u);
  ASSERT_EQ(iges_read_delimiters(s), 1);
  EXPECT_EQ(s->parameter_delimiter, '/');
  EXPECT_EQ(s->record_delimiter, '#');
  std::vector<std::string> g;
  while (iges_read_param(s, &t) >= 0) {
    g.push_back(t);
    if (iges_param_ends_record(s)) break;
  }
  ASSERT_EQ(iges_stream_getc(s), '#');
  ASSERT_EQ(g.size(), 22u) << testing::PrintToString(g);
  EXPECT_EQ(g[21], "");
  EXPECT_EQ(g[3], "21HIGES Lib. v3.7 Jan/97");
  // The rest of the G line, then the directory entries.
  int c;
  while ((c = iges_stream_getc(s)) == ' ' && s->section == 'G') {
  }
  iges_stream_ungetc(s, c);
  ASSERT_EQ(s->section, 'D');
  std::vector<int32_t> types, forms;
  while (s->section == 'D') {
    std::string field[18];
    for (std::string& x : field) ASSERT_EQ(iges_read_field(s, &x), 8);
    int32_t type = 0, form = 0;
    ASSERT_TRUE(iges_field_integer(field[0], &type));
    ASSERT_TRUE(iges_field_integer(field[13], &form));
    types.push_back(type);
    forms.push_back(form);
    c = iges_stream_getc(s);
    iges_stream_ungetc(s, c);
  }
  EXPECT_EQ(types, (std::vector<int32_t>{110, 406}));
  EXPECT_EQ(forms, (std::vector<int32_t>{0, 15}));
  std::vector<std::string> p;
  for (int e = 0; e < 2; ++e) {
    while ((c = iges_stream_getc(s)) == ' ') {
    }
    iges_stream_ungetc(s, c);
    while (iges_read_param(s, &t) >= 0) {
      p.push_back(t);
      if (iges_param_ends_record(s)) break;
    }
    ASSERT_EQ(iges_stream_getc(s), '#');
  }
  EXPECT_EQ(p, (std::vector<std::string>{"110", "0.", "0.", "0.", "1.", "2.", "3.", "406", "1",
                                         std::to_string(label.size()) + "H" + label}));
  EXPECT_EQ(s->error, 0);
  EXPECT_EQ(iges_close(f), 1);
  std::fclose(out);
}

TEST(IgesReader, ErrorsOfAReaderHandle) {
  Input in(kStart + "\n" + record('G', 1, ";;") + "\n");
  std::FILE* diag = std::tmpfile();
  IgesFile* f = iges_open(in.file, nullptr, "r");
  f->diagnostic_file = diag;
  ASSERT_EQ(iges_stream_refill(f->main), 1);
  ASSERT_EQ(iges_stream_refill(f->main), 1);
  EXPECT_EQ(iges_read_delimiters(f->main), 0);
  EXPECT_EQ(f->main->error, IGS_S_SYNTAX);
  iges_set_error(f, IGS_E_IOERR);
  int severity = 0;
  EXPECT_STREQ(iges_error_text(f, &severity), "error reading input file (IGS_E_IOERR)");
  EXPECT_EQ(severity, 1);
  // A syntax error clears with the handle's.
  EXPECT_EQ(iges_clear_error(f), 1);
  EXPECT_EQ(f->error, 0);
  EXPECT_EQ(f->main->error, 0);
  f->main->error = IGS_S_PREMEOF;
  EXPECT_EQ(iges_clear_error(f), 0);
  EXPECT_EQ(iges_reset_error(f), 1);
  EXPECT_EQ(f->main->error, 0);
  iges_set_error(f, IGS_S_PREMEOF);  // never a line for end-of-file codes
  std::rewind(diag);
  char line[200] = {};
  ASSERT_NE(std::fgets(line, sizeof line, diag), nullptr);
  EXPECT_STREQ(line, "igeslib: error detected while near line 1 of section G\n");
  EXPECT_EQ(std::fgets(line, sizeof line, diag), nullptr);
  std::fclose(diag);
  EXPECT_EQ(iges_close(f), 1);
}

TEST(IgesReader, AFileThatCannotBeOpened) {
  IgesFile* f = iges_open(nullptr, "/nonexistent/none.igs", "r");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->main->error, IGS_S_OPEN);
  EXPECT_FALSE(iges_stream_refill(f->main));
  EXPECT_EQ(iges_close(f), 1);
}

}  // namespace

}  // namespace formats_iges_reader_test
