// The framework context of a test application that serves the program's embedded page, as the
// program does. Tests that include it link kovraplus_context.
#pragma once

#include <memory>

#include "context/app_context.h"
#include "context/assets.h"
#include "framework/app.h"

namespace kovraplus::test {

inline framework::Context embedded_page_context() {
  auto ctx = std::make_shared<const context::AppContext>(context::build_app_context());
  framework::Context context;
  context.package = {ctx->package.name, ctx->version, ctx->package.package_name};
  context.identifier = ctx->identifier;
  context.serve_asset = [ctx](const framework::SchemeRequest& request) {
    auto r = context::serve_asset(*ctx, request.uri, framework::ASSET_ORIGIN);
    return framework::SchemeResponse{.status = r.status, .mime = r.mime, .headers = r.headers, .body = r.body};
  };
  return context;
}

}  // namespace kovraplus::test
