// The built-in VRML node classes: one class per node type of VRML 1.0 and
// 2.0, with its fields in declaration order. Fields keep the defaults set by
// the constructors wherever a file leaves them out. Classes that hold other
// nodes (grouping nodes, Shape, Appearance, the geometry sets, Inline, the
// unknown node) keep them in one node list, in file order.
#pragma once

#include <string>

#include "vrml/vrml_fields.h"
#include "vrml/vrml_node.h"

// The functions every built-in node class has: its constructor (defaults),
// its field table (filled by the first instance) and the class record.
#define QV_NODE_HEADER(cls)                 \
 public:                                    \
  cls();                                    \
  QvFieldTable* fieldTable() override;      \
  static QvNodeClass& nodeClass();          \
  void traverse(QvTraversalState& state) override; \
  void toModel(QvTraversalState& state) override;  \

// A node that holds other nodes in its list. Its body: an optional "fields"
// list (unknown nodes only), the fields of its class up to the first other
// name, then the nodes (readChildNodes, per class and file version).
class QvListNode : public QvNode {
 public:
  QvNodeList* childList() override { return &children_; }
  bool readBody(QvReader& in) override;

 protected:
  QvNodeList children_;
};

// ---- grouping nodes ----

class QvGroup : public QvListNode {
  QV_NODE_HEADER(QvGroup)
  QvSFVec3f bboxCenter;
  QvSFVec3f bboxSize;
  bool readChildNodes(QvReader& in) override;
};

class QvSeparator : public QvGroup {
  QV_NODE_HEADER(QvSeparator)
  QvSFEnum renderCulling;
};

class QvTransformSeparator : public QvGroup {
  QV_NODE_HEADER(QvTransformSeparator)
};

class QvSwitch : public QvGroup {
  QV_NODE_HEADER(QvSwitch)
  QvSFLong whichChild;
  QvSFLong whichChoice;
  bool readChildNodes(QvReader& in) override;
  // The index of the child the traversal converts, or -1.
  int64_t traversedIndex();
};

class QvLOD : public QvGroup {
  QV_NODE_HEADER(QvLOD)
  QvMFFloat range;
  QvSFVec3f center;
  bool readChildNodes(QvReader& in) override;
};

class QvInline : public QvGroup {
  QV_NODE_HEADER(QvInline)
  QvMFString url;
  QvSFVec3f bboxCenter;
  QvSFVec3f bboxSize;
  bool readBody(QvReader& in) override;
  bool readChildNodes(QvReader& in) override;
};

// The fields of WWWAnchor (VRML 1.0) and Anchor (VRML 2.0); each class
// declares them in a table of its own.
class QvAnchorFields : public QvGroup {
 public:
  QvSFString name;
  QvSFString description;
  QvSFEnum map;
  QvMFString parameter;
  QvMFString url;
  QvSFVec3f bboxCenter;
  QvSFVec3f bboxSize;

 protected:
  template <class N>
  static void declareAnchorFields(N* node);
};

class QvWWWAnchor : public QvAnchorFields {
  QV_NODE_HEADER(QvWWWAnchor)
  bool readChildNodes(QvReader& in) override;
};

class QvAnchor : public QvAnchorFields {
  QV_NODE_HEADER(QvAnchor)
  bool readChildNodes(QvReader& in) override;
};

class QvCollision : public QvGroup {
  QV_NODE_HEADER(QvCollision)
  QvSFVec3f bboxCenter;
  QvSFVec3f bboxSize;
  QvSFBool collide;
  bool readChildNodes(QvReader& in) override;
};

class QvBillboard : public QvGroup {
  QV_NODE_HEADER(QvBillboard)
  QvSFVec3f axisOfRotation;
  QvSFVec3f bboxCenter;
  QvSFVec3f bboxSize;
  bool readChildNodes(QvReader& in) override;
};

// A VRML 1.0 WWWInline: the named file's nodes become its children while it
// is read.
class QvWWWInline : public QvGroup {
  QV_NODE_HEADER(QvWWWInline)
  QvSFString name;
  QvSFVec3f bboxSize;
  QvSFVec3f bboxCenter;
  bool readBody(QvReader& in) override;
  bool readChildNodes(QvReader& in) override;
};

// A node of a type that is not built in and whose body declares its fields.
// It owns the fields it declares, in a table of its own.
class QvUnknownNode : public QvGroup {
 public:
  QvUnknownNode() { built_in_ = false; }
  QvFieldTable* fieldTable() override { return &own_; }
  const std::string& typeName() const { return type_; }
  void setTypeName(const char* name) { type_ = name; }

 private:
  std::string type_;
  QvFieldTable own_;
};

