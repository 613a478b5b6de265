/*
 * Reads each request node once into a NodeModel: its nested names, generic parameters and
 * annotations, then the parts its kind uses (struct fields with slot type and default, enumerants,
 * interface methods and superclasses, or const and annotation type and value). Every name and text
 * is read through guarded, so a read that throws is kept as the member's error instead of ending
 * the read. read_doc_comments then fills doc fields on models already in the map, matching member
 * entries to fields, enumerants or methods by position.
 */
#include "model/model.h"

#include "model/naming.h"

namespace tolvane {

namespace {

// A name read now and kept, readable or not.
template <class Read>
Result<std::string_view> kept_name(Read&& read) {
    // A throw from the message library while reading becomes the error held in the Result, so
    // read_node carries on with the other members.
    return guarded([&]() -> Result<std::string_view> { return read(); });
}

// A text read now and kept, readable or not.
Result<std::string_view> kept_text(capnp::Text::Reader text) {
    return guarded([&]() -> Result<std::string_view> { return read_text(text, TextRole::DocComment); });
}

template <class Members>
void read_member_docs(capnp::List<schema::Node::SourceInfo::Member>::Reader docs, Members& members) {
    // Entries pair up by position and the loop stops at the shorter list: with 3 doc entries and 2
    // fields, only fields 0 and 1 get a doc, and the third entry is passed over.
    for (unsigned i = 0; i < docs.size() && i < members.size(); ++i) members[i].doc = kept_text(docs[i].getDocComment());
}

// A member name that could not be read or is refused, with the node it
// belongs to in front ("x.capnp:S": …), so that the message names the
// schema file and the declaration.
Result<std::string_view> in_node(schema::Node::Reader node, Result<std::string_view> name) {
    // A readable name passes through untouched, so the node's display name is only read when there
    // is an error to prefix.
    if (name) return name;
    auto display = kept_name([&] { return read_text(node.getDisplayName(), TextRole::FileName); });
    // When the display name cannot be read either, the member's own error is returned without a
    // prefix.
    if (!display) return name;
    return fail(quote(*display) + ": " + name.error().message);
}

}  // namespace

NodeModel read_node(schema::Node::Reader node) {
    NodeModel model;
    model.reader = node;
    // Only file nodes keep a display name; for other nodes it is read only on in_node's error
    // path.
    if (node.which() == schema::Node::FILE) {
        model.display_name = kept_name([&] { return read_text(node.getDisplayName(), TextRole::FileName); });
    }
    for (auto nested : node.getNestedNodes()) {
        model.nested.push_back({nested.getId(), kept_name([&] { return read_text(nested.getName(), TextRole::Name); })});
    }
    for (auto parameter : node.getParameters()) {
        // As Rust spells it: a keyword or `_` takes a "_" (Self -> Self_).
        model.parameters.push_back(kept_name([&]() -> Result<std::string_view> {
            // TRY returns the read error before type_parameter_name sees the text, so an
            // unreadable parameter name keeps that error.
            return type_parameter_name(TRY(read_text(parameter.getName(), TextRole::Name)));
        }));
    }
    model.annotations = node.getAnnotations();

    switch (node.which()) {
        case schema::Node::STRUCT: {
            auto fields = node.getStruct().getFields();
            model.fields.reserve(fields.size());
            // An index loop rather than range-for, so entry.index records each field's position in
            // the struct's list.
            for (unsigned i = 0; i < fields.size(); ++i) {
                auto field = fields[i];
                FieldModel entry;
                entry.reader = field;
                entry.index = i;
                entry.annotations = field.getAnnotations();
                entry.name = in_node(node, kept_name([&] { return get_field_name(field); }));
                // Group fields leave type and default_value as default readers; only slots carry
                // them.
                if (field.which() == schema::Field::SLOT) {
                    auto slot = field.getSlot();
                    entry.type = slot.getType();
                    entry.default_value = slot.getDefaultValue();
                }
                model.fields.push_back(std::move(entry));
            }
            break;
        }
        case schema::Node::ENUM:
            for (auto enumerant : node.getEnum().getEnumerants()) {
                model.enumerants.push_back(
                    {in_node(node, kept_name([&] { return get_enumerant_name(enumerant); })),
                     enumerant.getAnnotations()});
            }
            break;
        case schema::Node::INTERFACE: {
            auto interface = node.getInterface();
            for (auto method : interface.getMethods()) {
                model.methods.push_back({method, kept_name([&] { return read_text(method.getName(), TextRole::Name); }),
                                         method.getParamBrand(), method.getResultBrand()});
            }
            for (auto super : interface.getSuperclasses()) model.superclasses.push_back({super.getId(), super.getBrand()});
            break;
        }
        case schema::Node::CONST:
            model.type = node.getConst().getType();
            model.value = node.getConst().getValue();
            break;
        case schema::Node::ANNOTATION: model.type = node.getAnnotation().getType(); break;
        default: break;
    }
    return model;
}

void read_doc_comments(capnp::List<schema::Node::SourceInfo>::Reader infos,
                       std::unordered_map<uint64_t, NodeModel>& nodes) {
    for (auto info : infos) {
        auto found = nodes.find(info.getId());
        // Source info for a node the map does not hold is skipped.
        if (found == nodes.end()) continue;
        NodeModel& node = found->second;
        node.doc = kept_text(info.getDocComment());
        auto members = info.getMembers();
        // Every list gets the same member entries; in a model from read_node only the node's own
        // kind fills one of them, so the other two loops do nothing.
        read_member_docs(members, node.fields);
        read_member_docs(members, node.enumerants);
        read_member_docs(members, node.methods);
    }
}

}  // namespace tolvane
