// The scene reader: one file's JSON into staged objects, links and bindings.
#include "engine/scene_files/scene_files.h"
#include "engine/scene_files/scene_files_internal.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <unordered_map>
#include <vector>

namespace engine {
namespace {

using namespace scene_files;

// Thrown inside the reader only; ReadScene turns it into its one error message.
struct SceneError {
  // Does not derive from std::exception, so ReadScene needs its own catch for it; the text already
  // carries the label and place that Message put in front.
  std::string message;
};

// The place in the file that an error message names. Empty parts are left out by Message. Each
// helper returns a changed copy, so a caller's Where stays as it was while deeper calls extend
// their own.
struct Where {
  std::string object;
  std::string component;
  std::string field;

  Where Field(const std::string& f) const {
    Where w = *this;
    w.field = f;
    return w;
  }
  // Field("drops"), then Item(2), then Sub(".chance") gives the field text "drops[2].chance".
  Where Item(size_t i) const {
    Where w = *this;
    // Appended piecewise: "[" + to_string(i) + "]" trips a false -Wrestrict in g++ 12.
    w.field += '[';
    w.field += std::to_string(i);
    w.field += ']';
    return w;
  }
  Where Sub(const std::string& suffix) const {
    Where w = *this;
    w.field += suffix;
    return w;
  }
};

// Place refuses any key outside this list before it makes the object, so a new object key has to
// be added here as well as handled there.
constexpr const char* kObjectKeys[] = {"name", "tag", "layer", "active", "parent", "position", "rotation", "scale",
                                       "components", "template"};

bool IsObjectKey(const std::string& k) {
  for (const char* allowed : kObjectKeys)
    if (k == allowed) return true;
  return false;
}

// Reads one file in two passes. Place makes the objects and their components in file order and
// remembers each component entry in placed_; SetFields then fills the fields. The two maps filled
// by Index connect the passes, since they turn the paths written in the file into objects. Errors
// leave by exception from any depth.
class Reader {
 public:
  Reader(Engine& e, const std::string& label, StagedScene& out, bool outermost)
      : e_(e), label_(label), out_(out), outermost_(outermost) {}

  // Checks the outer shape strictly: the document must be an object whose one key is "objects". A
  // misspelled key is an error, not something skipped.
  void Read(std::string_view text) {
    // Must live until the end of Read: placed_ holds pointers into this document, and the second
    // pass reads through them.
    json doc;
    try {
      doc = json::parse(text.data(), text.data() + text.size());
    } catch (const json::exception& ex) {  // also a number too large to hold
      Fail({}, "invalid JSON: " + ParseErrorText(ex));
    }
    if (!doc.is_object()) Fail({}, "expected an object with an 'objects' list, got " + Describe(doc));
    for (const auto& [key, value] : doc.items())
      if (key != "objects") Fail({}, "unknown key " + Quote(key));
    const json* objects = FindKey(doc, "objects");
    if (!objects) Fail({}, "missing 'objects'");
    if (!objects->is_array()) Fail({}, "'objects': expected a list of objects, got " + Describe(*objects));
    // Only a first estimate, since placed_ gets one item per component, not per object. The vector
    // may still grow during the first pass; the second pass adds nothing to it.
    placed_.reserve(objects->size());
    for (size_t i = 0; i < objects->size(); ++i) Place((*objects)[i], i);
    // Field values come once every object exists, so links may point forward in the file.
    for (const Placed& p : placed_) SetFields(p);
  }

 private:
  // What the second pass needs to fill one component. The entry is borrowed from the document
  // parsed in Read, and the Where is kept so that late errors name the same object and component
  // as early ones.
  struct Placed {
    const json* entry;  // the component entry
    Component* component;
    Where where;
  };

  // Being noreturn, it lets functions such as ReadInt end in a call to Fail without a return
  // value, and lets code after a failed check rely on the check.
  [[noreturn]] void Fail(const Where& w, const std::string& what) const { throw SceneError{Message(w, what)}; }

  // Stops the whole load: the outermost reader reports it, the others pass it up.
  [[noreturn]] void FailLoad(const Where& w, const std::string& what) const {
    // In the load's own file the limit is an ordinary error. In a nested template it is thrown as
    // LoadLimit, which ReadScene rethrows until the outermost reader gets it.
    if (outermost_) Fail(w, what);
    throw LoadLimit{Message(w, what)};
  }

