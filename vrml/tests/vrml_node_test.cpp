// The VRML node framework: field tables, reading node bodies, fields lists,
// ROUTE skipping, names and the name index, node lists and references.
#include "vrml/vrml_node.h"

#include <gtest/gtest.h>

#include <string>

#include "vrml/tests/vrml_text_file.h"

namespace vrml_vrml_node_test {

namespace {

int g_destroyed = 0;

// A leaf class with a field of each kind the tests need.
class Leaf : public QvNode {
 public:
  Leaf() {
    cls().begin();
    qv_add_field<&Leaf::size>(cls(), this, "size");
    qv_add_field<&Leaf::index>(cls(), this, "index");
    qv_add_field<&Leaf::mode>(cls(), this, "mode");
    if (cls().declaring) {
      cls().table.declareEnumValue("Mode", "ON", 1);
      cls().table.declareEnumValue("Mode", "OFF", 0);
    }
    mode.setEnumType(cls().table.enumType("Mode"));
    size.value = 1;
    index.setValues({-1});
  }
  ~Leaf() override { ++g_destroyed; }
  QvFieldTable* fieldTable() override { return &cls().table; }
  static QvNodeClass& cls() {
    static QvNodeClass c;
    return c;
  }
  QvSFFloat size;
  QvMFLong index;
  QvSFEnum mode;
};

// A node of a type the program does not know: its fields list declares its
// fields.
class Unknown : public QvNode {
 public:
  Unknown() { built_in_ = false; }
  QvFieldTable* fieldTable() override { return &table_; }

