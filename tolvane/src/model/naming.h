// Every spelling of a generated name: case conversion, keyword escaping, the
// rust.name annotation, file stems.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "request/request.h"

namespace tolvane {

// Annotation ids that steer generation (matched by id alone).
inline constexpr uint64_t NAME_ANNOTATION_ID = 0xc2fe4c6d100166d0ULL;           // rust.name
inline constexpr uint64_t PARENT_MODULE_ANNOTATION_ID = 0xabee386cd1450364ULL;  // rust.parentModule
inline constexpr uint64_t OPTION_ANNOTATION_ID = 0xabfef22c4ee1964eULL;         // Rust.option

// How a schema name becomes a generated name: Module for anything written
// bare in snake case, Constant for a constant (upper-cased where it is
// written, so the keywords of 2018 and later need no escape), Exact for a
// name kept as it is.
enum class NameKind { Module, Constant, Exact };

// fooBar -> foo_bar; XMLParser -> x_m_l_parser; Person -> person.
std::string camel_to_snake_case(std::string_view name);
// bare_identifier of camel_to_snake_case: Type -> type_, Try -> try_.
std::string module_name(std::string_view name);
// camel_to_snake_case plus "_" after a word of the first edition's table
// only: type -> type_ (TYPE_), async stays async (ASYNC); _ -> __, and "_"
// before a name that cannot start an identifier.
std::string constant_base_name(std::string_view name);
// max_size -> MAX_SIZE; maxSize -> MAXSIZE.
std::string snake_to_upper_case(std::string_view name);
// fooBar -> FooBar (ASCII only; the rest unchanged). Empty stays empty.
std::string capitalize_first_letter(std::string_view name);
// Exact: bare_identifier (an enum: Self -> Self_); Module: module_name;
// Constant: constant_base_name.
std::string capnp_name_to_rust_name(std::string_view name, NameKind kind);
// True for the 53 words of the first edition's table.
bool is_keyword(std::string_view word);
// True for async, await, dyn, gen and try: strict keywords from the 2018
// edition on (gen from 2024), which module_name escapes too.
bool is_edition_keyword(std::string_view word);
// True for a word that cannot stand bare where a name is written: a word of
// either table, `Self` or `_`.
bool is_reserved_word(std::string_view word);
// Whether the first character of `name` can start an identifier (a letter
// or "_"; XID_Start beyond ASCII).
bool starts_identifier(std::string_view name);
// Whether `name` is an identifier as rustc reads one: a first character
// that can start one, then letters, digits and "_" of any script
// (XID_Continue). Keywords are identifiers here; rustc takes the text in
// NFC, as written or not.
bool is_identifier_text(std::string_view name);
// True for the keywords and reserved words of rustc's editions up to 2021
// (type, crate, self, Self, async, try, …); the first edition's table has a
// few words more that rustc takes as names (be, once, pure, …).
bool is_rust_keyword(std::string_view word);
// Why `segment` cannot be a segment of a module path written in generated
// code (a parent module), as a clause to follow it in a message (", a
// keyword: write it r#type"), or none: it is an identifier or a raw one
// (r#type) and names a module (not _, self, super, crate or Self, which
// cannot be raw either).
std::optional<std::string> module_segment_fault(std::string_view segment);
// `name` as an identifier where it stands bare (a module, an enum, a
// variant, a type parameter): a reserved word takes "_" after it (type ->
// type_, Self -> Self_, _ -> __), a name that cannot start an identifier
// takes "_" before it (2d -> _2d). Other names stay as they are.
std::string bare_identifier(std::string_view name);
// A type parameter's name (which the request checks to be an ASCII
// identifier) as Rust spells it: bare_identifier, and "_" after a name the
// generated module uses unqualified (Reader, Owned, Which, Option, Result,
// _T, …). The name itself, or its escaped form, which lives as long as the
// program.
std::string_view type_parameter_name(std::string_view name);

// The text of a rust.name annotation, checked to hold only characters that
// can be part of an identifier (XID_Continue: letters, digits, '_').
Result<std::string_view> name_annotation_value(schema::Annotation::Reader annotation);
// The first rust.name of the field (enumerant), else its schema name; an
// empty rust.name is an error.
Result<std::string_view> get_field_name(schema::Field::Reader field);
Result<std::string_view> get_enumerant_name(schema::Enumerant::Reader enumerant);

// The stem as the start of a module name: every character that cannot
// continue an identifier becomes "_", and "_" goes first when the first one
// cannot start it. a.b -> a_b; my-file -> my_file; 1x -> _1x; ünï stays ünï.
std::string stem_identifier(std::string_view stem);

// The Rust variant of an enumerant, given its rust.name or schema name: the
// first letter capitalised (dataType -> DataType), then bare_identifier
// (self -> Self_). An empty name (an empty rust.name) is refused.
Result<std::string> enumerant_variant_name(std::string_view name);
// The variant of a union member in the Which enum, given its rust.name or
// schema name: the first letter capitalised (circle -> Circle), then
// bare_identifier (self -> Self_).
std::string union_variant_name(std::string_view name);
// The private module beside an enum, given the enum's name: its module_name
// (Kind -> kind, Dyn -> dyn_), with a further "_" when that is the enum's own
// name (a rust.name in snake case, type -> type_ -> type__), which the module
// would clash with.
std::string enum_module_name(std::string_view enum_name);
// The private constant holding a field's explicit pointer default:
// fooBar -> DEFAULT_FOO_BAR.
std::string default_constant_name(std::string_view field_name);

// The module of the implicit parameter or result struct of a method:
// getFoo -> get_foo_params, get_foo_results.
enum class MethodStructRole { Params, Results };
std::string implicit_struct_name(std::string_view method_name, MethodStructRole role);

// The module of a schema file: "«stem»_capnp" with the stem made an
// identifier (a/my-file.capnp -> my_file_capnp).
Result<std::string> root_module_name(std::string_view filename);

// a/b/c.capnp -> c; x.tar.capnp -> x.tar; .capnp -> .capnp.
Result<std::string> path_to_stem_string(const std::filesystem::path& path);

}  // namespace tolvane