  // With all parts set the result reads: label, "object", "component", "field", then the reason.
  // Commas stand only between parts that are present, and an empty Where gives just the label and
  // the reason.
  std::string Message(const Where& w, const std::string& what) const {
    std::string m = Printable(label_, 300) + ": ";
    if (!w.object.empty()) m += "object " + Quote(w.object);
    if (!w.component.empty()) m += (w.object.empty() ? "" : ", ") + std::string("component ") + Quote(w.component);
    if (!w.field.empty()) m += (w.object.empty() && w.component.empty() ? "" : ", ") + std::string("field ") + Quote(w.field);
    if (!w.object.empty() || !w.component.empty() || !w.field.empty()) m += ": ";
    return m + what;
  }

  // A template, read on first use; a limit hit in the templates it reads stops the whole load.
  GameObject* Template(const std::string& name, const Where& w) {
    std::string err;
    Ref<GameObject> t;
    try {
      // This can read another scene file through a Reader of its own, so the maps and placed_ of
      // this one are untouched by it.
      t = SceneFiles::GetTemplate(e_, name, &err);
    } catch (const LoadLimit& limit) {
      if (!outermost_) throw;
      // Reported at the place in the outermost file that asked for the template, with the limit's
      // own message as the reason.
      Fail(w, limit.message);
    }
    if (!t) Fail(w, err);
    return t.Get();
  }

  // Counts objects against the load's cap before they are made, so a load that would pass it stops
  // there rather than after building everything.
  void Stage(size_t n, const Where& w, const std::string& what) {
    Load& load = CurrentLoad();
    // Compares by subtraction so that a large n cannot overflow a sum. It relies on staged never
    // passing the cap, which this check keeps. Were the cap 100 with 95 staged, n = 5 would pass
    // and n = 6 would fail, leaving the count at 95.
    if (n <= kMaxStagedObjects - load.staged) {
      load.staged += n;
      return;
    }
    FailLoad(w, what + " would take this load past " + std::to_string(kMaxStagedObjects) + " staged objects");
  }

  // The objects a copy of `root` stages, counted up to just past `limit`.
  static size_t CountUpTo(GameObject& root, size_t limit) {
    // Walks the tree with its own stack rather than by recursion, so a deep hierarchy does not use
    // up the call stack. With limit 3 and a tree of ten objects it stops at 4, which is enough for
    // the caller to know that the limit is passed.
    size_t n = 0;
    std::vector<Transform*> todo{&root.transform()};
    while (!todo.empty() && n <= limit) {
      Transform* t = todo.back();
      todo.pop_back();
      ++n;
      todo.insert(todo.end(), t->children().begin(), t->children().end());
    }
    return n;
  }

  // ---- objects --------------------------------------------------------------------

