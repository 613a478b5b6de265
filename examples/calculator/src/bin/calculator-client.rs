//! Connects to a Calculator and runs the C++ sample client's five checks,
//! printing PASS after each: `calculator-client HOST:PORT` (or
//! `unix:PATH`). Exits 0 only if all five pass.

use core::future::Future;
use std::io::Write;

use ::calculator::calculator_capnp::calculator;
use capnp::capability::{new_client, Rc};
use capnp::event_loop::{io, EventLoop};
use capnp::rpc::Connection;
use capnp::Error;

/// pow(), implemented here and passed to the server, which calls back.
struct PowerFunction;

impl calculator::function::Server for PowerFunction {
    fn call(self: Rc<Self>, params: calculator::function::CallParams, mut results: calculator::function::CallResults) -> impl Future<Output = Result<(), Error>> + 'static {
        async move {
            let values = params.get()?.get_params()?;
            if values.len() != 2 {
                return Err(Error::failed("Wrong number of parameters.".to_string()));
            }
            results.get().set_value(values.get(0).powf(values.get(1)));
            Ok(())
        }
    }
}

fn get_operator(calculator: &calculator::Client, op: calculator::Operator) -> calculator::function::Client {
    let mut request = calculator.get_operator_request();
    request.get().set_op(op);
    request.send().pipeline.get_func()
}

async fn read(promise: capnp::capability::RemotePromise<calculator::evaluate_results::Owned>) -> capnp::Result<f64> {
    let read = promise.pipeline.get_value().read_request().send();
    Ok(read.promise.await?.get()?.get_value())
}

fn check(name: &str, value: f64, expected: f64) -> capnp::Result<()> {
    if value == expected {
        Ok(())
    } else {
        Err(Error::failed(format!("{name}: got {value}, expected {expected}")))
    }
}

fn start(what: &str) {
    print!("{what}... ");
    let _ = std::io::stdout().flush();
}

fn pass() {
    println!("PASS");
}

