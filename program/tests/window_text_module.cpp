// A GTK module for the GUI tests, loaded into the program through
// GTK_MODULES: each time one of its top-level windows (dialogs, message
// boxes, menus) is mapped, one line goes to the file named by
// RV_WINDOW_TEXT_LOG: the window's X id, its title, the titles of the
// program's other mapped top-level windows and the texts of its labels, as
// a reader of the screen would see them once the program is idle again (a
// menu's items greyed or not only after its own handlers ran). A label of a mapped window that
// changes its text gives a line of that label alone, its X id marked "~".
// With RV_WINDOW_TEXT_ENTRIES set, the texts of the windows' entry fields
// are written too, and each change of one (text, editable, greyed) gives a
// "~" line of that field.
// It only reads.
//
// The toolkit's headers are not needed: the few functions used are
// declared here as the library exports them.
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" {
using GType = unsigned long;
struct GList {
  void* data;
  GList* next;
  GList* prev;
};
using GSignalEmissionHook = int (*)(void* hint, unsigned n_values, const void* values, void* data);
using GtkCallback = void (*)(void* widget, void* data);

GType gtk_widget_get_type();
GType gtk_window_get_type();
GType gtk_container_get_type();
GType gtk_label_get_type();
GType gtk_menu_item_get_type();
GType gtk_button_get_type();
void* gtk_widget_get_toplevel(void* widget);
unsigned long g_signal_connect_data(void* instance, const char* signal, void (*handler)(),
                                    void* data, void (*destroy)(void*, void*), int flags);
void* g_object_get_data(void* object, const char* key);
void g_object_set_data(void* object, const char* key, void* data);
void* g_object_ref(void* object);
void g_object_unref(void* object);
unsigned g_idle_add_full(int priority, int (*function)(void*), void* data,
                         void (*destroy)(void*));
void* g_type_class_ref(GType type);
unsigned g_signal_lookup(const char* name, GType type);
unsigned long g_signal_add_emission_hook(unsigned signal, unsigned detail, GSignalEmissionHook hook,
                                         void* data, void (*destroy)(void*));
void* g_value_get_object(const void* value);
int g_type_check_instance_is_a(void* instance, GType type);
const char* gtk_window_get_title(void* window);
GList* gtk_window_list_toplevels();
void g_list_free(GList* list);
void gtk_container_forall(void* container, GtkCallback callback, void* data);
const char* gtk_label_get_text(void* label);
GType gtk_entry_get_type();
GType gtk_accel_label_get_type();
void gtk_accel_label_get_accel(void* label, unsigned* key, unsigned* mods);
void g_object_get(void* object, const char* first, ...);
void g_closure_unref(void* closure);
void* gtk_accel_group_from_accel_closure(void* closure);
struct GtkAccelKey {
  unsigned accel_key;
  unsigned accel_mods;
  unsigned accel_flags : 16;
};
GtkAccelKey* gtk_accel_group_find(void* group, int (*find)(GtkAccelKey* key, void* closure, void* data),
                                  void* data);
char* gtk_accelerator_get_label(unsigned key, unsigned mods);
void g_free(void* p);
const char* gtk_entry_get_text(void* entry);
int gtk_editable_get_editable(void* editable);
int gtk_widget_get_mapped(void* widget);
int gtk_widget_is_sensitive(void* widget);
void* gtk_widget_get_window(void* widget);
void* gtk_menu_item_get_submenu(void* item);
int gtk_widget_translate_coordinates(void* from, void* to, int x, int y, int* to_x, int* to_y);
int gtk_widget_get_allocated_width(void* widget);
int gtk_widget_get_allocated_height(void* widget);
unsigned long gdk_x11_window_get_xid(void* window);

void gtk_module_init(int* argc, char*** argv);
}

