// Every spelling of a generated name: case conversion, keyword escaping, the
// rust.name annotation, file stems.
#pragma once

#include <cstdint>
#include <filesystem>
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
// camel_to_snake_case plus "_" after a keyword of any edition: Type -> type_,
// Try -> try_.
std::string module_name(std::string_view name);
// camel_to_snake_case plus "_" after a word of the first edition's table
// only: type -> type_ (TYPE_), async stays async (ASYNC).
std::string constant_base_name(std::string_view name);
// max_size -> MAX_SIZE; maxSize -> MAXSIZE.
std::string snake_to_upper_case(std::string_view name);
// fooBar -> FooBar (ASCII only; the rest unchanged). Empty stays empty.
std::string capitalize_first_letter(std::string_view name);
// Exact: unchanged; Module: module_name; Constant: constant_base_name.
std::string capnp_name_to_rust_name(std::string_view name, NameKind kind);
// True for the 53 words of the first edition's table.
bool is_keyword(std::string_view word);
// True for async, await, dyn, gen and try: strict keywords from the 2018
// edition on (gen from 2024), which module_name escapes too.
bool is_edition_keyword(std::string_view word);

// The text of a rust.name annotation, checked to be '_' and alphanumerics.
Result<std::string_view> name_annotation_value(schema::Annotation::Reader annotation);
// The first rust.name of the field, else its schema name; an empty rust.name
// is an error.
Result<std::string_view> get_field_name(schema::Field::Reader field);
Result<std::string_view> get_enumerant_name(schema::Enumerant::Reader enumerant);

// The stem as the start of a module name: every character that cannot
// continue an identifier becomes "_", and "_" goes first when the first one
// cannot start it. a.b -> a_b; my-file -> my_file; 1x -> _1x; ünï stays ünï.
std::string stem_identifier(std::string_view stem);

// The Rust variant of an enumerant, given its rust.name or schema name: the
// first letter capitalised (dataType -> DataType). An empty name (an empty
// rust.name) is refused.
Result<std::string> enumerant_variant_name(std::string_view name);
// The variant of a union member in the Which enum, given its rust.name or
// schema name: the first letter capitalised (circle -> Circle).
std::string union_variant_name(std::string_view name);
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
