// Hand-built requests for tests: a compiled fixture's request with one field
// changed through the builder API, for faults the schema compiler never sends.
#pragma once

#include <capnp/message.h>
#include <capnp/serialize.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

#include "support/fixture.h"

namespace tolvane::testing {

// The bytes of a copy of `f`'s request in which `edit` has been applied to the
// field `field_name` of the struct `struct_name`.
template <class Edit>
std::string edited_request(const Fixture& f, std::string_view struct_name, std::string_view field_name, Edit edit) {
    capnp::MallocMessageBuilder message;
    message.setRoot(f.request());
    uint64_t id = f.id(struct_name);
    for (auto node : message.getRoot<schema::CodeGeneratorRequest>().getNodes()) {
        if (node.getId() != id) continue;
        for (auto field : node.getStruct().getFields()) {
            if (std::string_view(field.getName().cStr()) == field_name) edit(field);
        }
    }
    auto words = capnp::messageToFlatArray(message);
    auto bytes = words.asBytes();
    return std::string(bytes.begin(), bytes.end());
}

// A fixture over such an edited request.
template <class Edit>
Fixture with_field_edited(const Fixture& f, std::string_view struct_name, std::string_view field_name, Edit edit) {
    return Fixture::from_request(edited_request(f, struct_name, field_name, edit));
}

// The bytes of a copy of the request `bytes` after `edit` has changed it.
inline std::string edited_whole_request(std::string_view bytes,
                                        const std::function<void(schema::CodeGeneratorRequest::Builder)>& edit) {
    auto message = RequestMessage::from_bytes(bytes);
    EXPECT_TRUE(message.has_value());
    capnp::MallocMessageBuilder copy;
    copy.setRoot((*message)->root());
    edit(copy.getRoot<schema::CodeGeneratorRequest>());
    auto words = capnp::messageToFlatArray(copy);
    auto out = words.asBytes();
    return std::string(out.begin(), out.end());
}

// The node of an edited request with this id (the test fails when it is absent).
inline schema::Node::Builder node_with_id(schema::CodeGeneratorRequest::Builder request, uint64_t id) {
    for (auto node : request.getNodes()) {
        if (node.getId() == id) return node;
    }
    ADD_FAILURE() << "no node " << id;
    return request.getNodes()[0];
}

}  // namespace tolvane::testing
