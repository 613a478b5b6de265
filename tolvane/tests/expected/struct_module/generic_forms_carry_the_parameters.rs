// == Holder

pub mod holder { /* T,U */
    #[derive(Copy, Clone)]
    pub struct Owned<T,U> {
        _phantom: ::core::marker::PhantomData<(T,U)>
    }
    impl <T,U> ::capnp::introspect::Introspect for Owned <T,U> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  { fn introspect() -> ::capnp::introspect::Type { ::capnp::introspect::TypeVariant::Struct(::capnp::introspect::RawBrandedStructSchema { generic: &_private::RAW_SCHEMA, field_types: _private::get_field_types::<T,U>, annotation_types: _private::get_annotation_types::<T,U> }).into() } }
    impl <T,U> ::capnp::traits::Owned for Owned <T,U> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  { type Reader<'a> = Reader<'a, T,U>; type Builder<'a> = Builder<'a, T,U>; }
    impl <T,U> ::capnp::traits::OwnedStruct for Owned <T,U> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  { type Reader<'a> = Reader<'a, T,U>; type Builder<'a> = Builder<'a, T,U>; }
    impl <T,U> ::capnp::traits::Pipelined for Owned<T,U> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  { type Pipeline = Pipeline<T,U>; }

    pub struct Reader<'a,T,U> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  {
        reader: ::capnp::private::layout::StructReader<'a>,
        _phantom: ::core::marker::PhantomData<(T,U)>
    }
    impl <T,U> ::core::marker::Copy for Reader<'_,T,U> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  {}
    impl <T,U> ::core::clone::Clone for Reader<'_,T,U> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  {
        fn clone(&self) -> Self { *self }
    }

    impl <T,U> ::capnp::traits::HasTypeId for Reader<'_,T,U> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  {
        const TYPE_ID: u64 = _private::TYPE_ID;
    }
    impl <'a,T,U> ::core::convert::From<::capnp::private::layout::StructReader<'a>> for Reader<'a,T,U> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  {
        fn from(reader: ::capnp::private::layout::StructReader<'a>) -> Self {
            Self { reader, _phantom: ::core::marker::PhantomData, }
        }
    }

    impl <'a,T,U> ::core::convert::From<Reader<'a,T,U>> for ::capnp::dynamic_value::Reader<'a> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  {
        fn from(reader: Reader<'a,T,U>) -> Self {
            Self::Struct(::capnp::dynamic_struct::Reader::new(reader.reader, ::capnp::schema::StructSchema::new(::capnp::introspect::RawBrandedStructSchema { generic: &_private::RAW_SCHEMA, field_types: _private::get_field_types::<T,U>, annotation_types: _private::get_annotation_types::<T,U>})))
        }
    }

    impl <T,U> ::core::fmt::Debug for Reader<'_,T,U> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  {
        fn fmt(&self, f: &mut ::core::fmt::Formatter<'_>) -> ::core::result::Result<(), ::core::fmt::Error> {
            core::fmt::Debug::fmt(&::core::convert::Into::<::capnp::dynamic_value::Reader<'_>>::into(*self), f)
        }
    }

    impl <'a,T,U> ::capnp::traits::FromPointerReader<'a> for Reader<'a,T,U> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  {
        fn get_from_pointer(reader: &::capnp::private::layout::PointerReader<'a>, default: ::core::option::Option<&'a [::capnp::Word]>) -> ::capnp::Result<Self> {
            ::core::result::Result::Ok(reader.get_struct(default)?.into())
        }
    }

    impl <'a,T,U> ::capnp::traits::IntoInternalStructReader<'a> for Reader<'a,T,U> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  {
        fn into_internal_struct_reader(self) -> ::capnp::private::layout::StructReader<'a> {
            self.reader
        }
    }

    impl <'a,T,U> ::capnp::traits::Imbue<'a> for Reader<'a,T,U> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  {
        fn imbue(&mut self, cap_table: &'a ::capnp::private::layout::CapTable) {
            self.reader.imbue(::capnp::private::layout::CapTableReader::Plain(cap_table))
        }
    }

    impl <'a,T,U> Reader<'a,T,U> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  {
        pub fn reborrow(&self) -> Reader<'_,T,U> {
            Self { .. *self }
        }

        pub fn total_size(&self) -> ::capnp::Result<::capnp::MessageSize> {
            self.reader.total_size()
        }
        #[inline]
        pub fn get_value(self) -> ::capnp::Result<<T as ::capnp::traits::Owned>::Reader<'a>> {
            ::capnp::traits::FromPointerReader::get_from_pointer(&self.reader.get_pointer_field(0), ::core::option::Option::None)
        }
        #[inline]
        pub fn has_value(&self) -> bool {
            !self.reader.get_pointer_field(0).is_null()
        }
        #[inline]
        pub fn get_inner(self) -> crate::fixture_capnp::holder::inner::Reader<'a,T,U> {
            self.reader.into()
        }
    }

    pub struct Builder<'a,T,U> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  {
        builder: ::capnp::private::layout::StructBuilder<'a>,
        _phantom: ::core::marker::PhantomData<(T,U)>
    }
    impl <T,U> ::capnp::traits::HasStructSize for Builder<'_,T,U> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  {
        const STRUCT_SIZE: ::capnp::private::layout::StructSize = ::capnp::private::layout::StructSize { data: 0, pointers: 2 };
    }
    impl <T,U> ::capnp::traits::HasTypeId for Builder<'_,T,U> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  {
        const TYPE_ID: u64 = _private::TYPE_ID;
    }
    impl <'a,T,U> ::core::convert::From<::capnp::private::layout::StructBuilder<'a>> for Builder<'a,T,U> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  {
        fn from(builder: ::capnp::private::layout::StructBuilder<'a>) -> Self {
            Self { builder, _phantom: ::core::marker::PhantomData, }
        }
    }

    impl <'a,T,U> ::core::convert::From<Builder<'a,T,U>> for ::capnp::dynamic_value::Builder<'a> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  {
        fn from(builder: Builder<'a,T,U>) -> Self {
            Self::Struct(::capnp::dynamic_struct::Builder::new(builder.builder, ::capnp::schema::StructSchema::new(::capnp::introspect::RawBrandedStructSchema { generic: &_private::RAW_SCHEMA, field_types: _private::get_field_types::<T,U>, annotation_types: _private::get_annotation_types::<T,U>})))
        }
    }

    impl <'a,T,U> ::capnp::traits::ImbueMut<'a> for Builder<'a,T,U> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  {
        fn imbue_mut(&mut self, cap_table: &'a mut ::capnp::private::layout::CapTable) {
            self.builder.imbue(::capnp::private::layout::CapTableBuilder::Plain(cap_table))
        }
    }

    impl <'a,T,U> ::capnp::traits::FromPointerBuilder<'a> for Builder<'a,T,U> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  {
        fn init_pointer(builder: ::capnp::private::layout::PointerBuilder<'a>, _size: u32) -> Self {
            builder.init_struct(<Self as ::capnp::traits::HasStructSize>::STRUCT_SIZE).into()
        }
        fn get_from_pointer(builder: ::capnp::private::layout::PointerBuilder<'a>, default: ::core::option::Option<&'a [::capnp::Word]>) -> ::capnp::Result<Self> {
            ::core::result::Result::Ok(builder.get_struct(<Self as ::capnp::traits::HasStructSize>::STRUCT_SIZE, default)?.into())
        }
    }

    impl <T,U> ::capnp::traits::SetterInput<Owned<T,U>> for Reader<'_,T,U> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  {
        fn set_pointer_builder(mut pointer: ::capnp::private::layout::PointerBuilder<'_>, value: Self, canonicalize: bool) -> ::capnp::Result<()> { pointer.set_struct(&value.reader, canonicalize) }
    }

    impl <'a,T,U> Builder<'a,T,U> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  {
        pub fn into_reader(self) -> Reader<'a,T,U> {
            self.builder.into_reader().into()
        }
        pub fn reborrow(&mut self) -> Builder<'_,T,U> {
            Builder { builder: self.builder.reborrow(), ..*self }
        }
        pub fn reborrow_as_reader(&self) -> Reader<'_,T,U> {
            self.builder.as_reader().into()
        }

        pub fn total_size(&self) -> ::capnp::Result<::capnp::MessageSize> {
            self.builder.as_reader().total_size()
        }
        #[inline]
        pub fn get_value(self) -> ::capnp::Result<<T as ::capnp::traits::Owned>::Builder<'a>> {
            ::capnp::traits::FromPointerBuilder::get_from_pointer(self.builder.get_pointer_field(0), ::core::option::Option::None)
        }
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
        #[inline]
        pub fn has_value(&self) -> bool {
            !self.builder.is_pointer_field_null(0)
        }
        #[inline]
        pub fn get_inner(self) -> crate::fixture_capnp::holder::inner::Builder<'a,T,U> {
            self.builder.into()
        }
        #[inline]
        pub fn init_inner(mut self, ) -> crate::fixture_capnp::holder::inner::Builder<'a,T,U> {
            self.builder.reborrow().get_pointer_field(1).clear();
            self.builder.into()
        }
    }

    pub struct Pipeline<T,U> {
        _typeless: ::capnp::any_pointer::Pipeline,
        _phantom: ::core::marker::PhantomData<(T,U)>
    }
    impl<T,U> ::capnp::capability::FromTypelessPipeline for Pipeline<T,U> {
        fn new(typeless: ::capnp::any_pointer::Pipeline) -> Self {
            Self { _typeless: typeless, _phantom: ::core::marker::PhantomData, }
        }
    }
    impl<T,U> Pipeline<T,U> where T: ::capnp::traits::Pipelined, <T as ::capnp::traits::Pipelined>::Pipeline: ::capnp::capability::FromTypelessPipeline, U: ::capnp::traits::Pipelined, <U as ::capnp::traits::Pipelined>::Pipeline: ::capnp::capability::FromTypelessPipeline  {
        pub fn get_value(&self) -> <T as ::capnp::traits::Pipelined>::Pipeline {
            ::capnp::capability::FromTypelessPipeline::new(self._typeless.get_pointer_field(0))
        }
        pub fn get_inner(&self) -> crate::fixture_capnp::holder::inner::Pipeline<T,U> {
            ::capnp::capability::FromTypelessPipeline::new(self._typeless.noop())
        }
    }
    mod _private {
        pub(crate) static ENCODED_NODE: [::capnp::Word; 48] = [
            ...
        ];
        pub(crate) fn get_field_types<T,U>(index: u16) -> ::capnp::introspect::Type where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  {
            match index {
                0 => <T as ::capnp::introspect::Introspect>::introspect(),
                1 => <crate::fixture_capnp::holder::inner::Owned<T,U> as ::capnp::introspect::Introspect>::introspect(),
                _ => ::capnp::introspect::panic_invalid_field_index(index),
            }
        }
        pub(crate) fn get_annotation_types<T,U>(child_index: Option<u16>, index: u32) -> ::capnp::introspect::Type where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  {
            ::capnp::introspect::panic_invalid_annotation_indices(child_index, index)
        }
        pub(crate) static ARENA: ::capnp::private::arena::GeneratedCodeArena = ::capnp::private::arena::GeneratedCodeArena::new(&ENCODED_NODE);
        pub(crate) static RAW_SCHEMA: ::capnp::introspect::RawStructSchema = ::capnp::introspect::RawStructSchema::new(
            &ARENA,
            NONUNION_MEMBERS,
            MEMBERS_BY_DISCRIMINANT,
            MEMBERS_BY_NAME
        );
        pub(crate) static NONUNION_MEMBERS : &[u16] = &[0,1];
        pub(crate) static MEMBERS_BY_DISCRIMINANT : &[u16] = &[];
        pub(crate) static MEMBERS_BY_NAME : &[u16] = &[1,0];
        pub(crate) const TYPE_ID: u64 = 0xe96b_758c_15ce_2ff4;
    }

    pub mod nested { /* T,U */
        #[derive(Copy, Clone)]
        pub struct Owned<T,U> {
            _phantom: ::core::marker::PhantomData<(T,U)>
        }
        impl <T,U> ::capnp::introspect::Introspect for Owned <T,U> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  { fn introspect() -> ::capnp::introspect::Type { ::capnp::introspect::TypeVariant::Struct(::capnp::introspect::RawBrandedStructSchema { generic: &_private::RAW_SCHEMA, field_types: _private::get_field_types::<T,U>, annotation_types: _private::get_annotation_types::<T,U> }).into() } }
        impl <T,U> ::capnp::traits::Owned for Owned <T,U> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  { type Reader<'a> = Reader<'a, T,U>; type Builder<'a> = Builder<'a, T,U>; }
        impl <T,U> ::capnp::traits::OwnedStruct for Owned <T,U> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  { type Reader<'a> = Reader<'a, T,U>; type Builder<'a> = Builder<'a, T,U>; }
        impl <T,U> ::capnp::traits::Pipelined for Owned<T,U> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  { type Pipeline = Pipeline<T,U>; }

        pub struct Reader<'a,T,U> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  {
            reader: ::capnp::private::layout::StructReader<'a>,
            _phantom: ::core::marker::PhantomData<(T,U)>
        }
        impl <T,U> ::core::marker::Copy for Reader<'_,T,U> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  {}
        impl <T,U> ::core::clone::Clone for Reader<'_,T,U> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  {
            fn clone(&self) -> Self { *self }
        }

        impl <T,U> ::capnp::traits::HasTypeId for Reader<'_,T,U> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  {
            const TYPE_ID: u64 = _private::TYPE_ID;
        }
        impl <'a,T,U> ::core::convert::From<::capnp::private::layout::StructReader<'a>> for Reader<'a,T,U> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  {
            fn from(reader: ::capnp::private::layout::StructReader<'a>) -> Self {
                Self { reader, _phantom: ::core::marker::PhantomData, }
            }
        }

        impl <'a,T,U> ::core::convert::From<Reader<'a,T,U>> for ::capnp::dynamic_value::Reader<'a> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  {
            fn from(reader: Reader<'a,T,U>) -> Self {
                Self::Struct(::capnp::dynamic_struct::Reader::new(reader.reader, ::capnp::schema::StructSchema::new(::capnp::introspect::RawBrandedStructSchema { generic: &_private::RAW_SCHEMA, field_types: _private::get_field_types::<T,U>, annotation_types: _private::get_annotation_types::<T,U>})))
            }
        }

        impl <T,U> ::core::fmt::Debug for Reader<'_,T,U> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  {
            fn fmt(&self, f: &mut ::core::fmt::Formatter<'_>) -> ::core::result::Result<(), ::core::fmt::Error> {
                core::fmt::Debug::fmt(&::core::convert::Into::<::capnp::dynamic_value::Reader<'_>>::into(*self), f)
            }
        }

        impl <'a,T,U> ::capnp::traits::FromPointerReader<'a> for Reader<'a,T,U> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  {
            fn get_from_pointer(reader: &::capnp::private::layout::PointerReader<'a>, default: ::core::option::Option<&'a [::capnp::Word]>) -> ::capnp::Result<Self> {
                ::core::result::Result::Ok(reader.get_struct(default)?.into())
            }
        }

        impl <'a,T,U> ::capnp::traits::IntoInternalStructReader<'a> for Reader<'a,T,U> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  {
            fn into_internal_struct_reader(self) -> ::capnp::private::layout::StructReader<'a> {
                self.reader
            }
        }

        impl <'a,T,U> ::capnp::traits::Imbue<'a> for Reader<'a,T,U> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  {
            fn imbue(&mut self, cap_table: &'a ::capnp::private::layout::CapTable) {
                self.reader.imbue(::capnp::private::layout::CapTableReader::Plain(cap_table))
            }
        }

        impl <'a,T,U> Reader<'a,T,U> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  {
            pub fn reborrow(&self) -> Reader<'_,T,U> {
                Self { .. *self }
            }

            pub fn total_size(&self) -> ::capnp::Result<::capnp::MessageSize> {
                self.reader.total_size()
            }
            #[inline]
            pub fn get_n(self) -> ::capnp::Result<<T as ::capnp::traits::Owned>::Reader<'a>> {
                ::capnp::traits::FromPointerReader::get_from_pointer(&self.reader.get_pointer_field(0), ::core::option::Option::None)
            }
            #[inline]
            pub fn has_n(&self) -> bool {
                !self.reader.get_pointer_field(0).is_null()
            }
        }

        pub struct Builder<'a,T,U> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  {
            builder: ::capnp::private::layout::StructBuilder<'a>,
            _phantom: ::core::marker::PhantomData<(T,U)>
        }
        impl <T,U> ::capnp::traits::HasStructSize for Builder<'_,T,U> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  {
            const STRUCT_SIZE: ::capnp::private::layout::StructSize = ::capnp::private::layout::StructSize { data: 0, pointers: 1 };
        }
        impl <T,U> ::capnp::traits::HasTypeId for Builder<'_,T,U> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  {
            const TYPE_ID: u64 = _private::TYPE_ID;
        }
        impl <'a,T,U> ::core::convert::From<::capnp::private::layout::StructBuilder<'a>> for Builder<'a,T,U> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  {
            fn from(builder: ::capnp::private::layout::StructBuilder<'a>) -> Self {
                Self { builder, _phantom: ::core::marker::PhantomData, }
            }
        }

        impl <'a,T,U> ::core::convert::From<Builder<'a,T,U>> for ::capnp::dynamic_value::Builder<'a> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  {
            fn from(builder: Builder<'a,T,U>) -> Self {
                Self::Struct(::capnp::dynamic_struct::Builder::new(builder.builder, ::capnp::schema::StructSchema::new(::capnp::introspect::RawBrandedStructSchema { generic: &_private::RAW_SCHEMA, field_types: _private::get_field_types::<T,U>, annotation_types: _private::get_annotation_types::<T,U>})))
            }
        }

        impl <'a,T,U> ::capnp::traits::ImbueMut<'a> for Builder<'a,T,U> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  {
            fn imbue_mut(&mut self, cap_table: &'a mut ::capnp::private::layout::CapTable) {
                self.builder.imbue(::capnp::private::layout::CapTableBuilder::Plain(cap_table))
            }
        }

        impl <'a,T,U> ::capnp::traits::FromPointerBuilder<'a> for Builder<'a,T,U> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  {
            fn init_pointer(builder: ::capnp::private::layout::PointerBuilder<'a>, _size: u32) -> Self {
                builder.init_struct(<Self as ::capnp::traits::HasStructSize>::STRUCT_SIZE).into()
            }
            fn get_from_pointer(builder: ::capnp::private::layout::PointerBuilder<'a>, default: ::core::option::Option<&'a [::capnp::Word]>) -> ::capnp::Result<Self> {
                ::core::result::Result::Ok(builder.get_struct(<Self as ::capnp::traits::HasStructSize>::STRUCT_SIZE, default)?.into())
            }
        }

        impl <T,U> ::capnp::traits::SetterInput<Owned<T,U>> for Reader<'_,T,U> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  {
            fn set_pointer_builder(mut pointer: ::capnp::private::layout::PointerBuilder<'_>, value: Self, canonicalize: bool) -> ::capnp::Result<()> { pointer.set_struct(&value.reader, canonicalize) }
        }

        impl <'a,T,U> Builder<'a,T,U> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  {
            pub fn into_reader(self) -> Reader<'a,T,U> {
                self.builder.into_reader().into()
            }
            pub fn reborrow(&mut self) -> Builder<'_,T,U> {
                Builder { builder: self.builder.reborrow(), ..*self }
            }
            pub fn reborrow_as_reader(&self) -> Reader<'_,T,U> {
                self.builder.as_reader().into()
            }

            pub fn total_size(&self) -> ::capnp::Result<::capnp::MessageSize> {
                self.builder.as_reader().total_size()
            }
            #[inline]
            pub fn get_n(self) -> ::capnp::Result<<T as ::capnp::traits::Owned>::Builder<'a>> {
                ::capnp::traits::FromPointerBuilder::get_from_pointer(self.builder.get_pointer_field(0), ::core::option::Option::None)
            }
            #[inline]
            pub fn initn_n(self, length: u32) -> <T as ::capnp::traits::Owned>::Builder<'a> {
                ::capnp::any_pointer::Builder::new(self.builder.get_pointer_field(0)).initn_as(length)
            }
            #[inline]
            pub fn set_n(&mut self, value: impl ::capnp::traits::SetterInput<T>) -> ::capnp::Result<()> {
                ::capnp::traits::SetterInput::set_pointer_builder(self.builder.reborrow().get_pointer_field(0), value, false)
            }
            #[inline]
            pub fn init_n(self, ) -> <T as ::capnp::traits::Owned>::Builder<'a> {
                ::capnp::any_pointer::Builder::new(self.builder.get_pointer_field(0)).init_as()
            }
            #[inline]
            pub fn has_n(&self) -> bool {
                !self.builder.is_pointer_field_null(0)
            }
        }

        pub struct Pipeline<T,U> {
            _typeless: ::capnp::any_pointer::Pipeline,
            _phantom: ::core::marker::PhantomData<(T,U)>
        }
        impl<T,U> ::capnp::capability::FromTypelessPipeline for Pipeline<T,U> {
            fn new(typeless: ::capnp::any_pointer::Pipeline) -> Self {
                Self { _typeless: typeless, _phantom: ::core::marker::PhantomData, }
            }
        }
        impl<T,U> Pipeline<T,U> where T: ::capnp::traits::Pipelined, <T as ::capnp::traits::Pipelined>::Pipeline: ::capnp::capability::FromTypelessPipeline, U: ::capnp::traits::Pipelined, <U as ::capnp::traits::Pipelined>::Pipeline: ::capnp::capability::FromTypelessPipeline  {
            pub fn get_n(&self) -> <T as ::capnp::traits::Pipelined>::Pipeline {
                ::capnp::capability::FromTypelessPipeline::new(self._typeless.get_pointer_field(0))
            }
        }
        mod _private {
            pub(crate) static ENCODED_NODE: [::capnp::Word; 33] = [
                ...
            ];
            pub(crate) fn get_field_types<T,U>(index: u16) -> ::capnp::introspect::Type where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  {
                match index {
                    0 => <T as ::capnp::introspect::Introspect>::introspect(),
                    _ => ::capnp::introspect::panic_invalid_field_index(index),
                }
            }
            pub(crate) fn get_annotation_types<T,U>(child_index: Option<u16>, index: u32) -> ::capnp::introspect::Type where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  {
                ::capnp::introspect::panic_invalid_annotation_indices(child_index, index)
            }
            pub(crate) static ARENA: ::capnp::private::arena::GeneratedCodeArena = ::capnp::private::arena::GeneratedCodeArena::new(&ENCODED_NODE);
            pub(crate) static RAW_SCHEMA: ::capnp::introspect::RawStructSchema = ::capnp::introspect::RawStructSchema::new(
                &ARENA,
                NONUNION_MEMBERS,
                MEMBERS_BY_DISCRIMINANT,
                MEMBERS_BY_NAME
            );
            pub(crate) static NONUNION_MEMBERS : &[u16] = &[0];
            pub(crate) static MEMBERS_BY_DISCRIMINANT : &[u16] = &[];
            pub(crate) static MEMBERS_BY_NAME : &[u16] = &[0];
            pub(crate) const TYPE_ID: u64 = 0x9792_23ca_3259_43e5;
        }
    }

    pub mod inner { /* T,U */
        #[derive(Copy, Clone)]
        pub struct Owned<T,U> {
            _phantom: ::core::marker::PhantomData<(T,U)>
        }
        impl <T,U> ::capnp::introspect::Introspect for Owned <T,U> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  { fn introspect() -> ::capnp::introspect::Type { ::capnp::introspect::TypeVariant::Struct(::capnp::introspect::RawBrandedStructSchema { generic: &_private::RAW_SCHEMA, field_types: _private::get_field_types::<T,U>, annotation_types: _private::get_annotation_types::<T,U> }).into() } }
        impl <T,U> ::capnp::traits::Owned for Owned <T,U> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  { type Reader<'a> = Reader<'a, T,U>; type Builder<'a> = Builder<'a, T,U>; }
        impl <T,U> ::capnp::traits::OwnedStruct for Owned <T,U> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  { type Reader<'a> = Reader<'a, T,U>; type Builder<'a> = Builder<'a, T,U>; }
        impl <T,U> ::capnp::traits::Pipelined for Owned<T,U> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  { type Pipeline = Pipeline<T,U>; }

        pub struct Reader<'a,T,U> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  {
            reader: ::capnp::private::layout::StructReader<'a>,
            _phantom: ::core::marker::PhantomData<(T,U)>
        }
        impl <T,U> ::core::marker::Copy for Reader<'_,T,U> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  {}
        impl <T,U> ::core::clone::Clone for Reader<'_,T,U> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  {
            fn clone(&self) -> Self { *self }
        }

        impl <T,U> ::capnp::traits::HasTypeId for Reader<'_,T,U> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  {
            const TYPE_ID: u64 = _private::TYPE_ID;
        }
        impl <'a,T,U> ::core::convert::From<::capnp::private::layout::StructReader<'a>> for Reader<'a,T,U> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  {
            fn from(reader: ::capnp::private::layout::StructReader<'a>) -> Self {
                Self { reader, _phantom: ::core::marker::PhantomData, }
            }
        }

        impl <'a,T,U> ::core::convert::From<Reader<'a,T,U>> for ::capnp::dynamic_value::Reader<'a> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  {
            fn from(reader: Reader<'a,T,U>) -> Self {
                Self::Struct(::capnp::dynamic_struct::Reader::new(reader.reader, ::capnp::schema::StructSchema::new(::capnp::introspect::RawBrandedStructSchema { generic: &_private::RAW_SCHEMA, field_types: _private::get_field_types::<T,U>, annotation_types: _private::get_annotation_types::<T,U>})))
            }
        }

        impl <T,U> ::core::fmt::Debug for Reader<'_,T,U> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  {
            fn fmt(&self, f: &mut ::core::fmt::Formatter<'_>) -> ::core::result::Result<(), ::core::fmt::Error> {
                core::fmt::Debug::fmt(&::core::convert::Into::<::capnp::dynamic_value::Reader<'_>>::into(*self), f)
            }
        }

        impl <'a,T,U> ::capnp::traits::FromPointerReader<'a> for Reader<'a,T,U> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  {
            fn get_from_pointer(reader: &::capnp::private::layout::PointerReader<'a>, default: ::core::option::Option<&'a [::capnp::Word]>) -> ::capnp::Result<Self> {
                ::core::result::Result::Ok(reader.get_struct(default)?.into())
            }
        }

        impl <'a,T,U> ::capnp::traits::IntoInternalStructReader<'a> for Reader<'a,T,U> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  {
            fn into_internal_struct_reader(self) -> ::capnp::private::layout::StructReader<'a> {
                self.reader
            }
        }

        impl <'a,T,U> ::capnp::traits::Imbue<'a> for Reader<'a,T,U> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  {
            fn imbue(&mut self, cap_table: &'a ::capnp::private::layout::CapTable) {
                self.reader.imbue(::capnp::private::layout::CapTableReader::Plain(cap_table))
            }
        }

        impl <'a,T,U> Reader<'a,T,U> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  {
            pub fn reborrow(&self) -> Reader<'_,T,U> {
                Self { .. *self }
            }

            pub fn total_size(&self) -> ::capnp::Result<::capnp::MessageSize> {
                self.reader.total_size()
            }
            #[inline]
            pub fn get_x(self) -> ::capnp::Result<<U as ::capnp::traits::Owned>::Reader<'a>> {
                ::capnp::traits::FromPointerReader::get_from_pointer(&self.reader.get_pointer_field(1), ::core::option::Option::None)
            }
            #[inline]
            pub fn has_x(&self) -> bool {
                !self.reader.get_pointer_field(1).is_null()
            }
        }

        pub struct Builder<'a,T,U> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  {
            builder: ::capnp::private::layout::StructBuilder<'a>,
            _phantom: ::core::marker::PhantomData<(T,U)>
        }
        impl <T,U> ::capnp::traits::HasStructSize for Builder<'_,T,U> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  {
            const STRUCT_SIZE: ::capnp::private::layout::StructSize = ::capnp::private::layout::StructSize { data: 0, pointers: 2 };
        }
        impl <T,U> ::capnp::traits::HasTypeId for Builder<'_,T,U> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  {
            const TYPE_ID: u64 = _private::TYPE_ID;
        }
        impl <'a,T,U> ::core::convert::From<::capnp::private::layout::StructBuilder<'a>> for Builder<'a,T,U> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  {
            fn from(builder: ::capnp::private::layout::StructBuilder<'a>) -> Self {
                Self { builder, _phantom: ::core::marker::PhantomData, }
            }
        }

        impl <'a,T,U> ::core::convert::From<Builder<'a,T,U>> for ::capnp::dynamic_value::Builder<'a> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  {
            fn from(builder: Builder<'a,T,U>) -> Self {
                Self::Struct(::capnp::dynamic_struct::Builder::new(builder.builder, ::capnp::schema::StructSchema::new(::capnp::introspect::RawBrandedStructSchema { generic: &_private::RAW_SCHEMA, field_types: _private::get_field_types::<T,U>, annotation_types: _private::get_annotation_types::<T,U>})))
            }
        }

        impl <'a,T,U> ::capnp::traits::ImbueMut<'a> for Builder<'a,T,U> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  {
            fn imbue_mut(&mut self, cap_table: &'a mut ::capnp::private::layout::CapTable) {
                self.builder.imbue(::capnp::private::layout::CapTableBuilder::Plain(cap_table))
            }
        }

        impl <'a,T,U> ::capnp::traits::FromPointerBuilder<'a> for Builder<'a,T,U> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  {
            fn init_pointer(builder: ::capnp::private::layout::PointerBuilder<'a>, _size: u32) -> Self {
                builder.init_struct(<Self as ::capnp::traits::HasStructSize>::STRUCT_SIZE).into()
            }
            fn get_from_pointer(builder: ::capnp::private::layout::PointerBuilder<'a>, default: ::core::option::Option<&'a [::capnp::Word]>) -> ::capnp::Result<Self> {
                ::core::result::Result::Ok(builder.get_struct(<Self as ::capnp::traits::HasStructSize>::STRUCT_SIZE, default)?.into())
            }
        }

        impl <T,U> ::capnp::traits::SetterInput<Owned<T,U>> for Reader<'_,T,U> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  {
            fn set_pointer_builder(mut pointer: ::capnp::private::layout::PointerBuilder<'_>, value: Self, canonicalize: bool) -> ::capnp::Result<()> { pointer.set_struct(&value.reader, canonicalize) }
        }

        impl <'a,T,U> Builder<'a,T,U> where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  {
            pub fn into_reader(self) -> Reader<'a,T,U> {
                self.builder.into_reader().into()
            }
            pub fn reborrow(&mut self) -> Builder<'_,T,U> {
                Builder { builder: self.builder.reborrow(), ..*self }
            }
            pub fn reborrow_as_reader(&self) -> Reader<'_,T,U> {
                self.builder.as_reader().into()
            }

            pub fn total_size(&self) -> ::capnp::Result<::capnp::MessageSize> {
                self.builder.as_reader().total_size()
            }
            #[inline]
            pub fn get_x(self) -> ::capnp::Result<<U as ::capnp::traits::Owned>::Builder<'a>> {
                ::capnp::traits::FromPointerBuilder::get_from_pointer(self.builder.get_pointer_field(1), ::core::option::Option::None)
            }
            #[inline]
            pub fn initn_x(self, length: u32) -> <U as ::capnp::traits::Owned>::Builder<'a> {
                ::capnp::any_pointer::Builder::new(self.builder.get_pointer_field(1)).initn_as(length)
            }
            #[inline]
            pub fn set_x(&mut self, value: impl ::capnp::traits::SetterInput<U>) -> ::capnp::Result<()> {
                ::capnp::traits::SetterInput::set_pointer_builder(self.builder.reborrow().get_pointer_field(1), value, false)
            }
            #[inline]
            pub fn init_x(self, ) -> <U as ::capnp::traits::Owned>::Builder<'a> {
                ::capnp::any_pointer::Builder::new(self.builder.get_pointer_field(1)).init_as()
            }
            #[inline]
            pub fn has_x(&self) -> bool {
                !self.builder.is_pointer_field_null(1)
            }
        }

        pub struct Pipeline<T,U> {
            _typeless: ::capnp::any_pointer::Pipeline,
            _phantom: ::core::marker::PhantomData<(T,U)>
        }
        impl<T,U> ::capnp::capability::FromTypelessPipeline for Pipeline<T,U> {
            fn new(typeless: ::capnp::any_pointer::Pipeline) -> Self {
                Self { _typeless: typeless, _phantom: ::core::marker::PhantomData, }
            }
        }
        impl<T,U> Pipeline<T,U> where T: ::capnp::traits::Pipelined, <T as ::capnp::traits::Pipelined>::Pipeline: ::capnp::capability::FromTypelessPipeline, U: ::capnp::traits::Pipelined, <U as ::capnp::traits::Pipelined>::Pipeline: ::capnp::capability::FromTypelessPipeline  {
            pub fn get_x(&self) -> <U as ::capnp::traits::Pipelined>::Pipeline {
                ::capnp::capability::FromTypelessPipeline::new(self._typeless.get_pointer_field(1))
            }
        }
        mod _private {
            pub(crate) static ENCODED_NODE: [::capnp::Word; 32] = [
                ...
            ];
            pub(crate) fn get_field_types<T,U>(index: u16) -> ::capnp::introspect::Type where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  {
                match index {
                    0 => <U as ::capnp::introspect::Introspect>::introspect(),
                    _ => ::capnp::introspect::panic_invalid_field_index(index),
                }
            }
            pub(crate) fn get_annotation_types<T,U>(child_index: Option<u16>, index: u32) -> ::capnp::introspect::Type where T: ::capnp::traits::Owned, U: ::capnp::traits::Owned  {
                ::capnp::introspect::panic_invalid_annotation_indices(child_index, index)
            }
            pub(crate) static ARENA: ::capnp::private::arena::GeneratedCodeArena = ::capnp::private::arena::GeneratedCodeArena::new(&ENCODED_NODE);
            pub(crate) static RAW_SCHEMA: ::capnp::introspect::RawStructSchema = ::capnp::introspect::RawStructSchema::new(
                &ARENA,
                NONUNION_MEMBERS,
                MEMBERS_BY_DISCRIMINANT,
                MEMBERS_BY_NAME
            );
            pub(crate) static NONUNION_MEMBERS : &[u16] = &[0];
            pub(crate) static MEMBERS_BY_DISCRIMINANT : &[u16] = &[];
            pub(crate) static MEMBERS_BY_NAME : &[u16] = &[0];
            pub(crate) const TYPE_ID: u64 = 0xaccc_bbbc_9cee_a6a1;
        }
    }
}
// == One

