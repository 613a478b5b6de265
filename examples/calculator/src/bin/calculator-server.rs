//! Serves a Calculator at an address, as the C++ sample's server does:
//! `calculator-server ADDRESS[:PORT]` (`*` for every local address, the
//! port chosen when left out, or `unix:PATH`).

use core::future::Future;
use core::pin::Pin;
use std::io::Write;

use ::calculator::calculator_capnp::calculator;
use ::calculator::join_all;
use capnp::capability::{new_client, Rc};
use capnp::event_loop::{io, EventLoop};
use capnp::Error;

/// An expression, read out of its message so that it outlives the call
/// that brought it.
enum Expression {
    Literal(f64),
    PreviousResult(calculator::value::Client),
    Parameter(u32),
    Call(calculator::function::Client, Vec<Rc<Expression>>),
}

fn read_expression(expression: calculator::expression::Reader<'_>) -> capnp::Result<Expression> {
    use calculator::expression::Which;
    Ok(match expression.which()? {
        Which::Literal(value) => Expression::Literal(value),
        Which::PreviousResult(value) => Expression::PreviousResult(value?),
        Which::Parameter(index) => Expression::Parameter(index),
        Which::Call(call) => {
            let params = call.get_params()?;
            let params = (0..params.len()).map(|i| read_expression(params.get(i)).map(Rc::new)).collect::<capnp::Result<Vec<_>>>()?;
            Expression::Call(call.get_function()?, params)
        }
    })
}

async fn read_value(value: calculator::value::Client) -> capnp::Result<f64> {
    Ok(value.read_request().send().promise.await?.get()?.get_value())
}

/// The value of `expression`, with `params` the values of a function's
/// parameters (none outside a function).
fn evaluate(expression: Rc<Expression>, params: Rc<Vec<f64>>) -> Pin<Box<dyn Future<Output = capnp::Result<f64>>>> {
    Box::pin(async move {
        match &*expression {
            Expression::Literal(value) => Ok(*value),
            Expression::PreviousResult(value) => read_value(value.clone()).await,
            Expression::Parameter(index) => {
                params.get(*index as usize).copied().ok_or_else(|| Error::failed("Parameter index out-of-range.".to_string()))
            }
            Expression::Call(function, args) => {
                // Every argument at once; the function once they are there.
                let args = args.iter().map(|a| evaluate(a.clone(), params.clone())).collect();
                let values = join_all(args).await?;
                let mut request = function.call_request();
                let mut list = request.get().init_params(values.len() as u32);
                for (i, value) in values.iter().enumerate() {
                    list.set(i as u32, *value);
                }
                Ok(request.send().promise.await?.get()?.get_value())
            }
        }
    })
}

struct ValueImpl(f64);

impl calculator::value::Server for ValueImpl {
    fn read(self: Rc<Self>, _: calculator::value::ReadParams, mut results: calculator::value::ReadResults) -> impl Future<Output = Result<(), Error>> + 'static {
        results.get().set_value(self.0);
        async { Ok(()) }
    }
}

/// A function the client defined by an expression.
struct FunctionImpl {
    param_count: u32,
    body: Rc<Expression>,
}

impl calculator::function::Server for FunctionImpl {
    fn call(self: Rc<Self>, params: calculator::function::CallParams, mut results: calculator::function::CallResults) -> impl Future<Output = Result<(), Error>> + 'static {
        async move {
            let values = params.get()?.get_params()?;
            if values.len() != self.param_count {
                return Err(Error::failed("Wrong number of parameters.".to_string()));
            }
            let values: Vec<f64> = (0..values.len()).map(|i| values.get(i)).collect();
            let value = evaluate(self.body.clone(), Rc::new(values)).await?;
            results.get().set_value(value);
            Ok(())
        }
    }
}

/// A binary arithmetic operator.
struct OperatorImpl(calculator::Operator);

impl calculator::function::Server for OperatorImpl {
    fn call(self: Rc<Self>, params: calculator::function::CallParams, mut results: calculator::function::CallResults) -> impl Future<Output = Result<(), Error>> + 'static {
        async move {
            let values = params.get()?.get_params()?;
            if values.len() != 2 {
                return Err(Error::failed("Wrong number of parameters.".to_string()));
            }
            let (a, b) = (values.get(0), values.get(1));
            let value = match self.0 {
                calculator::Operator::Add => a + b,
                calculator::Operator::Subtract => a - b,
                calculator::Operator::Multiply => a * b,
                calculator::Operator::Divide => a / b,
            };
            results.get().set_value(value);
            Ok(())
        }
    }
}

struct CalculatorImpl;

impl calculator::Server for CalculatorImpl {
    fn evaluate(self: Rc<Self>, params: calculator::EvaluateParams, mut results: calculator::EvaluateResults) -> impl Future<Output = Result<(), Error>> + 'static {
        async move {
            let expression = read_expression(params.get()?.get_expression()?)?;
            let value = evaluate(Rc::new(expression), Rc::new(Vec::new())).await?;
            results.get().set_value(new_client(ValueImpl(value)));
            Ok(())
        }
    }

    fn def_function(self: Rc<Self>, params: calculator::DefFunctionParams, mut results: calculator::DefFunctionResults) -> impl Future<Output = Result<(), Error>> + 'static {
        async move {
            let params = params.get()?;
            let body = Rc::new(read_expression(params.get_body()?)?);
            results.get().set_func(new_client(FunctionImpl { param_count: params.get_param_count() as u32, body }));
            Ok(())
        }
    }

    fn get_operator(self: Rc<Self>, params: calculator::GetOperatorParams, mut results: calculator::GetOperatorResults) -> impl Future<Output = Result<(), Error>> + 'static {
        async move {
            let op = params.get()?.get_op()?;
            results.get().set_func(new_client(OperatorImpl(op)));
            Ok(())
        }
    }
}

fn main() {
    let args: Vec<String> = std::env::args().collect();
    if args.len() != 2 {
        eprintln!(
            "usage: {} ADDRESS[:PORT]\nRuns the server bound to the given address/port.\nADDRESS may be '*' to bind to all local addresses.\n:PORT may be omitted to choose a port automatically.",
            args[0]
        );
        std::process::exit(1);
    }
    let listener = match io::listen(&args[1]) {
        Ok(listener) => listener,
        Err(e) => {
            eprintln!("{}: cannot listen on {}: {e}", args[0], args[1]);
            std::process::exit(1);
        }
    };
    match listener.port() {
        0 => println!("Listening on Unix socket..."),
        port => println!("Listening on port {port}..."),
    }
    let _ = std::io::stdout().flush();
    let calculator: calculator::Client = new_client(CalculatorImpl);
    let served = EventLoop::new().block_on(capnp::rpc::serve(&listener, calculator.client));
    if let Err(e) = served {
        eprintln!("{}: accepting a connection failed: {e}", args[0]);
        std::process::exit(1);
    }
}
