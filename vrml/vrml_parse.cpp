#include "vrml/vrml_parse.h"

#include <algorithm>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "vrml/vrml_expansion.h"
#include "vrml/vrml_nodes.h"
#include "vrml/vrml_state.h"

namespace {

// The nodes of an Inline file read during the parse, and how deep they go:
// the files of its Inlines (itself counted) and the nodes below its includer.
struct InlineFile {
  QvNodeList nodes;
  size_t file_depth = 0;
  size_t node_depth = 0;
};

// What the parse under way keeps beside the reader.
struct ParseState {
  VrmlScene* scene = nullptr;
  std::vector<QvNode*> reading;  // nodes whose bodies are being read, outermost first
  // Each Inline file read, by its canonical path.
  std::map<std::filesystem::path, std::unique_ptr<InlineFile>> inline_files;
  // The deepest file stack and reading stack met, while an Inline file is read.
  size_t deepest_files = 0;
  size_t deepest_nodes = 0;
};

ParseState* g_state = nullptr;

QvAtom word(const char* s) { return QvAtom::intern(s); }

// Skips tokens up to the closing character, honouring nested brackets and
// braces and passing over quoted texts, so that the skipping always advances.
// False at the end of the input or at a closing character that does not match.
bool skipNested(QvReader& in, char closing) {
  std::vector<char> open;
  for (;;) {
    char c = 0;
    if (!in.nextNonBlank(c)) return false;
    if (c == '"') {
      in.unreadChar(c);
      QvText text;
      if (!in.scanText(text)) return false;
    } else if (c == '[' || c == '{') {
      open.push_back(c == '[' ? ']' : '}');
    } else if (c == ']' || c == '}') {
      const char want = open.empty() ? closing : open.back();
      if (c != want) return false;
      if (open.empty()) return true;
      open.pop_back();
    } else if (qv_is_name_start(static_cast<unsigned char>(c))) {
      in.unreadChar(c);
      QvAtom name;
      if (!in.scanName(name, true)) return false;
    }
  }
}

bool beingRead(const QvNode* node) {
  return g_state != nullptr &&
         std::find(g_state->reading.begin(), g_state->reading.end(), node) != g_state->reading.end();
}

// Keeps a reference on every node made, so that nodes outside the graph go
// with the scene.
void keep(QvNode* node) {
  if (g_state != nullptr && g_state->scene != nullptr) g_state->scene->made.appendNode(node);
}

QvNode* createNodeOfType(QvReader& in, QvAtom typeName) {
  if (QvNode* node = newBuiltInNode(typeName)) return node;
  // Only the body's first word is looked at; an empty body leaves its closing
  // brace in place for the caller.
  QvAtom first;
  const bool scanned = in.scanName(first, true);
  if (!scanned || first != word("fields")) {
    reportReadError(&in, "Unknown class \"%s\"", typeName.c_str());
    if (g_state != nullptr && g_state->scene != nullptr) ++g_state->scene->unknown_classes;
    return nullptr;
  }
  auto* node = new QvUnknownNode;
  node->setTypeName(typeName.c_str());
  in.unreadText("fields");
  return node;
}

bool createAndReadNode(QvReader& in, QvAtom typeName, QvAtom defName, QvNode*& node) {
  node = createNodeOfType(in, typeName);
  if (node == nullptr) return false;
  keep(node);
  if (!defName.empty()) in.defineName(defName, node);
  if (g_state != nullptr && static_cast<int>(g_state->reading.size()) >= kVrmlNodeDepth) {
    reportReadError(&in, "Nodes nested deeper than %d levels", kVrmlNodeDepth);
    return false;
  }
  if (g_state != nullptr) {
    g_state->reading.push_back(node);
    g_state->deepest_nodes = std::max(g_state->deepest_nodes, g_state->reading.size());
  }
  const bool ok = node->readBody(in);
  if (g_state != nullptr) g_state->reading.pop_back();
  return ok;
}

// Reads the character due; false with a message when another one or none stands.
bool expect(QvReader& in, char wanted) {
  char c = 0;
  if (!in.nextNonBlank(c)) {
    reportReadError(&in, "Expected '%c'; got EOF", wanted);
    return false;
  }
  if (c != wanted) {
    reportReadError(&in, "Expected '%c'; got '%c'", wanted, c);
    return false;
  }
  return true;
}

bool parseNodeAfterName(QvReader& in, QvAtom name, QvNode*& node) {
  node = nullptr;
  QvAtom defName;
  QvAtom typeName = name;
  const bool proto = name == word("PROTO");
  if (name == word("DEF")) {
    bool ok = true;
    if (!in.scanName(defName, false) || !in.scanName(typeName, true)) {
      reportReadError(&in, "Premature end of file after DEF");
      ok = false;
    } else if (defName.empty()) {
      reportReadError(&in, "No name given after DEF");
      ok = false;
    } else if (typeName.empty()) {
      reportReadError(&in, "Invalid definition of %s", defName.c_str());
      return false;
    }
    if (!ok) return false;
  } else if (proto) {
    if (!in.scanName(defName, false)) {
      reportReadError(&in, "Premature end of file after DEF");
      return false;
    }
    if (defName.empty()) {
      reportReadError(&in, "No name given after PROTO");
      return false;
    }
    if (!expect(in, '[')) return false;
    // The interface: declarations whose defaults may hold brackets and texts.
    if (!skipNested(in, ']')) {
      reportReadError(&in, "Expected PROTO '%c'; got EOF", ']');
      return false;
    }
  }
  if (!expect(in, '{')) return false;
  QvNode* local = nullptr;
  QvNode*& target = proto ? local : node;
  if (!createAndReadNode(in, typeName, defName, target)) {
    skipNodeBody(in);
    return false;
  }
  return expect(in, '}');
}

}  // namespace

