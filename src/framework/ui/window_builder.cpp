/*
 * Builds control trees from XML skin files. Each file is loaded once and cached. Each element
 * becomes a control through the tag registry or the caller's callback, gets its attributes, and
 * has its child elements built inside it; Include elements pull in other files. A Window root
 * element also sets the window's size, caption, size box, minimum size and corners. Deferred
 * elements are skipped at build time and made later by BuildDeferred, which finds their place in
 * the built tree by position and name. Faults from every build go to one shared last-error string,
 * and strict mode turns them into failed builds.
 */
#include "framework/ui/window_builder.h"

#include <tinyxml.h>

#include <map>
#include <memory>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "framework/ui/box.h"
#include "framework/ui/button.h"
#include "framework/ui/check_box.h"
#include "framework/ui/combo.h"
#include "framework/ui/dpi_manager.h"
#include "framework/ui/global_manager.h"
#include "framework/ui/label.h"
#include "framework/ui/list_box.h"
#include "framework/ui/list_container_element.h"
#include "framework/ui/menu.h"
#include "framework/ui/option.h"
#include "framework/ui/progress.h"
#include "framework/ui/rich_edit.h"
#include "framework/ui/scrollable_box.h"
#include "framework/ui/tab_box.h"
#include "framework/ui/window.h"

