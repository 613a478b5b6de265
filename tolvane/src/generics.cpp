/*
 * Collects brand parameters as (scope id, index) pairs, each pair kept once in the order it was
 * first added.
 */
#include "generics.h"

namespace tolvane {

void BrandParams::add(uint64_t scope_id, uint16_t index) {
    // A linear scan skips duplicates. For example, add(5,0), add(5,1), add(5,0) leaves two pairs,
    // in that order.
    for (const auto& pair : pairs_)
        if (pair.first == scope_id && pair.second == index) return;
    pairs_.emplace_back(scope_id, index);
}

Result<> used_params_of_type(const GeneratorContext&, schema::Type::Reader, UsedParams&) { panic("used_params_of_type not built yet"); }
Result<> used_params_of_brand(const GeneratorContext&, uint64_t, schema::Brand::Reader, UsedParams&) { panic("used_params_of_brand not built yet"); }
Result<> used_params_of_group(const GeneratorContext&, uint64_t, UsedParams&) { panic("used_params_of_group not built yet"); }
Result<> get_ty_params_of_type_helper(const GeneratorContext&, BrandParams&, schema::Type::Reader) { panic("not built yet"); }
Result<> get_ty_params_of_brand_helper(const GeneratorContext&, BrandParams&, schema::Brand::Reader) { panic("not built yet"); }
Result<std::string> get_ty_params_of_brand(const GeneratorContext&, schema::Brand::Reader) { panic("get_ty_params_of_brand not built yet"); }
Result<std::vector<std::string>> get_params(const GeneratorContext&, uint64_t) { panic("get_params not built yet"); }

}  // namespace tolvane
