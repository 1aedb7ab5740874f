// VRML node classes, node reading, child lists and the parse of whole files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "vrml/vrml_nodes.h"
#include "vrml/vrml_parse.h"
#include "vrml/tests/vrml_text_file.h"

namespace vrml_vrml_nodes_test {

namespace fs = std::filesystem;

namespace {

const char* kV1 = "#VRML V1.0 ascii\n";
const char* kV2 = "#VRML V2.0 utf8\n";

class VrmlNodes : public ::testing::Test {
 protected:
  fs::path write(const std::string& name, const std::string& text) { return files_.write(name, text); }
  std::unique_ptr<VrmlScene> parse(const std::string& text, const std::string& name = "t.wrl") {
    return parse_vrml_file(write(name, text), {}, 0, true);
  }

  VrmlFiles files_;
};

bool hasMessage(const VrmlScene& s, const std::string& part) {
  for (const std::string& m : s.messages)
    if (m.find(part) != std::string::npos) return true;
  return false;
}

std::string allMessages(const VrmlScene& s) {
  std::string out;
  for (const std::string& m : s.messages) out += m + "\n";
  return out;
}

template <class T>
T* top(const VrmlScene& s, size_t i) {
  if (i >= s.nodes.count()) return nullptr;
  return dynamic_cast<T*>(s.nodes[i]);
}

TEST_F(VrmlNodes, DefNamesComeBeforeTypesAndCleanedNamesStillResolve) {
  auto s = parse(std::string(kV1) + "DEF Box Sphere { radius 3 }\nBox { }\nDEF 1abc Cube { }\nUSE 1abc\n");
  ASSERT_EQ(s->nodes.count(), 4u) << allMessages(*s);
  EXPECT_NE(top<QvSphere>(*s, 0), nullptr);
  EXPECT_EQ(s->nodes[1], s->nodes[0]);  // the Sphere again, not a Box
  EXPECT_EQ(top<QvSphere>(*s, 1)->radius.value, 3.0f);
  ASSERT_NE(top<QvCube>(*s, 2), nullptr);
  EXPECT_STREQ(s->nodes[2]->nodeName().c_str(), "_1abc");
  EXPECT_EQ(s->nodes[3], s->nodes[2]);
  EXPECT_EQ(s->result, 1);
  EXPECT_EQ(s->read_errors, 0) << allMessages(*s);
}

TEST_F(VrmlNodes, FieldOnlyNodesRefuseForeignFields) {
  auto s = parse(std::string(kV2) + "Cube { size 1 2 3 }\nBox { size 1 2 3 }\n");
  EXPECT_TRUE(hasMessage(*s, "Unknown field \"size\"")) << allMessages(*s);
  EXPECT_NE(top<QvCube>(*s, 0), nullptr);  // a failed top-level node is still handed on
  auto* box = top<QvBox>(*s, 1);
  ASSERT_NE(box, nullptr) << allMessages(*s);
  EXPECT_EQ(box->size.value[2], 3.0f);
  EXPECT_FALSE(box->size.defaulted());
}

TEST_F(VrmlNodes, ChildrenListsWithCommasWithoutAndASingleNode) {
  struct Case {
    const char* body;
    size_t children;
  } cases[] = {
      {"Group { children [ Sphere { }, Box { } ] }", 2},
      {"Group { children [ Sphere { } Box { } ] }", 2},
      {"Group { children Sphere { } }", 1},
      {"Group { children [ ] }", 0},
      {"Transform { translation 1 2 3 children [ Box { } ] scale 2 2 2 }", 1},
  };
  for (const Case& c : cases) {
    auto s = parse(std::string(kV2) + c.body);
    ASSERT_EQ(s->nodes.count(), 1u) << c.body << "\n" << allMessages(*s);
    EXPECT_EQ(s->nodes[0]->childCount(), c.children) << c.body;
    EXPECT_EQ(s->read_errors, 0) << c.body << "\n" << allMessages(*s);
  }
  auto s = parse(std::string(kV2) + "Transform { translation 1 2 3 children [ Box { } ] scale 2 4 2 }");
  auto* t = top<QvTransform>(*s, 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->translation.value[1], 2.0f);
  EXPECT_EQ(t->scale.value[1], 4.0f);
}

TEST_F(VrmlNodes, ShapeIsRefusedInVersionOneAndKeepsFileOrderInVersionTwo) {
  auto v1 = parse(std::string(kV1) + "Shape { }");
  EXPECT_TRUE(hasMessage(*v1, "'Shape' node not defined int VRML 1.0")) << allMessages(*v1);
  ASSERT_EQ(v1->nodes.count(), 1u);
  EXPECT_EQ(v1->nodes[0]->childCount(), 0u);

  auto v2 = parse(std::string(kV2) +
                  "Shape { appearance Appearance { material Material { diffuseColor 1 0 0 } }\n"
                  "  geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0, 1 0 0, 0 1 0 ] }\n"
                  "    coordIndex [ 0 1 2 -1 ] solid FALSE } }");
  auto* shape = top<QvShape>(*v2, 0);
  ASSERT_NE(shape, nullptr) << allMessages(*v2);
  ASSERT_EQ(shape->childCount(), 2u);
  auto* app = dynamic_cast<QvAppearance*>(shape->child(0));
  ASSERT_NE(app, nullptr);
  auto* mat = dynamic_cast<QvMaterial*>(app->child(0));
  ASSERT_NE(mat, nullptr);
  EXPECT_EQ(mat->diffuseColor.value[0], 1.0f);
  auto* ifs = dynamic_cast<QvIndexedFaceSet*>(shape->child(1));
  ASSERT_NE(ifs, nullptr);
  EXPECT_EQ(ifs->coordIndex.count(), 4u);
  EXPECT_EQ(ifs->solid.value, 0);
  ASSERT_EQ(ifs->childCount(), 1u);
  EXPECT_EQ(dynamic_cast<QvCoordinate*>(ifs->child(0))->point.count(), 3u);
  EXPECT_EQ(v2->read_errors, 0) << allMessages(*v2);
}

TEST_F(VrmlNodes, DefaultsEnumsAndOneTablePerClass) {
  auto s = parse(std::string(kV1) +
                 "Separator { Cone { parts BOTTOM } Cylinder { parts BOTTOM } Cone { }\n"
                 "  Separator { renderCulling ON } IndexedFaceSet { } LOD { } SpotLight { }\n"
                 "  FontStyle { style ( BOLD | ITALIC ) } WWWAnchor { map POINT } MaterialBinding { value PER_FACE } }");
  auto* sep = top<QvSeparator>(*s, 0);
  ASSERT_NE(sep, nullptr) << allMessages(*s);
  ASSERT_EQ(sep->childCount(), 10u) << allMessages(*s);
  EXPECT_EQ(sep->renderCulling.value, 2);
  EXPECT_EQ(dynamic_cast<QvCone*>(sep->child(0))->parts.value, 2);
  EXPECT_EQ(dynamic_cast<QvCylinder*>(sep->child(1))->parts.value, 4);
  auto* cone = dynamic_cast<QvCone*>(sep->child(2));
  EXPECT_EQ(cone->parts.value, 3);
  EXPECT_TRUE(cone->parts.defaulted());
  EXPECT_EQ(cone->fieldTable()->fieldCount(), 5u);
  EXPECT_EQ(dynamic_cast<QvSeparator*>(sep->child(3))->renderCulling.value, 1);
  auto* ifs = dynamic_cast<QvIndexedFaceSet*>(sep->child(4));
  EXPECT_EQ(ifs->coordIndex.count(), 1u);
  EXPECT_EQ(ifs->normalIndex.values[0], -1);
  EXPECT_EQ(ifs->colorIndex.count(), 0u);
  EXPECT_EQ(ifs->texCoordIndex.count(), 0u);
  EXPECT_EQ(ifs->fieldTable()->fieldCount(), 12u);
  EXPECT_EQ(dynamic_cast<QvLOD*>(sep->child(5))->range.count(), 0u);
  auto* spot = dynamic_cast<QvSpotLight*>(sep->child(6));
  EXPECT_EQ(spot->cutOffAngle.value, 0.785f);
  EXPECT_EQ(spot->direction.value[2], -1.0f);
  EXPECT_EQ(dynamic_cast<QvFontStyle*>(sep->child(7))->style.value, 3);
  auto* anchor = dynamic_cast<QvWWWAnchor*>(sep->child(8));
  EXPECT_EQ(anchor->map.value, 1);
  EXPECT_EQ(anchor->bboxSize.value[0], -1.0f);
  EXPECT_EQ(anchor->fieldTable()->fieldCount(), 7u);
  EXPECT_EQ(dynamic_cast<QvMaterialBinding*>(sep->child(9))->value.value, 4);
  EXPECT_EQ(s->read_errors, 0) << allMessages(*s);
}

// How each version reads the nodes of a body: whether the first top-level
// node read cleanly and how many nodes it holds.
TEST_F(VrmlNodes, ChildReadingFollowsTheFileVersion) {
  struct Case {
    const char* header;
    const char* body;
    bool clean;
    size_t children;
  } cases[] = {
      {kV1, "Separator { Cube { } Sphere { } }", true, 2},
      {kV1, "Group { Cube { } ] }", true, 1},  // one ']' after the children is dropped
      {kV1, "LOD { Cube { } ] }", false, 1},  // LOD leaves it
      {kV1, "IndexedFaceSet { coordIndex [ 0 1 2 ] coord Coordinate { } }", false, 0},
      {kV1, "Anchor { Cube { } }", false, 0},
      {kV1, "WWWAnchor { name \"x\" Cube { } }", true, 1},
      {kV2, "Switch { whichChoice 1 choice [ Box { } Sphere { } ] }", true, 2},
      {kV2, "LOD { range [ 10 ] level [ Box { } Sphere { } ] }", true, 2},
      {kV2, "Anchor { url \"x\" children [ Box { } ] }", true, 1},
      {kV2, "Billboard { children [ Box { } ] axisOfRotation 0 0 1 }", true, 1},
      {kV2, "Group { children [ ] bboxSize 1 1 1 }", false, 0},
      {kV2, "Collision { proxy NULL children [ Box { } ] }", false, 0},
      {kV2, "Shape { geometry NULL appearance Appearance { } }", false, 0},
      {kV2, "IndexedLineSet { coordIndex [ 0 1 ] coord Coordinate { } color Color { } }", true, 2},
      {kV2, "PointSet { coord Coordinate { } }", true, 1},
      {kV2, "Group { children [ Box { }, USE Nothing, Sphere { } ] }", false, 2},
  };
  for (const Case& c : cases) {
    auto s = parse(std::string(c.header) + c.body);
    ASSERT_GE(s->nodes.count(), 1u) << c.body << "\n" << allMessages(*s);
    const bool clean = s->messages.empty();
    EXPECT_EQ(clean, c.clean) << c.body << "\n" << allMessages(*s);
    EXPECT_EQ(s->nodes[0]->childCount(), c.children) << c.body;
  }
}

TEST_F(VrmlNodes, CollisionKeepsProxyAndChildrenInFileOrder) {
  auto s = parse(std::string(kV2) +
                 "Collision { children [ Box { } ] proxy Sphere { } collide FALSE children Cone { } }");
  auto* c = top<QvCollision>(*s, 0);
  ASSERT_NE(c, nullptr) << allMessages(*s);
  ASSERT_EQ(c->childCount(), 3u);
  EXPECT_NE(dynamic_cast<QvBox*>(c->child(0)), nullptr);
  EXPECT_NE(dynamic_cast<QvSphere*>(c->child(1)), nullptr);
  EXPECT_NE(dynamic_cast<QvCone*>(c->child(2)), nullptr);
  EXPECT_EQ(c->collide.value, 0);
}

TEST_F(VrmlNodes, ProtoDefinitionsAndInstances) {
  auto s = parse(std::string(kV2) +
                 "PROTO Leg [ field SFFloat len 1 field MFVec3f v [ 1 2 3, 4 5 6 ] "
                 "field SFString s \"a ] b\" ] { Transform { children [ Box { } ] } }\n"
                 "Group { children [ Leg { len 2 v [ 1 [2] ] s \"x\" } Leg { } ] }\n");
  auto* g = top<QvGroup>(*s, 0);
  ASSERT_EQ(s->nodes.count(), 1u) << allMessages(*s);
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->childCount(), 2u) << allMessages(*s);
  auto* proto = dynamic_cast<QvProto*>(g->child(0));
  ASSERT_NE(proto, nullptr);
  EXPECT_EQ(g->child(1), g->child(0));
  ASSERT_EQ(proto->childCount(), 1u);
  EXPECT_NE(dynamic_cast<QvTransform*>(proto->child(0)), nullptr);
  EXPECT_EQ(s->read_errors, 0) << allMessages(*s);
}

TEST_F(VrmlNodes, UnknownTypesSkipOnlyTheirOwnBody) {
  auto s = parse(std::string(kV2) +
                 "Group { children [ Foo { } Bar { x \"}\" y [ 1 { 2 } ] } Sphere { } ] }\n"
                 "NavigationInfo { headlight FALSE type [\"EXAMINE\", \"ANY\"] }\nBox { }\n");
  ASSERT_EQ(s->nodes.count(), 2u) << allMessages(*s);
  auto* g = top<QvGroup>(*s, 0);
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->childCount(), 1u) << allMessages(*s);
  EXPECT_NE(dynamic_cast<QvSphere*>(g->child(0)), nullptr);
  EXPECT_NE(top<QvBox>(*s, 1), nullptr);
  EXPECT_EQ(s->unknown_classes, 3);
  EXPECT_TRUE(hasMessage(*s, "Unknown class \"Foo\""));
}