void readInlineFile(QvReader& in, std::string_view name, QvNode& node) {
  QvNodeList* list = node.childList();
  std::filesystem::path target, canonical;
  if (list == nullptr || !in.resolveInlineFile(name, target, canonical)) return;
  if (g_state == nullptr) {
    if (!in.pushInlineFile(target, name)) return;
    node.readChildNodes(in);
    in.closeCurrentFile();
    return;
  }
  ParseState& st = *g_state;
  const auto known = st.inline_files.find(canonical);
  if (known != st.inline_files.end()) {
    const InlineFile& f = *known->second;
    const size_t files = in.fileDepth() + f.file_depth;
    const size_t nodes = st.reading.size() + f.node_depth;
    if (files > QvReader::kMaxFiles || nodes > static_cast<size_t>(kVrmlNodeDepth)) {
      in.reportInlineRefusal(name, QvReader::kInlineTooDeep);
      return;
    }
    for (size_t i = 0; i < f.nodes.count(); ++i) list->appendNode(f.nodes[i]);
    st.deepest_files = std::max(st.deepest_files, files);
    st.deepest_nodes = std::max(st.deepest_nodes, nodes);
    return;
  }
  if (!in.pushInlineFile(target, name)) return;
  const size_t outer_files = st.deepest_files;
  const size_t outer_nodes = st.deepest_nodes;
  st.deepest_files = in.fileDepth();
  st.deepest_nodes = st.reading.size();
  node.readChildNodes(in);
  in.closeCurrentFile();
  auto f = std::make_unique<InlineFile>();
  f->file_depth = st.deepest_files - in.fileDepth();
  f->node_depth = st.deepest_nodes - st.reading.size();
  for (size_t i = 0; i < list->count(); ++i) f->nodes.appendNode((*list)[i]);
  st.inline_files.emplace(canonical, std::move(f));
  st.deepest_files = std::max(st.deepest_files, outer_files);
  st.deepest_nodes = std::max(st.deepest_nodes, outer_nodes);
}

void skipRouteStatement(QvReader& in) {
  if (!QvFieldTable::skipRoute(in))
    reportReadError(&in, "Bad ROUTE statement");
  else if (g_state != nullptr && g_state->scene != nullptr)
    ++g_state->scene->routes;
}

VrmlScene::VrmlScene() = default;

VrmlScene::~VrmlScene() {
  nodes.truncate(0);
  made.truncate(0);
}

