#include "codegen/context.h"

#include <gtest/gtest.h>

#include "support/fixture.h"

namespace tolvane {
namespace {

using testing::Fixture;

TEST(Context, ModulePathsFollowNestingGroupsAndNameKinds) {
    auto f = Fixture::compile(R"(
struct Person {
  enum Kind { a @0; }
  homeAddress :group { street @0 :Text; }
  struct Type {}
}
)", "foo-bar.capnp");
    EXPECT_EQ(f.ctx().get_qualified_module(f.id("")), "crate::foo_bar_capnp");
    EXPECT_EQ(f.ctx().get_qualified_module(f.id("Person")), "crate::foo_bar_capnp::person");
    EXPECT_EQ(f.ctx().get_qualified_module(f.id("Person.Kind")), "crate::foo_bar_capnp::person::Kind");
    EXPECT_EQ(f.ctx().get_qualified_module(f.id("Person.homeAddress")), "crate::foo_bar_capnp::person::home_address");
    EXPECT_EQ(f.ctx().get_qualified_module(f.id("Person.Type")), "crate::foo_bar_capnp::person::type_");
    EXPECT_EQ(*f.ctx().get_last_name(f.id("Person.Kind")), "Kind");
}

}  // namespace
}  // namespace tolvane