  void Place(const json& entry, size_t i) {
    // A first guess at the path, so that errors before the object exists still name it.
    Where w;
    w.object = "#" + std::to_string(i);
    if (!entry.is_object()) Fail(w, "expected an object, got " + Describe(entry));
    const json* nameV = FindKey(entry, "name");
    const json* tmplV = FindKey(entry, "template");
    const json* parentV = FindKey(entry, "parent");
    if (nameV && nameV->is_string()) w.object = nameV->get_ref<const std::string&>();
    else if (tmplV && tmplV->is_string()) w.object = "#" + std::to_string(i) + " (template '" + tmplV->get_ref<const std::string&>() + "')";
    // Entry 2 with parent "Room" and name "Lamp" is called "Room/Lamp" here, before the parent is
    // known to exist. The real path replaces this guess once the object is indexed.
    if (parentV && parentV->is_string() && nameV && nameV->is_string())
      w.object = parentV->get_ref<const std::string&>() + "/" + w.object;
    for (const auto& [key, value] : entry.items())
      if (!IsObjectKey(key)) Fail(w, "unknown key " + Quote(key));
    if (nameV && !nameV->is_string()) Fail(w.Field("name"), "expected a string, got " + Describe(*nameV));

    GameObject* obj = nullptr;
    // The position in out_.objects of this entry's root. After a template copy, the objects behind
    // it are the copy's descendants, which the indexing loop below picks up.
    size_t firstMade = out_.objects.size();
    if (tmplV) {
      if (!tmplV->is_string()) Fail(w.Field("template"), "expected a template name, got " + Describe(*tmplV));
      const std::string& name = tmplV->get_ref<const std::string&>();
      GameObject* t = Template(name, w.Field("template"));
      // Counted and charged to the load before StageCopy runs, so an oversized template is refused
      // without being copied. The count stops just past the cap, hence the "more than" wording.
      const size_t size = CountUpTo(*t, kMaxStagedObjects);
      const std::string count = size > kMaxStagedObjects ? "more than " + std::to_string(kMaxStagedObjects)
                                                         : std::to_string(size);
      Stage(size, w.Field("template"), "placing template " + Quote(name) + " (" + count + " objects)");
      std::vector<GameObject*> made;
      obj = &e_.StageCopy(*t, made);
      // The loop that indexes the children needs the copy's root first in this list and each
      // parent ahead of its children.
      out_.objects.insert(out_.objects.end(), made.begin(), made.end());
      // The rename has to come before the path is built below, or the object and its children
      // would be indexed under the template's own name.
      if (nameV) obj->SetName(nameV->get<std::string>());
    } else {
      if (!nameV) Fail(w, "missing 'name'");
      Stage(1, w, "the object");
      obj = &e_.CreateStagedObject(nameV->get<std::string>());
      out_.objects.push_back(obj);
    }

    std::string path = obj->name();
    if (parentV) {
      if (!parentV->is_string()) Fail(w.Field("parent"), "expected an object path, got " + Describe(*parentV));
      // Looks only among objects already indexed, so a parent must stand earlier in the file than
      // its children, unlike a link in a field. This object is not indexed yet, so it cannot be
      // found as its own parent.
      GameObject* parent = Lookup(parentV->get_ref<const std::string&>(), w.Field("parent"));
      obj->transform().SetParent(&parent->transform(), false);
      // Paths are built from the parent's stored path: a parent at "House/Room" and an object
      // named "Lamp" give "House/Room/Lamp".
      path = pathOf_[parent] + "/" + path;
    }
    Index(obj, path);
    // A template copy brings its children; they are named by path like any object of the file.
    for (size_t k = firstMade + 1; k < out_.objects.size(); ++k) {
      GameObject* g = out_.objects[k];
      // The parent's path must be in pathOf_ by now; the [] operator would otherwise insert an
      // empty one and the child would be indexed as "/Name".
      Index(g, pathOf_[&g->transform().parent()->gameObject()] + "/" + g->name());
    }
    w.object = path;

    if (const json* v = FindKey(entry, "tag")) {
      if (!v->is_string() || v->get_ref<const std::string&>().empty())
        Fail(w.Field("tag"), "expected a tag name, got " + Describe(*v));
      obj->SetTag(v->get<std::string>());
    }
    if (const json* v = FindKey(entry, "layer")) {
      if (!v->is_number_integer() || v->get<int64_t>() < 0 || v->get<int64_t>() > 31 ||
          (v->is_number_unsigned() && v->get<uint64_t>() > 31))
        Fail(w.Field("layer"), "expected a layer 0..31, got " + Describe(*v));
      obj->SetLayer(v->get<int>());
    }
    if (const json* v = FindKey(entry, "active")) {
      if (!v->is_boolean()) Fail(w.Field("active"), "expected true or false, got " + Describe(*v));
      obj->SetActive(v->get<bool>());
    }
    if (const json* v = FindKey(entry, "position")) obj->transform().SetLocalPosition(ReadVec3(*v, w.Field("position")));
    if (const json* v = FindKey(entry, "rotation"))
      obj->transform().SetLocalRotation(math::Euler(ReadVec3(*v, w.Field("rotation"))));
    if (const json* v = FindKey(entry, "scale")) obj->transform().SetLocalScale(ReadVec3(*v, w.Field("scale")));

    if (const json* v = FindKey(entry, "components")) {
      if (!v->is_array()) Fail(w.Field("components"), "expected a list of components, got " + Describe(*v));
      // Lives for one object entry, so the numbering starts again at 0 for the next object.
      std::unordered_map<const TypeInfo*, size_t> seen;  // template overrides: the n-th of each type
      for (size_t j = 0; j < v->size(); ++j) PlaceComponent((*v)[j], j, *obj, tmplV != nullptr, seen, w);
    }
  }