 private:
  QvFieldTable table_;
};

class VrmlNode : public VrmlReaderTest {
 protected:
  QvReader& open(std::string_view body) {
    return VrmlReaderTest::open(std::string("#VRML V1.0 ascii\n") + std::string(body));
  }
  // The character after the body, which readBody leaves.
  char rest() {
    char c = 0;
    return reader_->nextNonBlank(c) ? c : '$';
  }
};

struct BodyCase {
  const char* body;
  bool ok;
  float size;
  const char* index;  // values of index, space separated
  const char* message;
};

std::string values(const QvMFLong& f) {
  std::string s;
  for (int32_t v : f.values) s += (s.empty() ? "" : " ") + std::to_string(v);
  return s;
}

TEST_F(VrmlNode, LeafBodiesReadDeclaredFieldsAndRefuseOthers) {
  const BodyCase cases[] = {
      {"}", true, 1, "-1", ""},
      {"size 2 index [1 2] }", true, 2, "1 2", ""},
      {"index 5 size 3 mode OFF }", true, 3, "5", ""},
      {"size 2 bogus 1 }", false, 2, "-1", "Unknown field \"bogus\""},
      {"size x }", false, 1, "-1", "Couldn't read value for field \"size\""},
      {"ROUTE a.b TO c.d size 4 }", true, 4, "-1", ""},
      {"size 2 ROUTE a.b TO c.d ROUTE e.f TO g.h index [3] }", true, 2, "3", ""},
      {"ROUTE a.b TO c.d ROUTE }", true, 1, "-1", ""},
      {"ROUTE Bip01-TIMER.fraction_changed TO Bip+1-POS.set_fraction size 4 }", true, 4, "-1", ""},
      {"ROUTE a b size 3 }", true, 3, "-1", ""},  // stops at the missing '.'
      {"fields [ SFFloat size ] size 3 }", true, 3, "-1", ""},
      {"fields [ ] size 3 }", true, 3, "-1", ""},
      {"fields [ SFFloat size, MFLong index ] size 3 }", false, 1, "-1", "Bad field declarations for node"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    trace_.messages.clear();
    QvReader& r = open(c.body);
    Leaf leaf;
    EXPECT_EQ(leaf.readBody(r), c.ok);
    EXPECT_EQ(leaf.size.value, c.size);
    EXPECT_EQ(values(leaf.index), c.index);
    if (*c.message) {
      ASSERT_FALSE(trace_.messages.empty());
      EXPECT_EQ(trace_.messages.back(), c.message);
    } else {
      EXPECT_TRUE(trace_.messages.empty());
      EXPECT_EQ(rest(), '}');
    }
  }
}

TEST_F(VrmlNode, TheFirstInstanceFillsTheTableAndFieldsKnowTheirNode) {
  Leaf a;
  Leaf b;
  QvFieldTable* t = b.fieldTable();
  ASSERT_EQ(t->fieldCount(), 3u);
  EXPECT_EQ(t->fieldName(0).view(), "size");
  EXPECT_EQ(t->fieldName(2).view(), "mode");
  EXPECT_EQ(t->fieldOf(b, 1), &b.index);
  EXPECT_EQ(t->fieldOf(a, 1), &a.index);
  EXPECT_EQ(t->findField(b, QvAtom::intern("mode")), &b.mode);
  EXPECT_EQ(t->findField(b, QvAtom::intern("other")), nullptr);
  EXPECT_EQ(b.size.container(), &b);
  EXPECT_TRUE(b.size.defaulted());
  const QvEnumType* e = t->enumType(" Mode ");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->names.size(), 2u);
  EXPECT_EQ(t->enumType("Other"), nullptr);
}

TEST_F(VrmlNode, AnUnknownNodeOwnsTheFieldsItsListDeclares) {
  QvReader& r = open(
      "fields [ SFFloat width, MFString names SFBool on ] width 2 names [\"a\" \"b\"] on TRUE }"
      " fields [ SFLong n ] n 7 }");
  Unknown a;
  ASSERT_TRUE(a.readBody(r));
  EXPECT_EQ(rest(), '}');
  QvFieldTable* t = a.fieldTable();
  ASSERT_EQ(t->fieldCount(), 3u);
  EXPECT_EQ(t->fieldName(1).view(), "names");
  auto* width = dynamic_cast<QvSFFloat*>(t->fieldOf(a, 0));
  auto* names = dynamic_cast<QvMFString*>(t->fieldOf(a, 1));
  auto* on = dynamic_cast<QvSFBool*>(t->fieldOf(a, 2));
  ASSERT_TRUE(width && names && on);
  EXPECT_EQ(width->value, 2.0f);
  EXPECT_EQ(names->count(), 2u);
  EXPECT_EQ(on->value, 1);
  EXPECT_EQ(width->container(), &a);
  Unknown b;  // a table of its own
  ASSERT_TRUE(b.readBody(r));
  ASSERT_EQ(b.fieldTable()->fieldCount(), 1u);
  EXPECT_EQ(dynamic_cast<QvSFLong*>(b.fieldTable()->fieldOf(b, 0))->value, 7);
}

TEST_F(VrmlNode, BadFieldsListsEnd) {
  const char* bodies[] = {
      "fields [ SFNode child ] }", "fields [ SFFloat ] }", "fields [ SFFloat a 1 2 3 ] }",
      "fields SFFloat a }",        "fields [ SFFloat a",
  };
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    trace_.messages.clear();
    QvReader& r = open(body);
    Unknown u;
    EXPECT_FALSE(u.readBody(r));
    ASSERT_FALSE(trace_.messages.empty());
    EXPECT_EQ(trace_.messages.back(), "Bad field declarations for node");
  }
}

TEST_F(VrmlNode, DefNamesAreCleanedForTheNodeAndFoundAsWritten) {
  QvReader& r = open("");
  Leaf* a = new Leaf;
  a->retain();
  r.defineName(QvAtom::intern("1abc"), a);
  EXPECT_EQ(a->nodeName().view(), "_1abc");
  EXPECT_EQ(r.lookupName(QvAtom::intern("1abc")), a);
  EXPECT_EQ(r.lookupName(QvAtom::intern("_1abc")), nullptr);
  const auto* named = nodesNamed(QvAtom::intern("_1abc"));
  ASSERT_TRUE(named);
  EXPECT_EQ(named->size(), 1u);

  const struct {
    const char* given;
    const char* name;
  } names[] = {{"plain_Name9", "plain_Name9"},
               {"a\"b{c}d", "a_b_c_d"},
               {"x-y.z", "x-y.z"},
               {"+p", "__p"},
               {"\xe9t\xe9", "_\xe9t\xe9"}};
  for (const auto& n : names) {
    a->assignName(QvAtom::intern(n.given));
    EXPECT_EQ(a->nodeName().view(), n.name);
  }
  // Renaming moved the node in the index.
  EXPECT_TRUE(nodesNamed(QvAtom::intern("_1abc"))->empty());
  Leaf* b = new Leaf;
  b->retain();
  r.defineName(QvAtom::intern("1abc"), b);  // a later DEF replaces the entry
  EXPECT_EQ(r.lookupName(QvAtom::intern("1abc")), b);
  b->release();
  EXPECT_TRUE(nodesNamed(QvAtom::intern("_1abc"))->empty());
  a->release();
  EXPECT_TRUE(trace_.messages.empty());
}

TEST_F(VrmlNode, RemovingANameNeverEnteredIsReported) {
  Leaf a;
  removeName(&a, QvAtom::intern("never_entered"));
  ASSERT_EQ(trace_.messages.size(), 1u);
  EXPECT_EQ(trace_.messages[0].rfind("Name \"never_entered\" (node ", 0), 0u);
  EXPECT_NE(trace_.messages[0].find(") is not in dictionary"), std::string::npos);
}

TEST_F(VrmlNode, NodeListsHoldOneReferencePerEntry) {
  g_destroyed = 0;
  Leaf* a = new Leaf;
  Leaf* b = new Leaf;
  {
    QvNodeList list;
    list.appendNode(a);
    list.appendNode(nullptr);
    list.appendNode(b);
    list.appendNode(a);
    EXPECT_EQ(a->refCount(), 2);
    EXPECT_EQ(list.indexOf(b), 2);
    EXPECT_EQ(list.indexOf(nullptr), 1);
    list.truncate(2);
    EXPECT_EQ(g_destroyed, 1);  // b
    EXPECT_EQ(a->refCount(), 1);
    EXPECT_EQ(list.count(), 2u);
  }
  EXPECT_EQ(g_destroyed, 2);
}

}  // namespace

}  // namespace vrml_vrml_node_test