pub mod one { /* T */
    #[derive(Copy, Clone)]
    pub struct Owned<T> {
        _phantom: ::core::marker::PhantomData<T>
    }
    impl <T> ::capnp::introspect::Introspect for Owned <T> where T: ::capnp::traits::Owned  { fn introspect() -> ::capnp::introspect::Type { ::capnp::introspect::TypeVariant::Struct(::capnp::introspect::RawBrandedStructSchema { generic: &_private::RAW_SCHEMA, field_types: _private::get_field_types::<T>, annotation_types: _private::get_annotation_types::<T> }).into() } }
    impl <T> ::capnp::traits::Owned for Owned <T> where T: ::capnp::traits::Owned  { type Reader<'a> = Reader<'a, T>; type Builder<'a> = Builder<'a, T>; }
    impl <T> ::capnp::traits::OwnedStruct for Owned <T> where T: ::capnp::traits::Owned  { type Reader<'a> = Reader<'a, T>; type Builder<'a> = Builder<'a, T>; }
    impl <T> ::capnp::traits::Pipelined for Owned<T> where T: ::capnp::traits::Owned  { type Pipeline = Pipeline<T>; }

    pub struct Reader<'a,T> where T: ::capnp::traits::Owned  {
        reader: ::capnp::private::layout::StructReader<'a>,
        _phantom: ::core::marker::PhantomData<T>
    }
    impl <T> ::core::marker::Copy for Reader<'_,T> where T: ::capnp::traits::Owned  {}
    impl <T> ::core::clone::Clone for Reader<'_,T> where T: ::capnp::traits::Owned  {
        fn clone(&self) -> Self { *self }
    }

    impl <T> ::capnp::traits::HasTypeId for Reader<'_,T> where T: ::capnp::traits::Owned  {
        const TYPE_ID: u64 = _private::TYPE_ID;
    }
    impl <'a,T> ::core::convert::From<::capnp::private::layout::StructReader<'a>> for Reader<'a,T> where T: ::capnp::traits::Owned  {
        fn from(reader: ::capnp::private::layout::StructReader<'a>) -> Self {
            Self { reader, _phantom: ::core::marker::PhantomData, }
        }
    }

    impl <'a,T> ::core::convert::From<Reader<'a,T>> for ::capnp::dynamic_value::Reader<'a> where T: ::capnp::traits::Owned  {
        fn from(reader: Reader<'a,T>) -> Self {
            Self::Struct(::capnp::dynamic_struct::Reader::new(reader.reader, ::capnp::schema::StructSchema::new(::capnp::introspect::RawBrandedStructSchema { generic: &_private::RAW_SCHEMA, field_types: _private::get_field_types::<T>, annotation_types: _private::get_annotation_types::<T>})))
        }
    }

    impl <T> ::core::fmt::Debug for Reader<'_,T> where T: ::capnp::traits::Owned  {
        fn fmt(&self, f: &mut ::core::fmt::Formatter<'_>) -> ::core::result::Result<(), ::core::fmt::Error> {
            core::fmt::Debug::fmt(&::core::convert::Into::<::capnp::dynamic_value::Reader<'_>>::into(*self), f)
        }
    }

    impl <'a,T> ::capnp::traits::FromPointerReader<'a> for Reader<'a,T> where T: ::capnp::traits::Owned  {
        fn get_from_pointer(reader: &::capnp::private::layout::PointerReader<'a>, default: ::core::option::Option<&'a [::capnp::Word]>) -> ::capnp::Result<Self> {
            ::core::result::Result::Ok(reader.get_struct(default)?.into())
        }
    }

    impl <'a,T> ::capnp::traits::IntoInternalStructReader<'a> for Reader<'a,T> where T: ::capnp::traits::Owned  {
        fn into_internal_struct_reader(self) -> ::capnp::private::layout::StructReader<'a> {
            self.reader
        }
    }

    impl <'a,T> ::capnp::traits::Imbue<'a> for Reader<'a,T> where T: ::capnp::traits::Owned  {
        fn imbue(&mut self, cap_table: &'a ::capnp::private::layout::CapTable) {
            self.reader.imbue(::capnp::private::layout::CapTableReader::Plain(cap_table))
        }
    }

    impl <'a,T> Reader<'a,T> where T: ::capnp::traits::Owned  {
        pub fn reborrow(&self) -> Reader<'_,T> {
            Self { .. *self }
        }

        pub fn total_size(&self) -> ::capnp::Result<::capnp::MessageSize> {
            self.reader.total_size()
        }
        #[inline]
        pub fn get_value(self) -> ::capnp::Result<<T as ::capnp::traits::Owned>::Reader<'a>> {
            ::capnp::traits::FromPointerReader::get_from_pointer(&self.reader.get_pointer_field(0), ::core::option::Option::None)
        }
        #[inline]
        pub fn has_value(&self) -> bool {
            !self.reader.get_pointer_field(0).is_null()
        }
    }

    pub struct Builder<'a,T> where T: ::capnp::traits::Owned  {
        builder: ::capnp::private::layout::StructBuilder<'a>,
        _phantom: ::core::marker::PhantomData<T>
    }
    impl <T> ::capnp::traits::HasStructSize for Builder<'_,T> where T: ::capnp::traits::Owned  {
        const STRUCT_SIZE: ::capnp::private::layout::StructSize = ::capnp::private::layout::StructSize { data: 0, pointers: 1 };
    }
    impl <T> ::capnp::traits::HasTypeId for Builder<'_,T> where T: ::capnp::traits::Owned  {
        const TYPE_ID: u64 = _private::TYPE_ID;
    }
    impl <'a,T> ::core::convert::From<::capnp::private::layout::StructBuilder<'a>> for Builder<'a,T> where T: ::capnp::traits::Owned  {
        fn from(builder: ::capnp::private::layout::StructBuilder<'a>) -> Self {
            Self { builder, _phantom: ::core::marker::PhantomData, }
        }
    }

    impl <'a,T> ::core::convert::From<Builder<'a,T>> for ::capnp::dynamic_value::Builder<'a> where T: ::capnp::traits::Owned  {
        fn from(builder: Builder<'a,T>) -> Self {
            Self::Struct(::capnp::dynamic_struct::Builder::new(builder.builder, ::capnp::schema::StructSchema::new(::capnp::introspect::RawBrandedStructSchema { generic: &_private::RAW_SCHEMA, field_types: _private::get_field_types::<T>, annotation_types: _private::get_annotation_types::<T>})))
        }
    }

    impl <'a,T> ::capnp::traits::ImbueMut<'a> for Builder<'a,T> where T: ::capnp::traits::Owned  {
        fn imbue_mut(&mut self, cap_table: &'a mut ::capnp::private::layout::CapTable) {
            self.builder.imbue(::capnp::private::layout::CapTableBuilder::Plain(cap_table))
        }
    }

    impl <'a,T> ::capnp::traits::FromPointerBuilder<'a> for Builder<'a,T> where T: ::capnp::traits::Owned  {
        fn init_pointer(builder: ::capnp::private::layout::PointerBuilder<'a>, _size: u32) -> Self {
            builder.init_struct(<Self as ::capnp::traits::HasStructSize>::STRUCT_SIZE).into()
        }
        fn get_from_pointer(builder: ::capnp::private::layout::PointerBuilder<'a>, default: ::core::option::Option<&'a [::capnp::Word]>) -> ::capnp::Result<Self> {
            ::core::result::Result::Ok(builder.get_struct(<Self as ::capnp::traits::HasStructSize>::STRUCT_SIZE, default)?.into())
        }
    }

    impl <T> ::capnp::traits::SetterInput<Owned<T>> for Reader<'_,T> where T: ::capnp::traits::Owned  {
        fn set_pointer_builder(mut pointer: ::capnp::private::layout::PointerBuilder<'_>, value: Self, canonicalize: bool) -> ::capnp::Result<()> { pointer.set_struct(&value.reader, canonicalize) }
    }

    impl <'a,T> Builder<'a,T> where T: ::capnp::traits::Owned  {
        pub fn into_reader(self) -> Reader<'a,T> {
            self.builder.into_reader().into()
        }
        pub fn reborrow(&mut self) -> Builder<'_,T> {
            Builder { builder: self.builder.reborrow(), ..*self }
        }
        pub fn reborrow_as_reader(&self) -> Reader<'_,T> {
            self.builder.as_reader().into()
        }

        pub fn total_size(&self) -> ::capnp::Result<::capnp::MessageSize> {
            self.builder.as_reader().total_size()
        }
        #[inline]
        pub fn get_value(self) -> ::capnp::Result<<T as ::capnp::traits::Owned>::Builder<'a>> {
            ::capnp::traits::FromPointerBuilder::get_from_pointer(self.builder.get_pointer_field(0), ::core::option::Option::None)
        }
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
        #[inline]
        pub fn has_value(&self) -> bool {
            !self.builder.is_pointer_field_null(0)
        }
    }

    pub struct Pipeline<T> {
        _typeless: ::capnp::any_pointer::Pipeline,
        _phantom: ::core::marker::PhantomData<T>
    }
    impl<T> ::capnp::capability::FromTypelessPipeline for Pipeline<T> {
        fn new(typeless: ::capnp::any_pointer::Pipeline) -> Self {
            Self { _typeless: typeless, _phantom: ::core::marker::PhantomData, }
        }
    }
    impl<T> Pipeline<T> where T: ::capnp::traits::Pipelined, <T as ::capnp::traits::Pipelined>::Pipeline: ::capnp::capability::FromTypelessPipeline  {
        pub fn get_value(&self) -> <T as ::capnp::traits::Pipelined>::Pipeline {
            ::capnp::capability::FromTypelessPipeline::new(self._typeless.get_pointer_field(0))
        }
    }
    mod _private {
        pub(crate) static ENCODED_NODE: [::capnp::Word; 35] = [
            ...
        ];
        pub(crate) fn get_field_types<T>(index: u16) -> ::capnp::introspect::Type where T: ::capnp::traits::Owned  {
            match index {
                0 => <T as ::capnp::introspect::Introspect>::introspect(),
                _ => ::capnp::introspect::panic_invalid_field_index(index),
            }
        }
        pub(crate) fn get_annotation_types<T>(child_index: Option<u16>, index: u32) -> ::capnp::introspect::Type where T: ::capnp::traits::Owned  {
            ::capnp::introspect::panic_invalid_annotation_indices(child_index, index)
        }
        pub(crate) static ARENA: ::capnp::private::arena::GeneratedCodeArena = ::capnp::private::arena::GeneratedCodeArena::new(&ENCODED_NODE);
        pub(crate) static RAW_SCHEMA: ::capnp::introspect::RawStructSchema = ::capnp::introspect::RawStructSchema::new(
            &ARENA,
            NONUNION_MEMBERS,
            MEMBERS_BY_DISCRIMINANT,
            MEMBERS_BY_NAME
        );
        pub(crate) static NONUNION_MEMBERS : &[u16] = &[0];
        pub(crate) static MEMBERS_BY_DISCRIMINANT : &[u16] = &[];
        pub(crate) static MEMBERS_BY_NAME : &[u16] = &[0];
        pub(crate) const TYPE_ID: u64 = 0xed69_8398_45f5_8fc6;
    }
}
