#pragma once
// What the chat's rich edits answer when the box asks: only our own
// embedded objects go in; a copy offers the plain text and, when objects
// are copied, the private document; a paste or drop that carries the
// private document is put in here, objects and all.

#include <memory>

#include "framework/ui/rich_edit.h"

namespace ui {

class IRichEditOleCallbackEx : public RichEditOleCallback {
 public:
  bool QueryInsertObject(RichEdit* box, const RichEditObject& object) override;
  std::unique_ptr<DataObject> GetClipboardData(RichEdit* box, long start, long end, Operation operation) override;
  bool QueryAcceptData(RichEdit* box, const DataObject& data, Operation operation) override;
};

}  // namespace ui
