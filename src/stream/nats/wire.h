// The operations this client writes (CONNECT, PUB, HPUB, SUB, UNSUB) and the checks that keep
// outside text from changing them: a subject or header that could end a line or split a field
// is refused instead of written. Pure code. Threads: any.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"
#include "stream/nats/types.h"

namespace kovraplus::stream::nats {

// The longest subject written. A server closes the connection on a control line over its limit
// (4096 bytes unless configured), and a PUB line holds a subject and a reply subject.
inline constexpr std::size_t MAX_SUBJECT_SIZE = 1024;

// Subjects and reply subjects: non-empty, at most MAX_SUBJECT_SIZE bytes, no white space, no
// control bytes.
Result<> check_subject(std::string_view subject);
// Header names are HTTP tokens; values have no control bytes but tab (so no CR or LF).
Result<> check_headers(const Headers& headers);

// "PUB <subject> [reply] <size>\r\n<payload>\r\n", or HPUB with a header block when headers are
// given. Inputs must have passed the checks above.
std::string encode_publish(std::string_view subject, std::string_view reply,
                           const Headers& headers, std::string_view payload);
std::string encode_subscribe(std::string_view subject, std::uint64_t sid);
std::string encode_unsubscribe(std::uint64_t sid);

}  // namespace kovraplus::stream::nats
