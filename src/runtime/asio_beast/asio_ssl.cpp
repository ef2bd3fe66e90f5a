// Asio's TLS functions, compiled here once for the whole tree (BOOST_ASIO_SEPARATE_COMPILATION).
#include <boost/asio/ssl/impl/src.hpp>
