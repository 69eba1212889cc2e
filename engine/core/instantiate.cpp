/*
 * Copies an object hierarchy, and keeps the templates that are looked up by name. A copy is built
 * in the staging list, where no component callback runs: first the objects and empty components,
 * then the field values, with links into the original hierarchy redirected to the copies. Only
 * then is the root placed and the whole set committed, so creation steps see finished fields and
 * the final pose. Templates leave staging for a list of their own.
 */
#include "engine/core/engine.h"

#include <functional>
#include <unordered_map>

namespace engine {

// ---- copies and templates ------------------------------------------------------------

namespace {

using HandleMap = std::unordered_map<uint64_t, Handle>;
// Index in the high half, generation in the low: index 3, generation 2 gives 0x300000002. Handles
// that differ only in generation get different keys.
uint64_t Key(Handle h) { return (static_cast<uint64_t>(h.index) << 32) | h.generation; }

// Walks a field value in place, descending into lists and records, and swaps handles found in the
// map. A link to something outside the copied hierarchy is not in the map and keeps its target.
void RemapLinks(const FieldType& type, void* value, const HandleMap& map) {
  auto remap = [&](Handle& h) {
    auto it = map.find(Key(h));
    if (it != map.end()) h = it->second;
  };
  switch (type.kind) {
    case FieldKind::ObjectLink:
    case FieldKind::ComponentLink: {
      Handle h = type.getLink(value);
      remap(h);
      type.setLink(value, h);
      break;
    }
    case FieldKind::List: {
      const FieldType& el = *type.element();
      for (size_t i = 0, n = type.listSize(value); i < n; ++i) RemapLinks(el, type.listAt(value, i), map);
      break;
    }
    case FieldKind::Record:
      for (const auto& f : type.record()->fields) RemapLinks(*f.type, f.address(value), map);
      break;
    case FieldKind::Event:
      for (Binding& b : *type.bindings(value)) {
        Handle h = b.target.handle();
        remap(h);
        b.target = Ref<GameObject>::FromHandle(h);
      }
      break;
    default: break;
  }
}

}  // namespace

Ref<GameObject> Engine::Instantiate(GameObject& original) {
  return Instantiate(original, original.transform().position(), original.transform().rotation());
}

GameObject& Engine::StageCopy(GameObject& original, std::vector<GameObject*>& made) {
  std::vector<std::pair<Component*, Component*>> pairs;
  HandleMap map;
  std::function<GameObject*(GameObject&, GameObject*)> copy = [&](GameObject& src, GameObject* dstParent) {
    GameObject& dst = CreateStagedObject(src.name_);
    made.push_back(&dst);
    map[Key(src.handle())] = dst.handle();
    dst.tag_ = src.tag_;
    dst.layer_ = src.layer_;
    dst.activeSelf_ = src.activeSelf_;
    if (dstParent) dst.transform_.SetParent(&dstParent->transform_, false);
    // Written after SetParent, so the copy ends with the source's local values whatever parenting
    // did to them.
    dst.transform_.localPosition_ = src.transform_.localPosition_;
    dst.transform_.localRotation_ = src.transform_.localRotation_;
    dst.transform_.localScale_ = src.transform_.localScale_;
    for (const auto& sc : src.components_) {
      // A skipped component gets no map entry, so a copied link to it keeps the original handle.
      if (sc->destroyed_ || !sc->type().create) continue;
      std::unique_ptr<Component> dc = sc->type().create();
      dc->enabled_ = sc->enabled_;
      map[Key(sc->handle())] = dc->handle();
      pairs.emplace_back(sc.get(), dc.get());
      // The pair's pointers stay good after the move, since only ownership changes hands, not the
      // component's address.
      dst.Attach(std::move(dc));
    }
    for (Transform* child : src.transform_.children())
      if (!child->gameObject().destroyed_) copy(child->gameObject(), &dst);
    return &dst;
  };
  GameObject* root = copy(original, nullptr);
  // Field values are copied once every copy exists, so links inside the hierarchy can move over.
  for (auto [src, dst] : pairs) {
    for (const FieldInfo* f : src->type().AllFields()) {
      void* to = f->address(static_cast<Component*>(dst));
      f->type->copy(to, f->address(static_cast<Component*>(src)));
      RemapLinks(*f->type, to, map);
    }
  }
  return *root;
}

Ref<GameObject> Engine::Instantiate(GameObject& original, const Vec3& position, const Quat& rotation, Transform* parent) {
  if (original.destroyed_) return {};
  std::vector<GameObject*> made;
  GameObject& root = StageCopy(original, made);
  if (parent) root.transform_.SetParent(parent, false);
  root.transform_.SetPositionAndRotation(position, rotation);
  // Creation steps run in here and may already destroy the new object, so the returned Ref need
  // not be live.
  Commit(made);
  return Ref<GameObject>(&root);
}

void Engine::AddTemplate(const std::string& name, GameObject& root) {
  std::vector<GameObject*> all;
  std::function<void(GameObject&)> collect = [&](GameObject& g) {
    all.push_back(&g);
    // StageCopy does not carry this flag over, so copies of a template are ordinary objects.
    g.template_ = true;
    for (Transform* c : g.transform_.children()) collect(c->gameObject());
  };
  collect(root);
  MoveOwned(staging_, all, &templates_);
  templateIndex_.emplace_back(name, Ref<GameObject>(&root));
}

Ref<GameObject> Engine::FindTemplate(std::string_view name) const {
  // With duplicate names, the earliest entry whose root still tests true wins.
  for (const auto& [n, root] : templateIndex_)
    if (n == name && root) return root;
  return {};
}

}  // namespace engine
