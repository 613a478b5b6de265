    impl  Client {
        pub fn get_foo_request(&self) -> ::capnp::capability::Request<crate::fixture_capnp::calc::get_foo_params::Owned,crate::fixture_capnp::calc::get_foo_results::Owned> {
            self.client.new_call(_private::TYPE_ID, 0, ::core::option::Option::None)
        }
        pub fn type_request(&self) -> ::capnp::capability::Request<crate::fixture_capnp::calc::type_params::Owned,crate::fixture_capnp::key::Owned> {
            self.client.new_call(_private::TYPE_ID, 1, ::core::option::Option::None)
        }
        pub fn write_request(&self) -> ::capnp::capability::StreamingRequest<crate::fixture_capnp::key::Owned> {
            self.client.new_streaming_call(_private::TYPE_ID, 2, ::core::option::Option::None)
        }
        pub fn chunk_request(&self) -> ::capnp::capability::StreamingRequest<crate::fixture_capnp::calc::chunk_params::Owned> {
            self.client.new_streaming_call(_private::TYPE_ID, 3, ::core::option::Option::None)
        }
    }