bool parseNode(QvReader& in, QvNode*& node) {
  node = nullptr;
  QvAtom name;
  if (!in.scanName(name, true)) return in.headerValid();
  // ROUTE statements may stand wherever a node may; they are dropped.
  while (name == word("ROUTE")) {
    skipRouteStatement(in);
    if (!in.scanName(name, true)) return in.headerValid();
  }
  if (name.empty() || name == word("NULL")) return true;
  if (name == word("USE")) {
    QvAtom ref;
    if (!in.scanName(ref, false)) {
      reportReadError(&in, "Premature end of file after USE");
      return false;
    }
    QvNode* found = in.lookupName(ref);
    if (found == nullptr) {
      reportReadError(&in, "Unknown reference \"%s\"", ref.c_str());
      return false;
    }
    if (beingRead(found)) {
      reportReadError(&in, "USE of \"%s\" inside its own body", ref.c_str());
      return false;
    }
    node = found;
    return true;
  }
  if (QvNode* found = in.lookupName(name)) {
    // An instance of a PROTO (or a DEF name standing for one): the body's
    // field values are skipped.
    char c = 0;
    if (!in.nextNonBlank(c)) {
      reportReadError(&in, "Expected PROTO '%c'; got EOF", '{');
      return false;
    }
    if (c != '{') {
      reportReadError(&in, "Expected '%c'; got '%c'", '{', c);
      return false;
    }
    if (!skipNested(in, '}')) {
      reportReadError(&in, "Expected PROTO '%c'; got EOF", '}');
      return false;
    }
    if (beingRead(found)) {
      reportReadError(&in, "USE of \"%s\" inside its own body", name.c_str());
      return false;
    }
    node = found;
    return true;
  }
  return parseNodeAfterName(in, name, node);
}

void skipNodeBody(QvReader& in) {
  int depth = 1;
  char c = 0;
  while (depth > 0 && in.nextChar(c)) {
    if (c == '}') {
      --depth;
    } else if (c == '{') {
      ++depth;
    } else if (c == '"') {
      // A brace inside a quoted text is no brace.
      while (in.nextChar(c) && c != '"')
        if (c == '\\' && !in.nextChar(c)) break;
    } else if (c == '#') {
      while (in.nextChar(c) && c != '\n') {
      }
    }
  }
}

namespace {

struct TypeEntry {
  const char* name;
  QvNode* (*make)();
};

template <class T>
QvNode* make() {
  return new T;
}

const std::vector<TypeEntry>& typeTable() {
  static const std::vector<TypeEntry> table = {
      {"Anchor", make<QvAnchor>},
      {"Appearance", make<QvAppearance>},
      {"AsciiText", make<QvAsciiText>},
      {"Billboard", make<QvBillboard>},
      {"Box", make<QvBox>},
      {"Collision", make<QvCollision>},
      {"Color", make<QvColor>},
      {"Cone", make<QvCone>},
      {"Coordinate", make<QvCoordinate>},
      {"Coordinate3", make<QvCoordinate3>},
      {"Cube", make<QvCube>},
      {"Cylinder", make<QvCylinder>},
      {"DirectionalLight", make<QvDirectionalLight>},
      {"FontStyle", make<QvFontStyle>},
      {"Group", make<QvGroup>},
      {"ImageTexture", make<QvImageTexture>},
      {"IndexedFaceSet", make<QvIndexedFaceSet>},
      {"IndexedLineSet", make<QvIndexedLineSet>},
      {"Info", make<QvInfo>},
      {"Inline", make<QvInline>},
      {"LOD", make<QvLOD>},
      {"Material", make<QvMaterial>},
      {"MaterialBinding", make<QvMaterialBinding>},
      {"MatrixTransform", make<QvMatrixTransform>},
      {"Normal", make<QvNormal>},
      {"NormalBinding", make<QvNormalBinding>},
      {"OrthographicCamera", make<QvOrthographicCamera>},
      {"PerspectiveCamera", make<QvPerspectiveCamera>},
      {"PixelTexture", make<QvPixelTexture>},
      {"PointLight", make<QvPointLight>},
      {"PointSet", make<QvPointSet>},
      {"Rotation", make<QvRotation>},
      {"Scale", make<QvScale>},
      {"Separator", make<QvSeparator>},
      {"Shape", make<QvShape>},
      {"ShapeHints", make<QvShapeHints>},
      {"Sphere", make<QvSphere>},
      {"SpotLight", make<QvSpotLight>},
      {"Switch", make<QvSwitch>},
      {"Texture2", make<QvTexture2>},
      {"Texture2Transform", make<QvTexture2Transform>},
      {"TextureCoordinate", make<QvTextureCoordinate>},
      {"TextureCoordinate2", make<QvTextureCoordinate2>},
      {"TextureTransform", make<QvTextureTransform>},
      {"TimeSensor", make<QvTimeSensor>},
      {"TouchSensor", make<QvTouchSensor>},
      {"Transform", make<QvTransform>},
      {"TransformSeparator", make<QvTransformSeparator>},
      {"Translation", make<QvTranslation>},
      {"WWWAnchor", make<QvWWWAnchor>},
      {"WWWInline", make<QvWWWInline>},
      {"PROTO", make<QvProto>},
  };
  return table;
}

}  // namespace

