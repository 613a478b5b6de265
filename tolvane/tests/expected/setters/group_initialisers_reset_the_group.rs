// == Foo.plain
#[inline]
pub fn init_plain(self, ) -> crate::setters_capnp::foo::plain::Builder<'a> {
    self.builder.set_data_field::<i32>(5, 0i32);
    self.builder.set_bool_field(2, false);
    self.builder.set_data_field::<u16>(12, 0u16);
    self.builder.into()
}
// == Foo.withPointers
#[inline]
pub fn init_with_pointers(mut self, ) -> crate::setters_capnp::foo::with_pointers::Builder<'a> {
    self.builder.set_data_field::<u16>(13, 0);
    self.builder.reborrow().get_pointer_field(12).clear();
    self.builder.set_data_field::<f32>(7, 0f32);
    self.builder.reborrow().get_pointer_field(13).clear();
    self.builder.set_data_field::<u16>(16, 0u16);
    self.builder.into()
}
// == Gen.grp
#[inline]
pub fn init_grp(mut self, ) -> crate::setters_capnp::gen_::grp::Builder<'a,T> {
    self.builder.reborrow().get_pointer_field(2).clear();
    self.builder.into()
}
// == Holder.g
#[inline]
pub fn init_g(mut self, ) -> crate::setters_capnp::holder::g::Builder<'a> {
    self.builder.set_data_field::<u16>(0, 1);
    self.builder.set_data_field::<i32>(1, 0i32);
    self.builder.reborrow().get_pointer_field(0).clear();
    self.builder.into()
}
