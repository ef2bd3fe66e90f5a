// Asio's own functions, compiled here once for the whole tree (BOOST_ASIO_SEPARATE_COMPILATION)
// instead of inline in every object that uses it.
#include <boost/asio/impl/src.hpp>
