// The files a generated module names, read from the model: every kind of
// reference to another file's types, each in a file of its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "emit/references.h"
#include "support/fixture.h"

namespace tolvane::references_test {
namespace {

// These equal the ids declared at the top of dep.capnp and dep2.capnp, so expected sets can name
// those files by id.
constexpr uint64_t DEP = 0xb1c2d3e4f5a60001, DEP2 = 0xb1c2d3e4f5a60002;

// dep.capnp supplies each kind of type a reference can reach, including generics, a nested
// generic, an interface and annotations. dep2.capnp supplies types that appear only as brand
// bindings, so a second file shows up only when bindings are walked.
const std::map<std::string, std::string> DEPENDENCIES = {
    {"dep.capnp",
     "@0xb1c2d3e4f5a60001;\n"
     "struct S { x @0 :UInt32; }\n"
     "struct G(T) { t @0 :T; struct Inner(U) { u @0 :U; } }\n"
     "enum E { a @0; b @1; }\n"
     "interface I { m @0 () -> (); }\n"
     "interface GI(T) { m @0 (t :T) -> (); }\n"
     "annotation plain(*) :S;\n"
     "annotation enumAnn(*) :E;\n"},
    {"dep2.capnp", "@0xb1c2d3e4f5a60002;\nstruct W { y @0 :Text; }\nstruct GG(A, B) { a @0 :A; b @1 :B; }\n"},
};

TEST(References, EveryKindOfReferenceNamesTheFileOfItsType) {
    struct Case {
        const char* name;
        const char* schema;
        std::set<uint64_t> named;  // besides the file itself, when it names its own types
    };
    // Each case uses D or D2 in one kind of position, so the expected set shows whether that
    // position is followed. The last two expect nothing: a doc comment that spells a module path,
    // and references within one file.
    const std::vector<Case> cases = {
        {"a struct field", "struct A { s @0 :D.S; }", {DEP}},
        {"an enum field", "struct A { e @0 :D.E; }", {DEP}},
        {"a list field", "struct A { l @0 :List(D.S); }", {DEP}},
        {"an interface field", "struct A { i @0 :D.I; }", {DEP}},
        {"a brand's binding", "struct A { g @0 :D.G(D2.W); }", {DEP, DEP2}},
        {"a binding of an enclosing scope", "struct A { g @0 :D.G(D2.W).Inner(Text); }", {DEP, DEP2}},
        {"bindings of two scopes' parameters, an enum's list among them", "struct A { g @0 :D2.GG(D.S, List(D.E)); }",
         {DEP, DEP2}},
        {"a union member in a group", "struct A { u :union { a @0 :D.S; b @1 :Void; } }", {DEP}},
        {"a parameter's binding inherited", "struct A(T) { g @0 :D.G(T); }", {DEP}},
        {"a struct's annotation value", "struct A $D.plain(x = 1) { x @0 :UInt32; }", {DEP}},
        {"a field's annotation value", "struct A { x @0 :UInt32 $D.enumAnn(b); }", {DEP}},
        {"an enumerant's annotation value", "enum A { x @0 $D.plain(x = 2); }", {DEP}},
        {"a method parameter's annotation value", "interface A { m @0 (x :UInt8 $D.enumAnn(a)) -> (); }", {DEP}},
        {"implicit parameters and results", "interface A { m @0 (s :D.S) -> (w :D2.W); }", {DEP, DEP2}},
        {"named parameters and results", "interface A { m @0 D.S -> D2.W; }", {DEP, DEP2}},
        {"a branded parameter struct", "interface A { m @0 D.G(D2.W) -> D.G(Text); }", {DEP, DEP2}},
        {"a streaming method's parameters, not the stream result", "interface A { m @0 D.S -> stream; }", {DEP}},
        {"a superclass", "interface A extends(D.I) {}", {DEP}},
        {"a superclass's brand", "interface A extends(D.GI(D2.W)) {}", {DEP, DEP2}},
        {"an enum constant", "const c :D.E = b;", {DEP}},
        {"a struct constant", "const c :D.S = (x = 3);", {DEP}},
        {"a list constant", "const c :List(D.S) = [(x = 3)];", {DEP}},
        {"a branded struct constant", "const c :D.G(D2.W) = (t = (y = \"a\"));", {DEP, DEP2}},
        {"an annotation's value type", "annotation a(*) :D.S;", {DEP}},
        {"a doc comment names no module", "struct A { x @0 :UInt32; }  # crate::dep_capnp::s::Owned", {}},
        {"its own types only", "struct A { x @0 :UInt32; } struct B { a @0 :A; }", {}},
    };
    // One file for each case, all in one request.
    auto file_id = [](size_t i) { return 0xb1c2d3e4f5a61000 + i; };
    // Case i gets id file_id(i); for example, case 2 becomes 0xb1c2d3e4f5a61002, so the loop below
    // can look each file up by its id.
    std::map<std::string, std::string> files = DEPENDENCIES;
    std::vector<std::string> requested;
    for (size_t i = 0; i < cases.size(); ++i) {
        std::string name = "case" + std::to_string(i) + ".capnp";
        char id[32];
        // Formats "@0x", 16 hex digits and ";\n", which is 21 characters plus the terminator,
        // within the 32-byte buffer.
        std::snprintf(id, sizeof id, "@0x%016llx;\n", static_cast<unsigned long long>(file_id(i)));
        // Every case imports both dependencies, even when unused, so an import by itself must not
        // put a file into the result.
        files[name] = std::string(id) + "using D = import \"dep.capnp\";\nusing D2 = import \"dep2.capnp\";\n" +
                      cases[i].schema + "\n";
        requested.push_back(name);
    }
    // Only the case files are requested; the dependencies enter the request through their imports.
    auto f = testing::Fixture::from_request(testing::compile_request(files, requested));
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const uint64_t file = file_id(i);
        // files_named_by may include the file itself when it names its own types, so it is erased
        // before comparing.
        auto named = files_named_by(f.ctx(), file);
        ASSERT_TRUE(named) << named.error().display();
        named->erase(file);
        EXPECT_EQ(*named, cases[i].named);
    }
}

}  // namespace
}  // namespace tolvane::references_test
