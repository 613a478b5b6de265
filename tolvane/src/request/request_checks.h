// Checks on what the request says about one node, made once when the
// context is built, so that emitters can take names and list sizes as given:
// every name is an identifier and no list is longer than a 16-bit index reaches.
#pragma once

#include <cstddef>
#include <string_view>

#include "request/request.h"

namespace tolvane {

// The most parameters, fields, enumerants or methods a node may have: their
// indexes and code orders are 16-bit.
inline constexpr size_t MAX_MEMBERS = 65536;

// ASCII letters, digits and underscores, not starting with a digit, not empty.
bool is_identifier(std::string_view name);

// The names this node gives (its nested nodes, generic parameters, fields,
// enumerants, methods and their generic parameters) are valid UTF-8 and
// identifiers; every list it holds that generation reads (those, its
// superclasses, annotations, and the scopes and bindings of every brand in
// its types, methods, superclasses and annotations) is no longer than
// MAX_MEMBERS, checked before anything is built from it. The error names
// the node.
Result<> check_node(schema::Node::Reader node);
// check_node of every node of the request, each read once; no id may appear twice.
Result<> check_nodes(schema::CodeGeneratorRequest::Reader request);
// The requested files and the imports of each are no more than MAX_MEMBERS.
Result<> check_requested_files(schema::CodeGeneratorRequest::Reader request);

}  // namespace tolvane
