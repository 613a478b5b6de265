// The schema files named in a request: which were requested, what they
// import, and every other file the compile loaded.
#pragma once

#include "request/request.h"
#include "tolvane/error.h"
#include "tolvane/schema_files.h"

namespace tolvane {

Result<RequestFiles> request_files(schema::CodeGeneratorRequest::Reader request);

}  // namespace tolvane
