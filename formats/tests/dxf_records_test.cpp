#include "formats/dxf_records.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace formats_dxf_records_test {

namespace {

// The bytes a DxfOutput wrote, through a temporary FILE.
class Written {
 public:
  Written() : file_(std::tmpfile()), out_(file_) {}
  ~Written() { std::fclose(file_); }
  DxfOutput& out() { return out_; }
  std::string text() {
    out_.flush();
    std::fflush(file_);
    std::rewind(file_);
    std::string s;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0) s.append(buf, n);
    return s;
  }

 private:
  std::FILE* file_;
  DxfOutput out_;
};

TEST(DxfKeywords, GroupCodesWordsAndVariables) {
  struct Case {
    const char* word;
    int number;
  } cases[] = {
      {"0", 0},           {"10", 10},          {"79", 79},        {"145", 145},
      {"230", 230},       {"999", 999},        {"1071", 1071},    {"LINE", DXF_LINE},
      {"3DLINE", DXF_3DLINE}, {"3DFACE", DXF_3DFACE}, {"EOF", DXF_EOF}, {"VPORT", DXF_VPORT},
      {"$ACADVER", DXF_HEADER_VAR}, {"$ZOOMPCT", DXF_HEADER_VAR + 144},
      {"010", DXF_NONE},  {"10 ", DXF_NONE},   {"80", DXF_NONE},  {"line", DXF_NONE},
      {"", DXF_NONE},     {"LWPOLYLINE", DXF_NONE}, {"\xff\xfe", DXF_NONE},
  };
  for (const Case& c : cases) EXPECT_EQ(dxf_keyword(c.word), c.number) << c.word;
  EXPECT_EQ(dxf_entity_word(dxf_keyword("3DLINE")), DXF_LINE);
}

TEST(DxfLines, GroupCodeLinesAreTrimmedAtTheFrontOnly) {
  DxfInput in(std::string("10\n   10\n\t10\n10 \n010\n"));
  EXPECT_EQ(dxf_keyword(dxf_next_line(in)), 10);
  EXPECT_EQ(dxf_keyword(dxf_next_line(in)), 10);
  EXPECT_EQ(dxf_keyword(dxf_next_line(in)), 10);
  EXPECT_EQ(dxf_keyword(dxf_next_line(in)), DXF_NONE);
  EXPECT_EQ(dxf_keyword(dxf_next_line(in)), DXF_NONE);
  EXPECT_FALSE(in.eof);
  EXPECT_EQ(dxf_next_line(in), "");
  EXPECT_TRUE(in.eof);
}

TEST(DxfLines, LongLinesKeepTheirFirst255Characters) {
  const std::string long_line(300, 'x');
  DxfInput in(long_line + "\nnext\n");
  EXPECT_EQ(dxf_read_line(in), std::string(255, 'x'));
  EXPECT_EQ(dxf_read_line(in), "next");
}

TEST(DxfLines, CrLfReadsAsLf) {
  const char* lf = "  0\nSECTION\n  2\nENTITIES\n 10\n1.5\n999\nmaterial Steel 2.5\n";
  const char* crlf = "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n 10\r\n1.5\r\n999\r\nmaterial Steel 2.5\r\n";
  DxfInput a{std::string(lf)}, b{std::string(crlf)};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(dxf_next_line(a), dxf_next_line(b));
  EXPECT_EQ(dxf_next_line(a), dxf_next_line(b));
  EXPECT_DOUBLE_EQ(dxf_read_real(a), dxf_read_real(b));
  dxf_next_line(a);
  dxf_next_line(b);
  EXPECT_EQ(dxf_read_material_comment(a), "Steel 2.5");
  EXPECT_EQ(dxf_read_material_comment(b), "Steel 2.5");
  EXPECT_TRUE(dxf_input_done(a));
  EXPECT_TRUE(dxf_input_done(b));
}