namespace ui {

namespace {

// Holds the most recent fault of any build, since a later fault overwrites an earlier one; Create
// and FillBox clear it when they start, BuildDeferred does not.
std::wstring g_last_error;

// Built on first use. RegisterControl can add tags or replace these. Several tags share a class
// (VListBox builds a ListBox), and Slider is a Progress constructed with true.
std::map<std::wstring, WindowBuilder::Factory>& Registry() {
  static std::map<std::wstring, WindowBuilder::Factory> registry = {
      {L"Control", [] { return new Control; }},
      {L"Box", [] { return new Box; }},
      {L"VBox", [] { return new VBox; }},
      {L"HBox", [] { return new HBox; }},
      {L"TabBox", [] { return new TabBox; }},
      {L"TileBox", [] { return new TileBox; }},
      {L"ScrollableBox", [] { return new ScrollableBox; }},
      {L"VScrollableBox", [] { return new ScrollableBox; }},
      {L"ListBox", [] { return new ListBox; }},
      {L"VListBox", [] { return new ListBox; }},
      {L"Label", [] { return new Label; }},
      {L"LabelBox", [] { return new LabelBox; }},
      {L"Button", [] { return new Button; }},
      {L"ButtonBox", [] { return new ButtonBox; }},
      {L"CheckBox", [] { return new CheckBox; }},
      {L"CheckBoxBox", [] { return new CheckBoxBox; }},
      {L"Option", [] { return new Option; }},
      {L"OptionBox", [] { return new OptionBox; }},
      {L"ListContainerElement", [] { return new ListContainerElement; }},
      {L"Progress", [] { return new Progress; }},
      {L"Slider", [] { return new Progress(true); }},
      {L"RichEdit", [] { return new RichEdit; }},
      {L"Combo", [] { return new Combo; }},
      {L"MenuElement", [] { return new nim_comp::CMenuElementUI; }},
  };
  return registry;
}

// Keyed by the narrow path text, so one file reached by two spellings of its path is loaded and
// cached twice.
std::map<std::string, std::shared_ptr<TiXmlDocument>>& Cache() {
  static std::map<std::string, std::shared_ptr<TiXmlDocument>> cache;
  return cache;
}

// A document that fails to load or parse is logged and not cached, so the next call reads the file
// again.
std::shared_ptr<TiXmlDocument> LoadDocument(const std::filesystem::path& file) {
  auto& cache = Cache();
  auto it = cache.find(file.string());
  if (it != cache.end()) return it->second;
  auto doc = std::make_shared<TiXmlDocument>();
  if (!doc->LoadFile(file.string(), TIXML_ENCODING_UTF8)) {
    g_last_error = L"skin unreadable: " + nbase::UTF8ToUTF16(file.string()) + L" " +
                   nbase::UTF8ToUTF16(doc->ErrorDesc());
    QLOG_ERR("ui_kit", L"{0}") << g_last_error;
    return nullptr;
  }
  cache[file.string()] = doc;
  return doc;
}

// An absent attribute (null) becomes an empty string.
std::wstring W(const char* s) { return s ? nbase::UTF8ToUTF16(s) : std::wstring(); }

// A skin element's tag and attributes in wide text. Lists build their rows
// from the same few elements again and again (a bubble per message), so
// each element is converted once; the documents they point into live in
// the cache above and leave only with it.
struct WideElement {
  std::wstring tag;
  std::vector<std::pair<std::wstring, std::wstring>> attributes;
};

// Keyed by element address, so it is only valid while the documents in Cache() live; ClearCache
// empties both together.
std::unordered_map<const TiXmlElement*, WideElement>& WideCache() {
  static std::unordered_map<const TiXmlElement*, WideElement> cache;
  return cache;
}

// try_emplace adds an empty entry on the first sight of an element, and it is filled just then;
// the returned reference stays valid across later inserts because unordered_map never moves its
// nodes.
const WideElement& Wide(const TiXmlElement* e) {
  auto [it, added] = WideCache().try_emplace(e);
  if (added) {
    it->second.tag = W(e->Value());
    for (const TiXmlAttribute* a = e->FirstAttribute(); a; a = a->Next()) {
      it->second.attributes.emplace_back(W(a->Name()), W(a->Value()));
    }
  }
  return it->second;
}

// ApplyAttributes skips this, so controls never see it as an attribute.
constexpr const wchar_t* kDeferredAttribute = L"deferred";

// Tags that declare skin-wide things rather than controls; the builder and BuiltIndexOf skip them.
bool IsSkinGlobal(const std::wstring& tag) {
  return tag == L"Font" || tag == L"TextColor" || tag == L"Class" || tag == L"Default";
}

// Only the exact text "true" counts.
bool IsDeferred(const TiXmlElement* e) {
  const char* deferred = e->Attribute("deferred");
  return deferred && std::string(deferred) == "true";
}

std::wstring NameOf(const TiXmlElement* e) { return W(e->Attribute("name")); }

// Fills chain with the elements from below `from` down to the deferred
// element named `name`, outermost first; false when there is none.
bool FindDeferred(const TiXmlElement* from, const std::wstring& name, std::vector<const TiXmlElement*>* chain) {
  // Depth-first in document order, so the first match wins. The chain is always the current path
  // below `from`. For example, root > A > B (deferred, named "x") gives [A, B].
  for (const TiXmlElement* e = from->FirstChildElement(); e; e = e->NextSiblingElement()) {
    chain->push_back(e);
    if (IsDeferred(e) && NameOf(e) == name) return true;
    if (FindDeferred(e, name, chain)) return true;
    chain->pop_back();
  }
  return false;
}

// Where `child` stands among the controls built in `box` from the
// children of `parent`: deferred ones count only once they were made (the
// made ones sit at their places, so they are known by name). -1 when the
// built tree does not follow the skin there.
int BuiltIndexOf(const TiXmlElement* parent, const TiXmlElement* child, const Box* box) {
  // Counts the controls built before `child`. Example: children [Font, A, B (deferred, not made),
  // C] and box items [A, C]. Font is skipped, A is made (at 0 to 1), and B is not made because
  // item 1 is named like C. So C gives 1, provided item 1 answers to C's name or C has none.
  std::size_t at = 0;
  for (const TiXmlElement* e = parent->FirstChildElement(); e; e = e->NextSiblingElement()) {
    const std::wstring& tag = Wide(e).tag;
    // Included parts build an unknown number of controls.
    if (tag == L"Include") return -1;
    if (IsSkinGlobal(tag)) continue;
    // A deferred element counts as made only when the control at its expected place carries its
    // name.
    const bool made = !IsDeferred(e) || (at < box->GetCount() && box->GetItemAt(at)->GetName() == NameOf(e));
    if (e == child) {
      // For a deferred child not yet made, this is the place it would be inserted at.
      if (!made) return static_cast<int>(at);
      // A control built from the skin answers to the skin's name.
      const char* name = e->Attribute("name");
      return at < box->GetCount() && (!name || box->GetItemAt(at)->GetName() == NameOf(e)) ? static_cast<int>(at) : -1;
    }
    if (made) ++at;
  }
  return -1;
}

// One Builder per file. includer_ points at the builder of the including file, so the chain
// mirrors the include stack. callback_ is a reference to the caller's callback, so a Builder must
// not outlive the call that made it.
class Builder {
 public:
  Builder(std::filesystem::path file, const CreateControlCallback& cb, const Builder* includer = nullptr)
      : file_(std::move(file)), callback_(cb), includer_(includer) {}