async fn run(calculator: calculator::Client) -> capnp::Result<()> {
    use calculator::Operator::{Add, Multiply, Subtract};
    {
        // Evaluating 123, and reading the Value it gives, pipelined: one
        // round trip.
        start("Evaluating a literal");
        let mut request = calculator.evaluate_request();
        request.get().init_expression().set_literal(123.0);
        check("a literal", read(request.send()).await?, 123.0)?;
        pass();
    }
    {
        // 123 + 45 - 67, with the operators the server gives.
        start("Using add and subtract");
        let add = get_operator(&calculator, Add);
        let subtract = get_operator(&calculator, Subtract);
        let mut request = calculator.evaluate_request();
        let mut subtract_call = request.get().init_expression().init_call();
        subtract_call.set_function(subtract);
        let mut subtract_params = subtract_call.init_params(2);
        subtract_params.reborrow().get(1).set_literal(67.0);
        let mut add_call = subtract_params.get(0).init_call();
        add_call.set_function(add);
        let mut add_params = add_call.init_params(2);
        add_params.reborrow().get(0).set_literal(123.0);
        add_params.get(1).set_literal(45.0);
        check("add and subtract", read(request.send()).await?, 101.0)?;
        pass();
    }
    {
        // 4 * 6, whose Value is used in two further evaluations before it
        // is returned.
        start("Pipelining eval() calls");
        let add = get_operator(&calculator, Add);
        let multiply = get_operator(&calculator, Multiply);
        let mut request = calculator.evaluate_request();
        let mut multiply_call = request.get().init_expression().init_call();
        multiply_call.set_function(multiply);
        let mut multiply_params = multiply_call.init_params(2);
        multiply_params.reborrow().get(0).set_literal(4.0);
        multiply_params.get(1).set_literal(6.0);
        let multiply_result = request.send().pipeline.get_value();

        let evaluate_plus = |n: f64| {
            let mut request = calculator.evaluate_request();
            let mut add_call = request.get().init_expression().init_call();
            add_call.set_function(add.clone());
            let mut add_params = add_call.init_params(2);
            add_params.reborrow().get(0).set_previous_result(multiply_result.clone());
            add_params.get(1).set_literal(n);
            read(request.send())
        };
        let add3 = evaluate_plus(3.0);
        let add5 = evaluate_plus(5.0);
        check("4 * 6 + 3", add3.await?, 27.0)?;
        check("4 * 6 + 5", add5.await?, 29.0)?;
        pass();
    }
    {
        // f(x, y) = x * 100 + y; g(x) = f(x, x + 1) * 2; f(12, 34); g(21).
        start("Defining functions");
        let add = get_operator(&calculator, Add);
        let multiply = get_operator(&calculator, Multiply);
        let f = {
            let mut request = calculator.def_function_request();
            request.get().set_param_count(2);
            let mut add_call = request.get().init_body().init_call();
            add_call.set_function(add.clone());
            let mut add_params = add_call.init_params(2);
            add_params.reborrow().get(1).set_parameter(1);
            let mut multiply_call = add_params.get(0).init_call();
            multiply_call.set_function(multiply.clone());
            let mut multiply_params = multiply_call.init_params(2);
            multiply_params.reborrow().get(0).set_parameter(0);
            multiply_params.get(1).set_literal(100.0);
            request.send().pipeline.get_func()
        };
        let g = {
            let mut request = calculator.def_function_request();
            request.get().set_param_count(1);
            let mut multiply_call = request.get().init_body().init_call();
            multiply_call.set_function(multiply);
            let mut multiply_params = multiply_call.init_params(2);
            multiply_params.reborrow().get(1).set_literal(2.0);
            let mut f_call = multiply_params.get(0).init_call();
            f_call.set_function(f.clone());
            let mut f_params = f_call.init_params(2);
            f_params.reborrow().get(0).set_parameter(0);
            let mut add_call = f_params.get(1).init_call();
            add_call.set_function(add);
            let mut add_params = add_call.init_params(2);
            add_params.reborrow().get(0).set_parameter(0);
            add_params.get(1).set_literal(1.0);
            request.send().pipeline.get_func()
        };
        let mut f_request = calculator.evaluate_request();
        let mut f_call = f_request.get().init_expression().init_call();
        f_call.set_function(f);
        let mut f_params = f_call.init_params(2);
        f_params.reborrow().get(0).set_literal(12.0);
        f_params.get(1).set_literal(34.0);
        let f_value = read(f_request.send());
        let mut g_request = calculator.evaluate_request();
        let mut g_call = g_request.get().init_expression().init_call();
        g_call.set_function(g);
        g_call.init_params(1).get(0).set_literal(21.0);
        let g_value = read(g_request.send());
        check("f(12, 34)", f_value.await?, 1234.0)?;
        check("g(21)", g_value.await?, 4244.0)?;
        pass();
    }
    {
        // 2^(4 + 5), pow() being this side's: the server calls back.
        start("Using a callback");
        let add = get_operator(&calculator, Add);
        let mut request = calculator.evaluate_request();
        let mut pow_call = request.get().init_expression().init_call();
        pow_call.set_function(new_client(PowerFunction));
        let mut pow_params = pow_call.init_params(2);
        pow_params.reborrow().get(0).set_literal(2.0);
        let mut add_call = pow_params.get(1).init_call();
        add_call.set_function(add);
        let mut add_params = add_call.init_params(2);
        add_params.reborrow().get(0).set_literal(4.0);
        add_params.get(1).set_literal(5.0);
        check("2^(4 + 5)", read(request.send()).await?, 512.0)?;
        pass();
    }
    Ok(())
}

fn main() {
    let args: Vec<String> = std::env::args().collect();
    if args.len() != 2 {
        eprintln!("usage: {} HOST:PORT\nConnects to the Calculator server at the given address and does some RPCs.", args[0]);
        std::process::exit(1);
    }
    let stream = match io::connect(&args[1]) {
        Ok(stream) => stream,
        Err(e) => {
            eprintln!("{}: cannot connect to {}: {e}", args[0], args[1]);
            std::process::exit(1);
        }
    };
    let connection = Connection::new(stream, None);
    let calculator: calculator::Client = connection.bootstrap();
    if let Err(e) = EventLoop::new().block_on(run(calculator)) {
        println!("FAIL");
        eprintln!("{}: {e}", args[0]);
        std::process::exit(1);
    }
}
