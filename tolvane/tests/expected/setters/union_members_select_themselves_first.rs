// == Foo.none
#[inline]
pub fn set_none(&mut self, _value: ())  {
    self.builder.set_data_field::<u16>(9, 0);
}
// == Foo.label
#[inline]
pub fn set_label(&mut self, value: impl ::capnp::traits::SetterInput<::capnp::text::Owned>)  {
    self.builder.set_data_field::<u16>(9, 1);
    ::capnp::traits::SetterInput::set_pointer_builder(self.builder.reborrow().get_pointer_field(11), value, false).unwrap()
}
#[inline]
pub fn init_label(self, size: u32) -> ::capnp::text::Builder<'a> {
    self.builder.set_data_field::<u16>(9, 1);
    self.builder.get_pointer_field(11).init_text(size)
}
// == Foo.other
#[inline]
pub fn set_other(&mut self, value: crate::setters_capnp::point::Reader<'_>) -> ::capnp::Result<()> {
    self.builder.set_data_field::<u16>(9, 2);
    ::capnp::traits::SetterInput::set_pointer_builder(self.builder.reborrow().get_pointer_field(11), value, false)
}
#[inline]
pub fn init_other(self, ) -> crate::setters_capnp::point::Builder<'a> {
    self.builder.set_data_field::<u16>(9, 2);
    ::capnp::traits::FromPointerBuilder::init_pointer(self.builder.get_pointer_field(11), 0)
}
// == Gen.item
#[inline]
pub fn initn_item(self, length: u32) -> <T as ::capnp::traits::Owned>::Builder<'a> {
    self.builder.set_data_field::<u16>(0, 1);
    ::capnp::any_pointer::Builder::new(self.builder.get_pointer_field(1)).initn_as(length)
}
#[inline]
pub fn set_item(&mut self, value: impl ::capnp::traits::SetterInput<T>) -> ::capnp::Result<()> {
    self.builder.set_data_field::<u16>(0, 1);
    ::capnp::traits::SetterInput::set_pointer_builder(self.builder.reborrow().get_pointer_field(1), value, false)
}
#[inline]
pub fn init_item(self, ) -> <T as ::capnp::traits::Owned>::Builder<'a> {
    self.builder.set_data_field::<u16>(0, 1);
    ::capnp::any_pointer::Builder::new(self.builder.get_pointer_field(1)).init_as()
}