  // False means a fault that strict mode turns into a failed build.
  bool ok() const { return ok_; }

  // Always records and logs the fault; only strict mode stops the build.
  void Fault(const std::wstring& what) {
    g_last_error = what + L" in " + nbase::UTF8ToUTF16(file_.string());
    if (GlobalManager::IsStrictSkins()) ok_ = false;
    QLOG_WAR("ui_kit", L"skin fault: {0}") << g_last_error;
  }

  // The type's default attributes go first, so the element's own attributes override them. An
  // unknown attribute is detected by the global unknown count changing across one SetAttribute.
  void ApplyAttributes(Control* control, const TiXmlElement* e) {
    std::wstring defaults = GlobalManager::GetDefaultAttributes(control->GetType());
    if (!defaults.empty()) control->SetAttributeList(defaults);
    const WideElement& wide = Wide(e);
    for (const auto& [name, value] : wide.attributes) {
      if (name == kDeferredAttribute) continue;
      int unknown_before = Control::UnknownAttributeCount();
      control->SetAttribute(name, value);
      if (Control::UnknownAttributeCount() != unknown_before) Fault(L"unknown attribute " + name + L" of " + wide.tag);
    }
  }

  // The registry is asked first, so the callback only sees tags the registry does not know.
  Control* CreateControl(const std::wstring& tag) {
    if (Control* c = WindowBuilder::CreateByTag(tag)) return c;
    if (callback_) {
      if (Control* c = callback_(tag)) return c;
    }
    return nullptr;
  }

  void BuildChildren(Box* parent, const TiXmlElement* first) {
    // Stops at the first strict fault.
    for (const TiXmlElement* e = first; e && ok_; e = e->NextSiblingElement()) {
      const std::wstring& tag = Wide(e).tag;
      if (tag == L"Include") {
        std::wstring source = W(e->Attribute("source"));
        // The source is looked up relative to the including file's folder.
        std::filesystem::path path = GlobalManager::FindResourceFile(source, file_.parent_path());
        auto doc = path.empty() ? nullptr : LoadDocument(path);
        if (!doc || !doc->RootElement()) {
          Fault(L"include missing: " + source);
          continue;
        }
        // A part that includes itself, directly or through others, would
        // build forever.
        if (IsIncluding(path)) {
          Fault(L"include loop: " + source);
          continue;
        }
        Builder inner(path, callback_, this);
        // Starts at the included root element, so that element itself becomes one control added to
        // parent.
        inner.BuildChildren(parent, doc->RootElement());
        // A strict fault inside an included file fails the including build too.
        if (!inner.ok()) ok_ = false;
        continue;
      }
      if (IsSkinGlobal(tag)) continue;
      if (IsDeferred(e)) {
        // Made on first ask, by its name: one without a name never would be.
        if (!e->Attribute("name")) Fault(L"deferred control without a name: " + tag);
        continue;
      }
      // Deferred and skin-global elements were skipped above.
      Control* control = BuildElement(e);
      // Lenient builds skip what they cannot make and go on.
      if (!control) continue;
      // The parent owns the control only when Add succeeds; otherwise it is deleted here.
      if (!parent->Add(control)) delete control;
    }
  }

  // The element and everything inside it; null (with a fault) when it
  // cannot be built.
  Control* BuildElement(const TiXmlElement* e) {
    const std::wstring& tag = Wide(e).tag;
    Control* control = CreateControl(tag);
    if (!control) {
      Fault(L"unknown control " + tag);
      return nullptr;
    }
    ApplyAttributes(control, e);
    // A Box gets its child elements built inside it; a Combo gets them in its list box.
    if (auto* box = dynamic_cast<Box*>(control)) BuildChildren(box, e->FirstChildElement());
    // A combo's children are the items of its list.
    if (auto* combo = dynamic_cast<Combo*>(control)) BuildChildren(combo->GetListBox(), e->FirstChildElement());
    // After a strict fault the partly built control is deleted, and the null return tells the
    // caller to drop it.
    if (!ok_) {
      delete control;
      return nullptr;
    }
    return control;
  }

 private:
  // weakly_canonical resolves the parts of the path that exist; on error the lexically normalised
  // path is used, so the comparison still works.
  static std::filesystem::path Canonical(const std::filesystem::path& p) {
    std::error_code ec;
    std::filesystem::path c = std::filesystem::weakly_canonical(p, ec);
    return ec ? p.lexically_normal() : c;
  }

