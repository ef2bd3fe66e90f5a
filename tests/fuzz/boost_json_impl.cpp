// Boost.JSON compiled into the fuzz targets that read JSON, which are built without the project's
// libraries.
#include <boost/json/src.hpp>