TEST_F(VrmlNodes, SelfDescribingUnknownNodeHoldsItsFieldsAndChildren) {
  auto s = parse(std::string(kV1) + "Thing { fields [ SFFloat weight ] weight 2.5 Cube { } }\n");
  ASSERT_EQ(s->nodes.count(), 1u) << allMessages(*s);
  auto* u = dynamic_cast<QvUnknownNode*>(s->nodes[0]);
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->typeName(), "Thing");
  ASSERT_EQ(u->fieldTable()->fieldCount(), 1u);
  auto* w = dynamic_cast<QvSFFloat*>(u->fieldTable()->fieldOf(*u, 0));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->value, 2.5f);
  EXPECT_EQ(u->childCount(), 1u);
}

TEST_F(VrmlNodes, RoutesAreConsumedWhereverTheyStand) {
  auto s = parse(std::string(kV2) +
                 "DEF T Transform { children [ DEF S TimeSensor { loop TRUE } ]\n"
                 "  ROUTE S.fraction_changed TO T.set_translation }\n"
                 "ROUTE S.fraction_changed TO T.set_rotation\nROUTE S.a TO T.b\nBox { }\n");
  ASSERT_EQ(s->nodes.count(), 2u) << allMessages(*s);
  EXPECT_NE(top<QvBox>(*s, 1), nullptr);
  EXPECT_EQ(s->routes, 3);
  EXPECT_EQ(s->read_errors, 0) << allMessages(*s);
}

