#include "model/naming.h"

#include <gtest/gtest.h>

#include "support/fixture.h"

namespace tolvane::naming_test {
namespace {

using testing::Fixture;

TEST(Naming, CaseConversions) {
    struct Case {
        const char* input;
        const char* snake;
        const char* module;
    };
    const Case cases[] = {
        {"fooBar", "foo_bar", "foo_bar"},
        {"Person", "person", "person"},
        {"XMLParser", "x_m_l_parser", "x_m_l_parser"},
        {"already_snake", "already_snake", "already_snake"},
        {"foo_Bar", "foo__bar", "foo__bar"},
        {"Type", "type", "type_"},
        {"Self", "self", "self_"},
        {"match", "match", "match_"},
        {"be", "be", "be_"},
        {"once", "once", "once_"},
        {"async", "async", "async_"},
        {"Await", "await", "await_"},
        {"dyn", "dyn", "dyn_"},
        {"Try", "try", "try_"},
        {"gen", "gen", "gen_"},
        {"asyncTry", "async_try", "async_try"},
        {"fooÉtat", "foo_État", "foo_État"},  // non-ASCII uppercase gets the "_" but keeps its case
        {"a1B2", "a1_b2", "a1_b2"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(camel_to_snake_case(c.input), c.snake) << c.input;
        EXPECT_EQ(module_name(c.input), c.module) << c.input;
    }
    // Of the printable ASCII characters, A to Z alone start a new word.
    for (char c = '!'; c <= '~'; ++c) {
        bool upper = c >= 'A' && c <= 'Z';
        std::string expected = upper ? std::string("a_") + static_cast<char>(c - 'A' + 'a') : std::string("a") + c;
        EXPECT_EQ(camel_to_snake_case(std::string("a") + c), expected) << c;
    }
}

TEST(Naming, UpperAndCapitalised) {
    EXPECT_EQ(snake_to_upper_case("max_size"), "MAX_SIZE");
    EXPECT_EQ(snake_to_upper_case("maxSize"), "MAXSIZE");
    EXPECT_EQ(snake_to_upper_case("type_"), "TYPE_");
    EXPECT_EQ(capitalize_first_letter("dataType"), "DataType");
    EXPECT_EQ(capitalize_first_letter("état"), "état");
    EXPECT_EQ(capitalize_first_letter(""), "");
    EXPECT_EQ(capnp_name_to_rust_name("fooBar", NameKind::Module), "foo_bar");
    EXPECT_EQ(capnp_name_to_rust_name("fooBar", NameKind::Exact), "fooBar");
    EXPECT_EQ(capnp_name_to_rust_name("Try", NameKind::Exact), "Try");
}

// A constant is written upper-cased, where only the first edition's words
// need the "_" (TYPE_), and the later keywords do not (ASYNC).
TEST(Naming, ConstantNamesEscapeOnlyTheFirstEditionsWords) {
    struct Case {
        const char* input;
        const char* name;
    };
    const Case cases[] = {{"fooBar", "foo_bar"}, {"type", "type_"}, {"self", "self_"}, {"async", "async"},
                          {"await", "await"},   {"dyn", "dyn"},     {"try", "try"},     {"gen", "gen"}};
    for (const auto& c : cases) {
        EXPECT_EQ(constant_base_name(c.input), c.name) << c.input;
        EXPECT_EQ(capnp_name_to_rust_name(c.input, NameKind::Constant), c.name) << c.input;
    }
}

// Generated item names built from schema names: the default constant of a
// field and the modules of a method's implicit structs (keyword-escaped as
// modules are, though the suffix keeps them from ever being a keyword).
TEST(Naming, DerivedItemNames) {
    struct Case {
        const char* input;
        const char* default_constant;
        const char* params;
        const char* results;
    };
    const Case cases[] = {
        {"fooBar", "DEFAULT_FOO_BAR", "foo_bar_params", "foo_bar_results"},
        {"type", "DEFAULT_TYPE", "type_params", "type_results"},
        {"try", "DEFAULT_TRY", "try_params", "try_results"},
        {"XMLParser", "DEFAULT_X_M_L_PARSER", "x_m_l_parser_params", "x_m_l_parser_results"},
        {"a", "DEFAULT_A", "a_params", "a_results"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(default_constant_name(c.input), c.default_constant) << c.input;
        EXPECT_EQ(implicit_struct_name(c.input, MethodStructRole::Params), c.params) << c.input;
        EXPECT_EQ(implicit_struct_name(c.input, MethodStructRole::Results), c.results) << c.input;
    }
}

TEST(Naming, KeywordTableHasFiftyThreeWords) {
    int count = 0;
    for (const char* word : {"abstract", "alignof", "as", "be", "become", "box", "break", "const", "continue",
                             "crate", "do", "else", "enum", "extern", "false", "final", "fn", "for", "if",
                             "impl", "in", "let", "loop", "macro", "match", "mod", "move", "mut", "offsetof",
                             "once", "override", "priv", "proc", "pub", "pure", "ref", "return", "self",
                             "sizeof", "static", "struct", "super", "trait", "true", "type", "typeof",
                             "unsafe", "unsized", "use", "virtual", "where", "while", "yield"}) {
        EXPECT_TRUE(is_keyword(word)) << word;
        ++count;
    }
    EXPECT_EQ(count, 53);
    for (const char* word : {"async", "await", "dyn", "gen", "try"}) {
        EXPECT_FALSE(is_keyword(word)) << word;
        EXPECT_TRUE(is_edition_keyword(word)) << word;
    }
    for (const char* word : {"type", "union", "raw", "safe", "macro_rules", "Try", "try_"}) {
        EXPECT_FALSE(is_edition_keyword(word)) << word;
    }
}

TEST(Naming, PathStems) {
    struct Case {
        const char* path;
        const char* stem;
    };
    const Case cases[] = {{"a/b/c.capnp", "c"}, {"x.tar.capnp", "x.tar"}, {".capnp", ".capnp"},
                          {"noext", "noext"},   {"dir/", "dir"},         {"a.", "a"}};
    for (const auto& c : cases) {
        auto stem = path_to_stem_string(c.path);
        ASSERT_TRUE(stem) << c.path;
        EXPECT_EQ(*stem, c.stem) << c.path;
    }
    for (const char* path : {"", "..", "a/..", "/"}) {
        auto stem = path_to_stem_string(path);
        ASSERT_FALSE(stem) << path;
        EXPECT_EQ(stem.error(), Error::failed(std::string("file has no stem: \"") + path + "\""));
    }
    auto bad = path_to_stem_string(std::string("bad\xff.capnp"));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), Error::failed("bad filename: \"bad\xff\""));
}

TEST(Naming, NameAnnotations) {
    auto f = Fixture::compile(R"(
using Rust = import "rust.capnp";
annotation other(field) :Text;
struct S {
  plain @0 :Int32;
  renamed @1 :Int32 $Rust.name("better");
  twice @2 :Int32 $other("x") $Rust.name("first") $Rust.name("second");
  dashed @3 :Int32 $Rust.name("with-dash");
  blank @4 :Int32 $Rust.name("with blank");
  empty @5 :Int32 $Rust.name("");
  unicode @6 :Int32 $Rust.name("Ünï_9");
}
enum E { plainOne @0; renamedOne @1 $Rust.name("other"); }
)");
    auto field_name = [&](const char* name) { return get_field_name(f.field("S", name).reader); };
    EXPECT_EQ(*field_name("plain"), "plain");
    EXPECT_EQ(*field_name("renamed"), "better");
    EXPECT_EQ(*field_name("twice"), "first");
    EXPECT_EQ(field_name("empty").error(), Error::failed("rust.name annotation value of a field must not be empty"));
    EXPECT_EQ(*field_name("unicode"), "Ünï_9");
    const Error alnum = Error::failed("rust.name annotation value must only contain alphanumeric characters and '_'");
    EXPECT_EQ(field_name("dashed").error(), alnum);
    EXPECT_EQ(field_name("blank").error(), alnum);
    auto enumerants = f.node("E").getEnum().getEnumerants();
    EXPECT_EQ(*get_enumerant_name(enumerants[0]), "plainOne");
    EXPECT_EQ(*get_enumerant_name(enumerants[1]), "other");
}

}  // namespace
}  // namespace tolvane::naming_test
