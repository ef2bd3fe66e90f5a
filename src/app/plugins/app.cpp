// plugin:app|*: what the page asks about the application itself.
#include "app/plugins/call.h"
#include "framework/app_inner.h"

namespace kovraplus::framework::plugins {

namespace {

Answer name(Call& call) {
  return command::to_answer(call.app.package().product_name);
}
Answer version(Call& call) {
  return command::to_answer(call.app.package().version);
}
// Read from the inner context, unlike the name and version, which come from package().
Answer identifier(Call& call) {
  return command::to_answer(call.app.inner().context.identifier);
}

}  // namespace

void add_app(Table& table) {
  // Only `main` is given, so other fields keep their defaults; the key must match the page's call
  // exactly.
  table["plugin:app|name"] = {.main = name};
  table["plugin:app|version"] = {.main = version};
  table["plugin:app|identifier"] = {.main = identifier};
}

}  // namespace kovraplus::framework::plugins