  // Example: a.xml includes b.xml, which includes a.xml. The builder for b walks b and then its
  // includer a, finds a equal, and returns true. Chains deeper than 32 count as loops too.
  bool IsIncluding(const std::filesystem::path& file) const {
    constexpr int kMaxIncludeDepth = 32;
    std::filesystem::path wanted = Canonical(file);
    int depth = 0;
    for (const Builder* b = this; b; b = b->includer_) {
      if (++depth > kMaxIncludeDepth || Canonical(b->file_) == wanted) return true;
    }
    return false;
  }

  std::filesystem::path file_;
  const CreateControlCallback& callback_;
  const Builder* includer_;
  bool ok_ = true;
};

// Only size, caption, sizebox, mininfo and roundcorner are read; other attributes are ignored
// without a fault.
void ApplyWindowAttributes(Window* window, const TiXmlElement* e) {
  DpiManager* dpi = DpiManager::GetInstance();
  for (const TiXmlAttribute* a = e->FirstAttribute(); a; a = a->Next()) {
    std::wstring name = W(a->Name());
    std::wstring value = W(a->Value());
    if (name == L"size") {
      CSize s = ParseSize(value);
      // The skin's size applies only when the caller gave no rectangle; it keeps the window's
      // top-left corner.
      if (window->GetWindowPos().IsEmpty()) {
        UiRect r = window->GetWindowPos();
        window->SetPos(UiRect(r.left, r.top, r.left + dpi->ScaleInt(s.cx), r.top + dpi->ScaleInt(s.cy)));
      }
    } else if (name == L"caption") {
      UiRect c = ParseRect(value);
      window->SetCaptionRect(UiRect(dpi->ScaleInt(c.left), dpi->ScaleInt(c.top), dpi->ScaleInt(c.right),
                                    dpi->ScaleInt(c.bottom)));
    } else if (name == L"sizebox") {
      UiRect c = ParseRect(value);
      window->SetSizeBox(UiRect(dpi->ScaleInt(c.left), dpi->ScaleInt(c.top), dpi->ScaleInt(c.right),
                                dpi->ScaleInt(c.bottom)));
    } else if (name == L"mininfo") {
      CSize s = ParseSize(value);
      // Passed unscaled because SetMinInfo scales by default.
      window->SetMinInfo(s.cx, s.cy);
    } else if (name == L"roundcorner") {
      CSize s = ParseSize(value);
      window->SetRoundCorner(CSize(dpi->ScaleInt(s.cx), dpi->ScaleInt(s.cy)));
    }
  }
}

// Skins may declare fonts, colours and classes of their own beside the
// controls; they join the global tables.
void LoadSkinGlobals(const TiXmlElement* root) {
  // Only TextColor and Class among the root's children join the global tables here, and only
  // Create calls this.
  for (const TiXmlElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
    std::string tag = e->Value();
    if (tag == "TextColor") GlobalManager::AddTextColor(W(e->Attribute("name")), W(e->Attribute("value")));
    else if (tag == "Class") GlobalManager::AddClass(W(e->Attribute("name")), W(e->Attribute("value")));
  }
}

}  // namespace

std::filesystem::path ThemeSkinPath(const std::wstring& folder, const std::wstring& file) {
  // Example: folder "chat\bubble" and file "a.xml" give "chat/bubble/a.xml" under the theme path.
  // An empty folder gives the file alone.
  std::wstring joined = folder.empty() ? file : folder + L"/" + file;
  for (auto& c : joined) {
    if (c == L'\\') c = L'/';
  }
  return GlobalManager::GetThemePath() / nbase::UTF16ToUTF8(joined);
}

Box* WindowBuilder::Create(const std::filesystem::path& skin_file, const CreateControlCallback& callback,
                           Window* window) {
  g_last_error.clear();
  auto doc = LoadDocument(skin_file);
  if (!doc) return nullptr;
  const TiXmlElement* root = doc->RootElement();
  if (!root) return nullptr;
  LoadSkinGlobals(root);
  const TiXmlElement* first = root;
  // For any other root tag, the root element itself is built as the top control.
  if (std::string(root->Value()) == "Window") {
    if (window) ApplyWindowAttributes(window, root);
    first = root->FirstChildElement();
    while (first && (std::string(first->Value()) == "Font" || std::string(first->Value()) == "TextColor" ||
                     std::string(first->Value()) == "Class")) {
      first = first->NextSiblingElement();
    }
  }
  Builder builder(skin_file, callback);
  // The tree hangs under a holder box while it is built, so the first
  // control need not be a box.
  Box holder;
  // Only the first control built is returned.
  builder.BuildChildren(&holder, first);
  if (!builder.ok() || holder.GetCount() == 0) {
    // "empty skin" is set only when no fault message is already there.
    if (holder.GetCount() == 0 && g_last_error.empty()) g_last_error = L"empty skin";
    return nullptr;
  }
  Control* top = holder.Detach(holder.GetItemAt(0));
  if (auto* box = dynamic_cast<Box*>(top)) return box;
  // A skin whose top control is, for example, a Label yields a new Box holding that Label.
  auto* wrapper = new Box;
  wrapper->Add(top);
  return wrapper;
}

// Fills an existing box: the skin's top control element gives only attributes, and its children
// are built into the box. Skin globals and window attributes are not applied.
bool WindowBuilder::FillBox(Box* box, const std::filesystem::path& skin_file, const CreateControlCallback& callback) {
  g_last_error.clear();
  if (!box) return false;
  auto doc = LoadDocument(skin_file);
  if (!doc || !doc->RootElement()) return false;
  const TiXmlElement* root = doc->RootElement();
  if (std::string(root->Value()) == "Window") root = root->FirstChildElement();
  if (!root) return false;
  Builder builder(skin_file, callback);
  builder.ApplyAttributes(box, root);
  builder.BuildChildren(box, root->FirstChildElement());
  return builder.ok();
}

// The box must be the one built from the skin's top control element (as FillBox fills, or the Box
// that Create returns), since chain[0] is matched against its items. Calling again for a name
// already made returns the made control.
Control* WindowBuilder::BuildDeferred(Box* box, const std::filesystem::path& skin_file, const std::wstring& name,
                                      const CreateControlCallback& callback) {
  if (!box || name.empty()) return nullptr;
  auto doc = LoadDocument(skin_file);
  if (!doc || !doc->RootElement()) return nullptr;
  const TiXmlElement* root = doc->RootElement();
  if (std::string(root->Value()) == "Window") root = root->FirstChildElement();
  std::vector<const TiXmlElement*> chain;
  if (!root || !FindDeferred(root, name, &chain)) return nullptr;
  const TiXmlElement* parent = root;
  Box* in = box;
  for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
    // A deferred box is made when something inside it is wanted.
    if (IsDeferred(chain[i]) && !BuildDeferred(box, skin_file, NameOf(chain[i]), callback)) return nullptr;
    const int at = BuiltIndexOf(parent, chain[i], in);
    in = at < 0 ? nullptr : dynamic_cast<Box*>(in->GetItemAt(static_cast<std::size_t>(at)));
    // Stops when the path leads to no built Box.
    if (!in) {
      QLOG_WAR("ui_kit", L"deferred {0}: the built tree does not follow {1}") << name << skin_file.u8string();
      return nullptr;
    }
    parent = chain[i];
  }
  const int at = BuiltIndexOf(parent, chain.back(), in);
  if (at < 0) return nullptr;
  const auto index = static_cast<std::size_t>(at);
  // Already made by an earlier call: returned instead of a second copy.
  if (Control* made = in->GetItemAt(index); made && made->GetName() == name) return made;
  Builder builder(skin_file, callback);
  Control* control = builder.BuildElement(chain.back());
  if (!control) return nullptr;
  // The control is inserted at the place its element holds among the built siblings.
  if (!in->AddAt(control, index)) {
    delete control;
    return nullptr;
  }
  return control;
}

// Replaces any factory already registered for the tag, built-in ones included.
void WindowBuilder::RegisterControl(const std::wstring& tag, Factory factory) { Registry()[tag] = std::move(factory); }

Control* WindowBuilder::CreateByTag(const std::wstring& tag) {
  auto it = Registry().find(tag);
  return it == Registry().end() ? nullptr : it->second();
}

std::wstring WindowBuilder::GetLastError() { return g_last_error; }
// Both caches go together because WideCache holds pointers into the cached documents; later builds
// read their files from disk again.
void WindowBuilder::ClearCache() {
  WideCache().clear();
  Cache().clear();
}

}  // namespace ui