TEST(DxfLines, CarriageReturnEndsTheText) {
  DxfInput in(std::string("abc\rdef\nnext"));
  EXPECT_EQ(dxf_read_line(in), "abc");
  EXPECT_EQ(dxf_read_line(in), "next");  // last line without a line feed
  EXPECT_FALSE(in.eof);
  EXPECT_TRUE(dxf_input_done(in));
  EXPECT_EQ(dxf_read_line(in), "");
  EXPECT_TRUE(in.eof);
  EXPECT_EQ(dxf_read_line(in), "");  // stays at the end
  EXPECT_TRUE(in.eof);
}

TEST(DxfLines, PeekLeavesTheLineForTheNextRead) {
  DxfInput in(std::string("  0\n  LINE\n"));
  EXPECT_EQ(dxf_peek_line(in), "0");
  EXPECT_EQ(dxf_peek_line(in), "0");
  EXPECT_EQ(dxf_next_line(in), "0");
  EXPECT_EQ(dxf_peek_line(in), "LINE");
  EXPECT_EQ(dxf_read_text(in), "  LINE");  // texts keep their leading blanks
  EXPECT_EQ(dxf_peek_line(in), "");
  EXPECT_TRUE(dxf_input_done(in));
  EXPECT_EQ(dxf_next_line(in), "");
  EXPECT_TRUE(in.eof);
}

TEST(DxfLines, ReadsFromAFile) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  std::string text;
  for (int i = 0; i < 20000; ++i) text += " 10\r\n" + std::to_string(i) + ".25\r\n";
  std::fwrite(text.data(), 1, text.size(), f);
  std::rewind(f);
  DxfInput in(f);
  double sum = 0;
  int groups = 0;
  while (!dxf_input_done(in)) {
    EXPECT_EQ(dxf_keyword(dxf_next_line(in)), 10);
    sum += dxf_read_real(in);
    ++groups;
  }
  EXPECT_EQ(groups, 20000);
  EXPECT_DOUBLE_EQ(sum, 19999.0 * 20000 / 2 + 0.25 * 20000);
  EXPECT_EQ(in.bytes_read, text.size());
  std::fclose(f);
}

TEST(DxfNumbers, ReadFromTheStartOfTheLine) {
  struct Case {
    const char* text;
    double real;
    int integer;
  } cases[] = {
      {"1.5", 1.5, 1},       {"  -2.25", -2.25, -2}, {"+3", 3, 3},     {"1e3", 1000, 1},
      {"1.5E-1x", 0.15, 1},  {".5", 0.5, 0},         {"7.", 7, 7},     {"abc", 0, 0},
      {"", 0, 0},            {"-", 0, 0},            {"1e", 1, 1},     {"12 34", 12, 12},
      {"inf", 0, 0},         {"nan", 0, 0},          {"1e999", 0, 1},
      {"99999999999", 99999999999.0, 2147483647},    {"-99999999999", -99999999999.0, -2147483647 - 1},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(dxf_parse_real(c.text), c.real) << c.text;
    EXPECT_EQ(dxf_parse_int(c.text), c.integer) << c.text;
  }
}

TEST(DxfNames, CopiedVerbatim) {
  EXPECT_EQ(dxf_copy_name("A.B.C"), "A.B.C");
  EXPECT_EQ(dxf_copy_name("2.5 mm"), "2.5 mm");
  DxfInput in(std::string("Part.1\nMATERIAL Gold.18k\nmaterial\nmaterials\ncomment\n"));
  EXPECT_EQ(dxf_read_text(in), "Part.1");
  EXPECT_EQ(dxf_read_material_comment(in), "Gold.18k");
  EXPECT_EQ(dxf_read_material_comment(in), "");
  EXPECT_EQ(dxf_read_material_comment(in), "");
  EXPECT_EQ(dxf_read_material_comment(in), "");
}