  // Finds or adds the component for one entry and queues it for SetFields. Only "component" and
  // "enabled" are dealt with here; the other keys wait for the second pass, where unknown ones are
  // reported.
  void PlaceComponent(const json& c, size_t j, GameObject& obj, bool fromTemplate,
                      std::unordered_map<const TypeInfo*, size_t>& seen, const Where& ow) {
    Where w = ow;
    // Errors name the component by position until its type is read, then by the type name.
    w.component = "#" + std::to_string(j);
    if (!c.is_object()) Fail(w, "expected an object with a 'component' type, got " + Describe(c));
    const json* typeV = FindKey(c, "component");
    if (!typeV) Fail(w, "missing 'component' (the type name)");
    if (!typeV->is_string()) Fail(w.Field("component"), "expected a type name, got " + Describe(*typeV));
    w.component = typeV->get<std::string>();
    const TypeInfo* type = TypeRegistry::Find(w.component);
    if (!type) Fail(w, "unknown component type");
    if (!type->create) Fail(w, "the type is abstract and cannot be placed");

    Component* comp = nullptr;
    if (fromTemplate) {
      // The n-th entry of a type in the file changes the n-th component of that type on the copy.
      // With two entries of one type, the first gets nth = 0 and the second nth = 1; a third entry
      // fails if the root has only two.
      const size_t nth = seen[type]++;
      size_t count = 0;
      for (const auto& have : obj.components())
        if (&have->type() == type && count++ == nth) {
          comp = have.get();
          break;
        }
      if (!comp)
        Fail(w, nth == 0 ? "the template's root has no such component"
                         : "the template's root has only " + std::to_string(nth) + " such component(s)");
    } else {
      // Outside a template each entry adds a new component, so repeating a type gives several of
      // them. Entries for a template can only change what its root already has.
      comp = &obj.AddComponent(*type);
    }
    if (const json* v = FindKey(c, "enabled")) {
      if (!v->is_boolean()) Fail(w.Field("enabled"), "expected true or false, got " + Describe(*v));
      comp->SetEnabled(v->get<bool>());
    }
    placed_.push_back({&c, comp, w});
  }

  // Runs once all objects and components of the file exist. Fields not mentioned keep the value
  // that the code or the template gave them.
  void SetFields(const Placed& p) {
    const TypeInfo& type = p.component->type();
    // The JSON library keeps object keys sorted, so fields are set in alphabetical order, not in
    // the order written in the file.
    for (const auto& [key, value] : p.entry->items()) {
      if (key == "component" || key == "enabled") continue;
      const Where w = p.where.Field(key);
      const FieldInfo* f = type.FindField(key);
      if (!f) Fail(w, "unknown field");
      SetValue(*f->type, f->address(static_cast<Component*>(p.component)), value, w);
    }
  }

  // ---- paths ------------------------------------------------------------------------

  void Index(GameObject* g, const std::string& path) {
    // Each object keeps its own path here even when the path turns out to be shared, so its
    // children can still build theirs.
    pathOf_[g] = path;
    // Two objects at "Room/Lamp" leave nullptr under that path, and a third one leaves it so.
    // Lookup then refuses the path instead of picking one of them.
    auto [it, fresh] = index_.try_emplace(path, g);
    if (!fresh) it->second = nullptr;  // several objects share the path
  }

  // One leading slash is optional: "/Room/Lamp" and "Room/Lamp" are the same path, while "" and
  // "/" are both errors. The result is never null, so callers use it without a check.
  GameObject* Lookup(std::string_view path, const Where& w) const {
    if (!path.empty() && path.front() == '/') path.remove_prefix(1);
    if (path.empty()) Fail(w, "an empty object path");
    auto it = index_.find(std::string(path));
    if (it == index_.end()) Fail(w, "no object " + Quote(path) + " in this file");
    if (!it->second) Fail(w, "the path " + Quote(path) + " names more than one object");
    return it->second;
  }

