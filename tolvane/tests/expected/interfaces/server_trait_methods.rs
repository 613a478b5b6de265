    pub trait Server<> : 'static  {
        fn get_foo(self: ::capnp::capability::Rc<Self>, _: GetFooParams<>, _: GetFooResults<>) -> impl ::core::future::Future<Output = Result<(), ::capnp::Error>> + 'static { ::core::future::ready(Err(::capnp::Error::unimplemented("method calc::Server::get_foo not implemented".to_string()))) }
        fn type_(self: ::capnp::capability::Rc<Self>, _: TypeParams<>, _: TypeResults<>) -> impl ::core::future::Future<Output = Result<(), ::capnp::Error>> + 'static { ::core::future::ready(Err(::capnp::Error::unimplemented("method calc::Server::type_ not implemented".to_string()))) }
        fn write(self: ::capnp::capability::Rc<Self>, _: WriteParams<>) -> impl ::core::future::Future<Output = Result<(), ::capnp::Error>> + 'static { ::core::future::ready(Err(::capnp::Error::unimplemented("method calc::Server::write not implemented".to_string()))) }
        fn chunk(self: ::capnp::capability::Rc<Self>, _: ChunkParams<>) -> impl ::core::future::Future<Output = Result<(), ::capnp::Error>> + 'static { ::core::future::ready(Err(::capnp::Error::unimplemented("method calc::Server::chunk not implemented".to_string()))) }
    }
