//! Constants of pointer type, read in place from words compiled into the program.

use core::marker::PhantomData;

use crate::private::arena::GeneratedCodeArena;
use crate::private::arena::ArenaRef;
use crate::private::layout::{Caps, PointerReader};
use crate::traits::{FromPointerReader, Owned};
use crate::Result;

pub struct Reader<T> {
    phantom: PhantomData<T>,
    arena: &'static GeneratedCodeArena,
}

impl<T> Reader<T> {
    pub const fn new(arena: &'static GeneratedCodeArena) -> Reader<T> {
        Reader { phantom: PhantomData, arena }
    }
}

impl<T: Owned> Reader<T> {
    pub fn get(&self) -> Result<<T as Owned>::Reader<'static>> {
        let root = PointerReader::root(ArenaRef::Words(self.arena.words()), Caps::None, i32::MAX);
        FromPointerReader::get_from_pointer(&root, None)
    }
}