  // A path of this file or "template:Name".
  GameObject* ResolveLink(std::string_view s, const Where& w) {
    // The 9 is the length of "template:", so "template:Door" asks for "Door". The link then points
    // at the template's own object, not at a placed copy.
    if (s.rfind("template:", 0) == 0) return Template(std::string(s.substr(9)), w);
    return Lookup(s, w);
  }

  // Where a link names the n-th component of its type: the index after the last '#', if any.
  static size_t IndexMark(std::string_view s) { return s.rfind('#'); }
  // Accepts decimal digits only: "12" gives 12, while "", "-1" and "1a" give false. So does a
  // number too large for size_t, which from_chars reports through ec.
  static bool ParseIndex(std::string_view digits, size_t& out) {
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return false;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
    return ec == std::errc() && end == digits.data() + digits.size();
  }

  GameObject* ReadObjectLink(const json& v, const Where& w) {
    if (v.is_null()) return nullptr;
    if (!v.is_string()) Fail(w, "expected an object path, \"template:Name\" or null, got " + Describe(v));
    const std::string& s = v.get_ref<const std::string&>();
    size_t index = 0;
    // Only a '#' followed by a valid index is refused. A name such as "Lamp#a" is still looked up
    // as a plain path.
    if (const size_t mark = IndexMark(s); mark != std::string::npos && ParseIndex(std::string_view(s).substr(mark + 1), index))
      Fail(w, Quote(s) + ": \"#N\" picks a component, but this field links to an object; give the path alone");
    return ResolveLink(s, w);
  }

  // "Path" is the first component of the link's type on that object, "Path#N" the n-th, from 0.
  Component* ReadComponentLink(const json& v, const TypeInfo& want, const Where& w) {
    if (v.is_null()) return nullptr;
    if (!v.is_string())
      Fail(w, "expected an object path or \"template:Name\", either with \"#N\" for the n-th " + want.name +
                  ", or null, got " + Describe(v));
    const std::string& s = v.get_ref<const std::string&>();
    // Without a '#', the whole string is the path and nth stays 0, which picks the first match.
    std::string_view path = s;
    size_t nth = 0;
    if (const size_t mark = IndexMark(s); mark != std::string::npos) {
      const std::string_view digits = path.substr(mark + 1);
      if (!ParseIndex(digits, nth))
        Fail(w, Quote(s) + ": after '#' comes the index of a " + want.name + " on the object (0 for the first), not " +
                    Quote(digits));
      path = path.substr(0, mark);
    }
    GameObject* g = ResolveLink(path, w);
    size_t count = 0;
    // For "Player#1", the first match compares 0 with 1 and raises count, and the second compares
    // 1 with 1 and is returned. A component that is no instance of the type, or whose Ref tests
    // false, takes no number. If the loop runs out, count holds the total for the message.
    for (const auto& have : g->components())
      if (want.isInstance(*have) && Ref<Component>(have.get()) && count++ == nth) return have.get();
    if (count == 0) Fail(w, Quote(path) + " has no " + want.name);
    Fail(w, Quote(s) + ": " + Quote(path) + " has " + std::to_string(count) + " " + want.name +
                " component(s), numbered from 0");
  }

  // ---- values ------------------------------------------------------------------------

  int ReadInt(const json& v, const Where& w) const {
    // Unsigned values are tested first because a value above the int64_t range would turn negative
    // when read as signed. 3000000000 fails here against INT_MAX, 2147483647. A number written as
    // 1.0 is a float to the parser and is refused further down.
    if (v.is_number_unsigned()) {
      if (v.get<uint64_t>() > static_cast<uint64_t>(INT_MAX)) Fail(w, Describe(v) + " is outside the int range");
      return static_cast<int>(v.get<uint64_t>());
    }
    if (v.is_number_integer()) {
      const int64_t i = v.get<int64_t>();
      if (i < INT_MIN || i > INT_MAX) Fail(w, Describe(v) + " is outside the int range");
      return static_cast<int>(i);
    }
    Fail(w, "expected an integer, got " + Describe(v));
  }

  double ReadDouble(const json& v, const Where& w) const {
    if (!v.is_number()) Fail(w, "expected a number, got " + Describe(v));
    const double d = v.get<double>();
    if (!std::isfinite(d)) Fail(w, "the number is too large");
    return d;
  }