// A PROTO definition; each instance is a shared reference to it.
class QvProto : public QvListNode {
  QV_NODE_HEADER(QvProto)
  QvSFVec3f bboxCenter;
  QvSFVec3f bboxSize;
  bool readChildNodes(QvReader& in) override;
};

// ---- transforms ----

class QvTransform : public QvListNode {
  QV_NODE_HEADER(QvTransform)
  QvSFVec3f translation;
  QvSFRotation rotation;
  QvSFVec3f scaleFactor;
  QvSFRotation scaleOrientation;
  QvSFVec3f center;
  QvSFVec3f scale;
  QvSFVec3f bboxCenter;
  QvSFVec3f bboxSize;
  bool readChildNodes(QvReader& in) override;
};

class QvTranslation : public QvNode {
  QV_NODE_HEADER(QvTranslation)
  QvSFVec3f translation;
};

class QvRotation : public QvNode {
  QV_NODE_HEADER(QvRotation)
  QvSFRotation rotation;
};

class QvScale : public QvNode {
  QV_NODE_HEADER(QvScale)
  QvSFVec3f scaleFactor;
};

class QvMatrixTransform : public QvNode {
  QV_NODE_HEADER(QvMatrixTransform)
  QvSFMatrix matrix;
};

// ---- geometry ----

class QvShape : public QvListNode {
  QV_NODE_HEADER(QvShape)
  bool readChildNodes(QvReader& in) override;
};

class QvBox : public QvNode {
  QV_NODE_HEADER(QvBox)
  QvSFVec3f size;
};

class QvCube : public QvNode {
  QV_NODE_HEADER(QvCube)
  QvSFFloat width;
  QvSFFloat height;
  QvSFFloat depth;
};

class QvSphere : public QvNode {
  QV_NODE_HEADER(QvSphere)
  QvSFFloat radius;
};

class QvCone : public QvNode {
  QV_NODE_HEADER(QvCone)
  QvSFBitMask parts;
  QvSFFloat bottomRadius;
  QvSFFloat height;
  QvSFBool side;
  QvSFBool bottom;
};

class QvCylinder : public QvNode {
  QV_NODE_HEADER(QvCylinder)
  QvSFBitMask parts;
  QvSFFloat radius;
  QvSFFloat height;
  QvSFBool bottom;
  QvSFBool side;
  QvSFBool top;
};

class QvAsciiText : public QvNode {
  QV_NODE_HEADER(QvAsciiText)
  QvMFString string;
  QvSFFloat spacing;
  QvSFEnum justification;
  QvMFFloat width;
};

class QvIndexedFaceSet : public QvListNode {
  QV_NODE_HEADER(QvIndexedFaceSet)
  QvMFLong coordIndex;
  QvMFLong normalIndex;
  QvMFLong materialIndex;
  QvMFLong textureCoordIndex;
  QvSFBool ccw;
  QvMFLong colorIndex;
  QvSFBool colorPerVertex;
  QvSFBool convex;
  QvSFFloat creaseAngle;
  QvSFBool normalPerVertex;
  QvSFBool solid;
  QvMFLong texCoordIndex;
  bool readChildNodes(QvReader& in) override;
};

class QvIndexedLineSet : public QvListNode {
  QV_NODE_HEADER(QvIndexedLineSet)
  QvMFLong coordIndex;
  QvMFLong materialIndex;
  QvMFLong normalIndex;
  QvMFLong textureCoordIndex;
  QvMFLong colorIndex;
  QvSFBool colorPerVertex;
  bool readChildNodes(QvReader& in) override;
};

class QvPointSet : public QvListNode {
  QV_NODE_HEADER(QvPointSet)
  QvSFLong startIndex;
  QvSFLong numPoints;
  bool readChildNodes(QvReader& in) override;
};

// ---- geometry properties ----

class QvCoordinate3 : public QvNode {
  QV_NODE_HEADER(QvCoordinate3)
  QvMFVec3f point;
};

class QvCoordinate : public QvNode {
  QV_NODE_HEADER(QvCoordinate)
  QvMFVec3f point;
};

class QvNormal : public QvNode {
  QV_NODE_HEADER(QvNormal)
  QvMFVec3f vector;
};

class QvColor : public QvNode {
  QV_NODE_HEADER(QvColor)
  QvMFVec3f color;
};

class QvTextureCoordinate2 : public QvNode {
  QV_NODE_HEADER(QvTextureCoordinate2)
  QvMFVec2f point;
};

class QvTextureCoordinate : public QvNode {
  QV_NODE_HEADER(QvTextureCoordinate)
  QvMFVec2f point;
};

class QvNormalBinding : public QvNode {
  QV_NODE_HEADER(QvNormalBinding)
  QvSFEnum value;
};

