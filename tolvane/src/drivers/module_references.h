// Which of some modules a generated text refers to: a path that starts with
// the module's path and goes on into it ("crate::common_capnp::thing::…").
// The text is fed in the pieces it is written in; a path may span two.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

class ModuleReferences {
  public:
    // `modules`: module paths such as "crate::common_capnp".
    explicit ModuleReferences(std::vector<std::string> modules);

    void feed(std::string_view piece);
    // By the index of the module given: whether the text so far refers to it.
    const std::vector<bool>& found() const { return found_; }

  private:
    void search(std::string_view text);

    std::vector<std::string> patterns_;  // "crate::common_capnp::"
    std::vector<bool> found_;
    // The last characters of the text fed so far, as many as the longest
    // path; before any text, a line break (nothing comes before the text).
    std::string tail_ = "\n";
    size_t longest_ = 0;
};

}  // namespace tolvane
