// The VRML field classes: values, brackets, lists and their messages.
#include "vrml/vrml_fields.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <typeinfo>

#include "vrml/tests/vrml_text_file.h"
#include "vrml/vrml_node.h"

namespace vrml_vrml_fields_test {

namespace {

template <class F>
std::string numbers(const F& f) {
  std::string s = "[" + std::to_string(f.count()) + "]";
  for (auto v : f.values) {
    char buf[32];
    std::snprintf(buf, sizeof buf, " %g", static_cast<double>(v));
    s += buf;
  }
  return s;
}

template <size_t N>
std::string floats(const float (&v)[N]) {
  std::string s;
  for (float x : v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%g", s.empty() ? "" : " ", static_cast<double>(x));
    s += buf;
  }
  return s;
}

// The field's value as text: numbers with %g, a list with its count first.
std::string dump(const QvField& f) {
  if (auto* p = dynamic_cast<const QvMFFloat*>(&f)) return numbers(*p);
  if (auto* p = dynamic_cast<const QvMFLong*>(&f)) return numbers(*p);
  if (auto* p = dynamic_cast<const QvMFVec2f*>(&f)) return numbers(*p);
  if (auto* p = dynamic_cast<const QvMFVec3f*>(&f)) return numbers(*p);
  if (auto* p = dynamic_cast<const QvMFColor*>(&f)) return numbers(*p);
  if (auto* p = dynamic_cast<const QvMFString*>(&f)) {
    std::string s = "[" + std::to_string(p->count()) + "]";
    for (const auto& t : p->values) s += " '" + t.str() + "'";
    return s;
  }
  if (auto* p = dynamic_cast<const QvSFBool*>(&f)) return std::to_string(p->value);
  if (auto* p = dynamic_cast<const QvSFEnum*>(&f)) return std::to_string(p->value);
  if (auto* p = dynamic_cast<const QvSFLong*>(&f)) return std::to_string(p->value);
  if (auto* p = dynamic_cast<const QvSFFloat*>(&f)) {
    const float v[1] = {p->value};
    return floats(v);
  }
  if (auto* p = dynamic_cast<const QvSFVec2f*>(&f)) return floats(p->value);
  if (auto* p = dynamic_cast<const QvSFVec3f*>(&f)) return floats(p->value);
  if (auto* p = dynamic_cast<const QvSFColor*>(&f)) return floats(p->value);
  if (auto* p = dynamic_cast<const QvSFRotation*>(&f)) return floats(p->value);
  if (auto* p = dynamic_cast<const QvSFMatrix*>(&f)) return floats(p->value);
  if (auto* p = dynamic_cast<const QvSFString*>(&f)) return "'" + p->value.str() + "'";
  if (auto* p = dynamic_cast<const QvSFImage*>(&f)) {
    std::string s = std::to_string(p->width) + "x" + std::to_string(p->height) + "x" +
                    std::to_string(p->components) + ":";
    for (uint8_t b : p->bytes) {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%02x", b);
      s += buf;
    }
    return s;
  }
  return "?";
}

struct FieldCase {
  const char* type;
  const char* input;
  bool ok;
  const char* value;    // dump after the read
  const char* message;  // the first message, "" for none
  const char* next;     // the name that follows
};

class VrmlFields : public ::testing::Test {
 protected:
  VrmlFields() {
    table_.declareEnumValue(" Parts ", "SIDES", 1);
    table_.declareEnumValue("Parts", " BOTTOM\t", 2);
    table_.declareEnumValue("Parts", "TOP", 4);
    table_.declareEnumValue("Parts", "ALL", 7);
    table_.declareEnumValue("Parts", "SIDES", 8);  // repeats: the first counts
  }
  void run(const FieldCase& c) {
    SCOPED_TRACE(std::string(c.type) + " " + c.input);
    trace_.messages.clear();
    std::unique_ptr<QvField> field = createFieldOfType(c.type);
    ASSERT_TRUE(field);
    if (auto* e = dynamic_cast<QvSFEnum*>(field.get())) e->setEnumType(table_.enumType("Parts"));
    EXPECT_TRUE(field->defaulted());
    QvReader reader(files_.write("f.wrl", std::string("#VRML V2.0 utf8\n") + c.input));
    EXPECT_EQ(field->readNamedValue(reader, QvAtom::intern("f")), c.ok);
    EXPECT_FALSE(field->defaulted());
    EXPECT_EQ(dump(*field), c.value);
    const std::string failed = "Couldn't read value for field \"f\"";
    if (c.ok) {
      EXPECT_TRUE(trace_.messages.empty());
    } else {
      ASSERT_FALSE(trace_.messages.empty());
      EXPECT_EQ(trace_.messages.back(), failed);
      EXPECT_EQ(trace_.messages.front(), *c.message ? c.message : failed);
      EXPECT_EQ(trace_.messages.size(), *c.message ? 2u : 1u);
    }
    QvAtom next;
    EXPECT_TRUE(reader.scanName(next));
    EXPECT_EQ(next.view(), c.next);
  }
  VrmlFiles files_;
  QvTrace trace_{0, 0, {}, true};
  QvFieldTable table_;
};

TEST_F(VrmlFields, MultiValueLists) {
  const FieldCase cases[] = {
      {"MFFloat", "1.5 x", true, "[1] 1.5", "", "x"},
      {"MFFloat", "[ ] x", true, "[0]", "", "x"},
      {"MFFloat", "[1, 2 3,4] x", true, "[4] 1 2 3 4", "", "x"},
      {"MFFloat", "[1,,2,] x", true, "[2] 1 2", "", "x"},
      {"MFFloat", "[1 2", false, "[2] 1 2", "Couldn't read value 3 of field", ""},
      {"MFFloat", "[", false, "[1] 0", "Couldn't read value 1 of field", ""},
      {"MFFloat", "[1 a] x", false, "[2] 1 0", "Couldn't read value 2 of field", "a"},
      {"MFVec3f", "[1 2 3, 4 5 6] x", true, "[2] 1 2 3 4 5 6", "", "x"},
      {"MFVec3f", "[1 2 x]", false, "[1] 1 2 0", "Couldn't read value 1 of field", "x"},
      {"MFVec2f", "[0 1 2 3]", true, "[2] 0 1 2 3", "", ""},
      {"MFColor", "1 0 0", true, "[1] 1 0 0", "", ""},
      {"MFLong", "[0x10 010 -1, 7] x", true, "[4] 16 8 -1 7", "", "x"},
      {"MFLong", "x", false, "[1] 0", "", "x"},
      {"MFString", "[\"a b\" c \"\"] x", true, "[3] 'a b' 'c' ''", "", "x"},
      {"MFString", "\"one\" x", true, "[1] 'one'", "", "x"},
  };
  for (const auto& c : cases) run(c);
}

TEST_F(VrmlFields, SingleValuesWithOptionalBrackets) {
  const FieldCase cases[] = {
      {"SFFloat", "2.5 x", true, "2.5", "", "x"},
      {"SFFloat", "[2.5] x", true, "2.5", "", "x"},
      {"SFFloat", "[2.5 x", false, "2.5", "", "x"},
      {"SFLong", "-0x10 x", true, "-16", "", "x"},
      {"SFVec3f", "[ 1 2 3 ] x", true, "1 2 3", "", "x"},
      {"SFVec3f", "[ 1 2 ] x", false, "1 2 0", "", ""},
      {"SFVec2f", "1,2 x", true, "1 2", "", "x"},
      {"SFColor", "1 .5 0 x", true, "1 0.5 0", "", "x"},
      {"SFRotation", "0 1 0 1.5 x", true, "0 1 0 1.5", "", "x"},
      {"SFMatrix", "1 0 0 0 0 1 0 0 0 0 1 0 5 6 7 1 x", true, "1 0 0 0 0 1 0 0 0 0 1 0 5 6 7 1", "", "x"},
      {"SFMatrix", "1 0 0 x", false, "1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0", "", "x"},
      {"SFString", "\"a \\\"b\\\"\" x", true, "'a \"b\"'", "", "x"},
      {"SFString", "word x", true, "'word'", "", "x"},
  };
  for (const auto& c : cases) run(c);
}

TEST_F(VrmlFields, BooleansEnumsAndBitMasks) {
  const FieldCase cases[] = {
      {"SFBool", "1 x", true, "1", "", "x"},
      {"SFBool", "0 x", true, "0", "", "x"},
      {"SFBool", "TRUE x", true, "1", "", "x"},
      {"SFBool", "FALSE x", true, "0", "", "x"},
      {"SFBool", "2 x", false, "2", "Illegal value for QvSFBool: 2 (must be 0 or 1)", "x"},
      {"SFBool", "true x", false, "0", "Unknown value (\"true\") for QvSFBool (must be TRUE or FALSE)", "x"},
      {"SFEnum", "BOTTOM x", true, "2", "", "x"},
      {"SFEnum", "SIDES x", true, "1", "", "x"},
      {"SFEnum", "LEFT x", false, "0", "Unknown QvSFEnum enumeration value \"LEFT\"", "x"},
      {"SFBitMask", "( SIDES | BOTTOM ) x", true, "3", "", "x"},
      {"SFBitMask", "(SIDES|TOP|) x", true, "5", "", "x"},
      {"SFBitMask", "ALL x", true, "7", "", "x"},
      {"SFBitMask", "( SIDES BOTTOM ) x", false, "1", "Expected '|' or ')', got 'B' in QvSFBitMask value",
       "OTTOM"},
      {"SFBitMask", "( SIDES | ", false, "1", "EOF reached before ')' in QvSFBitMask value", ""},
      {"SFBitMask", "( LEFT ) x", false, "0", "Unknown QvSFBitMask bit mask value \"LEFT\"", ""},
      {"SFBitMask", "LEFT x", false, "0", "Unknown QvSFBitMask bit mask value \"LEFT\"", "x"},
  };
  for (const auto& c : cases) run(c);
}

TEST_F(VrmlFields, ImagesAreCheckedAgainstTheBytesLeft) {
  const FieldCase cases[] = {
      {"SFImage", "2 1 3 0xFF8000 0x0000FF x", true, "2x1x3:ff80000000ff", "", "x"},
      {"SFImage", "1 2 1 0xAB 0x12 x", true, "1x2x1:ab12", "", "x"},
      {"SFImage", "1 1 4 0x11223344 x", true, "1x1x4:11223344", "", "x"},
      {"SFImage", "0 0 0 x", true, "0x0x0:", "", "x"},
      {"SFImage", "2 1 3 0xFF8000", false, "2x1x3:ff8000000000", "", ""},
      {"SFImage", "1 1 5 0 x", false, "0x0x0:", "Illegal QvSFImage size 1 x 1, 5 components", ""},
      {"SFImage", "1 1 0 0 x", false, "0x0x0:", "Illegal QvSFImage size 1 x 1, 0 components", ""},
      {"SFImage", "-1 2 3 x", false, "0x0x0:", "Illegal QvSFImage size -1 x 2, 3 components", "x"},
      {"SFImage", "70000 70000 9 0", false, "0x0x0:", "Illegal QvSFImage size 70000 x 70000, 9 components",
       ""},
      {"SFImage", "70000 70000 4 0", false, "0x0x0:", "Illegal QvSFImage size 70000 x 70000, 4 components",
       ""},
  };
  for (const auto& c : cases) run(c);
}

TEST_F(VrmlFields, ALongTextAndAShorterListThanTheDefault) {
  VrmlFiles& files = files_;
  const std::string url(20000, 'u');
  QvReader reader(files.write("l.wrl", "#VRML V2.0 utf8\n[\"" + url + "\"] [7]"));
  QvMFString s;
  ASSERT_TRUE(s.readNamedValue(reader, QvAtom::intern("url")));
  ASSERT_EQ(s.count(), 1u);
  EXPECT_EQ(s.values[0].size(), url.size());
  QvMFFloat f;
  f.setValues({1, 2, 3});
  ASSERT_TRUE(f.readNamedValue(reader, QvAtom::intern("range")));
  EXPECT_EQ(dump(f), "[1] 7");
}

TEST_F(VrmlFields, EveryTypeNameMakesItsClassAndOthersNone) {
  const char* names[] = {"MFColor",   "MFFloat",  "MFLong",     "MFString", "MFVec2f", "MFVec3f",
                         "SFBitMask", "SFBool",   "SFColor",    "SFEnum",   "SFFloat", "SFImage",
                         "SFLong",    "SFMatrix", "SFRotation", "SFString", "SFVec2f", "SFVec3f"};
  for (const char* n : names) {
    auto f = createFieldOfType(n);
    ASSERT_TRUE(f) << n;
    EXPECT_EQ(std::string(typeid(*f).name()).find(n) != std::string::npos, true) << n;
    if (auto* m = dynamic_cast<QvMField*>(f.get())) {
      EXPECT_EQ(m->count(), 1u) << n;
    }
  }
  EXPECT_FALSE(createFieldOfType("SFNode"));
  EXPECT_FALSE(createFieldOfType("sffloat"));
}

}  // namespace

namespace {

// Every value cut short at every length ends, fails only with a message, and
// succeeds in full.
TEST_F(VrmlFields, ValuesCutAtEveryLengthEnd) {
  const struct {
    const char* type;
    const char* text;
  } cases[] = {
      {"MFVec3f", "[ 1.5e+2 -2 .5, 3 4 5 ]"}, {"MFString", "[ \"a \\\" b\" c, \"d\" ]"},
      {"MFLong", "[ 0x1F, -010 7 ]"},          {"SFImage", "2 1 3 0xFF8000 0x0000FF"},
      {"SFBitMask", "( SIDES | BOTTOM )"},     {"SFBool", "TRUE"},
      {"SFRotation", "[ 0 1 0 1.5 ]"},         {"SFMatrix", "1 0 0 0 0 1 0 0 0 0 1 0 5 6 7 1"},
  };
  for (const auto& c : cases) {
    const std::string full = c.text;
    for (size_t n = 0; n <= full.size(); ++n) {
      SCOPED_TRACE(std::string(c.type) + " " + full.substr(0, n));
      trace_.messages.clear();
      std::unique_ptr<QvField> field = createFieldOfType(c.type);
      if (auto* e = dynamic_cast<QvSFEnum*>(field.get())) e->setEnumType(table_.enumType("Parts"));
      QvReader reader(files_.write("cut.wrl", "#VRML V2.0 utf8\n" + full.substr(0, n)));
      const bool ok = field->readNamedValue(reader, QvAtom::intern("f"));
      EXPECT_EQ(ok, trace_.messages.empty());
      QvAtom rest;
      EXPECT_TRUE(reader.scanName(rest));
      if (n == full.size()) {
        EXPECT_TRUE(ok);
      }
    }
  }
}

}  // namespace

}  // namespace vrml_vrml_fields_test
