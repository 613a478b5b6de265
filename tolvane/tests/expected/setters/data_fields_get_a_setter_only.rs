// == Foo.nothing
#[inline]
pub fn set_nothing(&mut self, _value: ())  {
}
// == Foo.flag
#[inline]
pub fn set_flag(&mut self, value: bool)  {
    self.builder.set_bool_field(0, value);
}
// == Foo.flagOn
#[inline]
pub fn set_flag_on(&mut self, value: bool)  {
    self.builder.set_bool_field_mask(1, value, true);
}
// == Foo.count
#[inline]
pub fn set_count(&mut self, value: u32)  {
    self.builder.set_data_field::<u32>(1, value);
}
// == Foo.ratio
#[inline]
pub fn set_ratio(&mut self, value: f64)  {
    self.builder.set_data_field_mask::<f64>(1, value, 4609434218613702656u64);
}
// == Foo.small
#[inline]
pub fn set_small(&mut self, value: i8)  {
    self.builder.set_data_field_mask::<i8>(1, value, -1);
}
// == Foo.color
#[inline]
pub fn set_color(&mut self, value: crate::setters_capnp::Color)  {
    self.builder.set_data_field::<u16>(1, value as u16);
}
// == Foo.shade
#[inline]
pub fn set_shade(&mut self, value: crate::setters_capnp::Color)  {
    self.builder.set_data_field_mask::<u16>(8, value as u16, 1);
}