TEST_F(VrmlNodes, InlineReadsTheFileBesideTheIncludingOne) {
  write("parts/leg.wrl", std::string(kV2) + "Box { } Sphere { }");
  auto s = parse(std::string(kV2) + "Inline { url \"leg.wrl\" }\nCone { }", "parts/main.wrl");
  auto* in = top<QvInline>(*s, 0);
  ASSERT_NE(in, nullptr) << allMessages(*s);
  EXPECT_EQ(in->childCount(), 2u) << allMessages(*s);
  EXPECT_NE(top<QvCone>(*s, 1), nullptr);
}

// Hostile input: every case ends, with read errors unless it is sound VRML (a
// PROTO instance with values of any kind), and the rest of the file is still
// read (clean under the sanitizers of the test build).
TEST_F(VrmlNodes, HazardsEndWithReadErrors) {
  write("a.wrl", std::string(kV2) + "Inline { url \"b.wrl\" }");
  write("b.wrl", std::string(kV2) + "Inline { url \"a.wrl\" }");
  const std::string long_url(20000, 'u');
  struct Case {
    std::string text;
    const char* last;  // the class of the last top-level node, read after the hazard
  } cases[] = {
      {"DEF A Group { children [ USE A ] }\nBox { }", "Box"},
      {"PROTO P [ ] { Box { } }\nP { 1 [ 2 ] \"x\" } Box { }", "Box"},
      {"PROTO P [ ] { P { } }\nBox { }", "Box"},
      {"Group { foo 1 }\nBox { }", "Box"},
      {"Inline { url \"self.wrl\" }\nBox { }", "Box"},
      {"Inline { url \"a.wrl\" }\nBox { }", "Box"},
      {"Inline { url \"/etc/passwd\" }\nBox { }", "Box"},
      {"Inline { url \"../x.wrl\" }\nBox { }", "Box"},
      {"Inline { url \"http://example.com/x.wrl\" }\nBox { }", "Box"},
      {"PixelTexture { image 70000 70000 9 1 2 3 }\nBox { }", "Box"},
      {"PixelTexture { image 2 2 4 1 }\nBox { }", "Box"},
      {"Inline { url \"" + long_url + "\" }\nBox { }", "Box"},
      {"} ] 12 Shape { geometry Box { } }", "Shape"},
      {"Transform { children [ Box { } ] ] }\nBox { }", "Box"},
      {"Group { children [ Box { } ", ""},
      {"Shape { geometry Box { ", ""},
      {"IndexedFaceSet { coord Coordinate { point [ 1 2 3 ] } bogus 1 }\nBox { }", "Box"},
      {"PROTO P [ field SFFloat x", ""},
      {"P { x 1 }", ""},
  };
  for (const Case& c : cases) {
    auto s = parse(std::string(kV2) + c.text, "self.wrl");
    if (c.text.rfind("PROTO P [ ] { Box", 0) != 0) {
      EXPECT_GT(s->read_errors, 0) << c.text.substr(0, 80);
    }
    if (*c.last == '\0') continue;
    ASSERT_GT(s->nodes.count(), 0u) << c.text.substr(0, 80) << "\n" << allMessages(*s);
    QvNode* last = s->nodes[s->nodes.count() - 1];
    const bool ok = std::string(c.last) == "Box" ? dynamic_cast<QvBox*>(last) != nullptr
                                                  : dynamic_cast<QvShape*>(last) != nullptr;
    EXPECT_TRUE(ok) << c.text.substr(0, 80) << "\n" << allMessages(*s);
    for (size_t i = 0; i < s->nodes.count(); ++i)
      if (auto* in = dynamic_cast<QvInline*>(s->nodes[i])) {
        // A refused or cyclic file leaves the node without children, or with
        // the nodes read before the cycle was refused.
        EXPECT_LE(in->childCount(), 1u) << c.text.substr(0, 80);
      }
  }
}