  float ReadFloat(const json& v, const Where& w) const {
    const double d = ReadDouble(v, w);
    // Checked before the cast, since converting a double beyond the float range is undefined. 1e39
    // fits a double but fails here; a value with too many digits is just rounded.
    if (std::fabs(d) > FLT_MAX) Fail(w, Describe(v) + " is outside the float range");
    return static_cast<float>(d);
  }

  // The length must match exactly, so a missing or extra number is an error. A bad element is
  // named by its index, as in "position[1]".
  void ReadFloats(const json& v, size_t n, float* out, const Where& w, const char* shape) const {
    if (!v.is_array() || v.size() != n) Fail(w, std::string("expected ") + shape + ", got " + Describe(v));
    for (size_t i = 0; i < n; ++i) out[i] = ReadFloat(v[i], w.Item(i));
  }

  Vec3 ReadVec3(const json& v, const Where& w) const {
    float f[3];
    ReadFloats(v, 3, f, w, "[x, y, z]");
    return {f[0], f[1], f[2]};
  }

  Color ReadColor(const json& v, const Where& w) const {
    const char* shape = "\"#RRGGBB\", \"#RRGGBBAA\" or [r, g, b] / [r, g, b, a] from 0 to 1";
    if (v.is_string()) {
      const std::string& s = v.get_ref<const std::string&>();
      if ((s.size() != 7 && s.size() != 9) || s[0] != '#') Fail(w, std::string("expected ") + shape + ", got " + Describe(v));
      // Alpha starts at 255, so the seven-character form gives an opaque color.
      uint8_t bytes[4] = {0, 0, 0, 255};
      for (size_t i = 1; i < s.size(); ++i) {
        const char ch = s[i];
        int d = ch >= '0' && ch <= '9' ? ch - '0' : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10 : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10 : -1;
        if (d < 0) Fail(w, std::string("expected ") + shape + ", got " + Describe(v));
        // The first digit of a pair multiplies the old byte by 0, which also clears the default
        // alpha; the second multiplies by 16. For "80", 255 or 0 becomes 8, then 8 * 16 + 0 = 128.
        bytes[(i - 1) / 2] = static_cast<uint8_t>(bytes[(i - 1) / 2] * ((i - 1) % 2 ? 16 : 0) + d);
      }
      return Color::FromBytes(bytes[0], bytes[1], bytes[2], bytes[3]);
    }
    if (!v.is_array() || (v.size() != 3 && v.size() != 4)) Fail(w, std::string("expected ") + shape + ", got " + Describe(v));
    // The fourth value stays 1 when the list has only three channels.
    float c[4] = {1, 1, 1, 1};
    for (size_t i = 0; i < v.size(); ++i) {
      const Where wi = w.Item(i);
      c[i] = ReadFloat(v[i], wi);
      if (c[i] < 0 || c[i] > 1) Fail(wi, "a color channel runs from 0 to 1, got " + Describe(v[i]));
    }
    return {c[0], c[1], c[2], c[3]};
  }

