// Finding the modules a generated text refers to, when the text comes in
// pieces a path may be split across.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drivers/module_references.h"

namespace tolvane::module_references_test {
namespace {

// Watches two module paths and returns one flag per path, in the order given to the constructor.
std::vector<bool> found_in(const std::vector<std::string>& pieces) {
    ModuleReferences references({"crate::common_capnp", "crate::a::b::deep_capnp"});
    for (const auto& piece : pieces) references.feed(piece);
    return references.found();
}

TEST(ModuleReferences, FindsPathsIntoTheModulesInAnyPieces) {
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        std::vector<bool> found;
    };
    // A match needs "::" after the module name and no identifier character or ':' just before
    // "crate". This holds across piece boundaries, including a blank or a very long run at the end
    // of an earlier piece.
    const std::vector<Case> cases = {
        {"none", {"use crate::other_capnp::x;"}, {false, false}},
        {"at the start", {"crate::common_capnp::thing::Owned"}, {true, false}},
        {"inside a type", {"<crate::a::b::deep_capnp::x::Reader<'a>>"}, {false, true}},
        {"the module alone is no path into it", {"crate::common_capnp;"}, {false, false}},
        {"a longer module name", {"crate::common_capnp_x::y"}, {false, false}},
        {"the same path below another root", {"::my_crate::common_capnp::x", "x::crate::common_capnp::y"}, {false, false}},
        {"split across pieces", {"let a: cra", "te::common_capnp", "::x;"}, {true, false}},
        {"split one character at a time", {"(", "c", "r", "a", "t", "e", ":", ":", "a", ":", ":", "b", ":", ":",
                                           "d", "e", "e", "p", "_", "c", "a", "p", "n", "p", ":", ":"},
         {false, true}},
        {"split after the character before it", {"my_", "crate::common_capnp::x"}, {false, false}},
        {"after a blank that ended the last piece", {"x ", "crate::common_capnp::x"}, {true, false}},
        {"after a long piece", {std::string(100000, 'x') + " crate::common", "_capnp::y"}, {true, false}},
        {"empty pieces", {"", "crate::common_capnp::", ""}, {true, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(found_in(c.pieces), c.found);
    }
    // With no modules to watch, the result is empty whatever is fed.
    ModuleReferences none({});
    none.feed("crate::common_capnp::x");
    EXPECT_TRUE(none.found().empty());
}

}  // namespace
}  // namespace tolvane::module_references_test