TEST_F(VrmlNodes, DeepNestingIsCutOff) {
  std::string text(kV2);
  for (int i = 0; i < 100000; ++i) text += "Group { children [ ";
  auto s = parse(text);
  EXPECT_GT(s->read_errors, 0);
  EXPECT_TRUE(hasMessage(*s, "nested deeper")) << allMessages(*s).substr(0, 400);
}

const char* dataDir() { return std::getenv("RV_TEST_DATA"); }

TEST(VrmlRealFiles, Wuson) {
  if (dataDir() == nullptr) GTEST_SKIP() << "RV_TEST_DATA not set";
  auto s = parse_vrml_file(fs::path(dataDir()) / "assimp/wrl/Wuson.wrl", {}, 0, true);
  EXPECT_EQ(s->result, 1);
  EXPECT_EQ(s->unknown_classes, 3);
  for (const char* name : {"NavigationInfo", "Background", "Viewpoint"})
    EXPECT_TRUE(hasMessage(*s, std::string("Unknown class \"") + name + "\"")) << name;
  const VrmlSceneCounts n = count_vrml_scene(*s);
  EXPECT_EQ(n.face_sets, 1);
  EXPECT_EQ(n.points, 3205);
  EXPECT_EQ(n.coord_index, 14928);
  EXPECT_EQ(s->read_errors, 3) << allMessages(*s);
}

TEST(VrmlRealFiles, MotionCapture) {
  if (dataDir() == nullptr) GTEST_SKIP() << "RV_TEST_DATA not set";
  auto s = parse_vrml_file(fs::path(dataDir()) / "assimp/wrl/MotionCaptureROM.WRL", {}, 0, true);
  EXPECT_EQ(s->result, 1);
  const VrmlSceneCounts n = count_vrml_scene(*s);
  EXPECT_EQ(n.transforms, 30);
  EXPECT_EQ(n.face_sets, 24);
  EXPECT_EQ(n.points, 1042);
  EXPECT_EQ(n.coord_index, 8000);
  EXPECT_EQ(n.materials, 24);
  EXPECT_EQ(s->unknown_classes, 70);
  EXPECT_EQ(s->routes, 140);
  EXPECT_EQ(s->read_errors, 70) << allMessages(*s).substr(allMessages(*s).size() - 600);
}

}  // namespace

}  // namespace vrml_vrml_nodes_test
