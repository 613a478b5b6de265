/*
 * Checks what the request says about each node before anything is built from it. Each list of
 * named members is size-checked first, and then every name in it is read as UTF-8 and tested as an
 * identifier. Brands are walked through their scopes, bindings and bound types, and list element
 * types are followed down to the brands inside them. check_nodes refuses a repeated id and then
 * runs check_node on each node, while check_requested_files bounds only the counts of files and
 * imports. The first failure ends the walk and becomes an error that names the node id.
 */
#include "request/request_checks.h"

#include <string>
#include <unordered_set>


namespace tolvane {

namespace {

bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

// A text that is not UTF-8 keeps read_text's message, prefixed with the node id; a valid text then
// stands or falls on the identifier test alone.
Result<> check_name(uint64_t node_id, capnp::Text::Reader text) {
    auto read = read_text(text, TextRole::Name);
    if (!read) return fail("node " + std::to_string(node_id) + ": " + read.error().message);
    std::string_view name = *read;
    if (!is_identifier(name)) {
        return fail("node " + std::to_string(node_id) + " gives the name " + quote(name) +
                    ", which is not an identifier");
    }
    return {};
}

template <class List>
Result<> check_size(uint64_t node_id, List list, std::string_view what) {
    // A list of exactly MAX_MEMBERS passes: 65536 members take indexes 0 through 65535, which all
    // fit in 16 bits, while 65537 members fail.
    if (list.size() > MAX_MEMBERS) {
        return fail("node " + std::to_string(node_id) + " has " + std::to_string(list.size()) + " " +
                    std::string(what) + "; at most " + std::to_string(MAX_MEMBERS) + " are allowed");
    }
    return {};
}

// Checks the size of a list of named members, then each name.
template <class List>
Result<> check_names(uint64_t node_id, List list, std::string_view what) {
    // The size comes first, so an oversized list fails before any of its names is read.
    TRY_VOID(check_size(node_id, list, what));
    for (auto member : list) TRY_VOID(check_name(node_id, member.getName()));
    return {};
}

}  // namespace

bool is_identifier(std::string_view name) {
    // "_x1" passes, "1x" fails on its first byte, "a-b" fails at the dash, and an empty name
    // fails. A byte of 128 or above is neither a letter nor a digit here, so any non-ASCII name
    // fails.
    if (name.empty() || ascii_digit(name.front())) return false;
    for (char c : name) {
        if (!ascii_letter(c) && !ascii_digit(c) && c != '_') return false;
    }
    return true;
}

namespace {

// check_type and check_brand call each other, so one must be declared before both are defined.
Result<> check_brand(uint64_t node_id, schema::Brand::Reader brand);

// The brands inside a type: of a struct, enum or interface, and of a list's
// element type. The message reader's nesting limit bounds the recursion.
Result<> check_type(uint64_t node_id, schema::Type::Reader type) {
    // Any other discriminant carries no brand and passes, including anyPointer and a kind the
    // schema does not define.
    switch (type.which()) {
        case schema::Type::LIST: return check_type(node_id, type.getList().getElementType());
        case schema::Type::ENUM: return check_brand(node_id, type.getEnum().getBrand());
        case schema::Type::STRUCT: return check_brand(node_id, type.getStruct().getBrand());
        case schema::Type::INTERFACE: return check_brand(node_id, type.getInterface().getBrand());
        default: return {};
    }
}

// A brand's scopes, each scope's bindings and the types bound, all the way down.
Result<> check_brand(uint64_t node_id, schema::Brand::Reader brand) {
    auto scopes = brand.getScopes();
    TRY_VOID(check_size(node_id, scopes, "brand scopes in one brand"));
    for (auto scope : scopes) {
        // Only a bind scope has a list of bindings to walk; any other scope has nothing more to
        // check.
        if (scope.which() != schema::Brand::Scope::BIND) continue;
        auto bindings = scope.getBind();
        TRY_VOID(check_size(node_id, bindings, "bindings in one brand scope"));
        for (auto binding : bindings) {
            // Only a type binding holds a type to walk; any other binding is skipped.
            if (binding.which() == schema::Brand::Binding::TYPE) TRY_VOID(check_type(node_id, binding.getType()));
        }
    }
    return {};
}

// An annotation list: its length, and the brand of each annotation.
Result<> check_annotations(uint64_t node_id, capnp::List<schema::Annotation>::Reader annotations) {
    TRY_VOID(check_size(node_id, annotations, "annotations in one list"));
    for (auto annotation : annotations) TRY_VOID(check_brand(node_id, annotation.getBrand()));
    return {};
}

}  // namespace

Result<> check_node(schema::Node::Reader node) {
    uint64_t id = node.getId();
    // These three lists exist on every node kind, so they are checked before the switch on the
    // kind.
    TRY_VOID(check_names(id, node.getNestedNodes(), "nested nodes"));
    TRY_VOID(check_names(id, node.getParameters(), "generic parameters"));
    TRY_VOID(check_annotations(id, node.getAnnotations()));
    switch (node.which()) {
        case schema::Node::STRUCT: {
            auto fields = node.getStruct().getFields();
            TRY_VOID(check_names(id, fields, "fields"));
            // A slot field's type may hold brands; any other field has no type here and only its
            // annotations are walked.
            for (auto field : fields) {
                TRY_VOID(check_annotations(id, field.getAnnotations()));
                if (field.which() == schema::Field::SLOT) TRY_VOID(check_type(id, field.getSlot().getType()));
            }
            break;
        }
        case schema::Node::ENUM: {
            auto enumerants = node.getEnum().getEnumerants();
            TRY_VOID(check_names(id, enumerants, "enumerants"));
            for (auto enumerant : enumerants) TRY_VOID(check_annotations(id, enumerant.getAnnotations()));
            break;
        }
        case schema::Node::INTERFACE: {
            auto interface = node.getInterface();
            auto methods = interface.getMethods();
            TRY_VOID(check_names(id, methods, "methods"));
            for (auto method : methods) {
                // Implicit parameters are named like a node's generic parameters, so they are
                // checked the same way and use the same wording in the error.
                TRY_VOID(check_names(id, method.getImplicitParameters(), "generic parameters"));
                TRY_VOID(check_annotations(id, method.getAnnotations()));
                TRY_VOID(check_brand(id, method.getParamBrand()));
                TRY_VOID(check_brand(id, method.getResultBrand()));
            }
            auto superclasses = interface.getSuperclasses();
            TRY_VOID(check_size(id, superclasses, "superclasses"));
            for (auto superclass : superclasses) TRY_VOID(check_brand(id, superclass.getBrand()));
            break;
        }
        // Const and annotation nodes each hold one type. File nodes and unknown kinds fall to the
        // default case, with only the common lists checked.
        case schema::Node::CONST: TRY_VOID(check_type(id, node.getConst().getType())); break;
        case schema::Node::ANNOTATION: TRY_VOID(check_type(id, node.getAnnotation().getType())); break;
        default: break;
    }
    return {};
}

Result<> check_nodes(schema::CodeGeneratorRequest::Reader request) {
    // A list of millions of empty nodes costs next to nothing in the message
    // (elements of size zero) and all of them read as id 0: refusing a repeated
    // id ends it at the second element.
    std::unordered_set<uint64_t> ids;
    for (auto node : request.getNodes()) {
        // The second member of insert's result is false when the id is already in the set, so the
        // second node with a given id fails.
        if (!ids.insert(node.getId()).second) {
            return fail("node id " + std::to_string(node.getId()) + " appears twice in the request");
        }
        TRY_VOID(check_node(node));
    }
    return {};
}

Result<> check_requested_files(schema::CodeGeneratorRequest::Reader request) {
    auto files = request.getRequestedFiles();
    // Only counts are checked here, first of the files and then of each file's imports; no name is
    // read.
    if (files.size() > MAX_MEMBERS) {
        return fail("the request names " + std::to_string(files.size()) + " files; at most " +
                    std::to_string(MAX_MEMBERS) + " are allowed");
    }
    for (auto file : files) {
        auto imports = file.getImports();
        if (imports.size() > MAX_MEMBERS) {
            return fail("requested file " + std::to_string(file.getId()) + " has " + std::to_string(imports.size()) +
                        " imports; at most " + std::to_string(MAX_MEMBERS) + " are allowed");
        }
    }
    return {};
}

}  // namespace tolvane
