#pragma once
// The object that rich edits show inline for faces, stickers, pictures,
// files and local videos: a still or animated picture, or for files and
// videos the type icon with the file name on a plain card. It keeps what
// the insert functions give it and hands it back to the readers.

#include <memory>
#include <string>

#include "framework/base/callback.h"
#include "framework/ui/rich_edit_document.h"
#include "framework/ui/win_defs.h"

namespace ui {

class ImageData;
class RichEdit;

// What an object stands for (SetKind/GetKind).
enum ImageOleKind {
  kOleKindFace = 1,         // a face or a sticker
  kOleKindPicture = 2,      // a picture file
  kOleKindPlaceholder = 3,  // a picture still on its way
  kOleKindFile = 4,         // a file, shown as its type icon and name
  kOleKindVideo = 5,        // a local video, shown like a file
};

class ImageOleObject : public RichEditObject, public nbase::SupportWeakCallback {
 public:
  ImageOleObject();
  ~ImageOleObject() override;

  void SetPicturePath(const std::wstring& path);
  std::wstring GetPicturePath() const { return picture_path_; }
  void SetFaceId(int face_id) { face_id_ = face_id; }
  int GetFaceId() const { return face_id_; }
  void SetKind(int kind) { kind_ = kind; }
  int GetKind() const { return kind_; }
  // keep_aspect set: the box is `width` wide and as high as the picture's
  // shape asks (faces and stickers, height 0); otherwise the box is at
  // most width x height.
  void SetBoxSize(bool keep_aspect, int width, int height);
  // A Windows COLORREF (0x00BBGGRR), as the card's background.
  void SetBackColor(DWORD colorref);
  // The object's text: a sticker's tag, a face's tag when it has one, the
  // file path of a picture, file or video. It is also what the box reads
  // out for the object.
  void SetText(const std::wstring& text) { text_ = text; }
  std::wstring GetText() const override { return text_; }
  // The name's font on file and video cards: a face name the font table
  // maps, a size in pixels and a COLORREF.
  void SetTextFont(const std::wstring& face_name, int size, DWORD colorref);

  // The box it sits in, asked to repaint when an animated picture moves on
  // to its next frame; held weakly.
  void SetHost(RichEdit* edit);

  CSize GetSize() const override;
  bool IsBelowBaseline() const override { return true; }
  void Paint(Render* render, const UiRect& rect) override;

 private:
  std::shared_ptr<ImageData> Picture() const;
  void PaintPicture(Render* render, const UiRect& rect, const ImageData& picture);
  void PaintCard(Render* render, const UiRect& rect);
  void ScheduleFrame(int delay_ms);

  int kind_ = 0;
  int face_id_ = 0;
  std::wstring picture_path_;
  std::wstring text_;
  bool keep_aspect_ = false;
  int box_width_ = 0;
  int box_height_ = 0;
  DWORD back_color_ = 0xFFFFFF;
  bool has_back_color_ = false;
  std::wstring font_face_;
  int font_size_ = 0;
  DWORD font_color_ = 0;
  // The decoded picture, read on first use; failure is remembered.
  mutable std::shared_ptr<ImageData> picture_;
  mutable bool picture_failed_ = false;
  // Animated pictures: the frame shown and whether its successor is due.
  int frame_ = 0;
  bool frame_pending_ = false;
  RichEdit* host_ = nullptr;
  std::weak_ptr<nbase::WeakFlag> host_flag_;
};

}  // namespace ui
