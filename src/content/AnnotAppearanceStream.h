// The stream of a generated appearance: a memory stream over content text
// that it shares with the annotation, so that the bytes stay valid as long
// as any copy of the stream is read, even after the annotation has built a
// newer appearance or gone.
#pragma once

#include <memory>

#include "stream/MemStream.h"
#include "util/GString.h"

class AnnotAppearanceStream : public MemStream {
 public:
  // All bytes of text; takes over dict.
  AnnotAppearanceStream(std::shared_ptr<GString> text, PdfObject *dict);
  ~AnnotAppearanceStream() override = default;

  Stream *makeSubstream(uint32_t start, bool limited, uint32_t length, PdfObject *dict) override;

 private:
  AnnotAppearanceStream(std::shared_ptr<GString> text, uint32_t start, uint32_t length,
                        PdfObject *dict);

  std::shared_ptr<GString> text_;
  uint32_t end_;  // one past the window's last byte
};
