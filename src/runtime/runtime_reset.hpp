#pragma once
// Puts the whole run-time back as a new program finds it: for tests that run one program after another.

namespace zarviko {

void reset_runtime();
// Modules with state of their own (objects, layers above) add their reset here.
void register_reset(void (*reset)());

} // namespace zarviko
