// A light model of the request's nodes, read once when the context is built
// and shared by every emitter. Following a pointer of the message costs the
// reader's traversal budget again on each read, so the parts behind pointers
// (member lists, names, types, default values, annotations, brands) are read
// here once and kept as views into the message; the readers kept alongside
// answer only what lies in their own data sections (kinds, ids, offsets,
// discriminants), which costs nothing to read again.
//
// A name that cannot be read is kept as its error, so that the run fails
// only where generation uses it, as it would reading the message directly.
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "request/request.h"

namespace tolvane {

using Annotations = capnp::List<schema::Annotation>::Reader;

struct FieldModel {
    schema::Field::Reader reader;
    unsigned index = 0;                  // position in the struct's field list
    Result<std::string_view> name;       // its rust.name, else its schema name (get_field_name)
    Annotations annotations;
    schema::Type::Reader type;           // slots only
    schema::Value::Reader default_value;  // slots only
    Result<std::string_view> doc;        // its doc comment (read only for --doc-comments)

    schema::Field::Which which() const { return reader.which(); }
    uint16_t discriminant() const { return reader.getDiscriminantValue(); }
    bool in_union() const { return discriminant() != schema::Field::NO_DISCRIMINANT; }
    uint32_t offset() const { return reader.getSlot().getOffset(); }
    bool had_explicit_default() const { return reader.getSlot().getHadExplicitDefault(); }
    uint64_t group_id() const { return reader.getGroup().getTypeId(); }
};

struct EnumerantModel {
    Result<std::string_view> name;  // its rust.name, else its schema name (get_enumerant_name)
    Annotations annotations;
    Result<std::string_view> doc = std::string_view();
};

struct MethodModel {
    schema::Method::Reader reader;
    Result<std::string_view> name;
    schema::Brand::Reader param_brand;
    schema::Brand::Reader result_brand;
    Result<std::string_view> doc = std::string_view();

    uint64_t param_struct() const { return reader.getParamStructType(); }
    uint64_t result_struct() const { return reader.getResultStructType(); }
};

struct SuperclassModel {
    uint64_t id;
    schema::Brand::Reader brand;
};

struct NestedModel {
    uint64_t id;
    Result<std::string_view> name;
};

struct NodeModel {
    schema::Node::Reader reader;
    unsigned index = 0;  // position in the request's node list
    Result<std::string_view> display_name;  // files only
    std::vector<NestedModel> nested;
    std::vector<Result<std::string_view>> parameters;  // the generic parameters' names
    Annotations annotations;
    std::vector<FieldModel> fields;            // structs
    std::vector<EnumerantModel> enumerants;    // enums
    std::vector<MethodModel> methods;          // interfaces
    std::vector<SuperclassModel> superclasses;  // interfaces
    schema::Type::Reader type;                 // consts and annotations
    schema::Value::Reader value;               // consts
    Result<std::string_view> doc;              // its doc comment (read only for --doc-comments)

    uint64_t id() const { return reader.getId(); }
    uint64_t scope_id() const { return reader.getScopeId(); }
    schema::Node::Which which() const { return reader.which(); }
    bool is_generic() const { return reader.getIsGeneric(); }
};

// Reads every part of the node that generation uses. Throws what the message
// library throws on a malformed message (the caller is inside `guarded`).
NodeModel read_node(schema::Node::Reader node);

// Reads the doc comments of the request's source info into the models of
// the nodes and members they describe. Source info of a node the request
// does not hold, and member entries past the node's list, are passed over.
// A comment that cannot be read is kept as its error.
void read_doc_comments(capnp::List<schema::Node::SourceInfo>::Reader infos,
                       std::unordered_map<uint64_t, NodeModel>& nodes);

}  // namespace tolvane