class QvMaterialBinding : public QvNode {
  QV_NODE_HEADER(QvMaterialBinding)
  QvSFEnum value;
};

class QvShapeHints : public QvNode {
  QV_NODE_HEADER(QvShapeHints)
  QvSFEnum vertexOrdering;
  QvSFEnum shapeType;
  QvSFEnum faceType;
  QvSFFloat creaseAngle;
};

// ---- appearance ----

class QvAppearance : public QvListNode {
  QV_NODE_HEADER(QvAppearance)
  bool readChildNodes(QvReader& in) override;
};

class QvMaterial : public QvNode {
  QV_NODE_HEADER(QvMaterial)
  QvSFColor ambientColor;
  QvSFColor diffuseColor;
  QvSFColor specularColor;
  QvSFColor emissiveColor;
  QvSFFloat shininess;
  QvSFFloat transparency;
  QvSFFloat ambientIntensity;
};

class QvTexture2 : public QvNode {
  QV_NODE_HEADER(QvTexture2)
  QvSFString filename;
  QvSFImage image;
  QvSFEnum wrapS;
  QvSFEnum wrapT;
  bool readBody(QvReader& in) override;
  // Called after the body when the file named a texture file.
  virtual bool readImage() { return true; }
};

class QvImageTexture : public QvNode {
  QV_NODE_HEADER(QvImageTexture)
  QvMFString url;
  QvSFBool repeatS;
  QvSFBool repeatT;
};

class QvPixelTexture : public QvNode {
  QV_NODE_HEADER(QvPixelTexture)
  QvSFImage image;
  QvSFBool repeatS;
  QvSFBool repeatT;
};

class QvTexture2Transform : public QvNode {
  QV_NODE_HEADER(QvTexture2Transform)
  QvSFVec2f translation;
  QvSFFloat rotation;
  QvSFVec2f scaleFactor;
  QvSFVec2f center;
};

class QvTextureTransform : public QvNode {
  QV_NODE_HEADER(QvTextureTransform)
  QvSFVec2f translation;
  QvSFFloat rotation;
  QvSFVec2f scale;
  QvSFVec2f center;
};

class QvFontStyle : public QvNode {
  QV_NODE_HEADER(QvFontStyle)
  QvSFFloat size;
  QvSFEnum family;
  QvSFBitMask style;
  QvSFBool horizontal;
  QvMFString justify;
  QvSFString language;
  QvSFBool leftToRight;
  QvSFFloat spacing;
  QvSFBool topToBottom;
};

// ---- lights and cameras ----

class QvDirectionalLight : public QvNode {
  QV_NODE_HEADER(QvDirectionalLight)
  QvSFBool on;
  QvSFFloat intensity;
  QvSFColor color;
  QvSFVec3f direction;
  QvSFFloat ambientIntensity;
};

class QvPointLight : public QvNode {
  QV_NODE_HEADER(QvPointLight)
  QvSFBool on;
  QvSFFloat intensity;
  QvSFColor color;
  QvSFVec3f location;
  QvSFFloat ambientIntensity;
  QvSFVec3f attenuation;
  QvSFFloat radius;
};

class QvSpotLight : public QvNode {
  QV_NODE_HEADER(QvSpotLight)
  QvSFBool on;
  QvSFFloat intensity;
  QvSFColor color;
  QvSFVec3f location;
  QvSFVec3f direction;
  QvSFFloat dropOffRate;
  QvSFFloat cutOffAngle;
  QvSFFloat ambientIntensity;
  QvSFVec3f attenuation;
  QvSFFloat beamWidth;
  QvSFFloat radius;
};

class QvPerspectiveCamera : public QvNode {
  QV_NODE_HEADER(QvPerspectiveCamera)
  QvSFVec3f position;
  QvSFRotation orientation;
  QvSFFloat focalDistance;
  QvSFFloat heightAngle;
};

class QvOrthographicCamera : public QvNode {
  QV_NODE_HEADER(QvOrthographicCamera)
  QvSFVec3f position;
  QvSFRotation orientation;
  QvSFFloat focalDistance;
  QvSFFloat height;
};

// ---- the rest ----

class QvInfo : public QvNode {
  QV_NODE_HEADER(QvInfo)
  QvSFString string;
};

class QvTimeSensor : public QvNode {
  QV_NODE_HEADER(QvTimeSensor)
  QvSFFloat cycleInterval;
  QvSFBool enabled;
  QvSFBool loop;
  QvSFFloat startTime;
  QvSFFloat stopTime;
};

class QvTouchSensor : public QvNode {
  QV_NODE_HEADER(QvTouchSensor)
  QvSFBool enabled;
};
