// Beast's own functions (HTTP parser, WebSocket handshake and framing, its deflate), compiled here
// once for the whole tree (BOOST_BEAST_SEPARATE_COMPILATION) instead of inline in every object.
#include <boost/beast/src.hpp>
