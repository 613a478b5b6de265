// Parts of a declaration's text that are made while the text is written,
// not held in it: the accessors of a struct whose text would be large are
// made one field at a time and written at once (see generate_struct), so a
// run holds one field's accessors, not the struct's.
//
// A part stands in the text as one marker line. DeferredParts::write writes
// the text and, where a marker stands, the lines its part hands over, at the
// marker's level.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "base/formatted_text.h"
#include "tolvane/error.h"

namespace tolvane {

class DeferredParts {
  public:
    // Hands over a piece of a part's text; its error ends the part.
    using Put = std::function<Result<>(const FormattedText&)>;
    // Makes a part's text, a piece at a time, in order.
    using Part = std::function<Result<>(const Put&)>;

    // A struct whose accessors would take more text than `held_limit` bytes
    // is streamed (tests stream every struct with 0).
    explicit DeferredParts(size_t held_limit = 16 << 20);
    size_t held_limit() const { return held_limit_; }

    // The marker line of a new part.
    FormattedText add(Part part);
    bool empty() const { return parts_.empty(); }

    // Appends `text`'s lines at `level` to `out`, handing it to `full` at
    // every 64 KiB (as FormattedText::write_to does), each marker replaced
    // by its part's lines. The first error of a part ends the write.
    Result<> write(const FormattedText& text, unsigned level, std::string& out,
                   const std::function<void(std::string&)>& full) const;

  private:
    // Writes the lines in `written` (whole lines), parts in place of markers.
    Result<> pass_on(std::string_view written, std::string& out, const std::function<void(std::string&)>& full) const;

    size_t held_limit_;
    std::string marker_;  // "\x01" and a prefix of this object's own, then the part's index
    std::vector<Part> parts_;
};

}  // namespace tolvane