namespace {

bool is_a(void* w, GType t) { return w && g_type_check_instance_is_a(w, t); }

// Tabs, line ends and backslashes written as \t, \n and \\.
void escaped(std::string& out, const char* text) {
  for (const char* p = text ? text : ""; *p; ++p) {
    if (*p == '\n') out += "\\n";
    else if (*p == '\t') out += "\\t";
    else if (*p == '\\') out += "\\\\";
    else if (*p != '\r') out += *p;
  }
}

// Each label as a tab-separated field "x,y,w,h;flags;text": its place in
// the top-level window and flags "-" for a greyed widget, ">" for the
// label of a menu item with a submenu, "*" for the label of a button; an
// entry field the same way with the flag "=" ("#" too when it is read-only);
// the key a menu item shows beside its label with the flag "^".
struct Walk {
  void* top = nullptr;
  std::string fields;
  bool in_submenu_item = false;
  bool in_button = false;
};

void add_label(Walk& walk, void* w) {
  int x = 0, y = 0;
  gtk_widget_translate_coordinates(w, walk.top, 0, 0, &x, &y);
  char place[64];
  std::snprintf(place, sizeof place, "\t%d,%d,%d,%d;", x, y, gtk_widget_get_allocated_width(w),
                gtk_widget_get_allocated_height(w));
  walk.fields += place;
  if (!gtk_widget_is_sensitive(w)) walk.fields += '-';
  if (walk.in_submenu_item) walk.fields += '>';
  if (walk.in_button) walk.fields += '*';
  walk.fields += ';';
  escaped(walk.fields, gtk_label_get_text(w));
}

int same_closure(GtkAccelKey*, void* closure, void* data) { return closure == data; }

// The key shown beside a menu item's label ("Shift+Ctrl+N"), as a field
// with the flag "^" at the label's place; nothing when it shows none.
void add_accel(Walk& walk, void* w) {
  unsigned key = 0, mods = 0;
  gtk_accel_label_get_accel(w, &key, &mods);
  if (key == 0) {
    void* closure = nullptr;
    g_object_get(w, "accel-closure", &closure, nullptr);
    if (closure) {
      if (void* group = gtk_accel_group_from_accel_closure(closure))
        if (const GtkAccelKey* k = gtk_accel_group_find(group, same_closure, closure)) {
          key = k->accel_key;
          mods = k->accel_mods;
        }
      g_closure_unref(closure);
    }
  }
  if (key == 0) return;
  char* text = gtk_accelerator_get_label(key, mods);
  if (!text) return;
  int x = 0, y = 0;
  gtk_widget_translate_coordinates(w, walk.top, 0, 0, &x, &y);
  char place[64];
  std::snprintf(place, sizeof place, "\t%d,%d,%d,%d;^;", x, y, gtk_widget_get_allocated_width(w),
                gtk_widget_get_allocated_height(w));
  walk.fields += place;
  escaped(walk.fields, text);
  g_free(text);
}

void add_entry(Walk& walk, void* w) {
  int x = 0, y = 0;
  gtk_widget_translate_coordinates(w, walk.top, 0, 0, &x, &y);
  char place[64];
  std::snprintf(place, sizeof place, "\t%d,%d,%d,%d;=", x, y, gtk_widget_get_allocated_width(w),
                gtk_widget_get_allocated_height(w));
  walk.fields += place;
  if (!gtk_widget_is_sensitive(w)) walk.fields += '-';
  if (!gtk_editable_get_editable(w)) walk.fields += '#';
  walk.fields += ';';
  escaped(walk.fields, gtk_entry_get_text(w));
}

bool entries_wanted() {
  const char* e = std::getenv("RV_WINDOW_TEXT_ENTRIES");
  return e && *e;
}

void watch(void* label);
void watch_entry(void* entry);

void visit(void* w, void* data) {
  Walk& walk = *static_cast<Walk*>(data);
  if (is_a(w, gtk_label_get_type())) {
    add_label(walk, w);
    if (is_a(w, gtk_accel_label_get_type())) add_accel(walk, w);
    watch(w);
  }
  if (entries_wanted() && is_a(w, gtk_entry_get_type())) {
    add_entry(walk, w);
    watch_entry(w);
  }
  if (is_a(w, gtk_container_get_type())) {
    const bool submenu = walk.in_submenu_item, button = walk.in_button;
    if (is_a(w, gtk_menu_item_get_type()) && gtk_menu_item_get_submenu(w))
      walk.in_submenu_item = true;
    if (is_a(w, gtk_button_get_type())) walk.in_button = true;
    gtk_container_forall(w, visit, data);
    walk.in_submenu_item = submenu;
    walk.in_button = button;
  }
}

// One line: the window's X id (after `mark`), title, the titles of the
// other mapped windows and the label fields.
void write_line(void* w, const char* mark, const std::string& fields) {
  const char* file = std::getenv("RV_WINDOW_TEXT_LOG");
  if (!file || !*file) return;
  std::string line = mark;
  void* gdk = gtk_widget_get_window(w);
  char id[32];
  std::snprintf(id, sizeof id, "0x%lx", gdk ? gdk_x11_window_get_xid(gdk) : 0ul);
  line += id;
  line += '\t';
  escaped(line, gtk_window_get_title(w));
  line += '\t';
  GList* all = gtk_window_list_toplevels();
  bool first = true;
  for (GList* p = all; p; p = p->next) {
    if (p->data == w || !gtk_widget_get_mapped(p->data)) continue;
    const char* title = gtk_window_get_title(p->data);
    if (!title || !*title) continue;
    if (!first) line += '|';
    escaped(line, title);
    first = false;
  }
  g_list_free(all);
  line += fields;
  line += '\n';
  if (FILE* f = std::fopen(file, "a")) {
    std::fputs(line.c_str(), f);
    std::fclose(f);
  }
}

void on_label_changed(void* w, void*, void*) {
  void* top = gtk_widget_get_toplevel(w);
  if (!is_a(top, gtk_window_get_type()) || !gtk_widget_get_mapped(top)) return;
  Walk walk;
  walk.top = top;
  add_label(walk, w);
  write_line(top, "~", walk.fields);
}

void on_entry_changed(void* w, void*) {
  void* top = gtk_widget_get_toplevel(w);
  if (!is_a(top, gtk_window_get_type()) || !gtk_widget_get_mapped(top)) return;
  Walk walk;
  walk.top = top;
  add_entry(walk, w);
  write_line(top, "~", walk.fields);
}

void on_entry_notify(void* w, void*, void*) { on_entry_changed(w, nullptr); }

// Each entry is watched for changes of its text, editability and
// greying, once.
void watch_entry(void* entry) {
  if (g_object_get_data(entry, "rv-window-text")) return;
  g_object_set_data(entry, "rv-window-text", entry);
  g_signal_connect_data(entry, "changed", reinterpret_cast<void (*)()>(on_entry_changed), nullptr,
                        nullptr, 0);
  g_signal_connect_data(entry, "notify::editable", reinterpret_cast<void (*)()>(on_entry_notify),
                        nullptr, nullptr, 0);
  g_signal_connect_data(entry, "notify::sensitive", reinterpret_cast<void (*)()>(on_entry_notify),
                        nullptr, nullptr, 0);
}

// Each label of a window shown is watched for changes of its text, once.
void watch(void* label) {
  if (g_object_get_data(label, "rv-window-text")) return;
  g_object_set_data(label, "rv-window-text", label);
  g_signal_connect_data(label, "notify::label", reinterpret_cast<void (*)()>(on_label_changed),
                        nullptr, nullptr, 0);
}

int write_shown(void* w) {
  if (gtk_widget_get_mapped(w)) {
    Walk walk;
    walk.top = w;
    gtk_container_forall(w, visit, &walk);
    write_line(w, "", walk.fields);
  }
  return 0;  // once
}

constexpr int kPriorityLow = 300;

int on_map(void*, unsigned, const void* values, void*) {
  void* w = g_value_get_object(values);
  if (is_a(w, gtk_window_get_type()))
    g_idle_add_full(kPriorityLow, write_shown, g_object_ref(w), g_object_unref);
  return 1;
}

}  // namespace

extern "C" void gtk_module_init(int*, char***) {
  // The widget class made first: its signals come with it.
  g_type_class_ref(gtk_window_get_type());
  const unsigned map = g_signal_lookup("map", gtk_widget_get_type());
  if (map) g_signal_add_emission_hook(map, 0, on_map, nullptr, nullptr);
}
