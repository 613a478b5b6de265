// == Gen.value
#[inline]
pub fn initn_value(self, length: u32) -> <T as ::capnp::traits::Owned>::Builder<'a> {
    ::capnp::any_pointer::Builder::new(self.builder.get_pointer_field(0)).initn_as(length)
}
#[inline]
pub fn set_value(&mut self, value: impl ::capnp::traits::SetterInput<T>) -> ::capnp::Result<()> {
    ::capnp::traits::SetterInput::set_pointer_builder(self.builder.reborrow().get_pointer_field(0), value, false)
}
#[inline]
pub fn init_value(self, ) -> <T as ::capnp::traits::Owned>::Builder<'a> {
    ::capnp::any_pointer::Builder::new(self.builder.get_pointer_field(0)).init_as()
}
