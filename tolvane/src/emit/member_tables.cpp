// The three u16 index tables over a struct's fields that the runtime's raw
// struct schema refers to: fields outside the union, union members by
// discriminant, all fields by name.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "emit/introspection.h"
#include "model/naming.h"

namespace tolvane {

namespace {

Result<const std::vector<FieldModel>*> struct_fields(const NodeModel& node) {
    if (node.which() != schema::Node::STRUCT) return fail("not a struct");
    return &node.fields;
}

// pub(crate) static «name» : &[u16] = &[3,0,1];
FormattedText index_table(std::string_view name, const std::vector<unsigned>& indices) {
    std::vector<std::string> numbers;
    for (unsigned index : indices) numbers.push_back(std::to_string(index));
    return render("pub(crate) static «name» : &[u16] = &[«indices»];"_t,
                  {{"name", name}, {"indices", join(numbers, ",")}});
}

}  // namespace

Result<FormattedText> generate_members_by_discriminant(const NodeModel& node) {
    const auto& fields = *TRY(struct_fields(node));
    std::vector<unsigned> nonunion;
    std::vector<std::pair<uint16_t, unsigned>> by_discriminant;  // (discriminant, field index)
    for (unsigned i = 0; i < fields.size(); ++i) {
        uint16_t discriminant = fields[i].discriminant();
        if (discriminant == schema::Field::NO_DISCRIMINANT) {
            nonunion.push_back(i);
        } else {
            by_discriminant.emplace_back(discriminant, i);
        }
    }
    std::sort(by_discriminant.begin(), by_discriminant.end());

    std::vector<unsigned> members;
    for (const auto& [discriminant, index] : by_discriminant) {
        if (discriminant != members.size()) {
            panic("union discriminants of node " + std::to_string(node.id()) + " are not 0, 1, 2, ...: " +
                  "discriminant " + std::to_string(discriminant) + " stands at position " +
                  std::to_string(members.size()));
        }
        members.push_back(index);
    }
    return FormattedText(std::vector<FormattedText>{index_table("NONUNION_MEMBERS", nonunion),
                                                    index_table("MEMBERS_BY_DISCRIMINANT", members)});
}

Result<FormattedText> generate_members_by_name(const NodeModel& node) {
    const auto& fields = *TRY(struct_fields(node));
    std::vector<std::pair<std::string, unsigned>> named;  // (field name, field index)
    for (unsigned i = 0; i < fields.size(); ++i) {
        // A field whose name cannot be read is left out of the table.
        if (fields[i].name) named.emplace_back(std::string(*fields[i].name), i);
    }
    // std::string compares bytes as unsigned chars: UTF-8 byte order, 'Z' before 'a'.
    std::stable_sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    std::vector<unsigned> indices;
    for (const auto& entry : named) indices.push_back(entry.second);
    return FormattedText(std::vector<FormattedText>{index_table("MEMBERS_BY_NAME", indices)});
}

}  // namespace tolvane
