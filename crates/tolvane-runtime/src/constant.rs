//! Constants of pointer type, read in place from words compiled into the program.

use core::marker::PhantomData;

use crate::private::arena::GeneratedCodeArena;
use crate::private::layout::PointerReader;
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
        let root = PointerReader::of_words(self.arena.words());
        FromPointerReader::get_from_pointer(&root, None)
    }
}
