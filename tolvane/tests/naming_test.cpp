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
  digitFirst @7 :Int32 $Rust.name("2d");
  combining @8 :Int32 $Rust.name("été");
  superscript @9 :Int32 $Rust.name("x²");
  fraction @10 :Int32 $Rust.name("half½");
}
enum E { plainOne @0; renamedOne @1 $Rust.name("other"); emptyOne @2 $Rust.name(""); }
)");
    auto field_name = [&](const char* name) { return get_field_name(f.field("S", name).reader); };
    EXPECT_EQ(*field_name("plain"), "plain");
    EXPECT_EQ(*field_name("renamed"), "better");
    EXPECT_EQ(*field_name("twice"), "first");
    EXPECT_EQ(field_name("empty").error(), Error::failed("rust.name annotation value of a field must not be empty"));
    // Characters an identifier may hold pass; a name that cannot start one
    // is made one where it stands bare (_2d).
    EXPECT_EQ(*field_name("unicode"), "Ünï_9");
    EXPECT_EQ(*field_name("digitFirst"), "2d");
    EXPECT_EQ(*field_name("combining"), "e\u0301t\u00e9");
    // Characters that no identifier holds (numbers that are no digits,
    // punctuation, blanks) have no spelling: refused, naming the value.
    struct Refused {
        const char* field;
        const char* value;
        const char* character;
    };
    for (const auto& r : {Refused{"dashed", "with-dash", "-"}, Refused{"blank", "with blank", " "},
                          Refused{"superscript", "x\u00b2", "\u00b2"}, Refused{"fraction", "half\u00bd", "\u00bd"}}) {
        EXPECT_EQ(field_name(r.field).error(),
                  Error::failed("rust.name annotation value " + quote(r.value) +
                                " must only contain characters that can be part of an identifier (letters, digits, "
                                "'_'), not " + quote(r.character)))
            << r.field;
    }
    auto enumerants = f.node("E").getEnum().getEnumerants();
    EXPECT_EQ(*get_enumerant_name(enumerants[0]), "plainOne");
    EXPECT_EQ(*get_enumerant_name(enumerants[1]), "other");
    EXPECT_EQ(get_enumerant_name(enumerants[2]).error(),
              Error::failed("rust.name annotation value of an enumerant must not be empty"));
}

// Where a name stands bare (a module, an enum, a variant, a type parameter,
// a constant) every name the schema compiler or a rust.name gives comes out
// as an identifier rustc takes there: a reserved word with "_" after it, a
// name that cannot start an identifier with "_" before it.
TEST(Naming, BareNamesAreIdentifiersWhereTheyStand) {
    struct Case {
        const char* name;
        const char* bare;      // bare_identifier: an enum, a type parameter
        const char* variant;   // enumerant_variant_name and union_variant_name
        const char* module;    // module_name
        const char* constant;  // constant_base_name, upper-cased where written
    };
    const Case cases[] = {
        {"self", "self_", "Self_", "self_", "self_"},
        {"Self", "Self_", "Self_", "self_", "self_"},
        {"_", "__", "__", "__", "__"},
        {"super", "super_", "Super", "super_", "super_"},
        {"crate", "crate_", "Crate", "crate_", "crate_"},
        {"type", "type_", "Type", "type_", "type_"},
        {"async", "async_", "Async", "async_", "async"},
        {"gen", "gen_", "Gen", "gen_", "gen"},
        {"2d", "_2d", "_2d", "_2d", "_2d"},
        {"\u00e9t\u00e9", "\u00e9t\u00e9", "\u00e9t\u00e9", "\u00e9t\u00e9", "\u00e9t\u00e9"},
        {"\u0301x", "_\u0301x", "_\u0301x", "_\u0301x", "_\u0301x"},  // a combining mark cannot start one
        {"selfType", "selfType", "SelfType", "self_type", "self_type"},
        {"self_", "self_", "Self_", "self_", "self_"},
        {"union", "union", "Union", "union", "union"},  // a weak keyword is an identifier
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bare_identifier(c.name), c.bare);
        EXPECT_EQ(capnp_name_to_rust_name(c.name, NameKind::Exact), c.bare);
        EXPECT_EQ(*enumerant_variant_name(c.name), c.variant);
        EXPECT_EQ(union_variant_name(c.name), c.variant);
        EXPECT_EQ(module_name(c.name), c.module);
        EXPECT_EQ(constant_base_name(c.name), c.constant);
    }
}

// An enum's private module sits beside it: a name whose module form is the
// name itself (a rust.name in snake case) takes one more "_".
TEST(Naming, EnumModulesAreNamedApartFromTheirEnum) {
    const std::pair<const char*, const char*> cases[] = {
        {"Kind", "kind"}, {"Dyn", "dyn_"}, {"Self_", "self_"}, {"type_", "type__"}, {"color", "color_"}};
    for (const auto& [name, module] : cases) EXPECT_EQ(enum_module_name(name), module) << name;
}

// A type parameter is written where the module's own items and the names it
// uses unqualified are written too: those take a "_" as reserved words do.
TEST(Naming, TypeParametersKeepClearOfTheNamesAModuleUses) {
    const std::pair<const char*, const char*> cases[] = {
        {"T", "T"},           {"Self", "Self_"},     {"self", "self_"},       {"_", "__"},
        {"type", "type_"},    {"try", "try_"},       {"Reader", "Reader_"},   {"Builder", "Builder_"},
        {"Owned", "Owned_"},  {"Pipeline", "Pipeline_"}, {"Client", "Client_"}, {"Server", "Server_"},
        {"ServerDispatch", "ServerDispatch_"}, {"Which", "Which_"}, {"WhichReader", "WhichReader_"},
        {"WhichBuilder", "WhichBuilder_"},     {"Option", "Option_"}, {"Result", "Result_"}, {"Box", "Box_"},
        {"Clone", "Clone_"},  {"_T", "_T_"},         {"core", "core_"},       {"Readers", "Readers"},
        {"Some", "Some"},     {"reader", "reader"},  {"_U", "_U"},
    };
    for (const auto& [name, spelled] : cases) EXPECT_EQ(type_parameter_name(name), spelled) << name;
}

}  // namespace
}  // namespace tolvane::naming_test
