#pragma once
// Builds control trees from skin XML. One registry maps tags to factories;
// a tag the registry does not know goes to the caller's factory (the
// window's CreateControl); anything else is logged with the skin file and
// skipped, or fails the build in strict mode (tests).

#include <filesystem>
#include <functional>
#include <string>

#include "framework/ui/win_defs.h"

namespace ui {

class Box;
class Control;
class Window;

using CreateControlCallback = std::function<Control*(const std::wstring& class_name)>;

class WindowBuilder {
 public:
  // Builds the skin (parsed once per path and kept). The root <Window>
  // element's settings go to the window when one is given. Null on a
  // missing or malformed file, or on any skin fault in strict mode.
  static Box* Create(const std::filesystem::path& skin_file, const CreateControlCallback& callback,
                     Window* window);
  // Builds the skin's root element into an existing box: the root's
  // attributes apply to the box and its children go inside (list rows
  // built from their template).
  static bool FillBox(Box* box, const std::filesystem::path& skin_file,
                      const CreateControlCallback& callback = nullptr);

  // A skin element marked deferred="true" (it must have a name) is left
  // out when the skin is built; this builds it when first wanted, at its
  // place among its built siblings in the tree FillBox built into box from
  // the same skin, and answers the same control when asked again (deferred
  // boxes around it are made first, without their own deferred ones). Rows
  // repeated thousands of times keep what they rarely show this way. Null
  // when the skin has no such element or the tree no longer follows it.
  static Control* BuildDeferred(Box* box, const std::filesystem::path& skin_file, const std::wstring& name,
                                const CreateControlCallback& callback = nullptr);

  using Factory = std::function<Control*()>;
  static void RegisterControl(const std::wstring& tag, Factory factory);
  static Control* CreateByTag(const std::wstring& tag);

  // The last fault, for tests and logs.
  static std::wstring GetLastError();
  static void ClearCache();
};

// A skin path as the windows name it ("login\\user_name_Item.xml"),
// under the theme folder.
std::filesystem::path ThemeSkinPath(const std::wstring& folder, const std::wstring& file);

}  // namespace ui
