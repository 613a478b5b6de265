// Cap'n Proto values as static arrays of words that the runtime reads in place.
#pragma once

#include <string_view>

#include "model/context.h"
#include "base/formatted_text.h"

namespace tolvane {

// Who sees a word array: the module's own items only, or the whole crate
// ("pub(crate) static").
enum class Visibility { Private, Crate };

// «pub»static «name»: [«capnp»::Word; n] = [ ...words... ];  for a whole node.
Result<FormattedText> node_word_array_declaration(const GeneratorContext& ctx, std::string_view name,
                                                  const NodeModel& node, Visibility visibility);
// The same for the target of a pointer value.
Result<FormattedText> word_array_declaration(const GeneratorContext& ctx, std::string_view name,
                                             capnp::AnyPointer::Reader value, Visibility visibility);
// pub static «name»: «capnp»::constant::Reader<«type»> = { WORDS, ARENA, reader };
Result<FormattedText> generate_pointer_constant(const GeneratorContext& ctx, std::string_view name,
                                                schema::Type::Reader type, capnp::AnyPointer::Reader value);

}  // namespace tolvane