  // Writes one JSON value into the memory at `at`, which must hold an object of the type that t
  // describes. Lists and records call it again for their parts, with a longer Where each time.
  // Values written before an error stay written.
  void SetValue(const FieldType& t, void* at, const json& v, const Where& w) {
    switch (t.kind) {
      case FieldKind::Bool:
        if (!v.is_boolean()) Fail(w, "expected true or false, got " + Describe(v));
        *static_cast<bool*>(at) = v.get<bool>();
        return;
      case FieldKind::Int: *static_cast<int*>(at) = ReadInt(v, w); return;
      case FieldKind::Float: *static_cast<float*>(at) = ReadFloat(v, w); return;
      case FieldKind::Double: *static_cast<double*>(at) = ReadDouble(v, w); return;
      case FieldKind::String:
        if (!v.is_string()) Fail(w, "expected a string, got " + Describe(v));
        *static_cast<std::string*>(at) = v.get<std::string>();
        return;
      case FieldKind::Vec2: {
        float f[2];
        ReadFloats(v, 2, f, w, "[x, y]");
        *static_cast<Vec2*>(at) = {f[0], f[1]};
        return;
      }
      case FieldKind::Vec3: *static_cast<Vec3*>(at) = ReadVec3(v, w); return;
      // A rotation is written as three Euler angles, like an object's "rotation", not as the four
      // parts of a quaternion.
      case FieldKind::Quat: *static_cast<Quat*>(at) = math::Euler(ReadVec3(v, w)); return;
      case FieldKind::Color: *static_cast<Color*>(at) = ReadColor(v, w); return;
      case FieldKind::Enum: {
        // The unsigned test matters: 18446744073709551615 read as int64_t is -1 and would pass the
        // range check that follows it.
        if (!v.is_number_integer() || (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(INT_MAX)) ||
            v.get<int64_t>() < INT_MIN || v.get<int64_t>() > INT_MAX)
          Fail(w, "expected an enum value (an integer), got " + Describe(v));
        const int64_t n = v.get<int64_t>();
        t.setEnum(at, n);
        // A narrow enum would wrap silently; the read-back catches it.
        if (t.getEnum(at) != n) Fail(w, Describe(v) + " does not fit this enum");
        return;
      }
      case FieldKind::ObjectLink: {
        GameObject* g = ReadObjectLink(v, w);
        // A null in the file stores an empty handle, so it clears a link that the code or the
        // template had set.
        t.setLink(at, g ? g->handle() : Handle{});
        return;
      }
      case FieldKind::ComponentLink: {
        Component* c = ReadComponentLink(v, *t.linkType(), w);
        t.setLink(at, c ? c->handle() : Handle{});
        return;
      }
      case FieldKind::List: {
        if (!v.is_array()) Fail(w, "expected a list, got " + Describe(v));
        // Fresh elements: a shorter list in the file must not keep the code's default items.
        t.listResize(at, 0);
        t.listResize(at, v.size());
        const FieldType& el = *t.element();
        for (size_t i = 0; i < v.size(); ++i) SetValue(el, t.listAt(at, i), v[i], w.Item(i));
        return;
      }
      case FieldKind::Record: {
        if (!v.is_object()) Fail(w, "expected an object of " + t.record()->name + " fields, got " + Describe(v));
        const RecordInfo& rec = *t.record();
        // Only the keys present are written; the record's other fields keep what they hold.
        for (const auto& [key, value] : v.items()) {
          const Where wf = w.Sub("." + key);
          const FieldInfo* f = rec.FindField(key);
          if (!f) Fail(wf, "unknown field of " + rec.name);
          SetValue(*f->type, f->address(at), value, wf);
        }
        return;
      }
      case FieldKind::Event: {
        if (!v.is_array()) Fail(w, "expected a list of bindings, got " + Describe(v));
        // Collected apart and moved in at the end, so a bad binding leaves the field's earlier
        // bindings in place. A good list replaces them, and an empty one clears them.
        std::vector<Binding> bindings;
        bindings.reserve(v.size());
        for (size_t i = 0; i < v.size(); ++i) bindings.push_back(ReadBinding(v[i], w.Item(i)));
        *t.bindings(at) = std::move(bindings);
        return;
      }
    }
    Fail(w, "this field type cannot be set from a file");
  }

