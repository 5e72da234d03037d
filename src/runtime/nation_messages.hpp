#pragma once
// The run-time's national message table.

#include <string>

namespace zarviko {

// Message text n; "" for a number that has none.
std::string NATIONMSG(int n);

} // namespace zarviko
