use crate::Word;

/// A read-only arena over words compiled into the program.
pub struct GeneratedCodeArena {
    words: &'static [Word],
}

impl GeneratedCodeArena {
    pub const fn new(words: &'static [Word]) -> Self {
        Self { words }
    }
}

impl GeneratedCodeArena {
    pub const fn words(&self) -> &'static [Word] {
        self.words
    }
}
