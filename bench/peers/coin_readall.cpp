// Peer of meshbench's vrml_parse stage: one VRML file read into Coin3D's
// scene graph with SoDB::readAll, then freed. Prints the top-level child
// count; exit status 1 when the file cannot be read.
#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/nodes/SoSeparator.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: coin_readall FILE.wrl\n");
    return 2;
  }
  SoDB::init();
  SoInput in;
  if (!in.openFile(argv[1])) return 1;
  SoSeparator* root = SoDB::readAll(&in);
  if (root == nullptr) return 1;
  root->ref();
  std::printf("count coin_top_nodes %d\n", root->getNumChildren());
  root->unref();
  return 0;
}
