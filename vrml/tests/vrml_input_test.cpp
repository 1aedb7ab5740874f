// The VRML reader: header, blanks and comments, put-back, token and number
// scanners, the Inline file stack.
#include "vrml/vrml_input.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "vrml/tests/vrml_text_file.h"

namespace vrml_vrml_input_test {

namespace {

const char kV1[] = "#VRML V1.0 ascii\n";

using VrmlInput = VrmlReaderTest;

struct HeaderCase {
  const char* text;
  float version;
  bool valid;
  const char* next;  // the name read after the header
};

TEST_F(VrmlInput, HeaderLinesGiveTheirVersionAndTheRestIsParsed) {
  const HeaderCase cases[] = {
      {"#VRML V1.0 ascii extra words\nSeparator", 1.0f, true, "Separator"},
      {"#VRML V2.0 utf8 # a comment\r\nShape", 2.0f, true, "Shape"},
      {"#VRML V2.0 ascii\nGroup", 0.0f, false, "Group"},
      {"#VRML V1.0 utf8\nGroup", 0.0f, false, "Group"},
      {"Group { }", 0.0f, false, "Group"},
      {"", 0.0f, false, ""},
      {"#VRML V1.0 ascii", 1.0f, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    trace_.messages.clear();
    QvReader& r = open(c.text);
    EXPECT_EQ(r.fileVersion(), c.version);
    EXPECT_EQ(r.headerValid(), c.valid);
    EXPECT_EQ(has_message("File does not have a valid header string"), !c.valid);
    QvAtom name;
    EXPECT_TRUE(r.scanName(name));
    EXPECT_EQ(name.view(), c.next);
    EXPECT_EQ(r.fileVersion(), c.version);  // scanned once
  }
}

TEST_F(VrmlInput, ABadHeaderFailsTheFirstScanOnlyAndIsReportedOnce) {
  QvReader& r = open("#VRML V2.0 ascii\nGroup");
  QvAtom name;
  EXPECT_FALSE(r.scanName(name));
  EXPECT_TRUE(r.scanName(name));
  EXPECT_EQ(name.view(), "Group");
  EXPECT_EQ(r.readErrors(), 1u);
}

TEST_F(VrmlInput, AnOverlongHeaderLineIsAReadErrorAndKeepsItsVersion) {
  QvReader& r = open("#VRML V1.0 ascii " + std::string(400, 'x') + "\nCube");
  EXPECT_EQ(r.fileVersion(), 1.0f);
  EXPECT_TRUE(has_message("Header line longer than 255 characters"));
  QvAtom name;
  ASSERT_TRUE(r.scanName(name));
  EXPECT_EQ(name.view(), "Cube");
}

TEST_F(VrmlInput, CommentsAndCommasAreBlanksAndLinesAreCounted) {
  QvReader& r = open(std::string(kV1) + "# one\n\n  1,2 ,3 # two\n");
  int32_t v[3] = {};
  for (auto& x : v) ASSERT_TRUE(r.scanInt(x));
  EXPECT_EQ(v[0], 1);
  EXPECT_EQ(v[2], 3);
  EXPECT_TRUE(r.skipBlanks());
  EXPECT_TRUE(r.atEnd());
  EXPECT_EQ(r.line(), 5);
  QvText where;
  r.whereText(where);
  EXPECT_EQ(where, "\tOccurred at line   5");
  EXPECT_TRUE(trace_.messages.empty());
}

TEST_F(VrmlInput, ALastCommentWithoutNewlineIsReported) {
  QvReader& r = open(std::string(kV1) + "Cube { } # last");
  QvAtom name;
  ASSERT_TRUE(r.scanName(name));
  char c;
  ASSERT_TRUE(r.nextNonBlank(c));
  ASSERT_TRUE(r.nextNonBlank(c));
  EXPECT_EQ(c, '}');
  EXPECT_TRUE(r.skipBlanks());
  EXPECT_TRUE(has_message("EOF reached before end of comment"));
  EXPECT_TRUE(r.atEnd());
}

struct IntCase {
  const char* text;
  bool ok;
  int32_t value;
  const char* rest;  // the next name after the scan
};

TEST_F(VrmlInput, IntegersFollowBaseZeroRules) {
  const IntCase cases[] = {
      {"010 a", true, 8, "a"},
      {"0x1F a", true, 31, "a"},
      {"-0x10 a", true, -16, "a"},
      {"09 a", true, 0, "a"},
      {"0 a", true, 0, "a"},
      {"+7 a", true, 7, "a"},
      {"2147483647 a", true, INT32_MAX, "a"},
      {"-2147483648 a", true, INT32_MIN, "a"},
      {"0x", false, 0, ""},
      {"0xg", false, 0, "g"},
      {"- 1", false, 0, ""},
      {"abc", false, 0, "abc"},
      {"0X1F", true, 0, "X1F"},
      {"2147483648 a", false, 0, "a"},
      {"", false, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    QvReader& r = open(std::string(kV1) + c.text);
    int32_t v = 12345;
    EXPECT_EQ(r.scanInt(v), c.ok);
    EXPECT_EQ(v, c.ok ? c.value : 12345);  // untouched on failure
    QvAtom name;
    EXPECT_TRUE(r.scanName(name));
    EXPECT_EQ(name.view(), c.rest);
  }
}

TEST_F(VrmlInput, UnsignedAndShortScans) {
  QvReader& r = open(std::string(kV1) + "0xFFFFFFFF 4294967296 -1 70000 -1");
  uint32_t u = 0;
  EXPECT_TRUE(r.scanUint(u));
  EXPECT_EQ(u, 0xFFFFFFFFu);
  EXPECT_FALSE(r.scanUint(u));
  EXPECT_FALSE(r.scanUint(u));  // no sign
  int32_t skip;
  ASSERT_TRUE(r.scanInt(skip));  // the refused -1 as a signed number
  int16_t s = 0;
  EXPECT_TRUE(r.scanShort(s));
  EXPECT_EQ(s, 70000 - 65536);
  EXPECT_TRUE(r.scanShort(s));
  EXPECT_EQ(s, -1);
}

struct FloatCase {
  const char* text;
  bool ok;
  float value;
};

TEST_F(VrmlInput, RealsFollowTheCGrammarWhateverTheLocale) {
  const FloatCase cases[] = {
      {".5", true, 0.5f},  {"5.", true, 5.0f},    {"-1.5e2", true, -150.0f}, {"+2E-1", true, 0.2f},
      {"3", true, 3.0f},   {"1e-60", true, 0.0f}, {".", false, 0},           {"1e", false, 0},
      {"1e+", false, 0},   {"e5", false, 0},      {"-", false, 0},           {"1e39", false, 0},
      {"1e999", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    QvReader& r = open(std::string(kV1) + c.text);
    float v = 42;
    EXPECT_EQ(r.scanFloat(v), c.ok);
    EXPECT_EQ(v, c.ok ? c.value : 42.0f);
  }
}

TEST_F(VrmlInput, OverlongNumbersAreReadErrorsAndConsumed) {
  QvReader& r = open(std::string(kV1) + std::string(40, '1') + " 0." + std::string(40, '5') + " 7");
  int32_t i = 0;
  float f = 0;
  EXPECT_FALSE(r.scanInt(i));
  EXPECT_FALSE(r.scanFloat(f));
  EXPECT_TRUE(r.scanInt(i));
  EXPECT_EQ(i, 7);
  EXPECT_EQ(r.readErrors(), 2u);
  EXPECT_TRUE(has_message("Number longer than 31 characters"));
}

TEST_F(VrmlInput, IdentifiersAndTexts) {
  const std::string long_name(300, 'n');
  QvReader& r = open(std::string(kV1) + long_name + " _a1.b abc,def \"q \\\" \\n\" }" + "\"" +
                     std::string(20000, 'u') + "\"");
  QvAtom name;
  ASSERT_TRUE(r.scanName(name));
  EXPECT_EQ(name.view(), long_name.substr(0, 255));
  ASSERT_TRUE(r.scanName(name));
  EXPECT_EQ(name.view(), "_a1");
  char c;
  ASSERT_TRUE(r.nextNonBlank(c));
  EXPECT_EQ(c, '.');
  ASSERT_TRUE(r.scanName(name));
  EXPECT_EQ(name.view(), "b");
  QvText text;
  ASSERT_TRUE(r.scanText(text));
  EXPECT_EQ(text, "abc,def");
  ASSERT_TRUE(r.scanText(text));
  EXPECT_EQ(text, "q \" \\n");
  ASSERT_TRUE(r.scanName(name));  // at '}': no name, '}' stays
  EXPECT_TRUE(name.empty());
  ASSERT_TRUE(r.nextNonBlank(c));
  EXPECT_EQ(c, '}');
  ASSERT_TRUE(r.scanText(text));
  EXPECT_EQ(text.size(), 20000u);
  ASSERT_TRUE(r.scanName(name));  // at the end
  EXPECT_TRUE(name.empty());
  EXPECT_TRUE(r.atEnd());
}

TEST_F(VrmlInput, PutBackTextIsReadFirstAndAByteFFIsAnOrdinaryCharacter) {
  QvReader& r = open(std::string(kV1) + "tail \xff");
  QvAtom name;
  ASSERT_TRUE(r.scanName(name));
  r.unreadText("fields");
  ASSERT_TRUE(r.scanName(name));
  EXPECT_EQ(name.view(), "fields");
  char c;
  ASSERT_TRUE(r.nextNonBlank(c));
  EXPECT_EQ(static_cast<unsigned char>(c), 0xffu);
  r.unreadChar(c);
  ASSERT_TRUE(r.nextChar(c));
  EXPECT_EQ(static_cast<unsigned char>(c), 0xffu);
  EXPECT_FALSE(r.nextChar(c));
  r.unreadChar(c);  // after the end nothing is put back
  EXPECT_FALSE(r.nextChar(c));
  EXPECT_TRUE(r.atEnd());
}

TEST_F(VrmlInput, AtomsAreInternedByIdentity) {
  const QvAtom a = QvAtom::intern("Separator");
  EXPECT_EQ(a, QvAtom::intern(std::string("Separ") + "ator"));
  EXPECT_EQ(a.c_str(), QvAtom::intern("Separator").c_str());
  EXPECT_NE(a, QvAtom::intern("separator"));
  EXPECT_EQ(QvAtom(), QvAtom::intern(""));
  const std::string big(5000, 'z');  // a name of its own storage
  EXPECT_EQ(QvAtom::intern(big).view(), big);
  EXPECT_EQ(QvAtom::intern(big), QvAtom::intern(big));
  EXPECT_EQ(QvAtom::intern("\xe9t\xe9").view(), "\xe9t\xe9");
}

struct InlineCase {
  const char* name;
  const char* message;  // null: opens
};

TEST_F(VrmlInput, InlineNamesResolveInsideTheIncludingFilesFolder) {
  files_.write("sub/b.wrl", "#VRML V2.0 utf8\nB");
  files_.write("sub/c.wrl", "#VRML V2.0 utf8\nC");
  files_.write("outside.wrl", "#VRML V2.0 utf8\nO");
  ASSERT_EQ(mkfifo((files_.dir() / "fifo").c_str(), 0600), 0);
  const InlineCase cases[] = {
      {"sub/b.wrl", nullptr},
      {"sub\\b.wrl", nullptr},
      {"sub/../sub/b.wrl", nullptr},
      {"/etc/passwd", "Inline file refused (absolute name): \"/etc/passwd\""},
      {"../x.wrl", "Inline file refused (outside the folder): \"../x.wrl\""},
      {"sub/../../x.wrl", "Inline file refused (outside the folder): \"sub/../../x.wrl\""},
      {"http://host/b.wrl", "Inline file refused (URL): \"http://host/b.wrl\""},
      {"C:\\b.wrl", "Inline file refused (absolute name): \"C:/b.wrl\""},
      {"in.wrl", "Inline file refused (already open): \"in.wrl\""},
      {"missing.wrl", "Inline file open error: \"missing.wrl\""},
      {"sub", "Inline file open error: \"sub\""},
      {"fifo", "Inline file open error: \"fifo\""},
      {"", "Inline file refused (no name): \"\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    trace_.messages.clear();
    QvReader& r = open("#VRML V1.0 ascii\nA B");
    QvAtom name;
    ASSERT_TRUE(r.scanName(name));
    r.unreadText("pending");
    EXPECT_EQ(r.openInlineFile(c.name), c.message == nullptr);
    if (c.message) {
      EXPECT_EQ(r.fileDepth(), 1u);
      ASSERT_EQ(trace_.messages.size(), 1u);
      EXPECT_EQ(trace_.messages[0], c.message);
      continue;
    }
    EXPECT_EQ(r.fileDepth(), 2u);
    EXPECT_EQ(r.fileVersion(), 2.0f);
    ASSERT_TRUE(r.scanName(name));
    EXPECT_EQ(name.view(), "B");
    // The included file's own Inline names resolve against its folder.
    EXPECT_TRUE(r.openInlineFile("c.wrl"));
    EXPECT_FALSE(r.openInlineFile("b.wrl"));  // open further down: a cycle
    r.closeCurrentFile();
    r.closeCurrentFile();
    EXPECT_EQ(r.fileDepth(), 1u);
    EXPECT_EQ(r.fileVersion(), 1.0f);
    EXPECT_EQ(r.line(), 2);
    // The includer goes on with its put-back text, then its own characters.
    ASSERT_TRUE(r.scanName(name));
    EXPECT_EQ(name.view(), "pending");
    ASSERT_TRUE(r.scanName(name));
    EXPECT_EQ(name.view(), "B");
  }
}

TEST_F(VrmlInput, InlineNestingIsCapped) {
  for (int i = 0; i < 120; ++i) files_.write("n" + std::to_string(i) + ".wrl", "#VRML V2.0 utf8\n");
  QvReader& r = open("#VRML V2.0 utf8\n");
  int opened = 0;
  for (int i = 0; i < 120; ++i) opened += r.openInlineFile("n" + std::to_string(i) + ".wrl");
  EXPECT_EQ(opened, static_cast<int>(QvReader::kMaxFiles) - 1);
  EXPECT_EQ(r.fileDepth(), QvReader::kMaxFiles);
  EXPECT_TRUE(has_message("Inline file refused (nested too deep): \"n99.wrl\""));
}

TEST_F(VrmlInput, AMissingMainFileIsAReadErrorAndAtTheEnd) {
  QvReader r(files_.dir() / "none.wrl");
  EXPECT_TRUE(r.atEnd());
  EXPECT_GE(r.readErrors(), 1u);
  QvAtom name;
  EXPECT_FALSE(r.scanName(name));
  EXPECT_TRUE(r.scanName(name));
  EXPECT_TRUE(name.empty());
}

TEST_F(VrmlInput, TraceFileGetsMessagesWithTheirLine) {
  const auto trace_path = files_.dir() / "trace.txt";
  {
    QvTrace trace(1, 0, trace_path);
    QvReader& r = open(std::string(kV1) + "\n# open");
    r.skipBlanks();
    reader_.reset();
  }
  std::ifstream in(trace_path);
  const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, "VRML read error: EOF reached before end of comment\n\tOccurred at line   3\n");
}

}  // namespace

namespace {

struct RealFile {
  const char* name;
  float version;
  size_t min_numbers;  // at least the points and indices the file holds
};

// Walks a real file token by token: every number, name and text is taken
// and the walk ends at the end of the file with the lines counted.
TEST(VrmlInputRealFiles, EveryTokenIsReadAndLinesAreCounted) {
  const RealFile files[] = {
      {"Wuson.wrl", 2.0f, 3205 * 3 + 14928},
      {"MotionCaptureROM.WRL", 2.0f, 1042 * 3 + 8000},
  };
  const char* data = std::getenv("RV_TEST_DATA");
  if (!data) GTEST_SKIP() << "RV_TEST_DATA is not set";
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    const auto path = std::filesystem::path(data) / "assimp/wrl" / f.name;
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    QvTrace trace(0, 0, {}, true);
    QvReader r(path);
    EXPECT_EQ(r.fileVersion(), f.version);
    size_t numbers = 0;
    size_t names = 0;
    char c;
    while (r.nextNonBlank(c)) {
      r.unreadChar(c);
      QvAtom name;
      QvText text;
      float v;
      if (c == '"') {
        ASSERT_TRUE(r.scanText(text));
      } else if (qv_is_name_start(static_cast<unsigned char>(c))) {
        ASSERT_TRUE(r.scanName(name));
        ++names;
      } else if (r.scanFloat(v)) {
        ++numbers;
      } else {
        // Punctuation, or the name after a '-' that began no number
        // (DEF Bip01-TIMER).
        ASSERT_TRUE(r.nextChar(c));
        if (qv_is_name_start(static_cast<unsigned char>(c)))
          r.unreadChar(c);
        else
          ASSERT_NE(std::string("{}[].").find(c), std::string::npos) << c;
      }
    }
    EXPECT_TRUE(r.atEnd());
    EXPECT_EQ(r.readErrors(), 0u);
    EXPECT_TRUE(trace.messages.empty());
    EXPECT_GE(numbers, f.min_numbers);
    EXPECT_GT(names, 50u);
    EXPECT_EQ(static_cast<size_t>(r.line()), std::count(bytes.begin(), bytes.end(), '\n') + 1u);
  }
}

}  // namespace

}  // namespace vrml_vrml_input_test
