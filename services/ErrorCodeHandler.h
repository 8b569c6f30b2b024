#pragma once
#include <QString>

#include <cstdint>

// Words for the HTTP socket's error codes.
namespace ErrorCodeHandler {

// The title, two line ends and the explanation of a socket error code; empty for
// 101, 102 and 104; "Unknown Socket Error" and the code for any code not listed.
QString GetSocketErrorMsg(int32_t code);

}  // namespace ErrorCodeHandler
