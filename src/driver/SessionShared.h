#pragma once
// What the files that implement driver::Session share (Session.cpp and the
// Session*.cpp beside it, one family of commands each). Private to them.

#include <string>
#include <utility>

#include "platform/Result.h"

namespace driver::session_detail {

using Ok = platform::Result<bool>;

inline Ok fail(std::string reason) { return Ok::failure(std::move(reason)); }

}  // namespace driver::session_detail

namespace driver {
using session_detail::fail;
using session_detail::Ok;
}  // namespace driver
