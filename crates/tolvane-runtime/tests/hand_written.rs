//! Type-checks the generator's module for hand_written/sample.capnp (the
//! golden file the generator's tests compare its output with, byte for byte)
//! together with user code that reads, builds, calls and serves through it.

pub mod sample_capnp {
    include!("../../../tolvane/tests/goldens/runtime_sample/sample_capnp.rs");
}

use capnp::capability::{FromClientHook, FromServer, Rc};
use capnp::traits::HasTypeId;
use sample_capnp::painter::paint_results as paint_results_pipeline;
use sample_capnp::{boxed, painter, shape, store, Color};

// Reading: getters, which, groups, options, enums, generic content.
#[allow(dead_code)]
fn read(shape: shape::Reader<'_>, boxed: boxed::Reader<'_, capnp::text::Owned>) -> capnp::Result<u32> {
    let _name: capnp::text::Reader<'_> = shape.get_name()?;
    let mut total = match shape.which()? {
        shape::Circle(r) => r as u32,
        shape::Square(square) => square.get_side() + square.get_label()?.len() as u32,
    };
    if let Some(tags) = shape.get_tags()? {
        total += tags.len();
    }
    if shape.get_color()? == Color::Verde {
        total += 1;
    }
    let content: capnp::text::Reader<'_> = boxed.get_content()?;
    total += content.len() as u32;
    for i in 0..boxed.get_shapes()?.len() {
        total += boxed.get_shapes()?.get(i).reborrow().has_name() as u32;
    }
    if let boxed::Item(item) = boxed.which()? {
        total += item?.len() as u32;
    }
    Ok(total)
}

// Building: setters, initialisers, unions, generic content.
#[allow(dead_code)]
fn build(mut shape: shape::Builder<'_>, mut boxed: boxed::Builder<'_, capnp::text::Owned>, other: shape::Reader<'_>, shapes: capnp::struct_list::Reader<'_, shape::Owned>) -> capnp::Result<()> {
    shape.set_name("circle");
    shape.set_circle(1.5);
    shape.set_tags(&["a", "b"][..]).ok();
    shape.set_color(Color::Red);
    shape.reborrow().init_square().set_side(3);
    boxed.set_content("hi")?;
    boxed.reborrow().init_content().push_str("there");
    boxed.set_shapes(shapes)?;
    boxed.reborrow().init_shapes(2).get(0).set_name(other.get_name()?);
    boxed.set_item(capnp::text::Reader::from("x"))?;
    boxed.set_empty(());
    Ok(())
}

// Calling: requests, streaming requests, pipelines.
#[allow(dead_code)]
async fn call(client: painter::Client) -> capnp::Result<bool> {
    let mut request = client.paint_request();
    request.get().init_shape().set_name("square");
    let promise = request.send();
    let _ok_pipeline: paint_results_pipeline::Pipeline = promise.pipeline;
    let response = promise.promise.await?;
    client.stroke_request().send().await?;
    Ok(response.get()?.get_ok())
}

// Serving: a server implementation, its dispatcher, and a generic one that
// extends it.
struct Canvas;

impl painter::Server for Canvas {
    fn paint(self: Rc<Self>, params: painter::PaintParams, mut results: painter::PaintResults) -> impl core::future::Future<Output = Result<(), capnp::Error>> + 'static {
        async move {
            let side = match params.get()?.get_shape()?.which()? {
                shape::Square(square) => square.get_side(),
                shape::Circle(_) => 0,
            };
            results.get().set_ok(side > 0);
            Ok(())
        }
    }
}

impl store::Server<capnp::data::Owned> for Canvas {}

#[allow(dead_code)]
fn serve() -> (painter::Client, store::Client<capnp::data::Owned>) {
    let dispatch = <painter::Client as FromServer<Canvas>>::from_server(Rc::new(Canvas));
    let _: &Canvas = &dispatch;
    let _ = capnp::capability::Server::as_ptr(&dispatch);
    let generic = <store::Client<capnp::data::Owned> as FromServer<Canvas>>::from_server(Rc::new(Canvas));
    let _ = generic.clone();
    unimplemented!()
}

#[test]
fn items_that_need_no_message_work() {
    assert_eq!(<shape::Reader<'_> as HasTypeId>::TYPE_ID, 0xd6dc_535c_3baf_d453);
    assert_eq!(<Color as HasTypeId>::TYPE_ID, 0xfdfc_0509_9b9f_abba);
    assert_eq!(u16::from(Color::Verde), 1);
    assert_eq!(Color::try_from(0), Ok(Color::Red));
    assert_eq!(Color::try_from(7), Err(capnp::NotInSchema(7)));
    assert_eq!(boxed::note::ID, 0xc46d315318bb86c9);
    let _ = <painter::Client as FromClientHook>::new;
}