TEST(DxfGroups, CodesRightAlignedValuesByCode) {
  Written w;
  write_dxf_group(w.out(), 8, "A.B.C");
  write_dxf_group(w.out(), 999, "material Steel");
  write_dxf_group(w.out(), 10, 1.5);
  write_dxf_group(w.out(), 70, 3);
  write_dxf_group(w.out(), 20, 2);        // an integer under a real code
  write_dxf_group(w.out(), 71, 4.75);     // a real under an integer code
  write_dxf_group(w.out(), 40, -1e-7);
  write_dxf_group(w.out(), 0, std::string(300, 'y'));
  write_dxf_group(w.out(), 1071, 7);
  write_dxf_group(w.out(), -1, "h");
  EXPECT_EQ(w.text(),
            "  8\r\nA.B.C\r\n"
            "999\r\nmaterial Steel\r\n"
            " 10\r\n1.500000\r\n"
            " 70\r\n3\r\n"
            " 20\r\n2.000000\r\n"
            " 71\r\n4\r\n"
            " 40\r\n-0.000000\r\n"
            "  0\r\n" + std::string(255, 'y') + "\r\n"
            "1071\r\n7\r\n"  // codes from 240 on are texts
            " -1\r\nh\r\n");
}

int g_reports = 0;
int g_last_error = 0;
void count_report(int err) {
  ++g_reports;
  g_last_error = err;
}

TEST(DxfGroups, AFailedWriteIsReportedOnceAndStopsLaterGroups) {
  std::FILE* full = std::fopen("/dev/full", "w");
  if (!full) GTEST_SKIP() << "no /dev/full";
  g_reports = 0;
  dxf_set_write_error_reporter(count_report);
  {
    DxfOutput out(full);
    for (int i = 0; i < 20000; ++i) write_dxf_group(out, 10, 1.0 * i);
    out.flush();
    EXPECT_TRUE(out.failed());
    write_dxf_group(out, 0, "EOF");
    out.flush();
  }
  dxf_set_write_error_reporter(nullptr);
  std::fclose(full);
  EXPECT_EQ(g_reports, 1);
  EXPECT_EQ(g_last_error, ENOSPC);
}

TEST(DxfHeader, TableRowsAndStartValues) {
  dxf_header_reset();
  const auto& rows = dxf_header_table();
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(kDxfHeaderRowCount));
  int named = 0;
  for (const DxfHeaderRow& r : rows) named += r.name != nullptr;
  EXPECT_EQ(named, kDxfHeaderVariableCount);
  EXPECT_STREQ(rows.front().name, "$ACADVER");
  EXPECT_EQ(rows.front().text, "AC1009");
  EXPECT_STREQ(rows.back().name, "$ZOOMPCT");

  const int handseed = dxf_header_row("$HANDSEED");
  EXPECT_EQ(dxf_header_row("$GRIDMODE"), handseed + 1);
  EXPECT_LT(dxf_header_row("$LIMMAX"), dxf_header_row("$LIMMIN"));
  const int pextmax = dxf_header_row("$PEXTMAX");
  EXPECT_DOUBLE_EQ(rows[pextmax].real, -1e20);
  EXPECT_DOUBLE_EQ(rows[pextmax + 2].real, -1e20);
  EXPECT_EQ(dxf_header_group_code(pextmax), 10);
  EXPECT_EQ(dxf_header_group_code(pextmax + 1), 20);
  EXPECT_EQ(dxf_header_group_code(pextmax + 2), 30);
  const int ucsydir = dxf_header_row("$UCSYDIR");
  EXPECT_DOUBLE_EQ(rows[ucsydir + 1].real, 1.0);
  const int axisunit = dxf_header_row("$AXISUNIT");
  EXPECT_STREQ(rows[axisunit + 2].name, "$BLIPMODE");  // a 2D point has X and Y rows
  EXPECT_EQ(rows[dxf_header_row("$CECOLOR")].integer, 256);
  EXPECT_EQ(dxf_header_group_code(dxf_header_row("$CECOLOR")), 62);
  EXPECT_EQ(dxf_header_group_code(dxf_header_row("$CLAYER")), 8);
  EXPECT_DOUBLE_EQ(rows[dxf_header_row("$DIMALTF")].real, 25.4);
  EXPECT_EQ(rows[dxf_header_row("$SHADEDIF")].integer, 70);
  EXPECT_EQ(dxf_header_row("$NOSUCH"), -1);
  EXPECT_EQ(dxf_header_row("LINE"), -1);

  const int menu = dxf_header_row("$MENU");
  dxf_header_set_text(menu, "a_very_long_menu_name");
  EXPECT_EQ(dxf_header_table()[menu].text, "a_very_long");  // 12 with the terminator
  dxf_header_set_text(dxf_header_row("$CLAYER"), "Layer.with.dots.and.more");
  EXPECT_EQ(dxf_header_table()[dxf_header_row("$CLAYER")].text, "Layer.with.dots");
  dxf_header_reset();
  EXPECT_EQ(dxf_header_table()[menu].text, "");
}

