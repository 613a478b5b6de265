//! The parts of protocol messages that several messages share: targets,
//! promised answers with their transforms, and exceptions.

use super::caps::Target;
use super::rpc_capnp::{exception, message_target, promised_answer};
use crate::hooks::PipelineOp;
use crate::{Error, ErrorKind, Result};

pub(crate) fn write_target(mut target: message_target::Builder<'_>, to: &Target) {
    match to {
        Target::Import(import) => target.set_imported_cap(import.id),
        Target::Answer(question, ops) => write_promised_answer(target.init_promised_answer(), question.id, ops),
    }
}

pub(crate) fn write_promised_answer(mut answer: promised_answer::Builder<'_>, question: u32, ops: &[PipelineOp]) {
    answer.set_question_id(question);
    let mut transform = answer.init_transform(ops.len() as u32);
    for (i, op) in ops.iter().enumerate() {
        let mut step = transform.reborrow().get(i as u32);
        match *op {
            PipelineOp::Noop => step.set_noop(()),
            PipelineOp::GetPointerField(field) => step.set_get_pointer_field(field),
        }
    }
}

pub(crate) fn read_transform(answer: promised_answer::Reader<'_>) -> Result<Vec<PipelineOp>> {
    let transform = answer.get_transform()?;
    (0..transform.len())
        .map(|i| {
            let op = transform.get(i);
            Ok(match op.which()? {
                promised_answer::op::Which::Noop(()) => PipelineOp::Noop,
                promised_answer::op::Which::GetPointerField(field) => PipelineOp::GetPointerField(field),
            })
        })
        .collect()
}

pub(crate) fn write_exception(mut builder: exception::Builder<'_>, error: &Error) {
    builder.set_reason(&error.extra[..]);
    builder.set_type(match error.kind {
        ErrorKind::Failed => exception::Type::Failed,
        ErrorKind::Overloaded => exception::Type::Overloaded,
        ErrorKind::Disconnected => exception::Type::Disconnected,
        ErrorKind::Unimplemented => exception::Type::Unimplemented,
    });
}

pub(crate) fn read_exception(exception: exception::Reader<'_>) -> Error {
    let kind = match exception.get_type() {
        Ok(exception::Type::Overloaded) => ErrorKind::Overloaded,
        Ok(exception::Type::Disconnected) => ErrorKind::Disconnected,
        Ok(exception::Type::Unimplemented) => ErrorKind::Unimplemented,
        _ => ErrorKind::Failed,
    };
    let reason = match exception.get_reason() {
        Ok(text) => String::from_utf8_lossy(text.as_bytes()).into_owned(),
        Err(e) => format!("(an unreadable reason: {e})"),
    };
    Error { kind, extra: reason }
}
