// == Foo.nums
#[inline]
pub fn set_nums(&mut self, value: impl ::capnp::traits::SetterInput<::capnp::primitive_list::Owned<i32>>) -> ::capnp::Result<()> {
    ::capnp::traits::SetterInput::set_pointer_builder(self.builder.reborrow().get_pointer_field(2), value, false)
}
#[inline]
pub fn init_nums(self, size: u32) -> ::capnp::primitive_list::Builder<'a,i32> {
    ::capnp::traits::FromPointerBuilder::init_pointer(self.builder.get_pointer_field(2), size)
}
// == Foo.names
#[inline]
pub fn set_names(&mut self, value: impl ::capnp::traits::SetterInput<::capnp::text_list::Owned>) -> ::capnp::Result<()> {
    ::capnp::traits::SetterInput::set_pointer_builder(self.builder.reborrow().get_pointer_field(3), value, false)
}
#[inline]
pub fn init_names(self, size: u32) -> ::capnp::text_list::Builder<'a> {
    ::capnp::traits::FromPointerBuilder::init_pointer(self.builder.get_pointer_field(3), size)
}
// == Foo.colors
#[inline]
pub fn set_colors(&mut self, value: impl ::capnp::traits::SetterInput<::capnp::enum_list::Owned<crate::setters_capnp::Color>>) -> ::capnp::Result<()> {
    ::capnp::traits::SetterInput::set_pointer_builder(self.builder.reborrow().get_pointer_field(4), value, false)
}
#[inline]
pub fn init_colors(self, size: u32) -> ::capnp::enum_list::Builder<'a,crate::setters_capnp::Color> {
    ::capnp::traits::FromPointerBuilder::init_pointer(self.builder.get_pointer_field(4), size)
}
// == Foo.points
#[inline]
pub fn set_points(&mut self, value: ::capnp::struct_list::Reader<'_,crate::setters_capnp::point::Owned>) -> ::capnp::Result<()> {
    ::capnp::traits::SetterInput::set_pointer_builder(self.builder.reborrow().get_pointer_field(5), value, false)
}
#[inline]
pub fn init_points(self, size: u32) -> ::capnp::struct_list::Builder<'a,crate::setters_capnp::point::Owned> {
    ::capnp::traits::FromPointerBuilder::init_pointer(self.builder.get_pointer_field(5), size)
}
// == Foo.blobs
#[inline]
pub fn set_blobs(&mut self, value: ::capnp::data_list::Reader<'_>) -> ::capnp::Result<()> {
    ::capnp::traits::SetterInput::set_pointer_builder(self.builder.reborrow().get_pointer_field(6), value, false)
}
#[inline]
pub fn init_blobs(self, size: u32) -> ::capnp::data_list::Builder<'a> {
    ::capnp::traits::FromPointerBuilder::init_pointer(self.builder.get_pointer_field(6), size)
}
// == Foo.nested
#[inline]
pub fn set_nested(&mut self, value: ::capnp::list_list::Reader<'_,::capnp::primitive_list::Owned<i32>>) -> ::capnp::Result<()> {
    ::capnp::traits::SetterInput::set_pointer_builder(self.builder.reborrow().get_pointer_field(7), value, false)
}
#[inline]
pub fn init_nested(self, size: u32) -> ::capnp::list_list::Builder<'a,::capnp::primitive_list::Owned<i32>> {
    ::capnp::traits::FromPointerBuilder::init_pointer(self.builder.get_pointer_field(7), size)
}