TEST(DxfRecords, StartValues) {
  auto line = new_dxf_line();
  EXPECT_EQ(line->kind, DxfKind::Line);
  EXPECT_EQ(line->linetype, "BYLAYER");
  EXPECT_EQ(line->colour, 102);
  EXPECT_EQ(line->extrusion[2], 1.0);
  auto text = new_dxf_text();
  EXPECT_EQ(text->height, 1.0);
  EXPECT_EQ(text->width_factor, 1.0);
  EXPECT_EQ(text->style, "STANDARD");
  auto insert = new_dxf_insert();
  EXPECT_EQ(insert->scale[0], 1.0);
  EXPECT_EQ(insert->columns, 1);
  EXPECT_EQ(insert->rows, 1);
  EXPECT_EQ(new_dxf_polyline()->vertices_follow, 1);
  EXPECT_EQ(new_dxf_solid()->kind, DxfKind::Solid);
  EXPECT_STREQ(dxf_kind_name(DxfKind::Face3d), "3DFACE");
}

TEST(DxfRecords, ListsOwnTheirRecordsAndFindByExactName) {
  free_dxf_tables();
  DxfLists& l = dxf_lists();
  auto a = new_dxf_layer();
  a->name = "A.B";
  l.layers.push_front(std::move(a));
  auto b = new_dxf_layer();
  b->name = "B";
  l.layers.push_front(std::move(b));
  EXPECT_EQ(l.layers.front()->name, "B");  // newest first
  EXPECT_NE(find_dxf_layer("A.B"), nullptr);
  // Missed layer names are kept, each once, for the reader's notice; nothing
  // on stdout.
  dxf_missing_names_clear();
  testing::internal::CaptureStdout();
  EXPECT_EQ(find_dxf_layer("AB"), nullptr);
  EXPECT_EQ(find_dxf_linetype("DEFAULT"), nullptr);
  EXPECT_EQ(find_dxf_layer("AB"), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(dxf_missing_names(), std::vector<std::string>{"AB"});
  dxf_missing_names_clear();
  EXPECT_TRUE(dxf_missing_names().empty());

  auto block = std::make_unique<DxfBlock>();
  block->name = "Part0";
  auto poly = new_dxf_polyline();
  poly->vertices.push_back(new_dxf_vertex());
  block->entities.push_front(std::move(poly));
  l.blocks.push_front(std::move(block));
  EXPECT_NE(find_dxf_block("Part0"), nullptr);
  EXPECT_EQ(find_dxf_block("part0"), nullptr);

  auto lt = new_dxf_linetype();
  ASSERT_TRUE(new_dxf_dash(*lt));
  EXPECT_EQ(lt->dashes.size(), 1u);
  l.linetypes.push_front(std::move(lt));

  free_dxf_tables();
  EXPECT_TRUE(l.layers.empty());
  EXPECT_TRUE(l.blocks.empty());
  EXPECT_TRUE(l.linetypes.empty());
  auto m = std::make_unique<DxfMaterial>();
  m->name = "Gold";
  l.materials.push_front(std::move(m));
  EXPECT_NE(find_dxf_material("Gold"), nullptr);
  free_dxf_materials();
  EXPECT_EQ(find_dxf_material("Gold"), nullptr);
}

}  // namespace

}  // namespace formats_dxf_records_test
