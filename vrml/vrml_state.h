// The traversal state of the VRML import: twenty stacks of elements, each
// element naming the property node that set it, with a level counter so that
// grouping nodes can drop what their children added; and the gatherers that
// collect the current transformation, texture transformation, material and
// texture for a shape being converted.
#pragma once

#include <array>
#include <string>

class QvNode;

enum QvStack : int {
  kStackCamera = 0,
  kStackColor = 1,
  kStackCoordinate = 2,
  kStackCoordinate3 = 3,
  kStackFontStyle = 4,
  kStackImageTexture = 5,
  kStackLight = 6,
  kStackMaterialBinding = 7,
  kStackMaterial = 8,
  kStackNormalBinding = 9,
  kStackNormal = 10,
  kStackPixelTexture = 11,
  kStackShape = 12,
  kStackShapeHints = 13,
  kStackTexture2 = 14,
  kStackTexture2Transformation = 15,
  kStackTextureCoordinate = 16,
  kStackTextureCoordinate2 = 17,
  kStackTextureTransformation = 18,
  kStackTransformation = 19,
  kStackCount = 20,
};

enum QvElementKind : int {
  kElementUnknown = 0,
  kElementOrthographicCamera = 1,
  kElementPerspectiveCamera = 2,
  kElementDirectionalLight = 3,
  kElementPointLight = 4,
  kElementSpotLight = 5,
  kElementNoOpTransform = 6,
  kElementMatrixTransform = 7,
  kElementRotation = 8,
  kElementScale = 9,
  kElementTransform = 10,
  kElementTranslation = 11,
};

class QvElement {
 public:
  QvElement(QvNode* n, int k) : node(n), kind(k) {}
  virtual ~QvElement() = default;
  QvElement(const QvElement&) = delete;
  QvElement& operator=(const QvElement&) = delete;
  // "\t\tElement of type %s\n" to the trace file when tracing.
  virtual void dump() const;

  int depth = -1;             // the state's level when added
  QvElement* next = nullptr;  // the older element below on the same stack
  QvNode* node = nullptr;     // the node that made it (no reference held)
  int kind = kElementUnknown;
};

const char* qv_element_kind_name(int kind);
const char* qv_stack_name(int stack);

class QvTraversalState {
 public:
  QvTraversalState() = default;
  ~QvTraversalState();
  QvTraversalState(const QvTraversalState&) = delete;
  QvTraversalState& operator=(const QvTraversalState&) = delete;

  // The state owns the element from then on.
  void addToStack(int stack, QvElement* element);
  void enterLevel() { ++level_; }
  // Lowers the level and drops, on every stack, the elements added deeper.
  void leaveLevel();
  void dropTop(int stack);
  void dump() const;

  int level() const { return level_; }
  QvElement* top(int stack) const { return tops_[static_cast<size_t>(stack)]; }
  // The oldest element of the stack, or null.
  QvElement* bottom(int stack) const;

 private:
  int level_ = 0;
  std::array<QvElement*, kStackCount> tops_{};
};

// Composes the transformations of the Transformation stack, newest first,
// into the import transform (reset first).
void gatherTransform(QvTraversalState& state);
// The same for the texture transform, from the TextureTransformation stack in
// a VRML 2.0 file, else the Texture2Transformation stack.
void gatherTextureTransform(QvTraversalState& state);
// A material record for the top Material element (add_vrml_material); its
// name in name, which stays as it was without one.
void gatherMaterial(QvTraversalState& state, std::string& name);
// The current texture's file name and repeat flags; an inline image is
// written to a pixel texture file whose name is given.
void gatherTexture(QvTraversalState& state, std::string& name, int& repeat_s, int& repeat_t);
