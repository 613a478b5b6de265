#include "request/request_checks.h"

#include <string>
#include <unordered_set>

#include "model/naming.h"

namespace tolvane {

namespace {

bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

Result<> check_name(uint64_t node_id, capnp::Text::Reader text) {
    std::string_view name = TRY(read_text(text));
    if (!is_identifier(name)) {
        return fail("node " + std::to_string(node_id) + " gives the name " + quote(name) +
                    ", which is not an identifier");
    }
    return {};
}

template <class List>
Result<> check_size(uint64_t node_id, List list, std::string_view what) {
    if (list.size() > MAX_MEMBERS) {
        return fail("node " + std::to_string(node_id) + " has " + std::to_string(list.size()) + " " +
                    std::string(what) + "; at most " + std::to_string(MAX_MEMBERS) + " are allowed");
    }
    return {};
}

// Checks the size of a list of named members, then each name.
template <class List>
Result<> check_names(uint64_t node_id, List list, std::string_view what) {
    TRY_VOID(check_size(node_id, list, what));
    for (auto member : list) TRY_VOID(check_name(node_id, member.getName()));
    return {};
}

}  // namespace

bool is_identifier(std::string_view name) {
    if (name.empty() || ascii_digit(name.front())) return false;
    for (char c : name) {
        if (!ascii_letter(c) && !ascii_digit(c) && c != '_') return false;
    }
    return true;
}

Result<> check_node(schema::Node::Reader node) {
    uint64_t id = node.getId();
    for (auto nested : node.getNestedNodes()) TRY_VOID(check_name(id, nested.getName()));
    TRY_VOID(check_names(id, node.getParameters(), "generic parameters"));
    switch (node.which()) {
        case schema::Node::STRUCT: TRY_VOID(check_names(id, node.getStruct().getFields(), "fields")); break;
        case schema::Node::ENUM: TRY_VOID(check_names(id, node.getEnum().getEnumerants(), "enumerants")); break;
        case schema::Node::INTERFACE: {
            auto methods = node.getInterface().getMethods();
            TRY_VOID(check_names(id, methods, "methods"));
            for (auto method : methods) {
                TRY_VOID(check_names(id, method.getImplicitParameters(), "generic parameters"));
            }
            break;
        }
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
        if (!ids.insert(node.getId()).second) {
            return fail("node id " + std::to_string(node.getId()) + " appears twice in the request");
        }
        TRY_VOID(check_node(node));
    }
    return {};
}

}  // namespace tolvane
