//! Items that only generated code uses.

pub mod arena;
pub mod capability;
pub mod layout;
