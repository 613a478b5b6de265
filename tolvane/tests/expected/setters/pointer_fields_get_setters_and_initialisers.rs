// == Foo.name
#[inline]
pub fn set_name(&mut self, value: impl ::capnp::traits::SetterInput<::capnp::text::Owned>)  {
    ::capnp::traits::SetterInput::set_pointer_builder(self.builder.reborrow().get_pointer_field(0), value, false).unwrap()
}
#[inline]
pub fn init_name(self, size: u32) -> ::capnp::text::Builder<'a> {
    self.builder.get_pointer_field(0).init_text(size)
}
// == Foo.blob
#[inline]
pub fn set_blob(&mut self, value: ::capnp::data::Reader<'_>)  {
    self.builder.reborrow().get_pointer_field(1).set_data(value);
}
#[inline]
pub fn init_blob(self, size: u32) -> ::capnp::data::Builder<'a> {
    self.builder.get_pointer_field(1).init_data(size)
}
// == Foo.point
#[inline]
pub fn set_point(&mut self, value: crate::setters_capnp::point::Reader<'_>) -> ::capnp::Result<()> {
    ::capnp::traits::SetterInput::set_pointer_builder(self.builder.reborrow().get_pointer_field(8), value, false)
}
#[inline]
pub fn init_point(self, ) -> crate::setters_capnp::point::Builder<'a> {
    ::capnp::traits::FromPointerBuilder::init_pointer(self.builder.get_pointer_field(8), 0)
}
// == Foo.svc
#[inline]
pub fn set_svc(&mut self, value: crate::setters_capnp::svc::Client)  {
    self.builder.reborrow().get_pointer_field(9).set_capability(value.client.hook);
}
// == Foo.any
#[inline]
pub fn init_any(self, ) -> ::capnp::any_pointer::Builder<'a> {
    let mut result = ::capnp::any_pointer::Builder::new(self.builder.get_pointer_field(10));
    result.clear();
    result
}