QvNode* newBuiltInNode(QvAtom typeName) {
  for (const TypeEntry& e : typeTable())
    if (typeName == word(e.name)) return e.make();
  return nullptr;
}

bool isBuiltInTypeName(QvAtom name) {
  if (name == word("Proto")) return true;
  if (name == word("PROTO")) return false;
  for (const TypeEntry& e : typeTable())
    if (name == word(e.name)) return true;
  return false;
}

namespace {

// One top-level read. A character that can begin no node (a stray '}' or ']',
// a number) is consumed as a read error, so that every read advances.
bool readTopNode(QvReader& in, QvNode*& node) {
  const bool ok = parseNode(in, node);
  if (node != nullptr || !ok || in.atEnd()) return ok;
  char c = 0;
  if (!in.nextNonBlank(c)) return true;
  if (qv_is_name_start(static_cast<unsigned char>(c))) {  // after NULL or a PROTO definition
    in.unreadChar(c);
    return true;
  }
  reportReadError(&in, "Unexpected '%c' at the top level", c);
  return false;
}

}  // namespace

std::unique_ptr<VrmlScene> parse_vrml_file(const std::filesystem::path& path,
                                           const std::filesystem::path& trace_path, int level,
                                           bool keep_messages, int convert) {
  auto scene = std::make_unique<VrmlScene>();
  QvTrace trace(level, convert, trace_path, keep_messages);
  std::exception_ptr failure;
  QvTrace* const outer_trace = currentTrace;
  currentTrace = &trace;
  ParseState state;
  state.scene = scene.get();
  ParseState* const outer_state = g_state;
  g_state = &state;
  {
    QvReader in(path);
    while (!in.atEnd()) {
      QvNode* node = nullptr;
      const bool ok = readTopNode(in, node);
      if (node != nullptr) {
        scene->nodes.appendNode(node);
        scene->result = 1;
        if (level != 0 && !ok)
          trace.printf("File/class %s read was BAD\n", path.string().c_str());
      } else if (!ok && level != 0) {
        trace.printf("File %s read was BAD, NULL root\n", path.string().c_str());
      }
    }
    // What the traversal makes is counted before any of it is made.
    if (convert != 0) {
      try {
        vrml_check_expansion(count_vrml_expansion(*scene, in.fileVersion() == 2.0f));
        QvTraversalState traversal;
        for (size_t i = 0; i < scene->nodes.count(); ++i) scene->nodes[i]->traverse(traversal);
      } catch (...) {
        failure = std::current_exception();
      }
    }
    scene->read_errors = static_cast<int>(in.readErrors());
  }
  g_state = outer_state;
  currentTrace = outer_trace;
  scene->messages = std::move(trace.messages);
  if (failure) std::rethrow_exception(failure);
  return scene;
}

VrmlSceneCounts count_vrml_scene(const VrmlScene& scene) {
  VrmlSceneCounts n;
  std::unordered_set<QvNode*> seen;
  std::vector<QvNode*> todo;
  for (size_t i = 0; i < scene.nodes.count(); ++i) todo.push_back(scene.nodes[i]);
  while (!todo.empty()) {
    QvNode* node = todo.back();
    todo.pop_back();
    if (node == nullptr || !seen.insert(node).second) continue;
    if (auto* f = dynamic_cast<QvIndexedFaceSet*>(node)) {
      ++n.face_sets;
      n.coord_index += static_cast<int64_t>(f->coordIndex.count());
    } else if (auto* c = dynamic_cast<QvCoordinate*>(node)) {
      n.points += static_cast<int64_t>(c->point.count());
    } else if (auto* c3 = dynamic_cast<QvCoordinate3*>(node)) {
      n.points += static_cast<int64_t>(c3->point.count());
    } else if (dynamic_cast<QvMaterial*>(node) != nullptr) {
      ++n.materials;
    } else if (dynamic_cast<QvTransform*>(node) != nullptr) {
      ++n.transforms;
    }
    if (QvNodeList* list = node->childList())
      for (size_t i = 0; i < list->count(); ++i) todo.push_back((*list)[i]);
  }
  return n;
}
