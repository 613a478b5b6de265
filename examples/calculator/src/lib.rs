//! The calculator of Cap'n Proto's C++ samples (`calculator.capnp`, from
//! the C++ repository's `c++/samples`), served and used over tolvane's
//! two-party RPC by the programs `calculator-server` and
//! `calculator-client`, which take the C++ programs' command lines and do
//! what they do. The server's objects are here: `new_calculator` makes
//! one.

pub mod calculator_capnp {
    include!(concat!(env!("OUT_DIR"), "/calculator_capnp.rs"));
}

use core::future::Future;
use core::pin::Pin;
use core::task::{Context, Poll};

use capnp::capability::{new_client, Rc};
use capnp::Error;

use calculator_capnp::calculator;

/// Runs the futures side by side; their outputs in order, or the first
/// error.
pub async fn join_all<T>(futures: Vec<Pin<Box<dyn Future<Output = capnp::Result<T>>>>>) -> capnp::Result<Vec<T>> {
    let mut pending: Vec<Option<Pin<Box<dyn Future<Output = capnp::Result<T>>>>>> = futures.into_iter().map(Some).collect();
    let mut outputs: Vec<Option<T>> = pending.iter().map(|_| None).collect();
    core::future::poll_fn(move |cx: &mut Context<'_>| {
        for (slot, output) in pending.iter_mut().zip(outputs.iter_mut()) {
            if let Some(future) = slot {
                if let Poll::Ready(result) = future.as_mut().poll(cx) {
                    *slot = None;
                    match result {
                        Ok(value) => *output = Some(value),
                        Err(e) => return Poll::Ready(Err(e)),
                    }
                }
            }
        }
        if pending.iter().all(Option::is_none) {
            Poll::Ready(Ok(outputs.iter_mut().map(|o| o.take().expect("every future is done")).collect()))
        } else {
            Poll::Pending
        }
    })
    .await
}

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

/// A new Calculator server, as the one the C++ sample serves.
pub fn new_calculator() -> calculator::Client {
    new_client(CalculatorImpl)
}
