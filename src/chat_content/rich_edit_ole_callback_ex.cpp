/*
 * Answers the box's callbacks. Only ImageOleObject instances may be embedded. A copy packs the
 * range's plain text and, when objects are present, the private document into an SdkDataObject. A
 * paste or drop that carries the private document is put into the box here.
 */
#include "chat_content/rich_edit_ole_callback_ex.h"

#include "chat_content/image_ole_object.h"
#include "chat_content/rich_edit_format.h"
#include "chat_content/sdk_data_object.h"
#include "framework/base/string_util.h"

namespace ui {

bool IRichEditOleCallbackEx::QueryInsertObject(RichEdit* box, const RichEditObject& object) {
  return dynamic_cast<const ImageOleObject*>(&object) != nullptr;
}

std::unique_ptr<DataObject> IRichEditOleCallbackEx::GetClipboardData(RichEdit* box, long start, long end,
                                                                     Operation operation) {
  std::wstring text;
  std::string xml;
  bool has_objects = WriteRichEditFormat(box, start, end, &text, &xml);
  // Nothing to copy: no data object at all.
  if (text.empty() && !has_objects) return nullptr;
  auto data = std::make_unique<nim_comp::SdkDataObject>();
  AddClipboardText(data.get(), text, kClipboardText);
  // The document is widened here only because AddClipboardText takes wide text; it converts it
  // back to UTF-8 and adds the NUL.
  if (has_objects) AddClipboardText(data.get(), nbase::UTF8ToUTF16(xml), kRichEditFormat);
  return data;
}

bool IRichEditOleCallbackEx::QueryAcceptData(RichEdit* box, const DataObject& data, Operation operation) {
  if (!box || (operation != kPaste && operation != kDrop)) return false;
  // Taken before GetData, because reading the clipboard runs the message loop and the box may be
  // destroyed meanwhile. If it was, the box is not touched afterwards.
  std::weak_ptr<nbase::WeakFlag> alive = box->GetWeakFlag();
  std::string xml;
  // Reading the display's clipboard runs the loop.
  bool has = data.GetData(kRichEditFormat, &xml);
  // Returns false when there is no private document. If the box is gone, it returns true without
  // reading anything.
  if (!has || alive.expired()) return has;
  ReadRichEditFormat(box, xml);
  // Returns true once the document has been handed to ReadRichEditFormat, whatever that call
  // returned.
  return true;
}

}  // namespace ui