  Binding ReadBinding(const json& v, const Where& w) {
    const char* shape = "a binding {\"object\", \"component\", \"method\", \"arg\"}";
    if (!v.is_object()) Fail(w, std::string("expected ") + shape + ", got " + Describe(v));
    for (const auto& [key, value] : v.items())
      if (key != "object" && key != "component" && key != "method" && key != "arg")
        Fail(w, "unknown key " + Quote(key) + " in a binding");
    // Fetches a required string and returns a reference into v, without a copy; it stays valid for
    // as long as v does.
    auto text = [&](const char* key) -> const std::string& {
      const json* s = FindKey(v, key);
      if (!s) Fail(w, std::string("the binding lacks '") + key + "'");
      if (!s->is_string()) Fail(w, std::string("the binding's '") + key + "': expected a string, got " + Describe(*s));
      return s->get_ref<const std::string&>();
    };
    const std::string& objectPath = text("object");
    const std::string& typeName = text("component");
    const std::string& methodName = text("method");
    // Uses Lookup, not ResolveLink, so a binding's target is an object of this file and the
    // "template:" form has no special meaning here.
    GameObject* target = Lookup(objectPath, w);
    const TypeInfo* type = TypeRegistry::Find(typeName);
    if (!type) Fail(w, "unknown component type " + Quote(typeName));
    // Only the presence of the component is checked. The binding stores the object and the type,
    // not the component itself.
    if (!target->FindComponent(*type)) Fail(w, Quote(objectPath) + " has no " + type->name);
    const MethodInfo* m = type->FindMethod(methodName);
    if (!m) Fail(w, type->name + " has no handler " + Quote(methodName));

    Binding b;
    b.target = Ref<GameObject>(target);
    b.type = type;
    b.method = m->name;
    const json* arg = FindKey(v, "arg");
    const std::string handler = type->name + "." + m->name;
    if (m->arg == ArgKind::None) {
      // Even an explicit null counts as a given argument, since FindKey returns a pointer to it.
      if (arg) Fail(w, handler + " takes no argument, got " + Describe(*arg));
      return b;
    }
    const std::string wants = handler + " takes a " + ArgKindName(m->arg);
    if (!arg) Fail(w, wants + "; the binding has no 'arg'");
    const Where wa = w.Sub(".arg");
    switch (m->arg) {
      case ArgKind::String:
        if (!arg->is_string()) Fail(wa, wants + ", got " + Describe(*arg));
        b.arg = arg->get<std::string>();
        break;
      case ArgKind::Int:
        // The type is tested here so that the message names the handler; ReadInt is then left with
        // the range check. The Float case is split the same way.
        if (!arg->is_number_integer()) Fail(wa, wants + ", got " + Describe(*arg));
        b.arg = ReadInt(*arg, wa);
        break;
      case ArgKind::Float:
        if (!arg->is_number()) Fail(wa, wants + ", got " + Describe(*arg));
        b.arg = ReadFloat(*arg, wa);
        break;
      case ArgKind::Bool:
        if (!arg->is_boolean()) Fail(wa, wants + ", got " + Describe(*arg));
        b.arg = arg->get<bool>();
        break;
      case ArgKind::None: break;
    }
    return b;
  }

  Engine& e_;
  // A reference, so the caller's string must outlive the Reader.
  const std::string& label_;
  StagedScene& out_;
  const bool outermost_;  // the load's own file, not a template read on the way
  std::vector<Placed> placed_;
  std::unordered_map<std::string, GameObject*> index_;  // nullptr: an ambiguous path
  // The reverse of index_, from object to path; Place uses it to extend a parent's path to its
  // children.
  std::unordered_map<const GameObject*, std::string> pathOf_;
};

}  // namespace

// Returns true with the scene in `out`, or false with one message in `error`. After a failure
// `out` may already list objects staged before the error, as nothing here takes them back.
bool SceneFiles::ReadScene(Engine& e, std::string_view jsonText, const std::string& fileLabel, StagedScene& out,
                           std::string& error) {
  Load& load = CurrentLoad();
  const bool outermost = load.readers == 0;
  // Only the outermost call resets the count. Templates read on the way add to the same total, so
  // the cap covers the load as a whole.
  if (outermost) load.staged = 0;
  ++load.readers;
  // Lowers the reader count on each way out, including the rethrow below. Were it left raised, the
  // next load would take itself for a nested one and never reset the staged count.
  struct Leave {
    Load& load;
    ~Leave() { --load.readers; }
  } leave{load};
  try {
    Reader(e, fileLabel, out, outermost).Read(jsonText);
    return true;
  } catch (const SceneError& ex) {
    error = ex.message;
  } catch (const LoadLimit& ex) {
    // A nested reader must not turn the limit into its own error, or the load would go on as after
    // an ordinary bad template.
    if (!outermost) throw;
    error = ex.message;
  } catch (const std::exception& ex) {
    error = Printable(fileLabel, 300) + ": " + Printable(ex.what(), 300);
  }
  return false;
}

bool SceneFiles::ReadSceneFile(Engine& e, const std::filesystem::path& file, StagedScene& out, std::string& error) {
  const std::string label = AssetLabel(e, file);
  std::string text;
  if (!ReadText(file, text, error)) {
    // ReadText gives only the reason, so the label is put in front here; messages from ReadScene
    // already have it.
    error = label + ": " + error;
    return false;
  }
  return ReadScene(e, text, label, out, error);
}

}  // namespace engine
