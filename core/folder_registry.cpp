#include "core/folder_registry.h"

namespace {

struct Folders {
  std::string system, home, user, windows, materials, textures, primitives, objlib, macros;
};

Folders& folders() {
  static Folders f;
  return f;
}

int store(std::string& slot, const char* text) {
  if (!text) {
    slot.clear();
    return 0;
  }
  slot = text;
  return 1;
}

}  // namespace

int set_system_dir(const char* dir) { return store(folders().system, dir); }
std::filesystem::path get_system_dir() { return folders().system; }

int set_home_dir(const char* dir) { return store(folders().home, dir); }
std::filesystem::path registered_home_dir() { return folders().home; }

int set_user_name(const char* name) { return store(folders().user, name); }
std::string get_user_name() { return folders().user; }

int set_windows_dir(const char* dir) { return store(folders().windows, dir); }
std::filesystem::path get_windows_dir() { return folders().windows; }

int set_materials_dir(const char* dir) { return store(folders().materials, dir); }
std::filesystem::path get_materials_dir() { return folders().materials; }

int set_textures_dir(const char* dir) { return store(folders().textures, dir); }
std::filesystem::path get_textures_dir() { return folders().textures; }

int set_primitives_dir(const char* dir) { return store(folders().primitives, dir); }
std::filesystem::path get_primitives_dir() { return folders().primitives; }

int set_objlib_dir(const char* dir) { return store(folders().objlib, dir); }
std::filesystem::path get_objlib_dir() { return folders().objlib; }

int set_macros_dir(const char* dir) { return store(folders().macros, dir); }
std::filesystem::path get_macros_dir() { return folders().macros; }
