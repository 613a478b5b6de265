use crate::any_pointer;
use crate::capability::{Params, Results};
use crate::traits::Owned;

/// The parameters of a call, given the type the method declares.
pub fn internal_get_typed_params<T: Owned>(typeless: Params<any_pointer::Owned>) -> Params<T> {
    Params::new(typeless.hook)
}

/// The results of a call, given the type the method declares.
pub fn internal_get_typed_results<T: Owned>(typeless: Results<any_pointer::Owned>) -> Results<T> {
    Results::new(typeless.hook)
}
