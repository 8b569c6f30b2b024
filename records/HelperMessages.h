#pragma once

// The helper's standard output is a run of messages, each
// "kind[BRX_NOTICEDEL]payload[BRX_ENDOFMSGDEL]" with nothing between them: opsrunner
// writes them and the erase worker reads them, both with these delimiters.
namespace HelperMessages {

inline constexpr char kNoticeDelimiter[] = "[BRX_NOTICEDEL]";
inline constexpr char kEndDelimiter[] = "[BRX_ENDOFMSGDEL]";

}  // namespace HelperMessages
